// The keyboard during a level: held arrows, pause, Escape, screenshots.
#pragma once

constexpr int ARROW_LEFT = 1;
constexpr int ARROW_RIGHT = 2;
constexpr int ARROW_UP = 4;
constexpr int ARROW_DOWN = 8;

extern int key_flags;

void clear_key_flags();
int poll_input();  // -1 to leave the level, otherwise key_flags
void take_screenshot();
