// Image loading for the browser build: the page decodes the sprites before the game starts.
#pragma once
#include <SDL.h>

extern "C" SDL_Surface* IMG_Load(const char* file);
