// The result screen is written over the last picture of the level, so that picture must
// be the level's last state even when the frame that ended the level came late and its
// drawing was to be skipped. Each case stalls right after a drawn frame, so that the
// next frame is skipped, and ends the level in that frame; the screen then must show
// no piece the state no longer has, and the countdown the level ended on.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "game/ball.h"
#include "game/board.h"
#include "game/level.h"
#include "game/maps.h"
#include "game/random.h"
#include "game/robots.h"
#include "game/rule_state.h"
#include "gfx/display.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "picture.h"
#include "scripted.h"

namespace {

constexpr int STALL_AFTER_FRAME = 30;  // the stall follows this frame's drawing

// Where message_screen writes its line: centred on the screen.
SDL_Rect message_area(const char* text) {
  int w = 0, h = 0;
  EXPECT_EQ(TTF_SizeText(big_font, text, &w, &h), 0);
  return {Sint16(SCREEN_WIDTH / 2 - w / 2), Sint16(SCREEN_HEIGHT / 2 - h / 2), Uint16(w),
          Uint16(h)};
}

bool piece_under(const SDL_Rect& area, const Actor& a) { return under(area, a.column, a.row); }

SDL_Surface* copy_of_screen(SDL_Rect area) {
  SDL_Surface* copy =
      SDL_CreateRGBSurface(SDL_SWSURFACE, area.w, area.h, 32, 0xff0000, 0xff00, 0xff, 0);
  SDL_BlitSurface(get_screen(), &area, copy, nullptr);
  return copy;
}

// Whether the right-hand column of the screen shows the countdown as text: writing that
// text there again changes no pixel.
bool countdown_shows(const std::string& text) {
  const SDL_Rect column = {Sint16(BOARD_LEFT + BOARD_SIZE * CELL_SIZE), 0,
                           Uint16(SCREEN_WIDTH - BOARD_LEFT - BOARD_SIZE * CELL_SIZE),
                           SCREEN_HEIGHT};
  SDL_Surface* before = copy_of_screen(column);
  hud_text(HUD_RIGHT, "%s", text.c_str());
  flush_updates();
  SDL_Surface* after = copy_of_screen(column);
  bool same = true;
  for (int y = 0; y < column.h && same; y++)
    same = std::memcmp(static_cast<Uint8*>(before->pixels) + y * before->pitch,
                       static_cast<Uint8*>(after->pixels) + y * after->pitch, 4 * column.w) == 0;
  SDL_FreeSurface(before);
  SDL_FreeSurface(after);
  return same;
}

// The robots but one are destroyed in the first frame, so a single kill wins. The one
// kept is the first that stands clear of where the win message will go.
void keep_one_robot(const SDL_Rect& message) {
  int kept = -1;
  for (int i = 0; i < robot_count; i++)
    if (kept < 0 && !piece_under(message, robots[i])) kept = i;
  ASSERT_GE(kept, 0) << "every robot starts under the message";
  for (int i = robot_count - 1; i >= 0; i--)
    if (i != kept && robots[i].active) destroy_robot(i);
}

int only_robot() {
  for (int i = 0; i < robot_count; i++)
    if (robots[i].active) return i;
  return -1;
}

// A discus where it hits the robot in this frame's discus pass.
void discus_onto_last_robot() {
  const int r = only_robot();
  ASSERT_GE(r, 0);
  discuses[discus_count] = robots[r];
  discuses[discus_count].direction = DIR_UP;
  discus_count++;
}

// A robot where the ball's next step meets it, so the steering destroys the ball.
void robot_onto_ball() {
  const int r = only_robot();
  ASSERT_GE(r, 0);
  mark_for_redraw(robots[r]);
  robots[r].x = ball.x;
  robots[r].y = ball.y;
  robots[r].column = ball.column;
  robots[r].row = ball.row;
  mark_for_redraw(robots[r]);
}

struct EndCase {
  const char* what;
  std::uint32_t stall_ms;
  std::function<void()> end_level;  // in the poll of the first frame after the stall
  int result;                       // 1 for any win
  const char* message;              // the result screen's line
  const char* countdown;            // what the read-out must show
  std::vector<int> last_sounds;     // every effect asked for in the frame that ended it
};

std::vector<int> sounds_in_frame(int frame) {
  std::vector<int> ids;
  for (const scripted::Sound& s : scripted::sounds)
    if (s.frame == frame) ids.push_back(s.id);
  return ids;
}

TEST(LastFrame, TheResultScreenGoesOverThePictureOfTheLevelsLastState) {
  start_display();
  SDL_Surface* maze = board_surface();
  SDL_Surface* expected = board_surface();
  ASSERT_NE(maze, nullptr);
  ASSERT_NE(expected, nullptr);

  // clang-format off
  const EndCase cases[] = {
      {"the last robot destroyed in a late frame", 300, discus_onto_last_robot, 1, "KICKTUSH!",
       "60", {SOUND_ROBOT}},
      {"the ball lost in a late frame", 300, robot_onto_ball, RESULT_LIFE_LOST, "YOU FAIL IT!",
       "60", {SOUND_BALL}},
      // 61.5 s: the countdown goes from 60 to past the end in one frame.
      {"a stall across the end of the countdown", 61500, [] {}, RESULT_LIFE_LOST, "YOU FAIL IT!",
       "0", {SOUND_TIMEUP}},
  };
  // clang-format on
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::reset();
    clear_key_flags();
    SDL_Event leftover;
    while (SDL_PollEvent(&leftover) != 0) {
    }
    mt_seed(5);
    level_number = 1;
    lives = START_LIVES;
    const SDL_Rect message = message_area(c.message);

    bool maze_drawn = false;
    int draws_after_stall = -1;  // -1 until the stall
    std::uint32_t clock_after_last_draw = 0;
    RuleState shown_before{};  // the state when the frame before the stall was drawn
    scripted::at_poll = [&](int frame) {
      if (frame == 0) keep_one_robot(message);
      if (frame == STALL_AFTER_FRAME + 1) {
        ASSERT_TRUE(ball.active && only_robot() >= 0) << "the level ended before the stall";
        c.end_level();
      }
    };
    scripted::after_draw = [&] {
      if (!maze_drawn) {
        draw_maze(maze);
        maze_drawn = true;
      }
      if (draws_after_stall >= 0) draws_after_stall++;
      if (scripted::frame == STALL_AFTER_FRAME + 1) {
        save_rule_state(shown_before);
        scripted::now += c.stall_ms;
        draws_after_stall = 0;
      }
      clock_after_last_draw = scripted::now;
    };
    const int result = play_level();
    EXPECT_EQ(result > 0 ? 1 : result, c.result);
    // The ending frame, its final draw and the result make these effects and no other.
    EXPECT_EQ(sounds_in_frame(STALL_AFTER_FRAME + 2), c.last_sounds);
    EXPECT_EQ(scripted::sounds_of(SOUND_BALL) + scripted::sounds_of(SOUND_TIMEUP), result <= 0)
        << "a lost ball's or time-up's sound in another frame";
    // The frame that ended the level is the one after the stall, whose drawing the late
    // clock skips: drawn once all the same, and nothing waited for after it.
    ASSERT_EQ(scripted::frame, STALL_AFTER_FRAME + 2);
    EXPECT_EQ(draws_after_stall, 1);
    EXPECT_EQ(scripted::now, clock_after_last_draw) << "the clock was read after the last draw";

    // What went from the picture must be where the message leaves it in sight.
    ASSERT_FALSE(piece_under(message, shown_before.ball));
    for (int i = 0; i < shown_before.robot_count; i++) {
      if (shown_before.robots[i].active) {
        ASSERT_FALSE(piece_under(message, shown_before.robots[i]));
      }
    }

    scripted::push_key(SDL_KEYDOWN, SDLK_RETURN);
    ASSERT_EQ(message_screen(result), 1);
    draw_expected(maze, expected);
    EXPECT_EQ(first_difference(get_screen(), expected, &shown_before, &message), "");
    EXPECT_TRUE(countdown_shows(c.countdown)) << "the read-out is not " << c.countdown;
  }
  SDL_FreeSurface(maze);
  SDL_FreeSurface(expected);
}

}  // namespace
