// The mixer for the browser build: effects on the page's audio, music by a tracker player.
#pragma once
#include <SDL.h>

extern "C" {
constexpr Uint16 AUDIO_S16SYS = 0x8010;
constexpr int MIX_CHANNELS = 8;

struct Mix_Chunk {
  int id;  // the page's handle of the decoded sound
};
typedef struct Mix_Music Mix_Music;

int Mix_OpenAudio(int frequency, Uint16 format, int channels, int chunksize);
void Mix_CloseAudio(void);
Mix_Chunk* Mix_LoadWAV(const char* file);
void Mix_FreeChunk(Mix_Chunk* chunk);
int Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops);
Mix_Music* Mix_LoadMUS(const char* file);
void Mix_FreeMusic(Mix_Music* music);
int Mix_PlayMusic(Mix_Music* music, int loops);
}
