// SDL 1.2's surfaces and display for the browser build: surfaces are plain buffers of
// 32-bit pixels drawn by web/pixels.cpp; only the areas an update lists reach the canvas.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "web/page.h"
#include "web/pixels.h"

namespace {
char error_text[256] = "";

// Both formats are templates: new_surface copies one into each surface, so a colour key set on one
// surface leaves the others alone.
SDL_PixelFormat format_xrgb = {32, 4, 0xff0000, 0xff00, 0xff, 0, 0};
SDL_PixelFormat format_argb = {32, 4, 0xff0000, 0xff00, 0xff, 0xff000000, 0};

SDL_Surface* the_screen = nullptr;

// The pitch counts bytes and the stride counts pixels, hence the division by 4. The view borrows
// the surface's buffer and must not outlive it.
PixelView view_of(const SDL_Surface* s) {
  return {static_cast<std::uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4};
}

// The caller owns the result and gives it back through SDL_FreeSurface. Pixels start at zero,
// which is black, and fully transparent where there is alpha. The pitch has 16 bits, so a width
// may be at most 16383 (65532 bytes).
SDL_Surface* new_surface(int w, int h, bool alpha) {
  auto* s = new SDL_Surface{};
  s->format = new SDL_PixelFormat(alpha ? format_argb : format_xrgb);
  s->flags = alpha ? SDL_SRCALPHA : 0;
  s->w = w;
  s->h = h;
  s->pitch = static_cast<Uint16>(w * 4);
  s->pixels = std::calloc(static_cast<size_t>(w) * h, 4);
  s->clip_rect = {0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)};
  return s;
}
}  // namespace

extern "C" {

void SDL_SetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(error_text, sizeof error_text, format, args);
  va_end(args);
}

const char* SDL_GetError(void) { return error_text; }

int SDL_Init(Uint32 /*flags*/) { return 0; }
int SDL_InitSubSystem(Uint32 /*flags*/) { return 0; }
void SDL_Quit(void) {}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 /*flags*/) {
  if (bpp != 0 && bpp != 32) {
    SDL_SetError("Only 32-bit displays in a page");
    return nullptr;
  }
  // Only the first call makes the screen. Later ones return the same surface at its first size,
  // whatever size they ask for.
  if (the_screen == nullptr) the_screen = new_surface(width, height, false);
  return the_screen;
}

int SDL_ShowCursor(int /*toggle*/) { return 0; }
void SDL_WM_SetCaption(const char* /*title*/, const char* /*icon*/) {}

SDL_Surface* SDL_CreateRGBSurface(Uint32 /*flags*/, int width, int height, int depth, Uint32 Rmask,
                                  Uint32 Gmask, Uint32 Bmask, Uint32 Amask) {
  if (depth != 32 || Rmask != 0xff0000 || Gmask != 0xff00 || Bmask != 0xff ||
      (Amask != 0 && Amask != 0xff000000)) {
    SDL_SetError("Only 32-bit RGB surfaces in a page");
    return nullptr;
  }
  return new_surface(width, height, Amask != 0);
}

// The screen is left alone because the_screen keeps pointing at it. Each part is released the way
// new_surface got it: calloc with free, new with delete.
void SDL_FreeSurface(SDL_Surface* surface) {
  if (surface == nullptr || surface == the_screen) return;
  std::free(surface->pixels);
  delete surface->format;
  delete surface;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* /*format*/, Uint8 r, Uint8 g, Uint8 b) {
  return Uint32{r} << 16 | Uint32{g} << 8 | b;
}

// A flag without SDL_SRCCOLORKEY turns keying off, though the key is still stored. The key loses
// its top byte because keyed blits compare colours without alpha.
int SDL_SetColorKey(SDL_Surface* surface, Uint32 flag, Uint32 key) {
  surface->flags = (surface->flags & ~SDL_SRCCOLORKEY) | (flag & SDL_SRCCOLORKEY);
  surface->format->colorkey = key & 0xffffff;
  return 0;
}

// The copy has its alpha bytes cleared and no alpha mask, so it blits opaque or keyed, never
// blended. The key and its flag come along. The source stays the caller's to free.
SDL_Surface* SDL_DisplayFormat(SDL_Surface* surface) {
  SDL_Surface* copy = new_surface(surface->w, surface->h, false);
  const PixelView from = view_of(surface);
  const PixelView to = view_of(copy);
  for (int y = 0; y < from.height; y++)
    for (int x = 0; x < from.width; x++) row_at(to, y)[x] = row_at(from, y)[x] & 0xffffff;
  copy->flags = surface->flags & SDL_SRCCOLORKEY;
  copy->format->colorkey = surface->format->colorkey;
  return copy;
}

