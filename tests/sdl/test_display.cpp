// The display, the back buffer and the update list, read back pixel by pixel.
#include <cstring>

#include "gfx_fixture.h"
#include "present_count.h"

using DisplayTest = GfxTest;

TEST_F(DisplayTest, OpensFullScreenWithBackBufferInTheDisplayFormat) {
  ASSERT_NE(screen(), nullptr);
  ASSERT_NE(back(), nullptr);
  EXPECT_EQ(screen()->w, 640);
  EXPECT_EQ(screen()->h, 480);
  EXPECT_NE(screen()->flags & SDL_FULLSCREEN, 0u);
  EXPECT_EQ(back()->w, 640);
  EXPECT_EQ(back()->h, 480);
  const SDL_PixelFormat* s = screen()->format;
  const SDL_PixelFormat* b = back()->format;
  EXPECT_EQ(b->BitsPerPixel, s->BitsPerPixel);
  EXPECT_EQ(b->Rmask, s->Rmask);
  EXPECT_EQ(b->Gmask, s->Gmask);
  EXPECT_EQ(b->Bmask, s->Bmask);
  EXPECT_EQ(b->Amask, s->Amask);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "Quandrix");
}

TEST_F(DisplayTest, VideoThatCannotStartIsFatal) {
  EXPECT_EXIT(
      {
        SDL_Quit();
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        init_video();
      },
      testing::ExitedWithCode(1), "^SDL error: [^\n]+\n$");
}

TEST_F(DisplayTest, ClearFillsWithBackgroundAndListsOnlyTheWholeScreen) {
  paint(back(), 0, 0, 640, 480, MARKER);
  add_update_rect(SDL_Rect{10, 10, 5, 5});
  add_update_rect(SDL_Rect{20, 10, 5, 5});
  clear_back_buffer();
  ASSERT_EQ(update_count, 1);
  EXPECT_TRUE(same_rect(update_list[0], SDL_Rect{0, 0, 640, 480}));
  for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {320, 240}, {12, 12}})
    EXPECT_EQ(pixel(back(), x, y), BACKGROUND) << x << "," << y;

  paint(screen(), 0, 0, 640, 480, MARKER);
  flush_updates();
  EXPECT_EQ(update_count, 0);
  EXPECT_EQ(count_screen_differences(screen(), back()), 0);
}

TEST_F(DisplayTest, EmptyFlushCopiesNothing) {
  paint(back(), 100, 100, 10, 10, MARKER);  // changed but not listed
  flush_updates();
  EXPECT_EQ(update_count, 0);
  EXPECT_EQ(pixel(screen(), 105, 105), BACKGROUND);
}

TEST_F(DisplayTest, ListedAreaReachesDisplayOnlyWhenCopied) {
  paint(back(), 100, 100, 10, 10, MARKER);
  paint(back(), 200, 100, 10, 10, MARKER);
  add_update_rect(SDL_Rect{100, 100, 10, 10});
  EXPECT_EQ(update_count, 1);
  EXPECT_EQ(pixel(screen(), 105, 105), BACKGROUND);

  copy_update_rects();
  EXPECT_EQ(update_count, 1);  // copying keeps the list
  EXPECT_EQ(pixel(screen(), 105, 105), MARKER);
  EXPECT_EQ(pixel(screen(), 205, 105), BACKGROUND);  // not listed

  // A second copy by the flush picks up what changed in the listed area since.
  paint(back(), 100, 100, 10, 10, sprite_colour(SPRITE_WALL));
  flush_updates();
  EXPECT_EQ(update_count, 0);
  EXPECT_EQ(pixel(screen(), 105, 105), sprite_colour(SPRITE_WALL));
  EXPECT_EQ(pixel(screen(), 205, 105), BACKGROUND);
}

TEST_F(DisplayTest, ListKeepsOrderAndDuplicates) {
  const std::array<SDL_Rect, 3> rects = {{{5, 6, 7, 8}, {100, 50, 24, 24}, {5, 6, 7, 8}}};
  for (const SDL_Rect& r : rects) add_update_rect(r);
  ASSERT_EQ(update_count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_rect(update_list[i], rects[i])) << i;
}

