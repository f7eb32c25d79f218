// Preloaded into the game by the tests: a gamepad attached to SDL2 inside the game's
// process, with no device node, pressed on the test's command. The machines the tests run
// on have no /dev/input to plug a real one into.
//
// QUANDRIX_PAD_COMMANDS names a FIFO the test writes lines to, one command a line:
//   plug             attach the pad (a game controller: A 0, B 1, ..., d-pad 11-14)
//   unplug           pull it out
//   button N 0|1     let go of / press SDL2 controller button N
//   axis N VALUE     move controller axis N (0 the left stick's x, 1 its y)
// QUANDRIX_PAD_PLUGGED=1 attaches it before the game starts its joystick subsystem.
// A helper thread reads the commands; the game's own thread carries them out, in its next
// call of SDL_PollEvent or SDL_PumpEvents (virtual_pad_hooks.cpp): SDL2 2.26 sets a
// virtual pad's values unlocked, and a press set while the game's thread reads the pad
// can be lost. After each command the library appends "done COMMAND" to
// QUANDRIX_PAD_LOG, if set.
//
// The SDL2 calls are taken from SDL2's own handle: sdl12-compat, which the game links,
// exports many of the same names (SDL_InitSubSystem, SDL_NumJoysticks), and a plain call
// would reach those. The library holds SDL2's joystick subsystem itself, as a pad's
// driver would stay up: the game starting its own anew then finds the pad again. It holds
// only that: SDL2's game-controller subsystem stays as sdl12-compat leaves it.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "virtual_pad.h"

namespace {

struct Sdl2 {
  decltype(&SDL_InitSubSystem) init_subsystem;
  decltype(&SDL_JoystickAttachVirtualEx) attach;
  decltype(&SDL_JoystickDetachVirtual) detach;
  decltype(&SDL_NumJoysticks) count;
  decltype(&SDL_JoystickIsVirtual) is_virtual;
  decltype(&SDL_JoystickOpen) open;
  decltype(&SDL_JoystickClose) close;
  decltype(&SDL_JoystickSetVirtualButton) set_button;
  decltype(&SDL_JoystickSetVirtualAxis) set_axis;
  decltype(&SDL_GetError) error;
};

Sdl2 sdl2;
std::mutex lock;  // the commands read and not yet carried out
std::deque<std::string> commands;
SDL_Joystick* pad = nullptr;
bool started = false;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "virtual_pad: %s\n", what);
  std::_Exit(1);
}

template <typename F>
void take(void* handle, F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(handle, name));
  if (function == nullptr) fail(name);
}

void load_sdl2() {
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) fail(dlerror());
  take(handle, sdl2.init_subsystem, "SDL_InitSubSystem");
  take(handle, sdl2.attach, "SDL_JoystickAttachVirtualEx");
  take(handle, sdl2.detach, "SDL_JoystickDetachVirtual");
  take(handle, sdl2.count, "SDL_NumJoysticks");
  take(handle, sdl2.is_virtual, "SDL_JoystickIsVirtual");
  take(handle, sdl2.open, "SDL_JoystickOpen");
  take(handle, sdl2.close, "SDL_JoystickClose");
  take(handle, sdl2.set_button, "SDL_JoystickSetVirtualButton");
  take(handle, sdl2.set_axis, "SDL_JoystickSetVirtualAxis");
  take(handle, sdl2.error, "SDL_GetError");
}

int virtual_index() {
  for (int i = 0; i < sdl2.count(); i++)
    if (sdl2.is_virtual(i)) return i;
  return -1;
}

void plug() {
  if (pad != nullptr) return;
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Quandrix test pad";
  int index = sdl2.attach(&desc);
  if (index < 0) fail(sdl2.error());
  pad = sdl2.open(index);
  if (pad == nullptr) fail(sdl2.error());
}

void unplug() {
  if (pad == nullptr) return;
  sdl2.close(pad);
  pad = nullptr;
  if (sdl2.detach(virtual_index()) != 0) fail(sdl2.error());
}

void run(const char* line) {
  int which = 0, value = 0;
  if (std::strncmp(line, "plug", 4) == 0) {
    plug();
  } else if (std::strncmp(line, "unplug", 6) == 0) {
    unplug();
  } else if (std::sscanf(line, "button %d %d", &which, &value) == 2) {
    if (pad == nullptr || sdl2.set_button(pad, which, static_cast<Uint8>(value)) != 0)
      fail("a button of no pad");
  } else if (std::sscanf(line, "axis %d %d", &which, &value) == 2) {
    if (pad == nullptr || sdl2.set_axis(pad, which, static_cast<Sint16>(value)) != 0)
      fail("an axis of no pad");
  } else {
    fail(line);
  }
}

void note_done(const char* line) {
  const char* path = std::getenv("QUANDRIX_PAD_LOG");
  if (path == nullptr) return;
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "done %s", line);
    std::fclose(log);
  }
}

void* read_commands(void* path) {
  for (;;) {
    FILE* fifo = std::fopen(static_cast<const char*>(path), "r");  // waits for a writer
    if (fifo == nullptr) fail("cannot open QUANDRIX_PAD_COMMANDS");
    char line[128];
    while (std::fgets(line, sizeof line, fifo) != nullptr) {
      std::lock_guard<std::mutex> hold(lock);
      commands.emplace_back(line);
    }
    std::fclose(fifo);
  }
}

__attribute__((constructor)) void begin() {
  load_sdl2();
  const char* path = std::getenv("QUANDRIX_PAD_COMMANDS");
  if (path == nullptr) return;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, read_commands, const_cast<char*>(path)) != 0)
    fail("no thread");
  pthread_detach(thread);
}

}  // namespace

// SDL2's joystick subsystem, started once on the game's thread, after the display.
void virtual_pad_start() {
  if (started || sdl2.init_subsystem == nullptr) return;  // not the game
  started = true;
  if (sdl2.init_subsystem(SDL_INIT_JOYSTICK) != 0) fail(sdl2.error());
  const char* plugged = std::getenv("QUANDRIX_PAD_PLUGGED");
  if (plugged != nullptr && std::strcmp(plugged, "1") == 0) plug();
}

// On the game's thread: the commands read so far, once its joysticks are up.
void virtual_pad_run() {
  if (!started) return;
  std::deque<std::string> ready;
  {
    std::lock_guard<std::mutex> hold(lock);
    ready.swap(commands);
  }
  for (const std::string& line : ready) virtual_pad_command(line.c_str());
}

void virtual_pad_command(const char* line) {
  run(line);
  note_done(line);
}
