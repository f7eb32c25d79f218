// The game's SDL 1.2 calls where the virtual pad (virtual_pad.cpp) does its work on the
// game's thread, each passed on to sdl12-compat's own (RTLD_NEXT). Apart from SDL2's
// headers, whose SDL_Event is not SDL 1.2's; nothing here is linked to SDL 1.2 either,
// so the shell that starts the game loads none of it.
//
// For a test that needs the frame, QUANDRIX_PAD_SCRIPT="N:COMMAND,..." carries out each
// COMMAND in the game's first event pump after its keyboard poll of level frame N (the
// frame's wait, or the next frame's start where that frame did not wait), as a press in
// that wait would come: frames counted from 0 at each level's first picture, a poll of a
// frame the one that finds the queue empty. COMMAND is a pad command as the FIFO's, or
// "key SYM 1|0", the key SYM (SDL 1.2's number) pressed or let go through the display's
// queue, where the keyboard's keys come in. QUANDRIX_PAD_SHOT="M:PATH" writes the
// display surface to PATH (BMP) at that moment of frame M.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main_program.h"
#include "virtual_pad.h"

namespace {

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct Step {
  int frame;
  std::string command;
};

std::vector<Step> read_script() {
  std::vector<Step> steps;
  const char* script = std::getenv("QUANDRIX_PAD_SCRIPT");
  for (const char* p = script; p != nullptr && *p != '\0';) {
    const char* end = std::strchr(p, ',');
    std::string item(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
    std::size_t colon = item.find(':');
    if (colon != std::string::npos)
      steps.push_back({std::atoi(item.c_str()), item.substr(colon + 1)});
    p = end ? end + 1 : nullptr;
  }
  return steps;
}

bool in_level = false;
int level_frame = -1;   // the frame whose poll comes next, counted from the level's start
int polled_frame = -1;  // the frame polled last, until its steps are carried out

void push_key(int sym, bool down) {
  static auto push = next<int (*)(SDL_Event*)>("SDL_PushEvent");
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = static_cast<SDLKey>(sym);
  push(&event);
}

void save_screen(const char* path) {
  static auto screen = next<SDL_Surface* (*)()>("SDL_GetVideoSurface");
  static auto file = next<SDL_RWops* (*)(const char*, const char*)>("SDL_RWFromFile");
  static auto save = next<int (*)(SDL_Surface*, SDL_RWops*, int)>("SDL_SaveBMP_RW");
  std::string part = std::string(path) + ".part";  // whole once it has its name
  save(screen(), file(part.c_str(), "wb"), 1);
  std::rename(part.c_str(), path);
}

// The steps of the frame polled last.
void frame_steps() {
  static const std::vector<Step> steps = read_script();
  static const char* shot = std::getenv("QUANDRIX_PAD_SHOT");
  for (const Step& step : steps) {
    if (step.frame != polled_frame) continue;
    int sym = 0, down = 0;
    if (std::sscanf(step.command.c_str(), "key %d %d", &sym, &down) == 2) push_key(sym, down != 0);
    else virtual_pad_command(step.command.c_str());
  }
  if (shot != nullptr && std::atoi(shot) == polled_frame && std::strchr(shot, ':'))
    save_screen(std::strchr(shot, ':') + 1);
  polled_frame = -1;
}

}  // namespace

// SDL2's joystick subsystem and a pad plugged in at the start come first. With
// QUANDRIX_PAD_BROKEN=1 the game's joystick subsystem cannot start, as on a system
// without one.
extern "C" int SDL_InitSubSystem(Uint32 flags) {
  static auto real = next<int (*)(Uint32)>("SDL_InitSubSystem");
  static const char* broken = std::getenv("QUANDRIX_PAD_BROKEN");
  if (flags & SDL_INIT_JOYSTICK) {
    if (broken != nullptr && std::strcmp(broken, "1") == 0) return -1;
    virtual_pad_start();
  }
  return real(flags);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
  static auto real = next<int (*)(SDL_Event*)>("SDL_PollEvent");
  virtual_pad_run();
  int got = real(event);
  if (got == 0 && in_level && in_main_program(__builtin_return_address(0)))
    polled_frame = level_frame++;
  return got;
}

extern "C" void SDL_PumpEvents() {
  static auto real = next<void (*)()>("SDL_PumpEvents");
  virtual_pad_run();
  if (polled_frame >= 0 && in_main_program(__builtin_return_address(0))) frame_steps();
  real();
}

// A level's frames push their changes as a list; a message screen pushes the whole screen.
extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  static auto real = next<void (*)(SDL_Surface*, int, SDL_Rect*)>("SDL_UpdateRects");
  if (!in_level && in_main_program(__builtin_return_address(0))) {
    in_level = true;
    level_frame = 0;
  }
  real(screen, count, rects);
}

extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  static auto real = next<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect");
  if (in_main_program(__builtin_return_address(0))) in_level = false;
  real(screen, x, y, w, h);
}
