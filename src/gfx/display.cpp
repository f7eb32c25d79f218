// The full-screen display, the back buffer and the update list.
#include "gfx/display.h"

#include <SDL.h>

#include <cstdlib>

#include "game/seams.h"
#include "gfx/sprites.h"

constexpr Uint8 BACKGROUND_RED = 0;
constexpr Uint8 BACKGROUND_GREEN = 255;
constexpr Uint8 BACKGROUND_BLUE = 192;

constexpr SDL_Rect FULL_SCREEN_RECT = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};

static SDL_Surface* screen = nullptr;
static SDL_Surface* back_buffer = nullptr;

std::array<SDL_Rect, MAX_UPDATE_RECTS> update_list;
int update_count = 0;

static Uint32 background_pixel() {
  return SDL_MapRGB(screen->format, BACKGROUND_RED, BACKGROUND_GREEN, BACKGROUND_BLUE);
}

static void list_whole_screen() {
  update_list[0] = FULL_SCREEN_RECT;
  update_count = 1;
}

void init_video() {
  if (SDL_Init(SDL_INIT_VIDEO) < 0) fatal_error("SDL error: %s", SDL_GetError());
  // Registered first, so it runs after the font and audio clean-ups.
  std::atexit(SDL_Quit);

  screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 0, SDL_FULLSCREEN | SDL_ANYFORMAT);
  if (screen == nullptr) fatal_error("SDL error: %s", SDL_GetError());
  SDL_ShowCursor(SDL_DISABLE);

  // Same depth and masks as the display, so copies to it need no conversion.
  const SDL_PixelFormat* format = screen->format;
  back_buffer =
      SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, format->BitsPerPixel,
                           format->Rmask, format->Gmask, format->Bmask, format->Amask);
  if (back_buffer == nullptr) fatal_error("SDL error: %s", SDL_GetError());

  SDL_WM_SetCaption("Quandrix", nullptr);
  load_sprites();
}

extern "C" void clear_back_buffer() {
  SDL_FillRect(back_buffer, nullptr, background_pixel());
  list_whole_screen();
}

void add_update_rect(const SDL_Rect& rect) {
  // A full list becomes one full-screen rectangle: it covers everything listed so far
  // and this rectangle too, and the frame still reaches the display in one piece at
  // its flush. Flushing early instead would show a half-drawn board for a moment.
  if (update_count == MAX_UPDATE_RECTS) {
    list_whole_screen();
    return;
  }
  update_list[update_count] = rect;
  ++update_count;
}

void fill_background_rect(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
  SDL_Rect rect = {x, y, w, h};
  // The fill clips the rectangle to the back buffer, so the area filled is what gets listed.
  SDL_FillRect(back_buffer, &rect, background_pixel());
  add_update_rect(rect);
}

void copy_update_rects() {
  for (int i = 0; i < update_count; ++i)
    SDL_BlitSurface(back_buffer, &update_list[i], screen, &update_list[i]);
}

void flush_updates() {
  copy_update_rects();
  SDL_UpdateRects(screen, update_count, update_list.data());
  update_count = 0;
  // sdl12-compat only copies a partial update and shows it at a later event pump, once a
  // display refresh has passed since its last present ended: frames drawn 16 ms apart
  // would then go unshown, and the present would land in the next keyboard poll, whose
  // time the countdown leaves out. A delay presents what is scheduled at once, so the
  // frame is shown here, inside its own time, as SDL 1.2 itself did at the update.
  SDL_Delay(0);
}

void repaint_screen() {
  list_whole_screen();
  flush_updates();
}

// The display asks for its picture again when the compositor has shown the window anew:
// under XWayland the full-screen size can arrive after a message screen's one push, whose
// picture then stays 640 x 480 in a corner until the next push. The screen as it is, again.
void show_screen_again() { SDL_UpdateRect(screen, 0, 0, 0, 0); }

SDL_Surface* get_screen() { return screen; }

SDL_Surface* get_back_buffer() { return back_buffer; }
