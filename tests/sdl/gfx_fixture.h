// Shared set-up of the drawing tests: one display per test process, opened in a
// temporary folder that holds fixture sprites and a font, plus pixel helpers.
#pragma once
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include "game/board.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

constexpr Rgb BACKGROUND = {0, 255, 192};
constexpr Rgb TEXT_RGB = {0, 168, 224};
constexpr Rgb KEYED = {252, 252, 252};
// Painted straight into a surface, never by the game.
constexpr Rgb MARKER = {255, 0, 255};
constexpr Rgb SCREEN_MARKER = {255, 128, 0};

// Fixture sprites. Each has its own colour in columns 0 .. opaque_width - 1 and the
// transparent colour in the rest, so one row through a stack of pieces tells which
// sprite won where: ball at x 0..5, discus 6..11, robot 12..17, the tile below 18..23.
// Floor carries the transparent colour too (x 20..23), where it must stay an ordinary colour.
struct FixtureSprite {
  const char* file;
  Rgb colour;
  int opaque_width;
};

constexpr std::array<FixtureSprite, SPRITE_COUNT> FIXTURE_SPRITES = {{
    {"floor.png", {10, 60, 10}, 20},
    {"wall.png", {120, 60, 0}, 24},
    {"robot.png", {200, 0, 0}, 18},
    {"ball.png", {0, 0, 200}, 6},
    {"discus-h.png", {200, 200, 0}, 12},
    {"discus-v.png", {200, 0, 200}, 12},
}};

// Columns inside a tile at which each layer of a piece stack shows.
constexpr int PROBE_BALL = 2;
constexpr int PROBE_DISCUS = 8;
constexpr int PROBE_ROBOT = 14;
constexpr int PROBE_BELOW = 19;
constexpr int PROBE_FLOOR_KEYED = 22;

inline bool same_rect(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

inline Rgb sprite_colour(int sprite) { return FIXTURE_SPRITES[sprite].colour; }

inline Uint32 map_rgb(SDL_Surface* surface, Rgb c) {
  return SDL_MapRGB(surface->format, c.r, c.g, c.b);
}

inline Rgb pixel(SDL_Surface* surface, int x, int y) {
  SDL_LockSurface(surface);
  const int bpp = surface->format->BytesPerPixel;
  const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bpp;
  Uint32 value = 0;
  switch (bpp) {
    case 1: value = *p; break;
    case 2: value = *reinterpret_cast<const Uint16*>(p); break;
    case 3:
      value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                              : p[2] | p[1] << 8 | p[0] << 16;
      break;
    default: value = *reinterpret_cast<const Uint32*>(p); break;
  }
  SDL_UnlockSurface(surface);
  Rgb c;
  SDL_GetRGB(value, surface->format, &c.r, &c.g, &c.b);
  return c;
}

inline void paint(SDL_Surface* surface, int x, int y, int w, int h, Rgb c) {
  SDL_Rect r = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
  SDL_FillRect(surface, &r, map_rgb(surface, c));
}

// A scratch surface in the display's format, for building the expected picture.
inline SDL_Surface* make_like_screen(int w, int h) {
  const SDL_PixelFormat* f = get_screen()->format;
  return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                              f->Amask);
}

// Number of pixels of the w x h area at (ax, ay) in a that differ from (bx, by) in b.
inline int count_differences(SDL_Surface* a, int ax, int ay, SDL_Surface* b, int bx, int by, int w,
                             int h) {
  int differences = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (!(pixel(a, ax + x, ay + y) == pixel(b, bx + x, by + y))) ++differences;
  return differences;
}

