// The font's glyphs as the display library's text renderer draws them, made at build
// time by tools/make_glyphs.cpp from data/font.ttf (a FreeType update moves pixels, so
// the table is never committed), and the text layout over them.
#pragma once
#include <cstdint>

#include "web/pixels.h"

constexpr int GLYPH_FIRST = 32;  // printable ASCII only: all the game writes
constexpr int GLYPH_COUNT = 95;

struct Glyph {
  int minx, maxx, miny, maxy, advance;
  // Where the glyph's coverage lies: columns from the glyph's own left edge (its pen
  // position plus minx), rows from the top of the text; only the non-zero box is kept.
  int box_x, box_y, box_w, box_h;
  int offset;  // into GLYPH_COVERAGE
};

struct KernPair {
  std::uint8_t left, right;
  std::int8_t shift;  // whole pixels, as the renderer rounds them
};

struct FontFace {
  int points;
  int height;
  int ascent;
  Glyph glyphs[GLYPH_COUNT];
  const KernPair* kerning;
  int kerning_count;
};

extern const std::uint8_t GLYPH_COVERAGE[];
extern const FontFace FONT_FACES[];
extern const int FONT_FACE_COUNT;

const FontFace* find_face(int points);  // nullptr when the table has no such size
// False when the text holds a character outside the table.
bool measure_text(const FontFace& face, const char* text, int& w, int& h);
// Into a w x h view (as measured): the colour over every pixel with the coverage as
// alpha, OR-ed where glyphs overlap.
void render_text(const FontFace& face, const char* text, std::uint32_t rgb, const PixelView& out);
