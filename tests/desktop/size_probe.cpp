// Preloaded into the game to see what the display library believes about its window:
// at each push of the screen (SDL_UpdateRects, SDL_UpdateRect) it writes on standard error,
// when anything changed, SDL2's window size, drawable size and flags and its renderer's
// name, output size, logical size and viewport; and every expose, resize and focus event
// the game takes from the queue. With SDL_EVENT_LOGGING=1 beside it, SDL2 logs its own
// window events too. How the small picture's cause was found (README, "On a desktop"):
//   tests/desktop/size_starts.py --game build/quandrix --data data
//     --probe build/tests/size_probe.so --starts 60 --out /tmp/size
#include <SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstring>

namespace {

struct Rect2 {
  int x, y, w, h;
};

struct RendererInfo2 {
  const char* name;
  Uint32 flags, formats_count, formats[16];
  int max_w, max_h;
};

void* sdl2() {
  static void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  return library;
}

template <class F>
F sdl2_function(const char* name) {
  return reinterpret_cast<F>(dlsym(sdl2(), name));
}

double now_s() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

char last_line[512];

void report(const char* where) {
  if (sdl2() == nullptr) return;
  void* window = sdl2_function<void* (*)(Uint32)>("SDL_GetWindowFromID")(1);
  if (window == nullptr) return;
  int w = 0, h = 0, dw = 0, dh = 0, ow = 0, oh = 0, lw = 0, lh = 0;
  sdl2_function<void (*)(void*, int*, int*)>("SDL_GetWindowSize")(window, &w, &h);
  sdl2_function<void (*)(void*, int*, int*)>("SDL_GL_GetDrawableSize")(window, &dw, &dh);
  Uint32 flags = sdl2_function<Uint32 (*)(void*)>("SDL_GetWindowFlags")(window);
  void* renderer = sdl2_function<void* (*)(void*)>("SDL_GetRenderer")(window);
  Rect2 viewport{};
  RendererInfo2 info{};
  if (renderer != nullptr) {
    sdl2_function<int (*)(void*, int*, int*)>("SDL_GetRendererOutputSize")(renderer, &ow, &oh);
    sdl2_function<void (*)(void*, int*, int*)>("SDL_RenderGetLogicalSize")(renderer, &lw, &lh);
    sdl2_function<void (*)(void*, Rect2*)>("SDL_RenderGetViewport")(renderer, &viewport);
    sdl2_function<int (*)(void*, RendererInfo2*)>("SDL_GetRendererInfo")(renderer, &info);
  }
  char line[512];
  std::snprintf(line, sizeof line,
                "window %dx%d drawable %dx%d flags %#x renderer %s output %dx%d logical %dx%d "
                "viewport %d,%d %dx%d",
                w, h, dw, dh, flags, info.name ? info.name : "-", ow, oh, lw, lh, viewport.x,
                viewport.y, viewport.w, viewport.h);
  if (std::strcmp(line, last_line) != 0) {
    std::strcpy(last_line, line);
    std::fprintf(stderr, "[size_probe %.3f %s] %s\n", now_s(), where, line);
  }
}

}  // namespace

extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  static auto call =
      reinterpret_cast<void (*)(SDL_Surface*, int, SDL_Rect*)>(dlsym(RTLD_NEXT, "SDL_UpdateRects"));
  report("push");
  call(screen, count, rects);
}

extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  static auto call = reinterpret_cast<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>(
      dlsym(RTLD_NEXT, "SDL_UpdateRect"));
  report("push");
  call(screen, x, y, w, h);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
  static auto call = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  int result = call(event);
  if (result && event != nullptr &&
      (event->type == SDL_VIDEOEXPOSE || event->type == SDL_VIDEORESIZE ||
       event->type == SDL_ACTIVEEVENT))
    std::fprintf(stderr, "[size_probe %.3f] the game took event %d\n", now_s(), event->type);
  return result;
}
