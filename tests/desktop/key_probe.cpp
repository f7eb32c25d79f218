/* The smallest SDL2 program that shows what a desktop hands a full-screen window: one
 * line on standard output for each key, focus and quit event, with the video driver
 * first. It tells the game from the libraries under it and from the tool that sends the
 * keys: the same keys sent to it and to the game must give the same lines. It ends on a
 * quit event (SIGTERM included, which SDL turns into one) or when the display is gone. */
#include <SDL.h>

#include <cstdio>

namespace {
void print_key(const SDL_KeyboardEvent* key) {
  printf("%u %s %s scancode=%d repeat=%d\n", static_cast<unsigned>(key->timestamp),
         key->type == SDL_KEYDOWN ? "keydown" : "keyup", SDL_GetKeyName(key->keysym.sym),
         static_cast<int>(key->keysym.scancode), static_cast<int>(key->repeat));
}

}  // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("key probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                       SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (window == nullptr) {
    fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface != nullptr) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 255, 192));
    SDL_UpdateWindowSurface(window);
  }
  printf("video driver %s\n", SDL_GetCurrentVideoDriver());
  fflush(stdout);
  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 100)) continue;
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: print_key(&event.key); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) printf("focus gained\n");
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) printf("focus lost\n");
        break;
      case SDL_QUIT:
        printf("quit\n");
        fflush(stdout);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
      default: break;
    }
    fflush(stdout);
  }
}
