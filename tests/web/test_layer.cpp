// The browser build's own drawing (src/web/) held to the display library it replaces,
// natively, side by side: the alpha blend over every alpha, source and destination
// value, the colour-keyed and opaque blits and the fill, clipped at every edge, the
// screenshot file byte for byte, and every text the game can show, measured and drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "web/glyphs.h"
#include "web/pixels.h"

namespace {

// The view borrows the surface's pixels, so the surface must outlive it. The stride counts pixels,
// not bytes, which holds for 32-bit surfaces: a pitch of 400 bytes becomes 100.
PixelView view_of(SDL_Surface* s) {
  return {static_cast<std::uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4};
}

// A non-zero alpha mask makes SDL 1.2 blend this surface by its per-pixel alpha when it is the
// source of a blit.
SDL_Surface* argb(int w, int h) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
}

// There is no alpha mask, so the top byte has no meaning and comparisons of such surfaces mask it
// off.
SDL_Surface* xrgb(int w, int h) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xff0000, 0xff00, 0xff, 0);
}

// The first pixel where two views differ, or "" when none does.
std::string first_difference(const PixelView& want, const PixelView& got, std::uint32_t mask) {
  // Sizes are compared first, because the loops below use want's size to index both views.
  if (want.width != got.width || want.height != got.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want " +
           std::to_string(want.width) + "x" + std::to_string(want.height);
  for (int y = 0; y < want.height; y++)
    for (int x = 0; x < want.width; x++) {
      // Each view is indexed with its own stride, as the two may pad their rows differently.
      std::uint32_t w = want.pixels[y * want.stride + x] & mask;
      std::uint32_t g = got.pixels[y * got.stride + x] & mask;
      if (w == g) continue;
      char line[96];
      std::snprintf(line, sizeof line, "pixel (%d, %d) is %08x, the library's %08x", x, y, g, w);
      return line;
    }
  return "";
}

// The display is opened once for the whole suite, because SDL_DisplayFormat needs a video mode to
// convert to.
class WebLayer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL reads the driver name during SDL_Init, so it has to be set before that. The dummy driver
    // needs no real display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    screen = SDL_SetVideoMode(640, 480, 0, SDL_ANYFORMAT);
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    ASSERT_EQ(TTF_Init(), 0);
  }
  static void TearDownTestSuite() {
    TTF_Quit();
    SDL_Quit();
  }
  // This surface belongs to SDL, which releases it in SDL_Quit, so the suite does not free it.
  static SDL_Surface* screen;
};
SDL_Surface* WebLayer::screen = nullptr;

// Source value s along x, destination value d along y, one blit per alpha; each channel
// takes its own mix of the two so a channel-specific path shows too.
TEST_F(WebLayer, AlphaBlitMatchesTheLibraryForEveryAlphaSourceAndDestination) {
  SDL_Surface* source = argb(256, 256);
  SDL_Surface* target = xrgb(256, 256);
  int wrong = 0;
  std::string first;
  for (std::uint32_t a = 0; a < 256; a++) {
    for (std::uint32_t y = 0; y < 256; y++)
      for (std::uint32_t x = 0; x < 256; x++) {
        // At x = 10 the channels are 10, 245 and 95 (10 ^ 0x55). Each channel still runs through
        // all 256 values along the row.
        static_cast<Uint32*>(source->pixels)[y * 256 + x] =
            a << 24 | x << 16 | (255 - x) << 8 | (x ^ 0x55);
        // The target is refilled for each alpha because the previous blit has overwritten it.
        static_cast<Uint32*>(target->pixels)[y * 256 + x] = y << 16 | (255 - y) << 8 | (y ^ 0xaa);
      }
    SDL_BlitSurface(source, nullptr, target, nullptr);
    for (std::uint32_t y = 0; y < 256; y++)
      for (std::uint32_t x = 0; x < 256; x++) {
        std::uint32_t got = static_cast<Uint32*>(target->pixels)[y * 256 + x];
        // The formula is applied to the same inputs that were written above, so these three
        // expressions must change together with the two fills.
        std::uint32_t want = blend_channel(x, y, a) << 16 |
                             blend_channel(255 - x, 255 - y, a) << 8 |
                             blend_channel(x ^ 0x55, y ^ 0xaa, a);
        if ((got & 0xffffff) == want) continue;
        // Up to 256 * 256 * 256 triples could be wrong, so they are counted and just the first one
        // is described.
        if (wrong++ == 0)
          first = "a " + std::to_string(a) + " s " + std::to_string(x) + " d " + std::to_string(y);
      }
  }
  EXPECT_EQ(wrong, 0) << "triples off the formula, the first: " << first;
  SDL_FreeSurface(source);
  SDL_FreeSurface(target);
}

