// Fonts, side-column read-outs, big messages and the message screens. Expected
// pictures are built by rendering the same text with SDL_ttf at the position the
// layout asks for, so a text one pixel off shows up as differing pixels.
#include <vector>

#include "events.h"
#include "gfx_fixture.h"

namespace {

// The fourth member is SDL 1.2's unused byte, not an alpha. Several tests draw with make_colour(0,
// 168, 224) and compare with text in this colour, so TEXT_RGB has to hold those same three values.
constexpr SDL_Color TEXT_SDL_COLOUR = {TEXT_RGB.r, TEXT_RGB.g, TEXT_RGB.b, 0};

// A failed measurement is reported but does not stop the caller. The position in the result is a
// plain 0, 0; callers use the size.
SDL_Rect measured(TTF_Font* font, const std::string& text) {
  int w = 0;
  int h = 0;
  EXPECT_EQ(TTF_SizeText(font, text.c_str(), &w, &h), 0);
  return SDL_Rect{0, 0, Uint16(w), Uint16(h)};
}

// target with text rendered in the text colour at (x, y).
void blit_text(SDL_Surface* target, TTF_Font* font, const std::string& text, int x, int y) {
  // The rendered image carries its own alpha, so the soft edges of the letters mix with whatever
  // the target already holds. The right background must be in the target before this is called.
  SDL_Surface* image = TTF_RenderText_Blended(font, text.c_str(), TEXT_SDL_COLOUR);
  // A fatal assertion leaves this helper alone: the calling test goes on with a picture that has
  // no text, and its comparison then fails as well.
  ASSERT_NE(image, nullptr);
  // SDL takes the position from this rectangle, ignores its size and writes the clipped area back
  // into it, hence a local that can be overwritten.
  SDL_Rect where = {Sint16(x), Sint16(y), 0, 0};
  SDL_BlitSurface(image, nullptr, target, &where);
  SDL_FreeSurface(image);
}

// The display as it should look after a big message over the current picture.
SDL_Surface* screen_with_big_text(const std::string& text, int x, int y) {
  // The copy is taken at the moment of the call, so this has to run before the message under test
  // is drawn. The caller frees the surface.
  SDL_Surface* expected = copy_of(get_screen());
  blit_text(expected, big_font, text, x, y);
  return expected;
}

// The half is taken of the text size and rounded down before it is subtracted, so 100 and 101
// pixels both start at 320 - 50 = 270.
int big_text_x(const std::string& text) { return 320 - measured(big_font, text).w / 2; }
int big_text_y(const std::string& text) { return 240 - measured(big_font, text).h / 2; }

// When no text of that width exists the test is marked as failed but continues with an empty
// string, so the failure printed first is the one to look at.
std::string text_of_width_or_fail(TTF_Font* font, int width) {
  std::string s = text_of_width(font, width);
  EXPECT_FALSE(s.empty()) << "no fixture text measures " << width << " px";
  return s;
}

}  // namespace

using TextTest = GfxTest;

TEST_F(TextTest, FontsAreTheFontFileAtFortyEightAndSixteenPoints) {
  ASSERT_NE(big_font, nullptr);
  ASSERT_NE(small_font, nullptr);
  for (auto [font, points] : {std::pair{big_font, 48}, {small_font, 16}}) {
    // The path is relative, so the tests must run in a directory that holds font.ttf. Comparing
    // measurements with a freshly opened font checks both the file and the point size.
    TTF_Font* reference = TTF_OpenFont("font.ttf", points);
    ASSERT_NE(reference, nullptr);
    SDL_Rect got = measured(font, "LEVEL 10");
    SDL_Rect want = measured(reference, "LEVEL 10");
    EXPECT_EQ(got.w, want.w) << points;
    EXPECT_EQ(got.h, want.h) << points;
    TTF_CloseFont(reference);
  }
}

TEST_F(TextTest, MissingFontIsFatal) {
  // The statement runs in a child process, so the closed fonts and the changed directory do not
  // reach the tests that follow. Exit code 2 tells a failed chdir from the expected 1, and the
  // anchored pattern allows a single line on stderr.
  EXPECT_EXIT(
      {
        close_fonts();
        std::filesystem::create_directory("empty");
        if (chdir("empty") != 0) std::exit(2);
        open_fonts();
      },
      testing::ExitedWithCode(1), "^Font error: [^\n]+\n$");
}

