// Arrows across screens: a message screen reads its own keys, so an arrow held when a
// level ends and released on the screen after it is never seen released by the level
// loop's poll. The next level must start with no arrow set whichever way the level
// ended, and still hear the arrows pressed in it.
#include <gtest/gtest.h>

#include <vector>

#include "game/ball.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/robots.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "scripted.h"

namespace {

void destroy_every_robot() {
  for (int i = robot_count - 1; i >= 0; i--)
    if (robots[i].active) destroy_robot(i);
}

void robot_onto_ball() {
  robots[0] = ball;
  robots[0].active = 1;
}

void press_escape() { scripted::push_key(SDL_KEYDOWN, SDLK_ESCAPE); }

struct EndCase {
  const char* what;
  int lives;
  void (*end_level)();  // in the frame after the arrow went down
  int result;           // RESULT_* or 1 for any win
};

TEST(KeyFlags, AnArrowReleasedOnAMessageScreenIsNotHeldInTheNextLevel) {
  start_display();
  const EndCase cases[] = {
      {"win", 9, destroy_every_robot, 1},
      {"ball lost", 9, robot_onto_ball, RESULT_LIFE_LOST},
      {"Escape, to the title", 9, press_escape, RESULT_GAME_OVER},
      {"last life lost, to the title", 1, robot_onto_ball, RESULT_GAME_OVER},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::reset();
    clear_key_flags();  // each path on its own, whatever the one before left
    SDL_Event leftover;
    while (SDL_PollEvent(&leftover) != 0) {
    }
    mt_seed(3);
    level_number = 1;
    lives = c.lives;
    scripted::at_poll = [&](int frame) {
      if (frame == 0) scripted::push_key(SDL_KEYDOWN, SDLK_LEFT);
      if (frame == 1) c.end_level();
    };
    const int result = play_level();
    EXPECT_EQ(result > 0 ? 1 : result, c.result);
    ASSERT_EQ(key_flags, ARROW_LEFT) << "the arrow was not held when the level ended";

    // Released while the message is up, then the key that leaves the screen.
    scripted::push_key(SDL_KEYUP, SDLK_LEFT);
    scripted::push_key(SDL_KEYDOWN, SDLK_RETURN);
    ASSERT_EQ(message_screen(result), 1);

    scripted::reset();
    scripted::at_poll = [](int frame) {
      if (frame == 20) scripted::push_key(SDL_KEYDOWN, SDLK_RIGHT);
      if (frame == 40) press_escape();
    };
    play_level();
    std::vector<int> expected(41, 0);
    for (int frame = 20; frame < 40; frame++) expected[frame] = ARROW_RIGHT;
    expected[40] = -1;
    EXPECT_EQ(scripted::polled, expected)
        << "each poll of the next level; the arrow released on the "
           "message screen must not be held there";
  }
}

}  // namespace
