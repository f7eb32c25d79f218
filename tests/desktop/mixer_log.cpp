// Preloaded into the game by the desktop tests (built into frame_count.so): logs every
// effect the game asks its mixer to play, by the file its chunk was loaded from, with the
// moment of the call (microseconds of CLOCK_MONOTONIC, the clock of Python's
// time.monotonic()). The sound the monitor records is checked against this log.
//
// Mix_LoadWAV is a macro of Mix_LoadWAV_RW(SDL_RWFromFile(file, "rb"), 1), and
// Mix_PlayChannel one of Mix_PlayChannelTimed: those are the calls the game makes. One line
// per play, appended to the file named by QUANDRIX_MIXER_FILE and flushed at once:
//   <microseconds> <file> <channel asked> <channel given, -1 when none was free>
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::mutex lock;
std::map<const void*, std::string> files;  // RW, and later chunk, to the file's base name

std::int64_t now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::FILE* log_file() {
  static std::FILE* file = [] {
    const char* path = std::getenv("QUANDRIX_MIXER_FILE");
    return path == nullptr ? nullptr : std::fopen(path, "a");
  }();
  return file;
}

}  // namespace

extern "C" SDL_RWops* SDL_RWFromFile(const char* file, const char* mode) {
  static auto call = real<SDL_RWops* (*)(const char*, const char*)>("SDL_RWFromFile");
  SDL_RWops* rw = call(file, mode);
  if (rw != nullptr && file != nullptr) {
    const char* base = std::strrchr(file, '/');
    std::lock_guard<std::mutex> hold(lock);
    files[rw] = base == nullptr ? file : base + 1;
  }
  return rw;
}

extern "C" Mix_Chunk* Mix_LoadWAV_RW(SDL_RWops* src, int freesrc) {
  static auto call = real<Mix_Chunk* (*)(SDL_RWops*, int)>("Mix_LoadWAV_RW");
  Mix_Chunk* chunk = call(src, freesrc);
  std::lock_guard<std::mutex> hold(lock);
  auto found = files.find(src);
  std::string name = found == files.end() ? "?" : found->second;
  if (found != files.end()) files.erase(found);  // the RW is freed: its address may come back
  if (chunk != nullptr) files[chunk] = name;
  return chunk;
}

extern "C" int Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
  static auto call = real<int (*)(int, Mix_Chunk*, int, int)>("Mix_PlayChannelTimed");
  std::int64_t when = now_us();
  int given = call(channel, chunk, loops, ticks);
  std::lock_guard<std::mutex> hold(lock);
  if (std::FILE* out = log_file()) {
    auto found = files.find(chunk);
    std::fprintf(out, "%lld %s %d %d\n", static_cast<long long>(when),
                 found == files.end() ? "?" : found->second.c_str(), channel, given);
    std::fflush(out);
  }
  return given;
}
