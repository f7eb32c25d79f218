// The part of the SDL 1.2 interface the game uses, for the browser build: the same
// names, types and values, served by src/web/ over plain buffers, the page's canvas
// and its keyboard instead of a display library.
#pragma once
#include <cstdint>

typedef std::uint8_t Uint8;
typedef std::int16_t Sint16;
typedef std::uint16_t Uint16;
typedef std::int32_t Sint32;
typedef std::uint32_t Uint32;

extern "C" {

// The init and surface flags are separate bits to be combined with OR; SDL_SWSURFACE is 0, so it
// cannot be tested for with AND.
constexpr Uint32 SDL_INIT_AUDIO = 0x10;
constexpr Uint32 SDL_INIT_VIDEO = 0x20;
constexpr Uint32 SDL_SWSURFACE = 0;
constexpr Uint32 SDL_SRCCOLORKEY = 0x1000;
constexpr Uint32 SDL_SRCALPHA = 0x10000;
constexpr Uint32 SDL_ANYFORMAT = 0x10000000;
constexpr Uint32 SDL_FULLSCREEN = 0x80000000;
constexpr int SDL_DISABLE = 0;

// Positions are signed, so a rectangle may start left of or above its surface; sizes are unsigned
// and cannot go negative.
struct SDL_Rect {
  Sint16 x, y;
  Uint16 w, h;
};

struct SDL_Color {
  Uint8 r, g, b, unused;
};

struct SDL_PixelFormat {
  Uint8 BitsPerPixel;
  Uint8 BytesPerPixel;
  Uint32 Rmask, Gmask, Bmask, Amask;
  Uint32 colorkey;
};

struct SDL_Surface {
  Uint32 flags;
  SDL_PixelFormat* format;
  int w, h;
  // Bytes from one row to the next, not pixels: row y starts y * pitch bytes after pixels.
  Uint16 pitch;
  void* pixels;
  SDL_Rect clip_rect;
};

// Return, Escape and Space have their ASCII codes; the arrows and F2 lie above 255, so a symbol
// does not fit a Uint8.
typedef enum {
  SDLK_UNKNOWN = 0,
  SDLK_RETURN = 13,
  SDLK_ESCAPE = 27,
  SDLK_SPACE = 32,
  SDLK_UP = 273,
  SDLK_DOWN = 274,
  SDLK_RIGHT = 275,
  SDLK_LEFT = 276,
  SDLK_F2 = 283,
} SDLKey;

constexpr Uint8 SDL_ACTIVEEVENT = 1;
constexpr Uint8 SDL_KEYDOWN = 2;
constexpr Uint8 SDL_KEYUP = 3;
constexpr Uint8 SDL_QUIT = 12;
constexpr Uint8 SDL_VIDEOEXPOSE = 17;  // never sent by the page
constexpr Uint8 SDL_RELEASED = 0;
constexpr Uint8 SDL_PRESSED = 1;

struct SDL_keysym {
  Uint8 scancode;
  SDLKey sym;
  int mod;
  Uint16 unicode;
};

struct SDL_KeyboardEvent {
  Uint8 type;
  Uint8 which;
  Uint8 state;
  SDL_keysym keysym;
};

// type overlaps key.type, the first member of the keyboard event, so it can be read whatever the
// event; key has a meaning only for SDL_KEYDOWN and SDL_KEYUP.
union SDL_Event {
  Uint8 type;
  SDL_KeyboardEvent key;
};

int SDL_Init(Uint32 flags);
int SDL_InitSubSystem(Uint32 flags);
void SDL_Quit(void);
const char* SDL_GetError(void);
void SDL_SetError(const char* format, ...);

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
int SDL_ShowCursor(int toggle);
void SDL_WM_SetCaption(const char* title, const char* icon);
SDL_Surface* SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
void SDL_FreeSurface(SDL_Surface* surface);
Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b);
int SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key);
SDL_Surface* SDL_DisplayFormat(SDL_Surface* surface);
int SDL_FillRect(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color);
// Takes only the position from dstrect and writes the clipped area back into it, so a rectangle
// meant for reuse must be set again.
int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
void SDL_UpdateRects(SDL_Surface* screen, int numrects, SDL_Rect* rects);
void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
int SDL_SaveBMP(SDL_Surface* surface, const char* file);

Uint32 SDL_GetTicks(void);
void SDL_Delay(Uint32 ms);
void SDL_PumpEvents(void);
// Takes one event off the queue, or returns 0 when there is none.
int SDL_PollEvent(SDL_Event* event);
int SDL_PushEvent(SDL_Event* event);
}

#define SDL_BlitSurface SDL_UpperBlit
