/*
 * Draws the board as the game state says it should look and names the first cell where the screen
 * shows something else. draw_maze paints the cells, draw_expected copies that maze and puts the
 * active pieces on top, and first_difference compares the result with the screen's board area,
 * then describes the cell by its colours and by the pieces over it. Expected surfaces start at the
 * board's corner, while the screen is offset by BOARD_LEFT and BOARD_TOP.
 */
#include "picture.h"

#include <array>
#include <cstring>
#include <sstream>

#include "game/board.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "scripted.h"

namespace {

constexpr int BOARD_PIXELS = BOARD_SIZE * CELL_SIZE;

// The state now, for telling what a cell should show.
const RuleState& state_now() {
  // One buffer serves all calls: the next call overwrites what an earlier reference shows.
  static RuleState now;
  save_rule_state(now);
  return now;
}

void blit_sprite(SDL_Surface* onto, int sprite, int x, int y) {
  SDL_Rect at = {Sint16(x), Sint16(y), CELL_SIZE, CELL_SIZE};
  SDL_BlitSurface(sprites[sprite], nullptr, onto, &at);
}

int discus_sprite(const Actor& d) {
  return d.direction == DIR_UP || d.direction == DIR_DOWN ? SPRITE_DISCUS_V : SPRITE_DISCUS_H;
}

const Uint8* pixel_at(SDL_Surface* s, int x, int y) {
  return static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

// Whether the w x h area at (x, y) of the screen-sized surface equals the same area of
// the board-sized one, which starts at the board's corner.
bool same_area(SDL_Surface* shown, SDL_Surface* expected, int x, int y, int w, int h) {
  // Comparing bytes works only if both surfaces have the same pixel format, which board_surface
  // takes from the screen.
  const int bytes = w * expected->format->BytesPerPixel;
  for (int row = y; row < y + h; row++)
    if (std::memcmp(pixel_at(shown, BOARD_LEFT + x, BOARD_TOP + row), pixel_at(expected, x, row),
                    bytes) != 0)
      return false;
  return true;
}

bool overlaps_cell(const Actor& a, int column, int row) {
  // A sprite covers x - 12 to x + 11. At x = 38 that is 26 to 49, so it overlaps column 1 (24 to
  // 47) and column 2 (48 to 71) but not column 0.
  return a.x - 12 < 24 * column + 24 && a.x + 11 >= 24 * column && a.y - 12 < 24 * row + 24 &&
         a.y + 11 >= 24 * row;
}

// The pieces of a state whose sprite covers part of the cell, in drawing order.
std::string pieces_over(const RuleState& p, int column, int row) {
  std::string list;
  auto add = [&](const std::string& what, const Actor& a) {
    list += (list.empty() ? "" : ", ") + what + " at (" + std::to_string(a.x) + ", " +
            std::to_string(a.y) + ")";
  };
  for (int i = 0; i < p.robot_count; i++)
    if (p.robots[i].active && overlaps_cell(p.robots[i], column, row))
      add("robot " + std::to_string(i), p.robots[i]);
  for (int i = 0; i < p.discus_count; i++)
    if (p.discuses[i].active && overlaps_cell(p.discuses[i], column, row))
      add(std::string(SPRITE_LOOKS[discus_sprite(p.discuses[i])].name) + " " + std::to_string(i),
          p.discuses[i]);
  if (p.ball.active && overlaps_cell(p.ball, column, row)) add("the ball", p.ball);
  return list.empty() ? "no piece" : list;
}

// Which sprite colours the cell shows, by pixel count.
std::string colours_in(SDL_Surface* shown, int column, int row) {
  std::array<int, 6> counts{};
  int other = 0;
  for (int y = 0; y < CELL_SIZE; y++)
    for (int x = 0; x < CELL_SIZE; x++) {
      Uint32 value = 0;
      std::memcpy(&value, pixel_at(shown, BOARD_LEFT + 24 * column + x, BOARD_TOP + 24 * row + y),
                  4);
      Uint8 r, g, b;
      SDL_GetRGB(value, shown->format, &r, &g, &b);
      int found = -1;
      for (int s = 0; s < 6; s++)
        if (SPRITE_LOOKS[s].r == r && SPRITE_LOOKS[s].g == g && SPRITE_LOOKS[s].b == b) found = s;
      if (found < 0) other++;
      else counts[found]++;
    }
  std::ostringstream out;
  for (int s = 0; s < 6; s++)
    if (counts[s] > 0) out << SPRITE_LOOKS[s].name << " " << counts[s] << " px, ";
  if (other > 0) out << "other colours " << other << " px, ";
  std::string text = out.str();
  // Drops the last comma and space. Each of the 576 pixels lands in some count, so the text is
  // never empty.
  return text.substr(0, text.size() - 2);
}

}  // namespace

SDL_Surface* board_surface() {
  // The screen must exist by now; the caller owns the new surface and has to free it.
  const SDL_PixelFormat* f = get_screen()->format;
  return SDL_CreateRGBSurface(SDL_SWSURFACE, BOARD_PIXELS, BOARD_PIXELS, f->BitsPerPixel, f->Rmask,
                              f->Gmask, f->Bmask, f->Amask);
}

void draw_maze(SDL_Surface* onto) {
  // The cell value is used directly as the sprite number, so wall and floor must keep the numbers
  // of their sprites.
  for (int r = 0; r < BOARD_SIZE; r++)
    for (int c = 0; c < BOARD_SIZE; c++)
      blit_sprite(onto, board.cells[r * BOARD_SIZE + c], 24 * c, 24 * r);
}

void draw_expected(SDL_Surface* maze, SDL_Surface* onto) {
  // The pieces follow in the order robots, discuses, ball, so the ball ends on top where they
  // overlap.
  SDL_BlitSurface(maze, nullptr, onto, nullptr);
  for (int i = 0; i < robot_count; i++)
    if (robots[i].active) blit_sprite(onto, SPRITE_ROBOT, robots[i].x - 12, robots[i].y - 12);
  for (int i = 0; i < discus_count; i++)
    if (discuses[i].active)
      blit_sprite(onto, discus_sprite(discuses[i]), discuses[i].x - 12, discuses[i].y - 12);
  if (ball.active) blit_sprite(onto, SPRITE_BALL, ball.x - 12, ball.y - 12);
}

bool under(const SDL_Rect& area, int column, int row) {
  const int x = BOARD_LEFT + 24 * column, y = BOARD_TOP + 24 * row;
  // The comparisons are strict: a cell that only shares an edge with the area is not under it.
  return x < area.x + area.w && x + 24 > area.x && y < area.y + area.h && y + 24 > area.y;
}

std::string first_difference(SDL_Surface* shown, SDL_Surface* expected, const RuleState* before,
                             const SDL_Rect* covered) {
  std::string found;
  SDL_LockSurface(shown);
  // One comparison of the whole board settles the case of no difference at once. With a covered
  // area it is skipped, since the cells under that area are left out.
  const bool same =
      covered == nullptr && same_area(shown, expected, 0, 0, BOARD_PIXELS, BOARD_PIXELS);
  for (int cell = 0; cell < BOARD_CELLS && !same && found.empty(); cell++) {
    const int c = cell % BOARD_SIZE, r = cell / BOARD_SIZE;
    if (covered != nullptr && under(*covered, c, r)) continue;
    if (same_area(shown, expected, 24 * c, 24 * r, CELL_SIZE, CELL_SIZE)) continue;
    std::ostringstream out;
    out << "cell (" << c << ", " << r << ") shows " << colours_in(shown, c, r) << "; the state has "
        << SPRITE_LOOKS[board.cells[cell]].name << " with " << pieces_over(state_now(), c, r)
        << " over it";
    if (before != nullptr)
      out << "; in the frame drawn before it had " << pieces_over(*before, c, r);
    found = out.str();
  }
  SDL_UnlockSurface(shown);
  return found;
}
