// The picture follows the state: after every drawn frame of random play, the board on
// the back buffer and on the display is exactly the board drawn afresh from the state
// (the cells, then the robots, the discuses and the ball, in the game's order).
// ./test plays a short run; QUANDRIX_PICTURE_FRAMES asks for a longer one, for example
//   QUANDRIX_PICTURE_FRAMES=500000 build/tests/screen_tests --gtest_filter='Picture.*'
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "audio/sound.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "input/keyboard.h"
#include "scripted.h"

namespace {

constexpr int BOARD_PIXELS = BOARD_SIZE * CELL_SIZE;

long frames_wanted() {
  const char* text = std::getenv("QUANDRIX_PICTURE_FRAMES");
  long frames = text != nullptr ? std::atol(text) : 0;
  return frames > 0 ? frames : 6000;
}

struct Pieces {
  Actor ball;
  ActorTable robots;
  int robot_count;
  ActorTable discuses;
  int discus_count;
};

Pieces pieces_now() { return Pieces{ball, robots, robot_count, discuses, discus_count}; }

SDL_Surface* board_surface() {
  const SDL_PixelFormat* f = get_screen()->format;
  return SDL_CreateRGBSurface(SDL_SWSURFACE, BOARD_PIXELS, BOARD_PIXELS, f->BitsPerPixel, f->Rmask,
                              f->Gmask, f->Bmask, f->Amask);
}

void blit_sprite(SDL_Surface* onto, int sprite, int x, int y) {
  SDL_Rect at = {Sint16(x), Sint16(y), CELL_SIZE, CELL_SIZE};
  SDL_BlitSurface(sprites[sprite], nullptr, onto, &at);
}

int discus_sprite(const Actor& d) {
  return d.direction == DIR_UP || d.direction == DIR_DOWN ? SPRITE_DISCUS_V : SPRITE_DISCUS_H;
}

// The cells of the level, drawn once when it starts: they never change in play.
void draw_maze(SDL_Surface* onto) {
  for (int r = 0; r < BOARD_SIZE; r++)
    for (int c = 0; c < BOARD_SIZE; c++)
      blit_sprite(onto, board.cells[r * BOARD_SIZE + c], 24 * c, 24 * r);
}

void draw_expected(SDL_Surface* maze, SDL_Surface* onto) {
  SDL_BlitSurface(maze, nullptr, onto, nullptr);
  for (int i = 0; i < robot_count; i++)
    if (robots[i].active) blit_sprite(onto, SPRITE_ROBOT, robots[i].x - 12, robots[i].y - 12);
  for (int i = 0; i < discus_count; i++)
    if (discuses[i].active)
      blit_sprite(onto, discus_sprite(discuses[i]), discuses[i].x - 12, discuses[i].y - 12);
  if (ball.active) blit_sprite(onto, SPRITE_BALL, ball.x - 12, ball.y - 12);
}

const Uint8* pixel_at(SDL_Surface* s, int x, int y) {
  return static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
}

// Whether the w x h area at (x, y) of the screen-sized surface equals the same area of
// the board-sized one, which starts at the board's corner.
bool same_area(SDL_Surface* shown, SDL_Surface* expected, int x, int y, int w, int h) {
  const int bytes = w * expected->format->BytesPerPixel;
  for (int row = y; row < y + h; row++)
    if (std::memcmp(pixel_at(shown, BOARD_LEFT + x, BOARD_TOP + row), pixel_at(expected, x, row),
                    bytes) != 0)
      return false;
  return true;
}

bool overlaps_cell(const Actor& a, int column, int row) {
  return a.x - 12 < 24 * column + 24 && a.x + 11 >= 24 * column && a.y - 12 < 24 * row + 24 &&
         a.y + 11 >= 24 * row;
}

// The pieces of a state whose sprite covers part of the cell, in drawing order.
std::string pieces_over(const Pieces& p, int column, int row) {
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
  return text.substr(0, text.size() - 2);
}

// "" when the board on shown is the expected one; otherwise where the first cell that
// differs is, what it shows, and what the state (and the frame drawn before) had there.
std::string first_difference(SDL_Surface* shown, SDL_Surface* expected, const Pieces* before) {
  std::string found;
  SDL_LockSurface(shown);
  const bool same = same_area(shown, expected, 0, 0, BOARD_PIXELS, BOARD_PIXELS);
  for (int cell = 0; cell < BOARD_CELLS && !same && found.empty(); cell++) {
    const int c = cell % BOARD_SIZE, r = cell / BOARD_SIZE;
    if (same_area(shown, expected, 24 * c, 24 * r, CELL_SIZE, CELL_SIZE)) continue;
    std::ostringstream out;
    out << "cell (" << c << ", " << r << ") shows " << colours_in(shown, c, r) << "; the state has "
        << SPRITE_LOOKS[board.cells[cell]].name << " with " << pieces_over(pieces_now(), c, r)
        << " over it";
    if (before != nullptr)
      out << "; in the frame drawn before it had " << pieces_over(*before, c, r);
    found = out.str();
  }
  SDL_UnlockSurface(shown);
  return found;
}

// Random play: held arrows that change every few frames, so the ball turns and throws
// often, and stalls after drawing that make the frame late (so the next frames are
// skipped) and eat into the countdown. A level ends by itself or, past its frame
// budget, with Escape.
struct Player {
  std::mt19937 rng;
  int held = 0;      // ARROW_* bits the script holds
  int stall_one_in;  // a stall after one drawn frame in this many
  int frame_budget;