TEST_F(TextTest, CloseFontsReleasesBothAndStopsTheLibrary) {
  // Assertions made in the child would not be counted by the parent, so the three conditions are
  // folded into the exit code. TTF_WasInit() returns 0 once TTF_Init calls are balanced by
  // TTF_Quit.
  EXPECT_EXIT(
      {
        close_fonts();
        std::exit(big_font == nullptr && small_font == nullptr && TTF_WasInit() == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(TextTest, MakeColourKeepsTheThreeChannelsAndZeroesTheFourth) {
  struct Case {
    int r, g, b;
  };
  // The first two cases have three different values, so swapped channels would show; the second
  // also reaches both ends of the 8-bit range.
  for (const Case& c : std::array<Case, 3>{{{0, 168, 224}, {255, 0, 1}, {0, 0, 0}}}) {
    SDL_Color colour = make_colour(c.r, c.g, c.b);
    EXPECT_EQ(colour.r, c.r);
    EXPECT_EQ(colour.g, c.g);
    EXPECT_EQ(colour.b, c.b);
    EXPECT_EQ(colour.unused, 0);
  }
}

// The read-out is centred in its 92-pixel column, the half pixel dropped.
TEST_F(TextTest, ReadOutIsCentredInItsColumn) {
  // x is where the text starts on the display, not within its column.
  struct Case {
    int side;
    int width;
    int x;
  };
  // With 51 pixels, (92 - 51) / 2 gives 20 on the left and 548 + 20 = 568 on the right. 91 pixels
  // leave one spare pixel, which rounds to 0, and 50 leave 42, which gives 21.
  const std::array<Case, 6> cases = {{
      {HUD_LEFT, 51, 20},
      {HUD_RIGHT, 51, 568},
      {7, 51, 568},  // any non-zero side is the right column
      {HUD_LEFT, 91, 0},
      {HUD_RIGHT, 91, 548},
      {HUD_LEFT, 50, 21},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << ", width " << c.width);
    const std::string text = text_of_width_or_fail(small_font, c.width);
    // The right column is the last 92 pixels of the display: 640 - 92 = 548.
    const int column_x = c.side == HUD_LEFT ? 0 : 548;
    const int h = measured(small_font, text).h;

    clear_back_buffer();
    hud_text(c.side, "%s", text.c_str());

    SDL_Surface* expected = make_like_screen(92, h);
    paint(expected, 0, 0, 92, h, BACKGROUND);
    // The expected strip has its own origin, so the display position is brought back into the
    // column, for example 568 - 548 = 20.
    blit_text(expected, small_font, text, c.x - column_x, 0);
    // Both columns have their read-out at row 24. Comparing the full 92 pixels also catches stray
    // pixels beside the text.
    EXPECT_EQ(count_differences(back(), column_x, 24, expected, 0, 0, 92, h), 0);
    SDL_FreeSurface(expected);
  }
}

TEST_F(TextTest, ReadOutIsFormattedPrintfStyle) {
  hud_text(HUD_LEFT, "LEVEL %d", 12);
  const SDL_Rect size = measured(small_font, "LEVEL 12");
  SDL_Surface* expected = make_like_screen(92, size.h);
  paint(expected, 0, 0, 92, size.h, BACKGROUND);
  blit_text(expected, small_font, "LEVEL 12", (92 - size.w) / 2, 0);
  EXPECT_EQ(count_differences(back(), 0, 24, expected, 0, 0, 92, size.h), 0);
  SDL_FreeSurface(expected);
}

TEST_F(TextTest, ReadOutClearsAndListsOnlyItsOwnStrip) {
  const int h = measured(small_font, "7").h;
  // A marker colour over the whole back buffer makes any pixel that hud_text touches outside its
  // strip visible.
  paint(back(), 0, 0, 640, 480, MARKER);
  hud_text(HUD_LEFT, "LEVEL %d", 3);
  // The longer read-out comes first so that its remains would show on both sides of the narrow
  // "7". The count is taken after it, so the check below sees just the second call's entry.
  const int listed_before = update_count;
  hud_text(HUD_LEFT, "%d", 7);

  ASSERT_EQ(update_count, listed_before + 1);
  EXPECT_TRUE(same_rect(update_list[update_count - 1], SDL_Rect{0, 24, 92, Uint16(h)}));
  SDL_Surface* expected = make_like_screen(92, h);
  paint(expected, 0, 0, 92, h, BACKGROUND);
  blit_text(expected, small_font, "7", (92 - measured(small_font, "7").w) / 2, 0);
  EXPECT_EQ(count_differences(back(), 0, 24, expected, 0, 0, 92, h), 0);  // old text gone
  SDL_FreeSurface(expected);
  // Rows 23 and 24 + h are the neighbours just above and below the strip, sampled at its left end,
  // middle and right end.
  for (int x : {0, 45, 91}) {
    EXPECT_EQ(pixel(back(), x, 23), MARKER);
    EXPECT_EQ(pixel(back(), x, 24 + h), MARKER);
  }
  // Column 92 is the first one past the left strip, and 600 lies in the right column, which a left
  // read-out must leave alone.
  EXPECT_EQ(pixel(back(), 92, 30), MARKER);
  EXPECT_EQ(pixel(back(), 600, 30), MARKER);
  // Listed, not shown: the read-out waits for the next flush.
  EXPECT_EQ(pixel(screen(), 0, 24), BACKGROUND);
  // Row 23 holds the marker in the back buffer, so background here shows that nothing was copied
  // to the display yet.
  EXPECT_EQ(pixel(screen(), 0, 23), BACKGROUND);
}

TEST_F(TextTest, ReadOutWiderThanNinetyOnePixelsIsFatal) {
  // 92 pixels would just fit the column, yet the limit is 91, the widest text accepted above. The
  // text goes into the pattern unescaped, so the fixture texts must not contain regular expression
  // characters.
  const std::string text = text_of_width_or_fail(small_font, 92);
  EXPECT_EXIT(hud_text(HUD_RIGHT, "%s", text.c_str()), testing::ExitedWithCode(1),
              "^Text " + text + " is too big \\(92x[0-9]+\\)\n$");
}

TEST_F(TextTest, ReadOutFailuresAreFatal) {
  EXPECT_EXIT(hud_text(HUD_LEFT, "%s", ""), testing::ExitedWithCode(1), "^Font error: [^\n]+\n$");
  // A width past INT_MAX makes the formatting itself fail; the message keeps its own newline.
  const std::string unprintable = "%" + std::to_string(2147483648LL) + "d";
  // 2147483648 is INT_MAX + 1, too large for a field width. There is no formatted text to quote in
  // this case, so the message shows the format string itself.
  EXPECT_EXIT(hud_text(HUD_LEFT, unprintable.c_str(), 1), testing::ExitedWithCode(1),
              "^Text too long to print out: %2147483648d\n\n$");
}

TEST_F(TextTest, BigMessageIsCentredOnTheDisplayOnly) {
  struct Case {
    int width;
    int x;
  };
  // Odd and even widths share a position: 320 - 50 = 270 for 101 and 100, and 320 - 319 = 1 for
  // 639 and 638. 639 is the widest text accepted.
  const std::array<Case, 4> cases = {{{101, 270}, {100, 270}, {639, 1}, {638, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    const std::string text = text_of_width_or_fail(big_font, c.width);
    // The display gets a colour of its own, so a message that first copied the back buffer over it
    // would be noticed.
    paint(screen(), 0, 0, 640, 480, SCREEN_MARKER);
    SDL_Surface* expected = screen_with_big_text(text, c.x, big_text_y(text));
    SDL_Surface* back_before = copy_of(back());

    show_big_message(text.c_str(), make_colour(0, 168, 224));
    EXPECT_EQ(count_screen_differences(screen(), expected), 0);
    EXPECT_EQ(count_screen_differences(back(), back_before), 0);
    // The message is not put on the update list, so the next flush has no reason to wipe it.
    EXPECT_EQ(update_count, 0);
    SDL_FreeSurface(expected);
    SDL_FreeSurface(back_before);
  }
}

TEST_F(TextTest, BigMessageDropsTheHalfPixelVertically) {
  const std::string text = "QUANDRIX";
  const int h = measured(big_font, text).h;
  show_big_message(text.c_str(), make_colour(0, 168, 224));
  // The back buffer can serve as the picture beneath the message because the message leaves it
  // alone and the display starts out equal to it.
  SDL_Surface* expected = copy_of(back());
  // A height of 57, for example, would give 240 - 28 = 212.
  blit_text(expected, big_font, text, big_text_x(text), 240 - h / 2);
  EXPECT_EQ(count_screen_differences(screen(), expected), 0) << "height " << h;
  SDL_FreeSurface(expected);
}

TEST_F(TextTest, BigMessageAsWideAsTheScreenIsFatal) {
  // 640 pixels would start at 0 and still fit, but the limit is exclusive.
  const std::string text = text_of_width_or_fail(big_font, 640);
  EXPECT_EXIT(show_big_message(text.c_str(), make_colour(0, 168, 224)), testing::ExitedWithCode(1),
              "^Font is too big \\(640x[0-9]+\\)\n$");
  EXPECT_EXIT(show_big_message("", make_colour(0, 168, 224)), testing::ExitedWithCode(1),
              "^Font error: [^\n]+\n$");
}

TEST_F(TextTest, BigMessageLastsUntilTheBackBufferCoversIt) {
  show_paused();
  SDL_Surface* expected = copy_of(back());
  blit_text(expected, big_font, "PAUSED", big_text_x("PAUSED"), big_text_y("PAUSED"));
  EXPECT_EQ(count_screen_differences(screen(), expected), 0);

  // A flush away from it leaves it; one across it wipes that part only.
  add_update_rect(SDL_Rect{0, 0, 40, 40});
  flush_updates();
  EXPECT_EQ(count_screen_differences(screen(), expected), 0);
  // This rectangle ends at column 319, on the centre line, so it cuts the message in two.
  add_update_rect(SDL_Rect{0, 0, 320, 480});
  flush_updates();
  EXPECT_EQ(count_differences(screen(), 0, 0, back(), 0, 0, 320, 480), 0);
  EXPECT_EQ(count_differences(screen(), 320, 0, expected, 320, 0, 320, 480), 0);
  // Guards the comparison above: it would also pass if the right half held no text, so some text
  // must differ from the back buffer there.
  EXPECT_GT(count_differences(screen(), 320, 0, back(), 320, 0, 320, 480), 0);

  repaint_screen();
  EXPECT_EQ(count_screen_differences(screen(), back()), 0);
  SDL_FreeSurface(expected);
}

namespace {

// The events are queued in order and the last one has to be the one that decides, since the test
// expects an empty queue afterwards.
struct ScreenCase {
  const char* name;
  int code;
  std::vector<SDL_Event> events;
  int answer;
};

const std::vector<ScreenCase>& screen_cases() {
  // Escape answers 0 on the title and 1 elsewhere, while a quit request answers 0 on all of them.
  // Codes other than the two named ones, negative included, behave as a win. In the "ignores"
  // cases some skipped events are releases of keys whose press would give the opposite answer, so
  // reacting to a release changes the result.
  static const std::vector<ScreenCase> cases = {
      {"title Escape", SCREEN_TITLE, {key_down(SDLK_ESCAPE)}, 0},
      {"title Space", SCREEN_TITLE, {key_down(SDLK_SPACE)}, 1},
      {"title Return", SCREEN_TITLE, {key_down(SDLK_RETURN)}, 1},
      {"title quit", SCREEN_TITLE, {quit_request()}, 0},
      {"title ignores",
       SCREEN_TITLE,
       {key_up(SDLK_ESCAPE), mouse_click(), key_down(SDLK_a), key_down(SDLK_RETURN)},
       1},
      {"title ignores then Escape",
       SCREEN_TITLE,
       {key_up(SDLK_RETURN), key_up(SDLK_SPACE), key_down(SDLK_F2), key_down(SDLK_ESCAPE)},
       0},
      {"failure Escape", SCREEN_FAILURE, {key_down(SDLK_ESCAPE)}, 1},
      {"failure Space", SCREEN_FAILURE, {key_down(SDLK_SPACE)}, 1},
      {"failure Return", SCREEN_FAILURE, {key_down(SDLK_RETURN)}, 1},
      {"failure quit", SCREEN_FAILURE, {quit_request()}, 0},
      {"failure ignores",
       SCREEN_FAILURE,
       {key_up(SDLK_SPACE), mouse_click(), key_down(SDLK_LEFT), quit_request()},
       0},
      {"win Escape", 17, {key_down(SDLK_ESCAPE)}, 1},
      {"win Return", 1000, {key_down(SDLK_RETURN)}, 1},
      {"win quit", 1, {quit_request()}, 0},
      {"negative win Escape", -2, {key_down(SDLK_ESCAPE)}, 1},
      {"win ignores", 5, {key_up(SDLK_RETURN), key_down(SDLK_q), quit_request()}, 0},
  };
  return cases;
}

}  // namespace

TEST_F(TextTest, MessageScreensAnswerTheirKeys) {
  for (const ScreenCase& c : screen_cases()) {
    SCOPED_TRACE(c.name);
    // Events left over from a failed case would otherwise answer this one.
    drain_events();
    push_all(c.events);
    EXPECT_EQ(message_screen(c.code), c.answer);
    SDL_Event left;
    // An empty queue shows that the screen read past the ignored events; had an earlier one
    // decided, the later ones would still be here.
    EXPECT_EQ(SDL_PollEvent(&left), 0) << "the deciding event was not the last one";
  }
}

TEST_F(TextTest, MessageScreenLeavesLaterEventsQueued) {
  // The two keys give opposite answers on the title, so the result tells which one was used. This
  // also rules out a screen that empties the queue before it returns, which the table test could
  // not detect.
  push_all({key_down(SDLK_SPACE), key_down(SDLK_ESCAPE)});
  EXPECT_EQ(message_screen(SCREEN_TITLE), 1);
  SDL_Event next;
  ASSERT_EQ(SDL_PollEvent(&next), 1);
  EXPECT_EQ(next.type, SDL_KEYDOWN);
  EXPECT_EQ(next.key.keysym.sym, SDLK_ESCAPE);
}

TEST_F(TextTest, TitleShowsOnAPlainBackground) {
  paint(back(), 0, 0, 640, 480, MARKER);
  paint(screen(), 0, 0, 640, 480, SCREEN_MARKER);
  // A stale entry on the update list: the title has to replace it, leaving a single rectangle for
  // the whole display.
  add_update_rect(SDL_Rect{5, 5, 5, 5});
  push_all({key_down(SDLK_RETURN)});
  message_screen(SCREEN_TITLE);

  EXPECT_EQ(pixel(back(), 0, 0), BACKGROUND);
  EXPECT_EQ(pixel(back(), 320, 240), BACKGROUND);
  ASSERT_EQ(update_count, 1);
  EXPECT_TRUE(same_rect(update_list[0], SDL_Rect{0, 0, 640, 480}));
  SDL_Surface* expected = copy_of(back());
  blit_text(expected, big_font, "QUANDRIX", big_text_x("QUANDRIX"), big_text_y("QUANDRIX"));
  EXPECT_EQ(count_screen_differences(screen(), expected), 0);
  SDL_FreeSurface(expected);
}

TEST_F(TextTest, ResultScreensDrawOverTheLastFrame) {
  struct Case {
    int code;
    const char* text;
  };
  // 1000 and 3 stand for two different win codes that must show the same text.
  for (const Case& c : std::array<Case, 3>{
           {{SCREEN_FAILURE, "YOU FAIL IT!"}, {1000, "KICKTUSH!"}, {3, "KICKTUSH!"}}}) {
    SCOPED_TRACE(c.text);
    paint(back(), 0, 0, 640, 480, MARKER);
    paint(screen(), 0, 0, 640, 480, SCREEN_MARKER);
    // The block covers the centre of the display, so the message is blended over a picture that is
    // not uniform.
    paint(screen(), 300, 200, 40, 80, sprite_colour(SPRITE_WALL));
    // The list would otherwise grow by one entry with each case, and the count of 1 below would
    // hold for the first case alone.
    update_count = 0;
    add_update_rect(SDL_Rect{5, 5, 5, 5});
    SDL_Surface* back_before = copy_of(back());
    SDL_Surface* expected = screen_with_big_text(c.text, big_text_x(c.text), big_text_y(c.text));

    push_all({key_down(SDLK_SPACE)});
    EXPECT_EQ(message_screen(c.code), 1);
    EXPECT_EQ(count_screen_differences(screen(), expected), 0);
    EXPECT_EQ(count_screen_differences(back(), back_before), 0);
    EXPECT_EQ(update_count, 1);  // the list is left as it was
    SDL_FreeSurface(expected);
    SDL_FreeSurface(back_before);
  }
}
