// The game's SDL 1.2 calls where the virtual pad (virtual_pad.cpp) does its work on the
// game's thread, each passed on to sdl12-compat's own (RTLD_NEXT). Apart from SDL2's
// headers, whose SDL_Event is not SDL 1.2's.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "virtual_pad.h"

namespace {
constexpr std::uint32_t SDL12_INIT_JOYSTICK = 0x200;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// SDL2's joystick subsystem and a pad plugged in at the start come first. With
// QUANDRIX_PAD_BROKEN=1 the game's joystick subsystem cannot start, as on a system
// without one.
extern "C" int SDL_InitSubSystem(std::uint32_t flags) {
  static auto real = next<int (*)(std::uint32_t)>("SDL_InitSubSystem");
  static const char* broken = std::getenv("QUANDRIX_PAD_BROKEN");
  if (flags & SDL12_INIT_JOYSTICK) {
    if (broken != nullptr && std::strcmp(broken, "1") == 0) return -1;
    virtual_pad_start();
  }
  return real(flags);
}

extern "C" int SDL_PollEvent(void* event) {
  static auto real = next<int (*)(void*)>("SDL_PollEvent");
  virtual_pad_run();
  return real(event);
}

extern "C" void SDL_PumpEvents() {
  static auto real = next<void (*)()>("SDL_PumpEvents");
  virtual_pad_run();
  real();
}