  explicit Player(std::uint32_t seed) : rng(seed) {
    stall_one_in = std::array<int, 4>{400, 60, 12, 3}[rng() % 4];
    frame_budget = 400 + static_cast<int>(rng() % 1200);
  }

  void keys(int frame) {
    if (frame >= frame_budget) {
      scripted::push_key(SDL_KEYDOWN, SDLK_ESCAPE);
      return;
    }
    if (rng() % 4 != 0) return;
    static constexpr std::array<std::pair<int, SDLKey>, 4> ARROWS = {{{ARROW_LEFT, SDLK_LEFT},
                                                                      {ARROW_RIGHT, SDLK_RIGHT},
                                                                      {ARROW_UP, SDLK_UP},
                                                                      {ARROW_DOWN, SDLK_DOWN}}};
    const int want = rng() % 3 == 0 ? 0 : static_cast<int>(rng() % 16);
    for (auto [bit, key] : ARROWS) {
      if ((want & bit) != 0 && (held & bit) == 0) scripted::push_key(SDL_KEYDOWN, key);
      if ((want & bit) == 0 && (held & bit) != 0) scripted::push_key(SDL_KEYUP, key);
    }
    held = want;
  }

  std::uint32_t stall_ms() { return rng() % stall_one_in == 0 ? 17 + rng() % 400 : 0; }
};

TEST(Picture, AfterEveryDrawnFrameTheBoardShownIsTheBoardOfTheState) {
  start_display();
  const long wanted = frames_wanted();
  SDL_Surface* maze = board_surface();
  SDL_Surface* expected = board_surface();
  ASSERT_NE(maze, nullptr);
  ASSERT_NE(expected, nullptr);
  ASSERT_EQ(get_screen()->format->BytesPerPixel, 4);

  std::string problem;
  long drawn = 0, frames = 0, skipped = 0, levels = 0, wins = 0, lost_balls = 0, time_ups = 0;
  long kills = 0, discus_ends = 0;
  std::uint32_t seed = 0;
  const auto started = std::chrono::steady_clock::now();

  while (frames < wanted && problem.empty()) {
    seed++;
    Player player(0x9c7e0000u + seed);
    const int level = 1 + static_cast<int>(player.rng() % 70);
    scripted::reset();
    mt_seed(seed);
    level_number = level;
    lives = 9;
    Pieces before{};   // the state at the last drawn frame
    int drawn_at = 0;  // the poll count then
    bool maze_drawn = false;

    scripted::at_poll = [&](int) {
      if (!problem.empty()) {
        scripted::push_key(SDL_KEYDOWN, SDLK_ESCAPE);
        return;
      }
      player.keys(scripted::frame);
    };
    scripted::after_draw = [&] {
      if (!maze_drawn) {  // the level's first draw: the board was just built
        draw_maze(maze);
        maze_drawn = true;
      }
      drawn++;
      skipped += scripted::frame - drawn_at - (scripted::frame > 0 ? 1 : 0);
      draw_expected(maze, expected);
      for (SDL_Surface* shown : {get_back_buffer(), get_screen()}) {
        if (!problem.empty()) break;
        const std::string found =
            first_difference(shown, expected, scripted::frame > 0 ? &before : nullptr);
        if (found.empty()) continue;
        std::ostringstream out;
        out << "level " << level << " (seed " << seed << "), frame " << scripted::frame
            << " of the level (" << drawn << " drawn in the run), "
            << (shown == get_screen() ? "the display" : "the back buffer") << ": " << found;
        problem = out.str();
      }
      before = pieces_now();
      drawn_at = scripted::frame;
      scripted::now += player.stall_ms();
    };

    const int result = play_level();
    frames += scripted::frame;
    levels++;
    wins += result > 0;
    lost_balls += !ball.active;
    time_ups += scripted::sounds[SOUND_TIMEUP];
    kills += scripted::sounds[SOUND_ROBOT];
    int flying = 0;
    for (int i = 0; i < discus_count; i++) flying += discuses[i].active;
    discus_ends += scripted::sounds[SOUND_DISCUS] - flying;
    SDL_Event leftover;
    while (SDL_PollEvent(&leftover) != 0) {
    }
  }
  SDL_FreeSurface(maze);
  SDL_FreeSurface(expected);
  ASSERT_EQ(problem, "");

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "[ picture ] " << frames << " frames (" << drawn << " drawn, " << skipped
            << " skipped), " << levels << " levels (seeds 1-" << seed << "): " << wins << " won, "
            << lost_balls << " balls lost, " << time_ups << " out of time; " << kills
            << " robots destroyed, " << discus_ends << " discuses ended; " << seconds << " s\n";
  // The run must have met every kind of change the picture has to follow.
  EXPECT_GT(kills, 0);
  EXPECT_GT(lost_balls, 0);
  EXPECT_GT(discus_ends, 0);
  EXPECT_GT(skipped, 0);
}

}  // namespace