inline int count_screen_differences(SDL_Surface* a, SDL_Surface* b) {
  return count_differences(a, 0, 0, b, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
}

inline SDL_Surface* copy_of(SDL_Surface* source) {
  SDL_Surface* copy = make_like_screen(source->w, source->h);
  SDL_BlitSurface(source, nullptr, copy, nullptr);
  return copy;
}

inline void write_fixture_sprite(const FixtureSprite& s, const std::string& path) {
  SDL_Surface* image =
      SDL_CreateRGBSurface(SDL_SWSURFACE, CELL_SIZE, CELL_SIZE, 24, 0xff, 0xff00, 0xff0000, 0);
  paint(image, 0, 0, CELL_SIZE, CELL_SIZE, KEYED);
  paint(image, 0, 0, s.opaque_width, CELL_SIZE, s.colour);
  // SDL_image cannot write PNG; it tells formats apart by content, so a BMP serves.
  SDL_SaveBMP(image, path.c_str());
  SDL_FreeSurface(image);
}

inline std::filesystem::path& fixture_dir() {
  static std::filesystem::path dir;
  return dir;
}

inline pid_t& fixture_owner() {
  static pid_t owner = 0;
  return owner;
}

inline void remove_fixture_dir() {
  // Death-test children exit through here too; only the process that made it cleans up.
  if (getpid() == fixture_owner()) {
    std::error_code ignored;
    std::filesystem::remove_all(fixture_dir(), ignored);
  }
}

// Opens the display and the fonts once per test process, from a temporary folder
// holding the fixture sprites and DejaVu Sans as "font.ttf"; the tests run there.
// A suite that shuts SDL down (SDL_Quit) takes the display with it, so the display
// is opened again when the next drawing suite starts.
inline void ensure_video() {
  if (fixture_dir().empty()) {
    char pattern[] = "/tmp/quandrix-gfx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fixture_dir() = pattern;
    fixture_owner() = getpid();
    std::atexit(remove_fixture_dir);
    for (const FixtureSprite& s : FIXTURE_SPRITES)
      write_fixture_sprite(s, (fixture_dir() / s.file).string());
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               fixture_dir() / "font.ttf");
  }
  ASSERT_EQ(chdir(fixture_dir().c_str()), 0);

  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    for (SDL_Surface*& sprite : sprites) {
      SDL_FreeSurface(sprite);
      sprite = nullptr;
    }
    SDL_FreeSurface(get_back_buffer());
    init_video();
  }
  if (big_font == nullptr) open_fonts();
}

inline void drain_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
  }
}

// Every drawing test starts from a background screen, an empty list, an empty
// queue and a board with no pieces and nothing to redraw.
class GfxTest : public testing::Test {
 protected:
  // Per test, not per suite: GoogleTest reports the tests of a suite whose set-up
  // failed (a missing font, say) as skipped, and CTest then passes them.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ensure_video());
    clear_back_buffer();
    flush_updates();
    drain_events();
    board.cells.fill(CELL_FLOOR);
    board.redraw.fill(0);
    ball = Actor{};
    robot_count = 0;
    discus_count = 0;
  }

  SDL_Surface* screen() { return get_screen(); }
  SDL_Surface* back() { return get_back_buffer(); }
};

// A string of letters whose width in font is exactly width, built from three glyphs
// of different advance (in DejaVu Sans one 13 and one 14 pixels wide at 48 points, so
// every width from a few glyphs up is reachable); empty when no candidate fits.
inline std::string text_of_width(TTF_Font* font, int width) {
  auto measure = [font](const std::string& s) {
    int w = 0;
    int h = 0;
    TTF_SizeText(font, s.c_str(), &w, &h);
    return w;
  };
  for (int wide = 0; wide < 40; ++wide) {
    for (int mid = 0; mid < 60; ++mid) {
      const std::string head = std::string(wide, 'W') + std::string(mid, 'I');
      if (!head.empty() && measure(head) > width) break;
      for (int narrow = 0; narrow < 60; ++narrow) {
        const std::string s = head + std::string(narrow, 'l');
        if (s.empty()) continue;
        const int w = measure(s);
        if (w == width) return s;
        if (w > width) break;
      }
    }
  }
  return "";
}
