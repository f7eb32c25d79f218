// Sound effects and the looping music.
// play_sound and its SOUND_ effects are seams of the rules (game/seams.h).
#pragma once
#include "game/seams.h"

struct Mix_Chunk;

void init_audio();
Mix_Chunk* load_sound(const char* file);
void close_audio();
