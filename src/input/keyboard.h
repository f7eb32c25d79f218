// The keyboard during a level: held arrows, pause, Escape, screenshots.
// key_flags, clear_key_flags and poll_input are seams of the rules (game/seams.h).
#pragma once
#include "game/seams.h"

void take_screenshot();