// One sprite of the game, keyed and converted as the game does, blitted the library's
// way and ours at places inside the target and across each of its edges.
TEST_F(WebLayer, BlitsAndFillsMatchTheLibraryAcrossEveryEdge) {
  SDL_Surface* loaded = IMG_Load(QUANDRIX_DATA_DIR "/robot.png");
  ASSERT_NE(loaded, nullptr) << SDL_GetError();
  SDL_SetColorKey(loaded, SDL_SRCCOLORKEY, SDL_MapRGB(loaded->format, 252, 252, 252));
  SDL_Surface* sprite = SDL_DisplayFormat(loaded);
  SDL_Surface* opaque = SDL_DisplayFormat(loaded);
  // The key is removed after the conversion, so pixels in the key colour are copied like the
  // others in the opaque case.
  SDL_SetColorKey(opaque, 0, 0);
  SDL_Surface* text = TTF_RenderText_Blended(TTF_OpenFont(QUANDRIX_DATA_DIR "/font.ttf", 48),
                                             "QUANDRIX", SDL_Color{0, 168, 224, 0});
  ASSERT_NE(text, nullptr);
  SDL_Surface* want = xrgb(100, 60);
  SDL_Surface* got = xrgb(100, 60);
  // The same colour as the key set on the loaded image: 252 is 0xfc in each channel.
  const std::uint32_t key = 0xfcfcfc;
  struct Case {
    const char* what;
    SDL_Surface* source;
    BlitMode mode;
  };
  const Case cases[] = {{"keyed", sprite, BlitMode::KEYED},
                        {"opaque", opaque, BlitMode::OPAQUE},
                        {"alpha", text, BlitMode::ALPHA}};
  // The target is 100 by 60. After a place well inside come ones that cross the left, right, top
  // and bottom edges, one above and left of the corner, and one at x = 200 where nothing can be
  // drawn.
  const int places[][2] = {{10, 10}, {-7, 5}, {90, 20}, {30, -9}, {40, 50}, {-30, -30}, {200, 0}};
  for (const Case& c : cases)
    for (const auto& at : places) {
      // Both targets get the same pattern again before each place. Its value changes from pixel to
      // pixel, so a row or column copied from the wrong offset or a missed pixel shows.
      for (SDL_Surface* s : {want, got})
        for (int i = 0; i < 100 * 60; i++) static_cast<Uint32*>(s->pixels)[i] = 0x123456 + i * 77;
      SDL_Rect where = {static_cast<Sint16>(at[0]), static_cast<Sint16>(at[1]), 0, 0};
      // SDL replaces the rectangle with the clipped area it drew, which is what the returned area
      // is compared with below. It therefore has to be built anew for each blit.
      SDL_BlitSurface(c.source, nullptr, want, &where);
      Area done = blit_area(view_of(c.source), {0, 0, c.source->w, c.source->h}, view_of(got),
                            at[0], at[1], c.mode, key);
      std::string where_text = std::string(c.what) + " blit at " + std::to_string(at[0]) + "," +
                               std::to_string(at[1]) + ": ";
      EXPECT_EQ(first_difference(view_of(want), view_of(got), 0xffffff), "") << where_text;
      EXPECT_EQ(done.x, where.x) << where_text;
      EXPECT_EQ(done.y, where.y) << where_text;
      EXPECT_EQ(done.w, where.w) << where_text;
      EXPECT_EQ(done.h, where.h) << where_text;

      SDL_Rect fill = {static_cast<Sint16>(at[0]), static_cast<Sint16>(at[1]), 40, 30};
      // The fill goes on top of the blit just compared, and SDL_FillRect clips its rectangle in
      // place in the same way.
      SDL_FillRect(want, &fill, 0x00ffc0);
      fill_area(view_of(got), {at[0], at[1], 40, 30}, 0x00ffc0);
      EXPECT_EQ(first_difference(view_of(want), view_of(got), 0xffffff), "")
          << "fill " << where_text;
      Area after = fill_rect_after(view_of(got), {at[0], at[1], 40, 30});
      EXPECT_EQ(after.x, fill.x) << "fill " << where_text;
      EXPECT_EQ(after.y, fill.y) << "fill " << where_text;
      // SDL_Rect keeps its sizes in 16 unsigned bits, so ours are narrowed alike before they are
      // compared.
      EXPECT_EQ(static_cast<Uint16>(after.w), fill.w) << "fill " << where_text;
      EXPECT_EQ(static_cast<Uint16>(after.h), fill.h) << "fill " << where_text;
    }
  for (SDL_Surface* s : {loaded, sprite, opaque, text, want, got}) SDL_FreeSurface(s);
}

