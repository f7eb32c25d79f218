// Sprite loading, board drawing and the lives panel, read back from the back buffer
// and the display surface.
#include "gfx_fixture.h"

// Most tests fill a surface with a marker colour, draw, and read pixels back: a marker that
// survives means nothing was drawn there. The tests address tiles by board pixels, and the helpers
// add the board's offset on the screen.
class SpritesTest : public GfxTest {
 protected:
  // Screen position of a tile drawn at board pixel (bx, by), plus an offset into it.
  static int sx(int bx, int dx = 0) { return bx + BOARD_LEFT + dx; }
  static int sy(int by, int dy = 0) { return by + BOARD_TOP + dy; }

  // Colour of the row through a tile at board pixel (bx, by) at column dx.
  Rgb tile_pixel(SDL_Surface* s, int bx, int by, int dx) { return pixel(s, sx(bx, dx), sy(by, 5)); }

  // x and y are the centre of the piece, and the cell indices are derived from them so that the
  // two agree. The tile's corner is 12 pixels up and left: a piece at (60, 60) is looked for at
  // (48, 48).
  static Actor piece_at(int x, int y, int direction = DIR_RIGHT, int active = 1) {
    return Actor{cell_of(x), cell_of(y), x, y, direction, active};
  }

  // A maze with walls on the border and on a diagonal, every cell marked.
  static void set_up_maze() {
    for (int r = 0; r < BOARD_SIZE; ++r)
      for (int c = 0; c < BOARD_SIZE; ++c) {
        bool wall = r == 0 || c == 0 || r == BOARD_SIZE - 1 || c == BOARD_SIZE - 1 || r == c;
        // The cell values double as sprite indices; the tests pass them straight to sprite_colour
        // to get the colour a cell must have.
        board.cells[r * BOARD_SIZE + c] = wall ? CELL_WALL : CELL_FLOOR;
      }
    board.redraw.fill(1);
  }

  void paint_board_marker() {
    // Covers the board area of the back buffer and leaves the display alone, so a test can tell
    // which of the two a drawing call reached.
    paint(back(), BOARD_LEFT, BOARD_TOP, BOARD_SIZE * CELL_SIZE, BOARD_SIZE * CELL_SIZE, MARKER);
  }
};

TEST_F(SpritesTest, SpritesAreLoadedInTableOrderInTheDisplayFormat) {
  for (int i = 0; i < SPRITE_COUNT; ++i) {
    SCOPED_TRACE(FIXTURE_SPRITES[i].file);
    ASSERT_NE(sprites[i], nullptr);
    EXPECT_EQ(sprites[i]->w, 24);
    EXPECT_EQ(sprites[i]->h, 24);
    EXPECT_EQ(sprites[i]->format->BitsPerPixel, screen()->format->BitsPerPixel);
    EXPECT_EQ(sprites[i]->format->Rmask, screen()->format->Rmask);
    EXPECT_EQ(pixel(sprites[i], 0, 0), FIXTURE_SPRITES[i].colour);
    const bool keyed = (sprites[i]->flags & SDL_SRCCOLORKEY) != 0;
    // Wall and floor come before SPRITE_ROBOT in the table and must be opaque; the pieces from
    // there on need a colour key so that the tile beneath shows through.
    EXPECT_EQ(keyed, i >= SPRITE_ROBOT);
  }
}

TEST_F(SpritesTest, ImageFailuresAreFatal) {
  // The middle of each pattern accepts any reason text but no line break, which keeps the message
  // to one line without fixing the library's wording.
  EXPECT_EXIT(load_image("missing.png", 0), testing::ExitedWithCode(1),
              "^Error loading image missing.png: [^\n]+\n$");
  // Without a display there is no format to convert to.
  EXPECT_EXIT(
      {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        load_image("ball.png", 1);
      },
      testing::ExitedWithCode(1), "^Could not convert image ball.png: [^\n]+\n$");
}

