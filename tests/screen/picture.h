// The board as the state says it must look, and where a picture on the screen departs
// from it, told in pieces and colours.
#pragma once
#include <SDL.h>

#include <string>

#include "game/rule_state.h"

// A surface the size of the board, in the display's format.
SDL_Surface* board_surface();
// The cells of the level, drawn once when it starts: they never change in play.
void draw_maze(SDL_Surface* onto);
// The maze, then the robots, the discuses and the ball of the state, in the game's order.
void draw_expected(SDL_Surface* maze, SDL_Surface* onto);
// Whether cell (column, row) of the board lies partly under the screen rectangle.
bool under(const SDL_Rect& area, int column, int row);
// "" when the board on shown is the expected one; otherwise where the first cell that
// differs is, what it shows, and what the state (and the frame drawn before) had there.
// Cells under covered (a message written over the board) are not compared.
std::string first_difference(SDL_Surface* shown, SDL_Surface* expected, const RuleState* before,
                             const SDL_Rect* covered = nullptr);
