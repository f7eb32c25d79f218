// The six sprites, the per-frame board redraw and the lives panel.
#include "gfx/sprites.h"

#include <SDL.h>
#include <SDL_image.h>

#include "game/board.h"
#include "game/seams.h"
#include "gfx/display.h"

constexpr Uint8 TRANSPARENT_RED = 252;
constexpr Uint8 TRANSPARENT_GREEN = 252;
constexpr Uint8 TRANSPARENT_BLUE = 252;

// At MAX_LIVES, 45, the panel has 15 rows and ends at x 630 and y 408, inside the 640 x 480
// screen.
constexpr int LIVES_LEFT = 558;
constexpr int LIVES_TOP = 48;
constexpr int LIVES_PER_ROW = 3;
constexpr int LIVES_MIN_SLOTS = 9;

struct SpriteFile {
  const char* file;
  int transparent;
};

// In index order: SPRITE_FLOOR .. SPRITE_DISCUS_V.
constexpr std::array<SpriteFile, SPRITE_COUNT> SPRITE_FILES = {{
    {"floor.png", 0},
    {"wall.png", 0},
    {"robot.png", 1},
    {"ball.png", 1},
    {"discus-h.png", 1},
    {"discus-v.png", 1},
}};

std::array<SDL_Surface*, SPRITE_COUNT> sprites = {};

// Hands the caller a new surface that is never null, since each failure ends in fatal_error.
SDL_Surface* load_image(const char* file, int transparent) {
  SDL_Surface* image = IMG_Load(file);
  if (image == nullptr) fatal_error("Error loading image %s: %s", file, SDL_GetError());

  if (transparent != 0) {
    // The key is mapped in the loaded image's own format; the conversion carries it over.
    Uint32 key = SDL_MapRGB(image->format, TRANSPARENT_RED, TRANSPARENT_GREEN, TRANSPARENT_BLUE);
    if (SDL_SetColorKey(image, SDL_SRCCOLORKEY, key) < 0)
      fatal_error("Could not make an image transparent: %s", SDL_GetError());
  }

  SDL_Surface* converted = SDL_DisplayFormat(image);
  if (converted == nullptr) fatal_error("Could not convert image %s: %s", file, SDL_GetError());
  SDL_FreeSurface(image);
  return converted;
}

// Needs the video mode set first, because SDL_DisplayFormat converts to the display's format.
void load_sprites() {
  for (int i = 0; i < SPRITE_COUNT; ++i)
    sprites[i] = load_image(SPRITE_FILES[i].file, SPRITE_FILES[i].transparent);
}

void draw_tile(int x, int y, int sprite) {
  SDL_Rect rect = {static_cast<Sint16>(x + BOARD_LEFT), static_cast<Sint16>(y + BOARD_TOP),
                   CELL_SIZE, CELL_SIZE};
  // The blit clips the rectangle to what it drew, and that is what gets listed.
  SDL_BlitSurface(sprites[sprite], nullptr, get_back_buffer(), &rect);
  add_update_rect(rect);
}

// An actor's x and y are its centre, so a piece centred at 36 is drawn from 24.
static void draw_piece(const Actor& piece, int sprite) {
  draw_tile(piece.x - CELL_SIZE / 2, piece.y - CELL_SIZE / 2, sprite);
}

// Cells come first, then the pieces over them, the ball on top. Active pieces are drawn on every
// call but cells only when marked, so a moving piece leaves no trail only because move_actor marks
// the cells it leaves.
extern "C" void draw_board() {
  for (int c = 0; c < BOARD_SIZE; ++c) {
    for (int r = 0; r < BOARD_SIZE; ++r) {
      int cell = r * BOARD_SIZE + c;
      if (board.redraw[cell] == 0) continue;
      // The cell value serves as the sprite index: 0 is the floor, 1 the wall.
      draw_tile(c * CELL_SIZE, r * CELL_SIZE, board.cells[cell]);
      board.redraw[cell] = 0;
    }
  }

  for (int i = 0; i < robot_count; ++i)
    if (robots[i].active) draw_piece(robots[i], SPRITE_ROBOT);

  for (int i = 0; i < discus_count; ++i) {
    const Actor& discus = discuses[i];
    if (!discus.active) continue;
    bool vertical = discus.direction == DIR_UP || discus.direction == DIR_DOWN;
    draw_piece(discus, vertical ? SPRITE_DISCUS_V : SPRITE_DISCUS_H);
  }

  if (ball.active) draw_piece(ball, SPRITE_BALL);

  flush_updates();
}

// Slot 7 lands in column 1 of row 2, at x 582 and y 96.
static void draw_life_slot(int slot, int sprite) {
  SDL_Surface* back_buffer = get_back_buffer();
  const Sint16 x = static_cast<Sint16>(LIVES_LEFT + CELL_SIZE * (slot % LIVES_PER_ROW));
  const Sint16 y = static_cast<Sint16>(LIVES_TOP + CELL_SIZE * (slot / LIVES_PER_ROW));
  // Each blit may clip its rectangle, so each gets a fresh one.
  SDL_Rect under = {x, y, CELL_SIZE, CELL_SIZE};
  SDL_BlitSurface(sprites[SPRITE_FLOOR], nullptr, back_buffer, &under);
  SDL_Rect over = {x, y, CELL_SIZE, CELL_SIZE};
  SDL_BlitSurface(sprites[sprite], nullptr, back_buffer, &over);
}

// Lists no rectangles itself: start_level clears the back buffer first, which lists the whole
// screen, and draw_board flushes afterwards.
extern "C" void draw_lives(int lives) {
  int slot = 0;
  for (; slot < lives; ++slot) draw_life_slot(slot, SPRITE_BALL);
  // With 4 lives, slots 0 to 3 show balls and 4 to 8 robots; from 9 lives on, no robots are drawn.
  for (; slot < LIVES_MIN_SLOTS; ++slot) draw_life_slot(slot, SPRITE_ROBOT);
}
