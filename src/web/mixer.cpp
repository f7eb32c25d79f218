// SDL_mixer for the browser build: the mixer's rules (8 channels, an effect on the first
// free one, its channel free again when it ends, none when all are busy) kept by the
// page's audio, and the music looped by a tracker player.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <vector>

#include "web/page.h"

struct Mix_Music {
  int handle;
};

namespace {
bool read_file(const char* file, std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(file, "rb");
  if (f == nullptr) {
    SDL_SetError("Couldn't open '%s'", file);
    return false;
  }
  std::uint8_t buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}
}  // namespace

extern "C" {

int Mix_OpenAudio(int /*frequency*/, Uint16 /*format*/, int /*channels*/, int /*chunksize*/) {
  if (page_audio_open(MIX_CHANNELS) == 0) {
    SDL_SetError("No audio in this page");
    return -1;
  }
  return 0;
}

void Mix_CloseAudio(void) { page_audio_close(); }

Mix_Chunk* Mix_LoadWAV(const char* file) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(file, bytes)) return nullptr;
  int handle = page_sound_load(file, bytes.data(), static_cast<int>(bytes.size()));
  if (handle < 0) {
    SDL_SetError("Unrecognized audio format");
    return nullptr;
  }
  return new Mix_Chunk{handle};
}

void Mix_FreeChunk(Mix_Chunk* chunk) {
  if (chunk == nullptr) return;
  page_sound_free(chunk->id);
  delete chunk;
}

int Mix_PlayChannel(int /*channel*/, Mix_Chunk* chunk, int /*loops*/) {
  if (chunk == nullptr) return -1;
  return page_sound_play(chunk->id);
}

Mix_Music* Mix_LoadMUS(const char* file) {
  std::vector<std::uint8_t> bytes;
  if (!read_file(file, bytes)) return nullptr;
  if (page_music_load(bytes.data(), static_cast<int>(bytes.size())) == 0) {
    SDL_SetError("Unrecognized music format");
    return nullptr;
  }
  return new Mix_Music{0};
}

void Mix_FreeMusic(Mix_Music* music) {
  if (music == nullptr) return;
  page_music_free();
  delete music;
}

int Mix_PlayMusic(Mix_Music* music, int /*loops*/) {
  if (music == nullptr) return -1;
  page_music_play();
  return 0;
}
}