TEST_F(SpritesTest, TilesLandAtTheBoardOffsetAndAreListed) {
  struct Case {
    int x, y, sprite;
  };
  // The last entry is off the 24-pixel grid, which shows that positions are taken as pixels and
  // not rounded to a cell.
  const std::array<Case, 4> cases = {{
      {0, 0, SPRITE_WALL},
      {24 * 18, 24 * 18, SPRITE_WALL},
      {24 * 5, 24 * 3, SPRITE_FLOOR},
      {26, 50, SPRITE_WALL},  // a piece between cells
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    paint(back(), 0, 0, 640, 480, MARKER);
    // Reset for each case, as the list grows with every draw and the checks below look at entry 0.
    update_count = 0;
    draw_tile(c.x, c.y, c.sprite);
    ASSERT_EQ(update_count, 1);
    // The offsets are written as plain numbers, not as BOARD_LEFT and BOARD_TOP, so this check
    // does not depend on the constants the helpers use. The tile at (26, 50) must be listed at
    // (118, 62).
    EXPECT_TRUE(same_rect(update_list[0], SDL_Rect{Sint16(c.x + 92), Sint16(c.y + 12), 24, 24}));
    EXPECT_EQ(pixel(back(), sx(c.x), sy(c.y)), sprite_colour(c.sprite));
    EXPECT_EQ(pixel(back(), sx(c.x, 17), sy(c.y, 23)), sprite_colour(c.sprite));
    // Offsets -1 and 24 are the first pixels outside a 24-pixel tile on either side, so a tile
    // that is shifted or too large overwrites a marker.
    EXPECT_EQ(pixel(back(), sx(c.x, -1), sy(c.y)), MARKER);
    EXPECT_EQ(pixel(back(), sx(c.x, 24), sy(c.y)), MARKER);
    EXPECT_EQ(pixel(back(), sx(c.x), sy(c.y, -1)), MARKER);
    EXPECT_EQ(pixel(back(), sx(c.x), sy(c.y, 24)), MARKER);
  }
}

TEST_F(SpritesTest, KeyedPixelsShowTheTileBelowAndTilesAreOpaque) {
  draw_tile(0, 0, SPRITE_WALL);
  draw_tile(0, 0, SPRITE_FLOOR);
  EXPECT_EQ(tile_pixel(back(), 0, 0, PROBE_FLOOR_KEYED), KEYED);  // floor hides the wall fully

  for (int sprite : {SPRITE_ROBOT, SPRITE_BALL, SPRITE_DISCUS_H, SPRITE_DISCUS_V}) {
    SCOPED_TRACE(FIXTURE_SPRITES[sprite].file);
    draw_tile(48, 48, SPRITE_WALL);
    draw_tile(48, 48, sprite);
    // Column 0 of a piece is solid and column 23 is keyed, so the first must show the piece and
    // the second the wall drawn before it.
    EXPECT_EQ(tile_pixel(back(), 48, 48, 0), sprite_colour(sprite));
    EXPECT_EQ(tile_pixel(back(), 48, 48, 23), sprite_colour(SPRITE_WALL));
  }
}

TEST_F(SpritesTest, FirstDrawPaintsEveryCellAndClearsEveryFlag) {
  set_up_maze();
  paint_board_marker();
  paint(screen(), 0, 0, 640, 480, MARKER);
  draw_board();

  int wrong = 0;
  for (int r = 0; r < BOARD_SIZE; ++r)
    for (int c = 0; c < BOARD_SIZE; ++c) {
      Rgb want = sprite_colour(board.cells[r * BOARD_SIZE + c]);
      // Two points far apart in each tile are read from the back buffer and one from the display,
      // so a tile drawn only in part or never flushed is counted as wrong.
      if (!(pixel(back(), sx(24 * c), sy(24 * r)) == want)) ++wrong;
      if (!(pixel(back(), sx(24 * c, 19), sy(24 * r, 23)) == want)) ++wrong;
      if (!(pixel(screen(), sx(24 * c, 10), sy(24 * r, 10)) == want)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(std::count(board.redraw.begin(), board.redraw.end(), 0), BOARD_CELLS);
  EXPECT_EQ(update_count, 0);
  // Only the board was listed: the rest of the display is as it was.
  EXPECT_EQ(pixel(screen(), 50, 200), MARKER);
}

TEST_F(SpritesTest, DrawWithoutChangesPaintsNoCellButEveryPiece) {
  set_up_maze();
  // This first draw uses up the redraw flags from set_up_maze. Without it the second draw would
  // repaint all cells and hide the marker.
  draw_board();

  robots[0] = piece_at(60, 60);
  robot_count = 1;
  discuses[0] = piece_at(108, 60, DIR_LEFT);
  discus_count = 1;
  ball = piece_at(156, 62);
  paint_board_marker();
  // A different colour from the one in the back buffer. On the display, MARKER then means "copied
  // from the back buffer" and SCREEN_MARKER means "not touched".
  paint(screen(), 0, 0, 640, 480, SCREEN_MARKER);
  draw_board();

  EXPECT_EQ(update_count, 0);
  // Each piece reached the display with the marker showing through its keyed part.
  for (auto [x, y, sprite] :
       {std::tuple{60, 60, SPRITE_ROBOT}, {108, 60, SPRITE_DISCUS_H}, {156, 62, SPRITE_BALL}}) {
    SCOPED_TRACE(FIXTURE_SPRITES[sprite].file);
    EXPECT_EQ(tile_pixel(screen(), x - 12, y - 12, 0), sprite_colour(sprite));
    EXPECT_EQ(tile_pixel(screen(), x - 12, y - 12, 23), MARKER);
  }
  // No cell was repainted, in the back buffer or on the display.
  EXPECT_EQ(tile_pixel(back(), 24 * 9, 24 * 9, 5), MARKER);
  EXPECT_EQ(tile_pixel(screen(), 24 * 9, 24 * 9, 5), SCREEN_MARKER);
}

TEST_F(SpritesTest, OnlyMarkedCellsAreRepainted) {
  set_up_maze();
  draw_board();
  paint_board_marker();
  // The mirrored cell, row 5 and column 2, is checked for an intact marker below, because the maze
  // is symmetric and would not reveal rows swapped with columns.
  board.redraw[2 * BOARD_SIZE + 5] = 1;  // row 2, column 5
  board.redraw[18 * BOARD_SIZE + 0] = 1;
  draw_board();
  EXPECT_EQ(tile_pixel(back(), 24 * 5, 24 * 2, 5), sprite_colour(SPRITE_FLOOR));
  EXPECT_EQ(tile_pixel(back(), 0, 24 * 18, 5), sprite_colour(SPRITE_WALL));
  EXPECT_EQ(tile_pixel(back(), 24 * 2, 24 * 5, 5), MARKER);
  EXPECT_EQ(tile_pixel(back(), 24 * 5, 24 * 3, 5), MARKER);
  EXPECT_EQ(std::count(board.redraw.begin(), board.redraw.end(), 0), BOARD_CELLS);
}

TEST_F(SpritesTest, BallIsOverDiscusesOverRobots) {
  // Listed in the tables in the reverse of the drawing order, to catch a wrong order.
  ball = piece_at(132, 84);
  discuses[0] = piece_at(132, 84, DIR_UP);
  discus_count = 1;
  robots[0] = piece_at(132, 84);
  robot_count = 1;
  set_up_maze();
  draw_board();
  // The corner of the tile for pieces centred at (132, 84). The pieces overlap completely, and
  // each probe column is one where the pieces above the expected one are transparent, so the four
  // columns show the stacking order from the ball down to the floor.
  const int bx = 120;
  const int by = 72;
  EXPECT_EQ(tile_pixel(back(), bx, by, PROBE_BALL), sprite_colour(SPRITE_BALL));
  EXPECT_EQ(tile_pixel(back(), bx, by, PROBE_DISCUS), sprite_colour(SPRITE_DISCUS_V));
  EXPECT_EQ(tile_pixel(back(), bx, by, PROBE_ROBOT), sprite_colour(SPRITE_ROBOT));
  EXPECT_EQ(tile_pixel(back(), bx, by, PROBE_BELOW), sprite_colour(SPRITE_FLOOR));
  EXPECT_EQ(tile_pixel(screen(), bx, by, PROBE_DISCUS), sprite_colour(SPRITE_DISCUS_V));
}

TEST_F(SpritesTest, DiscusSpriteFollowsItsAxis) {
  struct Case {
    Direction direction;
    int sprite;
  };
  const std::array<Case, 4> cases = {{
      {DIR_UP, SPRITE_DISCUS_V},
      {DIR_LEFT, SPRITE_DISCUS_H},
      {DIR_DOWN, SPRITE_DISCUS_V},
      {DIR_RIGHT, SPRITE_DISCUS_H},
  }};
  // Centres at 36, 84, 132 and 180 leave an empty cell between neighbours, so each probe meets one
  // discus.
  for (int i = 0; i < 4; ++i) discuses[i] = piece_at(36 + 48 * i, 36, cases[i].direction);
  discus_count = 4;
  draw_board();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(tile_pixel(back(), 24 + 48 * i, 24, 0), sprite_colour(cases[i].sprite))
        << "direction " << cases[i].direction;
}

TEST_F(SpritesTest, InactivePiecesAndEntriesPastTheCountsAreNotDrawn) {
  // Each table holds an active entry, an inactive one within the count and an active one past it.
  // A piece must pass both tests to be drawn, so just one robot and one discus may appear.
  robots[0] = piece_at(36, 36);
  robots[1] = piece_at(84, 36, DIR_UP, 0);
  robots[2] = piece_at(132, 36);  // stale entry past the count
  robot_count = 2;
  discuses[0] = piece_at(36, 84, DIR_LEFT, 0);
  discuses[1] = piece_at(84, 84, DIR_LEFT);
  discuses[2] = piece_at(132, 84, DIR_LEFT);
  discus_count = 2;
  ball = piece_at(36, 132, DIR_UP, 0);
  paint_board_marker();
  draw_board();

  struct Case {
    int x, y;
    Rgb want;
  };
  const std::array<Case, 7> cases = {{
      {36, 36, sprite_colour(SPRITE_ROBOT)},
      {84, 36, MARKER},
      {132, 36, MARKER},
      {36, 84, MARKER},
      {84, 84, sprite_colour(SPRITE_DISCUS_H)},
      {132, 84, MARKER},
      {36, 132, MARKER},
  }};
  for (const Case& c : cases)
    EXPECT_EQ(tile_pixel(back(), c.x - 12, c.y - 12, 0), c.want) << c.x << "," << c.y;
}

// Slot k of the lives panel has its corner at (558 + 24 (k mod 3), 48 + 24 (k div 3)).
TEST_F(SpritesTest, LivesPanelShowsBallsThenRobotsUpToNineSlots) {
  // Below zero counts as no lives, 8 to 10 surround the point where the robots run out, and 45
  // goes far beyond it.
  for (int lives : {-2, 0, 1, 3, 8, 9, 10, 45}) {
    SCOPED_TRACE(testing::Message() << lives << " lives");
    paint(back(), 548, 0, 92, 480, MARKER);
    update_count = 0;
    draw_lives(lives);
    // draw_lives paints the back buffer without listing a rectangle, so a caller cannot count on
    // the panel being in the update list.
    EXPECT_EQ(update_count, 0);

    const int balls = std::max(lives, 0);
    // With 3 lives, slots 0 to 2 are balls and 3 to 8 robots. With 10 there are ten slots and no
    // robot, so nine is the least number of slots, not a limit on the balls.
    const int slots = std::max(balls, 9);
    // 48 slots are 16 rows, one more than 45 lives fill, so drawing past the end is noticed. Slot
    // 10 has its corner at (582, 120).
    for (int k = 0; k < 48; ++k) {
      const int x = 558 + 24 * (k % 3);
      const int y = 48 + 24 * (k / 3);
      Rgb want = MARKER;
      if (k < balls) want = sprite_colour(SPRITE_BALL);
      else if (k < slots) want = sprite_colour(SPRITE_ROBOT);
      EXPECT_EQ(pixel(back(), x + PROBE_BALL, y + 5), want) << "slot " << k;
      // Each filled slot has a floor tile under its piece, visible through the keyed part; past
      // the last slot even the floor must be missing.
      Rgb under = k < slots ? sprite_colour(SPRITE_FLOOR) : MARKER;
      EXPECT_EQ(pixel(back(), x + PROBE_BELOW, y + 5), under) << "slot " << k;
    }
    // Nothing outside the slots.
    EXPECT_EQ(pixel(back(), 557, 60), MARKER);
    // Three columns of 24 pixels from 558 end at 629, so 630 is the first pixel to the right of
    // the panel.
    EXPECT_EQ(pixel(back(), 630, 60), MARKER);
    EXPECT_EQ(pixel(back(), 560, 47), MARKER);
  }
}

TEST_F(SpritesTest, FortyFiveLivesEndAtTheFifteenthRow) {
  paint(back(), 548, 0, 92, 480, MARKER);
  draw_lives(45);
  // The last ball is slot 44: column 2, row 14, with its top at 48 + 24 * 14 = 384. Its lowest
  // pixel row is 407, and 408 must still be marker.
  EXPECT_EQ(pixel(back(), 558 + 48 + PROBE_BALL, 407), sprite_colour(SPRITE_BALL));
  EXPECT_EQ(pixel(back(), 558 + 48 + PROBE_BALL, 408), MARKER);
  EXPECT_EQ(pixel(back(), 558 + 48 + PROBE_BALL, 384), sprite_colour(SPRITE_BALL));
}