TEST_F(WebLayer, TheScreenshotFileIsTheLibrarysByteForByte) {
  SDL_Surface* shot = xrgb(640, 480);
  // The product wraps at 32 bits, and as the factor is odd each pixel gets a different value. The
  // unused top byte is filled too, so it must not affect the file.
  for (int i = 0; i < 640 * 480; i++) static_cast<Uint32*>(shot->pixels)[i] = i * 2654435761u;
  char name[] = "/tmp/quandrix-bmp-XXXXXX";
  // mkstemp writes the unique name into the array, which is why it cannot be a string constant.
  // The descriptor is closed at once because SDL_SaveBMP opens the file by name.
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(SDL_SaveBMP(shot, name), 0) << SDL_GetError();
  std::ifstream file(name, std::ios::binary);
  std::vector<std::uint8_t> want((std::istreambuf_iterator<char>(file)), {});
  std::remove(name);
  std::vector<std::uint8_t> got = encode_bmp(view_of(shot));
  // 640 * 480 pixels of 3 bytes are 921600, plus 54 bytes of headers. A row of 1920 bytes is a
  // multiple of 4, so it needs no padding.
  EXPECT_EQ(want.size(), 921654u);
  ASSERT_EQ(got.size(), want.size());
  // Finding the first differing byte gives a short message where comparing the vectors directly
  // could print their contents.
  size_t at = 0;
  while (at < got.size() && got[at] == want[at]) at++;
  EXPECT_EQ(at, got.size()) << "the files part at byte " << at;
  SDL_FreeSurface(shot);
}

// Every text the game can write: the level read-out up to level 9999, the countdown
// from 60 to 0 and the four big messages, in the sizes it writes them.
std::vector<std::pair<int, std::string>> every_text() {
  // Each entry pairs a point size with its text, 9999 + 61 + 4 = 10064 in total. A text or size
  // added to the game has to be added here to be covered.
  std::vector<std::pair<int, std::string>> texts;
  for (int level = 1; level <= 9999; level++)
    texts.push_back({16, "LEVEL " + std::to_string(level)});
  for (int seconds = 0; seconds <= 60; seconds++) texts.push_back({16, std::to_string(seconds)});
  for (const char* big : {"QUANDRIX", "YOU FAIL IT!", "KICKTUSH!", "PAUSED"})
    texts.push_back({48, big});
  return texts;
}

TEST_F(WebLayer, EveryTextTheGameShowsIsMeasuredAndDrawnAsTheLibraryDoes) {
  // The order matters: the loop below takes index 0 for 16 points and index 1 for the rest.
  TTF_Font* fonts[2] = {TTF_OpenFont(QUANDRIX_DATA_DIR "/font.ttf", 16),
                        TTF_OpenFont(QUANDRIX_DATA_DIR "/font.ttf", 48)};
  ASSERT_NE(fonts[0], nullptr);
  ASSERT_NE(fonts[1], nullptr);
  const SDL_Color colour = {0, 168, 224, 0};
  int wrong = 0;
  for (const auto& [points, text] : every_text()) {
    TTF_Font* font = fonts[points == 16 ? 0 : 1];
    const FontFace* face = find_face(points);
    ASSERT_NE(face, nullptr) << points << " points";
    int lw = 0, lh = 0, w = 0, h = 0;
    ASSERT_EQ(TTF_SizeText(font, text.c_str(), &lw, &lh), 0);
    ASSERT_TRUE(measure_text(*face, text.c_str(), w, h)) << text;
    SDL_Surface* want = TTF_RenderText_Blended(font, text.c_str(), colour);
    ASSERT_NE(want, nullptr);
    // The buffer has our own measured size and starts at zero. If the measurement is off,
    // first_difference reports the sizes before it looks at a pixel.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(w) * h);
    PixelView got = {pixels.data(), w, h, w};
    // 0x00a8e0 is the colour handed to the library above: 168 is 0xa8 and 224 is 0xe0.
    render_text(*face, text.c_str(), 0x00a8e0, got);
    // The full mask includes alpha, unlike in the blit tests, so even the colour stored in fully
    // transparent pixels has to agree.
    std::string difference = first_difference(view_of(want), got, 0xffffffff);
    if (lw != w || lh != h || !difference.empty()) {
      // The first five differing texts are described and the rest are just counted, since one
      // wrong glyph could affect thousands of level numbers.
      if (wrong++ < 5)
        ADD_FAILURE() << "\"" << text << "\" at " << points << " points: measured " << w << "x" << h
                      << ", the library " << lw << "x" << lh << "; " << difference;
    }
    SDL_FreeSurface(want);
  }
  EXPECT_EQ(wrong, 0) << "texts that differ";
  TTF_CloseFont(fonts[0]);
  TTF_CloseFont(fonts[1]);
}

}  // namespace
