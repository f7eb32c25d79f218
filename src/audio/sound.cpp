#include "audio/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <array>
#include <cstdlib>

#include "game/seams.h"

namespace {
constexpr int SOUND_COUNT = 5;

// Indexed by sound id; loading and freeing both walk this order.
constexpr std::array<const char*, SOUND_COUNT> SOUND_FILES = {"ball.wav", "discus.wav", "robot.wav",
                                                              "tick.wav", "timeup.wav"};

std::array<Mix_Chunk*, SOUND_COUNT> sounds{};
Mix_Music* music = nullptr;
}  // namespace

void init_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) fatal_error("Audio error: %s", SDL_GetError());
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 4096) < 0)
    fatal_error("Mixer error: %s", SDL_GetError());
  music = Mix_LoadMUS("REPBEAT.IT");
  if (music == nullptr) fatal_error("Mixer error: %s", SDL_GetError());
  for (int id = 0; id < SOUND_COUNT; id++) sounds[id] = load_sound(SOUND_FILES[id]);
  std::atexit(close_audio);
  Mix_PlayMusic(music, -1);  // no music is no reason to stop the game
}

Mix_Chunk* load_sound(const char* file) {
  Mix_Chunk* chunk = Mix_LoadWAV(file);
  if (chunk == nullptr) fatal_error("Mixer error loading %s: %s", file, SDL_GetError());
  return chunk;
}

extern "C" void play_sound(int id) {
  // Every id the table does not name is a tick, so no id can reach past the table.
  bool named = id == SOUND_BALL || id == SOUND_DISCUS || id == SOUND_ROBOT || id == SOUND_TIMEUP;
  Mix_PlayChannel(-1, sounds[named ? id : SOUND_TICK], 0);  // no free channel: dropped
}

void close_audio() {
  for (Mix_Chunk*& chunk : sounds) {
    Mix_FreeChunk(chunk);
    chunk = nullptr;
  }
  Mix_FreeMusic(music);
  music = nullptr;  // a second close, or a late play request, then finds nothing to touch
  Mix_CloseAudio();
}
