// The display's events as the game reads them: a gamepad's buttons come in among them as
// the keys they press (input/gamepad.h), so the keyboard's code is the pad's too.
#pragma once
#include <SDL.h>

// SDL_PollEvent, with the pads' key presses and releases in the queue.
int poll_event(SDL_Event* event);

// An idle moment with ms_left milliseconds to spare: the pads are read (so a press shorter
// than a frame is not lost) and, once a second, looked for anew if that fits in ms_left.
void watch_pads(int ms_left);
// What a wait with no deadline (a message screen's) has to spare.
constexpr int PADS_ANY_TIME = 1 << 30;
