// Sound effects and the looping music.
#pragma once

struct Mix_Chunk;

constexpr int SOUND_BALL = 0;
constexpr int SOUND_DISCUS = 1;
constexpr int SOUND_ROBOT = 2;
constexpr int SOUND_TICK = 3;
constexpr int SOUND_TIMEUP = 4;

void init_audio();
Mix_Chunk* load_sound(const char* file);
void play_sound(int id);
void close_audio();
