// A gamepad presses the game's own keys, as the page's pads do: the d-pad and the left
// stick hold the arrows, A is Return, Start is Space, Back is Escape, Y is F2. Pads show
// their buttons in one controller order whatever the model (A 0, B 1, X 2, Y 3, Back 4,
// Guide 5, Start 6, d-pad up 11, down 12, left 13, right 14; axes 0 and 1 the left stick).
// No SDL here: input/pad_events.cpp turns the keys into the display's key events.
#pragma once
#include <cstdint>

// The keys a pad presses, as bits of a set.
constexpr int PAD_UP = 1 << 0;
constexpr int PAD_DOWN = 1 << 1;
constexpr int PAD_LEFT = 1 << 2;
constexpr int PAD_RIGHT = 1 << 3;
constexpr int PAD_RETURN = 1 << 4;
constexpr int PAD_SPACE = 1 << 5;
constexpr int PAD_ESCAPE = 1 << 6;
constexpr int PAD_F2 = 1 << 7;

// The stick presses an arrow past half its way, along its stronger axis.
constexpr int PAD_DEAD_ZONE = 16384;

struct PadButton {
  int button;
  int key;
};
// The one table of buttons and the keys they press. The page's own is PAD_BUTTONS in
// src/web/pre.js, in the browsers' standard numbering: change the two together.
constexpr PadButton PAD_BUTTONS[] = {
    {11, PAD_UP},    {12, PAD_DOWN}, {13, PAD_LEFT},  {14, PAD_RIGHT},
    {0, PAD_RETURN}, {6, PAD_SPACE}, {4, PAD_ESCAPE}, {3, PAD_F2},
};

struct PadState {
  std::uint32_t buttons = 0;  // bit n: button n held
  int x = 0, y = 0;           // the left stick, -32768 to 32767, down and right positive
};

// The keys one pad holds down in this state.
int pad_keys(const PadState& pad);