int SDL_FillRect(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color) {
  Area area = {0, 0, dst->w, dst->h};
  if (dstrect != nullptr) area = {dstrect->x, dstrect->y, dstrect->w, dstrect->h};
  fill_area(view_of(dst), area, color);
  // The caller's rectangle is rewritten from fill_rect_after, not from fill_area's result, since
  // the two can differ when the fill misses the surface.
  Area after = fill_rect_after(view_of(dst), area);
  if (dstrect != nullptr)
    *dstrect = {static_cast<Sint16>(after.x), static_cast<Sint16>(after.y),
                static_cast<Uint16>(after.w), static_cast<Uint16>(after.h)};
  return 0;
}

// Only the position of dstrect is read. On return it holds the clipped area that was written, so a
// caller reusing it for another blit must set the position again.
int SDL_UpperBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  Area from = {0, 0, src->w, src->h};
  if (srcrect != nullptr) from = {srcrect->x, srcrect->y, srcrect->w, srcrect->h};
  int x = dstrect != nullptr ? dstrect->x : 0;
  int y = dstrect != nullptr ? dstrect->y : 0;
  BlitMode mode = BlitMode::OPAQUE;
  // Blending needs both the flag and an alpha mask, and it wins over a colour key: a surface with
  // both is blended and its key ignored.
  if ((src->flags & SDL_SRCALPHA) != 0 && src->format->Amask != 0) mode = BlitMode::ALPHA;
  else if ((src->flags & SDL_SRCCOLORKEY) != 0) mode = BlitMode::KEYED;
  Area done = blit_area(view_of(src), from, view_of(dst), x, y, mode, src->format->colorkey);
  if (dstrect != nullptr)
    *dstrect = {static_cast<Sint16>(done.x), static_cast<Sint16>(done.y),
                static_cast<Uint16>(done.w), static_cast<Uint16>(done.h)};
  return 0;
}

// Only the screen has a canvas behind it, so updates of other surfaces do nothing. Each rectangle
// is clipped before the page reads pixels from it.
void SDL_UpdateRects(SDL_Surface* screen, int numrects, SDL_Rect* rects) {
  if (screen != the_screen) return;
  bool whole = false;
  for (int i = 0; i < numrects; i++) {
    Area a = clip_area(view_of(screen), {rects[i].x, rects[i].y, rects[i].w, rects[i].h});
    if (a.w == 0) continue;
    // One rectangle must cover the screen by itself to count as whole: on a 320x200 screen, two
    // 160x200 halves still report 0.
    whole = whole || (a.w == screen->w && a.h == screen->h);
    page_put_area(static_cast<const std::uint32_t*>(screen->pixels), a.x, a.y, a.w, a.h);
  }
  page_presented(whole ? 1 : 0);
}

void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  // All zeros: the whole screen.
  if (x == 0 && y == 0 && w == 0 && h == 0) {
    w = static_cast<Uint32>(screen->w);
    h = static_cast<Uint32>(screen->h);
  }
  SDL_Rect rect = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w),
                   static_cast<Uint16>(h)};
  SDL_UpdateRects(screen, 1, &rect);
}

int SDL_SaveBMP(SDL_Surface* surface, const char* file) {
  std::vector<std::uint8_t> bytes = encode_bmp(view_of(surface));
  std::FILE* out = std::fopen(file, "wb");
  if (out == nullptr) {
    SDL_SetError("Couldn't open %s", file);
    return -1;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, as buffered bytes may fail only then. The page is offered the file only if
  // both succeeded.
  written = std::fclose(out) == 0 && written;
  if (!written) return -1;
  page_offer_file(file, bytes.data(), static_cast<int>(bytes.size()));
  return 0;
}

// The size is asked for first because page_image_pixels writes straight into the surface's buffer,
// which must already exist. The image has no alpha mask, so transparency needs a colour key.
SDL_Surface* IMG_Load(const char* file) {
  int w = 0, h = 0;
  if (page_image_size(file, &w, &h) == 0) {
    SDL_SetError("Couldn't open %s", file);
    return nullptr;
  }
  SDL_Surface* image = new_surface(w, h, false);
  page_image_pixels(file, static_cast<std::uint32_t*>(image->pixels));
  return image;
}
}
