#include "game/level.h"

#include <cmath>
#include <cstdint>

#include "game/ball.h"
#include "game/board.h"
#include "game/discus.h"
#include "game/maps.h"
#include "game/robots.h"
#include "game/seams.h"
#include "input/pacing.h"

int lives = START_LIVES;

int count_prime_factors(int n) {
  int count = 0;
  while (n > 1) {
    int limit = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
    int k = 2;
    while (k < limit && n % k != 0) k++;
    if (k >= limit) k = n;
    n /= k;
    count++;
  }
  return count;
}

void play_frame(int key_flags) {
  steer_ball(key_flags);
  for_each_active_robot(robot_choose_direction);
  move_ball();
  for_each_active_robot(robot_step);
  move_discuses();
}

static void start_new_game() {
  level_number = 1;
  lives = START_LIVES;
}

static int lose_life() {
  if (lives == 1) {
    start_new_game();
    return RESULT_GAME_OVER;
  }
  lives--;
  return RESULT_LIFE_LOST;
}

static void start_level() {
  reset_steering();
  setup_level();
  clear_back_buffer();
  hud_text(HUD_LEFT, "LEVEL %d", level_number);
  draw_lives(lives);
  draw_board();
  reset_frame_deadline();
  clear_key_flags();  // an arrow held through the start counts only once pressed again
}

// Draws the frame and waits for its end, or skips both when frames are late; returns the
// frames still to skip. The frame that ends the level is drawn all the same, without the
// wait: the message screen goes over this picture, so it must show the last state.
static int draw_frame(int skip_frames, bool ended) {
  if (skip_frames == 0) {
    draw_board();
    return wait_frame();
  }
  if (ended) draw_board();
  return skip_frames - 1;
}

int play_level() {
  start_level();
  std::uint32_t start_ticks = ticks_ms();
  int shown_seconds = 1000;  // a value the countdown never takes, so the first frame writes it
  int skip_frames = 0;
  bool ended = false;

  if (ball.active && robot_count > 0) {
    do {
      take_display_events();
      // Time spent polling (a pause, a screenshot) is kept out of the countdown.
      std::uint32_t t0 = ticks_ms();
      int flags = poll_input();
      start_ticks += ticks_ms() - t0;
      if (flags < 0) {
        start_new_game();
        return RESULT_GAME_OVER;
      }

      play_frame(flags);

      int seconds = LEVEL_SECONDS - static_cast<int>((ticks_ms() - start_ticks) / 1000);
      if (seconds < 0) seconds = 0;  // a stall can carry the clock past the end
      if (seconds != shown_seconds) {
        hud_text(HUD_RIGHT, "%d", seconds);
        shown_seconds = seconds;
        if (seconds >= 1 && seconds <= 10) play_sound(SOUND_TICK);
      }

      ended = !ball.active || robot_count == 0 || shown_seconds <= 0;
      skip_frames = draw_frame(skip_frames, ended);
    } while (!ended);
  }

  if (shown_seconds <= 0) {
    play_sound(SOUND_TIMEUP);
    return lose_life();
  }
  if (ball.active) {
    level_number++;
    lives += count_prime_factors(level_number) - 1;
    if (lives > MAX_LIVES) lives = MAX_LIVES;
    return shown_seconds;
  }
  play_sound(SOUND_BALL);
  return lose_life();
}
