// SDL_ttf for the browser build: the glyph table made at build time from the same font
// file by the native library (web/glyphs.h) stands for the font file.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>

#include "web/glyphs.h"

struct _TTF_Font {  // NOLINT(bugprone-reserved-identifier): the library's own name
  const FontFace* face;
};

extern "C" {

int TTF_Init(void) { return 0; }
void TTF_Quit(void) {}

TTF_Font* TTF_OpenFont(const char* file, int points) {
  // The file must be there, as for the library, though its glyphs come from the table:
  // the page fetches none of its bytes and stands an empty file in for it once the server
  // says it is there.
  std::FILE* f = std::fopen(file, "rb");
  if (f == nullptr) {
    SDL_SetError("Couldn't open %s", file);
    return nullptr;
  }
  std::fclose(f);
  const FontFace* face = find_face(points);
  if (face == nullptr) {
    SDL_SetError("No glyphs of %s made at %d points", file, points);
    return nullptr;
  }
  return new TTF_Font{face};
}

void TTF_CloseFont(TTF_Font* font) { delete font; }

int TTF_SizeText(TTF_Font* font, const char* text, int* w, int* h) {
  int tw = 0, th = 0;
  if (!measure_text(*font->face, text, tw, th)) {
    SDL_SetError("A character outside the glyph table in \"%s\"", text);
    return -1;
  }
  if (w != nullptr) *w = tw;
  if (h != nullptr) *h = th;
  return 0;
}

SDL_Surface* TTF_RenderText_Blended(TTF_Font* font, const char* text, SDL_Color fg) {
  int w = 0, h = 0;
  if (TTF_SizeText(font, text, &w, &h) < 0) return nullptr;
  SDL_Surface* image =
      SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
  if (image == nullptr) return nullptr;
  PixelView view = {static_cast<std::uint32_t*>(image->pixels), w, h, image->pitch / 4};
  render_text(*font->face, text, std::uint32_t{fg.r} << 16 | std::uint32_t{fg.g} << 8 | fg.b, view);
  return image;
}
}
