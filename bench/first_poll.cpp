// Preloaded into a program under test: notes the moment the program itself first asks
// SDL for an event, which for the game is its title screen, drawn and shown, waiting
// for a key. The moment (CLOCK_MONOTONIC, in ns) goes to the file named by
// QUANDRIX_FIRST_POLL_FILE. Calls made by the libraries themselves are not counted.
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "main_program.h"

namespace {

void note_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const char* path = std::getenv("QUANDRIX_FIRST_POLL_FILE");
  if (path == nullptr) return;
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
  using Poll = int (*)(SDL_Event*);
  static Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  static bool noted = false;
  if (!noted && in_main_program(__builtin_return_address(0))) {
    noted = true;
    note_now();
  }
  return real(event);
}
