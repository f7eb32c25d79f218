// The six sprites, the per-frame board redraw and the lives panel.
#pragma once
#include <array>

#include "game/seams.h"  // draw_board, draw_lives

struct SDL_Surface;

constexpr int SPRITE_FLOOR = 0;
constexpr int SPRITE_WALL = 1;
constexpr int SPRITE_ROBOT = 2;
constexpr int SPRITE_BALL = 3;
constexpr int SPRITE_DISCUS_H = 4;
constexpr int SPRITE_DISCUS_V = 5;
constexpr int SPRITE_COUNT = 6;

extern std::array<SDL_Surface*, SPRITE_COUNT> sprites;

SDL_Surface* load_image(const char* file, int transparent);
void load_sprites();
void draw_tile(int x, int y, int sprite);
