// Text for the browser build, from the glyph table made at build time (src/web/glyphs.h).
#pragma once
#include <SDL.h>

extern "C" {
typedef struct _TTF_Font TTF_Font;  // NOLINT(bugprone-reserved-identifier): the library's own name
int TTF_Init(void);
void TTF_Quit(void);
TTF_Font* TTF_OpenFont(const char* file, int points);
void TTF_CloseFont(TTF_Font* font);
int TTF_SizeText(TTF_Font* font, const char* text, int* w, int* h);
SDL_Surface* TTF_RenderText_Blended(TTF_Font* font, const char* text, SDL_Color fg);
}