TEST_F(DisplayTest, BackgroundFillIsListedClippedToTheScreen) {
  struct Case {
    SDL_Rect asked;
    SDL_Rect listed;
  };
  const std::array<Case, 3> cases = {{
      {{0, 24, 92, 19}, {0, 24, 92, 19}},
      {{548, 24, 92, 19}, {548, 24, 92, 19}},
      {{600, 470, 100, 100}, {600, 470, 40, 10}},
  }};
  for (const Case& c : cases) {
    paint(back(), 0, 0, 640, 480, MARKER);
    update_count = 0;
    fill_background_rect(c.asked.x, c.asked.y, c.asked.w, c.asked.h);
    ASSERT_EQ(update_count, 1);
    EXPECT_TRUE(same_rect(update_list[0], c.listed))
        << update_list[0].x << "," << update_list[0].y << " " << update_list[0].w << "x"
        << update_list[0].h;
    const SDL_Rect& r = c.listed;
    EXPECT_EQ(pixel(back(), r.x, r.y), BACKGROUND);
    EXPECT_EQ(pixel(back(), r.x + r.w - 1, r.y + r.h - 1), BACKGROUND);
    if (r.y + r.h < 480) {
      EXPECT_EQ(pixel(back(), r.x, r.y + r.h), MARKER);
    }
    if (r.x > 0) {
      EXPECT_EQ(pixel(back(), r.x - 1, r.y), MARKER);
    }
  }
}

TEST_F(DisplayTest, RepaintDropsPendingRectsAndCopiesEverything) {
  add_update_rect(SDL_Rect{1, 1, 2, 2});
  add_update_rect(SDL_Rect{300, 300, 2, 2});
  paint(back(), 0, 0, 640, 480, MARKER);
  paint(back(), 400, 10, 30, 30, sprite_colour(SPRITE_ROBOT));
  repaint_screen();
  EXPECT_EQ(update_count, 0);
  EXPECT_EQ(count_screen_differences(screen(), back()), 0);
}

// Far more changed areas than the list holds, as a frame with many discuses in flight
// can produce: each must reach the display with the frame's flush, and the list must
// never be written past its end.
TEST_F(DisplayTest, OverfullListStillBringsEveryChangedAreaToTheDisplay) {
  constexpr int RECTS = 3 * MAX_UPDATE_RECTS + 7;
  paint(screen(), 0, 0, 640, 480, SCREEN_MARKER);
  for (int i = 0; i < RECTS; ++i) {
    const int x = (i * 7) % 640;
    const int y = (i * 13) % 480;
    paint(back(), x, y, 1, 1, MARKER);
    add_update_rect(SDL_Rect{Sint16(x), Sint16(y), 1, 1});
    ASSERT_GE(update_count, 1);
    ASSERT_LE(update_count, MAX_UPDATE_RECTS);
  }
  flush_updates();
  EXPECT_EQ(update_count, 0);
  int missing = 0;
  for (int i = 0; i < RECTS; ++i)
    if (!(pixel(screen(), (i * 7) % 640, (i * 13) % 480) == MARKER)) ++missing;
  EXPECT_EQ(missing, 0);
}

TEST_F(DisplayTest, ExactlyFullListIsFlushedAsListed) {
  for (int i = 0; i < MAX_UPDATE_RECTS; ++i) {
    const SDL_Rect r = {Sint16(i), Sint16(i % 480), 1, 1};
    paint(back(), r.x, r.y, 1, 1, MARKER);
    add_update_rect(r);
  }
  paint(back(), 600, 400, 1, 1, MARKER);  // changed but not listed
  ASSERT_EQ(update_count, MAX_UPDATE_RECTS);
  EXPECT_TRUE(same_rect(update_list[MAX_UPDATE_RECTS - 1], SDL_Rect{511, 31, 1, 1}));
  flush_updates();
  EXPECT_EQ(pixel(screen(), 0, 0), MARKER);
  EXPECT_EQ(pixel(screen(), 511, 31), MARKER);
  EXPECT_EQ(pixel(screen(), 600, 400), BACKGROUND);
}

// A frame's flush shows it before returning, however soon after the last one it comes:
// a present left for a later event pump would land in the next keyboard poll (time the
// countdown leaves out), and one held back for a display refresh would drop frames.
TEST_F(DisplayTest, EveryFlushShowsItsFrameBeforeReturning) {
  ASSERT_TRUE(presents_counted()) << "the display library's present was never looked up";
  for (int frame = 0; frame < 5; ++frame) {
    paint(back(), 100 + 24 * frame, 100, 24, 24, MARKER);
    add_update_rect(SDL_Rect{Sint16(100 + 24 * frame), 100, 24, 24});
    const long before = presents;
    flush_updates();
    EXPECT_EQ(presents, before + 1) << "frame " << frame;
    SDL_PumpEvents();
    EXPECT_EQ(presents, before + 1) << "frame " << frame << ": a present waited for the pump";
  }
}
