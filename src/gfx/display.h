// The full-screen display, the back buffer and the update list.
#pragma once
#include <array>
#include <cstdint>

#include "game/seams.h"  // clear_back_buffer

struct SDL_Surface;
struct SDL_Rect;

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int BOARD_LEFT = 92;
constexpr int BOARD_TOP = 12;
constexpr int MAX_UPDATE_RECTS = 512;

// Screen rectangles changed in the back buffer since the last flush, in the order drawn.
extern std::array<SDL_Rect, MAX_UPDATE_RECTS> update_list;
extern int update_count;

void init_video();
void add_update_rect(const SDL_Rect& rect);
void fill_background_rect(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h);
void copy_update_rects();
void flush_updates();
void repaint_screen();
void show_screen_again();
SDL_Surface* get_screen();
SDL_Surface* get_back_buffer();
