// The picture follows the state: after every drawn frame of random play, the board on
// the back buffer and on the display is exactly the board drawn afresh from the state
// (the cells, then the robots, the discuses and the ball, in the game's order).
// ./test plays a short run; QUANDRIX_PICTURE_FRAMES asks for a longer one, for example
//   QUANDRIX_PICTURE_FRAMES=500000 build/tests/screen_tests --gtest_filter='Picture.*'
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "audio/sound.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/rule_state.h"
#include "gfx/display.h"
#include "input/keyboard.h"
#include "picture.h"
#include "scripted.h"

namespace {

long frames_wanted() {
  const char* text = std::getenv("QUANDRIX_PICTURE_FRAMES");
  long frames = text != nullptr ? std::atol(text) : 0;
  return frames > 0 ? frames : 6000;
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
    RuleState before{};  // the state at the last drawn frame
    int drawn_at = 0;    // the poll count then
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
      save_rule_state(before);
      drawn_at = scripted::frame;
      scripted::now += player.stall_ms();
    };

    const int result = play_level();
    frames += scripted::frame;
    levels++;
    wins += result > 0;
    lost_balls += !ball.active;
    time_ups += scripted::sounds_of(SOUND_TIMEUP);
    kills += scripted::sounds_of(SOUND_ROBOT);
    int flying = 0;
    for (int i = 0; i < discus_count; i++) flying += discuses[i].active;
    discus_ends += scripted::sounds_of(SOUND_DISCUS) - flying;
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
