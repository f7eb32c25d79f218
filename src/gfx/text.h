// Fonts, the side-column read-outs, big messages and the message screens.
#pragma once
#include "game/seams.h"  // hud_text and its HUD_ sides

struct SDL_Color;
typedef struct _TTF_Font TTF_Font;  // NOLINT(bugprone-reserved-identifier): SDL_ttf's own name

// message_screen codes, as play_level returns them
constexpr int SCREEN_TITLE = -1;
constexpr int SCREEN_FAILURE = 0;

extern TTF_Font* big_font;    // "font.ttf" at 48 points: big messages
extern TTF_Font* small_font;  // "font.ttf" at 16 points: side-column read-outs

void open_fonts();
void close_fonts();
SDL_Color make_colour(int red, int green, int blue);
void show_big_message(const char* text, const SDL_Color& colour);
void show_paused();
// 1: play on, 0: quit. C linkage: the page's link wraps it (src/web/hidden_pause.cpp).
extern "C" int message_screen(int code);
