// Preloaded into the game for long runs: counts the frames it draws and the frames it
// skips, from the moments it hands its update list to the display, which it does once
// for every drawn frame. Drawn frames follow each other every 16 ms; a gap of n frames
// (rounded, half a frame counting as one, as the game itself counts lateness) means n - 1
// were skipped. Gaps of a second or more are message screens and pauses, counted apart.
// Once a second the counts go to the file named by QUANDRIX_FRAME_FILE:
//   drawn skipped breaks longest_gap_us
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "main_program.h"

namespace {

constexpr std::int64_t FRAME_US = 16000;
constexpr std::int64_t BREAK_US = 1000000;

std::int64_t drawn = 0, skipped = 0, breaks = 0, longest_gap = 0;
std::int64_t last_flush = -1, last_write = 0;

std::int64_t now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void write_counts(std::int64_t now) {
  const char* path = std::getenv("QUANDRIX_FRAME_FILE");
  if (path == nullptr) return;
  char part[4096];
  std::snprintf(part, sizeof part, "%s.part", path);
  if (std::FILE* f = std::fopen(part, "w")) {
    std::fprintf(f, "%lld %lld %lld %lld\n", static_cast<long long>(drawn),
                 static_cast<long long>(skipped), static_cast<long long>(breaks),
                 static_cast<long long>(longest_gap));
    std::fclose(f);
    std::rename(part, path);
  }
  last_write = now;
}

void note_flush() {
  std::int64_t now = now_us();
  if (last_flush >= 0) {
    std::int64_t gap = now - last_flush;
    if (gap >= BREAK_US) {
      breaks++;
    } else {
      std::int64_t frames = (gap + FRAME_US / 2) / FRAME_US;
      if (frames > 1) skipped += frames - 1;
      if (gap > longest_gap) longest_gap = gap;
    }
  }
  drawn++;
  last_flush = now;
  if (now - last_write >= 1000000) write_counts(now);
}

}  // namespace

extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  using Update = void (*)(SDL_Surface*, int, SDL_Rect*);
  static Update real = reinterpret_cast<Update>(dlsym(RTLD_NEXT, "SDL_UpdateRects"));
  if (in_main_program(__builtin_return_address(0))) note_flush();
  real(screen, count, rects);
}
