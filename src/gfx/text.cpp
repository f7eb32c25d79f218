// Fonts, the side-column read-outs, big messages and the message screens.
#include "gfx/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "game/seams.h"
#include "gfx/display.h"
#include "input/events.h"

constexpr int FONT_BIG_POINTS = 48;
constexpr int FONT_SMALL_POINTS = 16;

constexpr SDL_Color TEXT_COLOUR = {0, 168, 224, 0};

// The two columns hug the screen's sides: 548 + 92 = 640, so the right one ends at the edge.
constexpr int HUD_COLUMN_WIDTH = 92;
constexpr int HUD_RIGHT_X = 548;
constexpr int HUD_TOP = 24;

constexpr int MESSAGE_IDLE_MS = 10;

TTF_Font* big_font = nullptr;
TTF_Font* small_font = nullptr;

static TTF_Font* open_font(int points) {
  TTF_Font* font = TTF_OpenFont("font.ttf", points);
  // fatal_error does not return, so callers never get a null font.
  if (font == nullptr) fatal_error("Font error: %s", SDL_GetError());
  return font;
}

// Call after init_video: exit handlers run in reverse order, so close_fonts, registered here, runs
// before the SDL_Quit registered there.
void open_fonts() {
  if (TTF_Init() < 0) fatal_error("Font error: %s", SDL_GetError());
  big_font = open_font(FONT_BIG_POINTS);
  small_font = open_font(FONT_SMALL_POINTS);
  // Registered only once both fonts are open: a failed open exits first, and close_fonts then
  // never meets a null font.
  std::atexit(close_fonts);
}

void close_fonts() {
  TTF_CloseFont(big_font);
  big_font = nullptr;
  TTF_CloseFont(small_font);
  small_font = nullptr;
  TTF_Quit();
}

SDL_Color make_colour(int red, int green, int blue) {
  // Each cast keeps the low 8 bits, so components belong in 0 to 255; 256 would become 0.
  return SDL_Color{static_cast<Uint8>(red), static_cast<Uint8>(green), static_cast<Uint8>(blue), 0};
}

static void measure(TTF_Font* font, const char* text, int& w, int& h) {
  if (TTF_SizeText(font, text, &w, &h) < 0) fatal_error("Font error: %s", SDL_GetError());
}

static SDL_Surface* render(TTF_Font* font, const char* text, const SDL_Color& colour) {
  SDL_Surface* image = TTF_RenderText_Blended(font, text, colour);
  if (image == nullptr) fatal_error("Font error: %s", SDL_GetError());
  return image;
}

void show_big_message(const char* text, const SDL_Color& colour) {
  int w = 0;
  int h = 0;
  measure(big_font, text, w, h);
  // Checked before centring, so the corner computed below cannot be negative.
  if (w > SCREEN_WIDTH - 1 || h > SCREEN_HEIGHT - 1) fatal_error("Font is too big (%dx%d)", w, h);

  SDL_Rect where = {static_cast<Sint16>(SCREEN_WIDTH / 2 - w / 2),
                    static_cast<Sint16>(SCREEN_HEIGHT / 2 - h / 2), static_cast<Uint16>(w),
                    static_cast<Uint16>(h)};
  // Straight onto the display: the back buffer never holds it, so any later copy from
  // the back buffer over this area wipes it.
  SDL_Surface* screen = get_screen();
  SDL_Surface* image = render(big_font, text, colour);
  SDL_BlitSurface(image, nullptr, screen, &where);
  SDL_FreeSurface(image);
  // Four zeros stand for the whole screen.
  SDL_UpdateRect(screen, 0, 0, 0, 0);
}

void show_paused() { show_big_message("PAUSED", TEXT_COLOUR); }

// 1 or 0 once the screen is decided, -1 while it goes on waiting.
static int answer_to_key(int code, SDLKey key) {
  switch (key) {
    case SDLK_SPACE:
    case SDLK_RETURN: return 1;
    // Escape quits from the title only; after a level it answers 1, and main goes on to
    // play_level.
    case SDLK_ESCAPE: return code == SCREEN_TITLE ? 0 : 1;
    default: return -1;
  }
}

extern "C" int message_screen(int code) {
  const SDL_Color colour = TEXT_COLOUR;
  if (code == SCREEN_TITLE) {
    // Only the title starts from a cleared back buffer; the other two messages are drawn over what
    // the display already shows.
    clear_back_buffer();
    copy_update_rects();
    show_big_message("QUANDRIX", colour);
  } else if (code == SCREEN_FAILURE) {
    show_big_message("YOU FAIL IT!", colour);
  } else {
    show_big_message("KICKTUSH!", colour);
  }

  for (;;) {
    SDL_Event event;
    // Sleeps only when the queue is empty, so waiting events are handled without delay and an idle
    // screen does not spin.
    if (poll_event(&event) == 0) {
      watch_pads(PADS_ANY_TIME);
      SDL_Delay(MESSAGE_IDLE_MS);
      continue;
    }
    if (event.type == SDL_QUIT) return 0;
    if (event.type == SDL_VIDEOEXPOSE) show_screen_again();
    if (event.type != SDL_KEYDOWN) continue;
    int answer = answer_to_key(code, event.key.keysym.sym);
    // Other keys give -1 and the wait goes on.
    if (answer >= 0) return answer;
  }
}

extern "C" void hud_text(int side, const char* format, ...) {
  char* text = nullptr;
  va_list args;
  va_start(args, format);
  int length = vasprintf(&text, format, args);
  va_end(args);
  // After a failure text has no defined value, so the bare format is reported instead.
  if (length < 0) fatal_error("Text too long to print out: %s\n", format);

  int w = 0;
  int h = 0;
  measure(small_font, text, w, h);
  // At most 91 pixels fit: anything wider would run out of the strip cleared below and leave
  // remains behind.
  if (w > HUD_COLUMN_WIDTH - 1 || h > SCREEN_HEIGHT - 1)
    fatal_error("Text %s is too big (%dx%d)", text, w, h);

  const int column_x = side == HUD_LEFT ? 0 : HUD_RIGHT_X;
  // Clears the old read-out; the text then lies inside this listed strip.
  fill_background_rect(static_cast<std::int16_t>(column_x), HUD_TOP, HUD_COLUMN_WIDTH,
                       static_cast<std::uint16_t>(h));

  // Centred in the column: a text 40 wide on the right starts at 548 + (92 - 40) / 2 = 574.
  SDL_Rect where = {static_cast<Sint16>(column_x + (HUD_COLUMN_WIDTH - w) / 2), HUD_TOP,
                    static_cast<Uint16>(w), static_cast<Uint16>(h)};
  SDL_Surface* image = render(small_font, text, TEXT_COLOUR);
  // Drawn into the back buffer, unlike the big messages, so it survives later copies to the
  // display.
  SDL_BlitSurface(image, nullptr, get_back_buffer(), &where);
  SDL_FreeSurface(image);
  // vasprintf allocated the text with malloc, so free releases it.
  std::free(text);
}
