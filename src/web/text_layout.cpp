/*
 * Finds a face by its exact point size, measures text in it and draws the text into a pixel view,
 * using a ready-made glyph table. Measuring and drawing move the pen alike: kerning against the
 * previous character, then the glyph, then its advance. Measure first and draw into a buffer of
 * that size; measure_text refuses a character outside the table, while render_text just stops
 * there.
 */
#include <algorithm>

#include "web/glyphs.h"

const FontFace* find_face(int points) {
  for (int i = 0; i < FONT_FACE_COUNT; i++)
    if (FONT_FACES[i].points == points) return &FONT_FACES[i];
  return nullptr;
}

static const Glyph* glyph_of(const FontFace& face, char c) {
  int index = static_cast<unsigned char>(c) - GLYPH_FIRST;
  if (index < 0 || index >= GLYPH_COUNT) return nullptr;
  return &face.glyphs[index];
}

static int kerning(const FontFace& face, char left, char right) {
  for (int i = 0; i < face.kerning_count; i++) {
    const KernPair& k = face.kerning[i];
    if (k.left == static_cast<unsigned char>(left) && k.right == static_cast<unsigned char>(right))
      return k.shift;
  }
  return 0;
}

bool measure_text(const FontFace& face, const char* text, int& w, int& h) {
  int x = 0, minx = 0, maxx = 0, miny = 0;
  for (const char* c = text; *c != 0; c++) {
    const Glyph* g = glyph_of(face, *c);
    if (g == nullptr) return false;
    if (c != text) x += kerning(face, c[-1], *c);
    minx = std::min(minx, x + g->minx);
    // A glyph may reach past its advance: pen 10, advance 8 and maxx 9 give a right edge of 19,
    // not 18.
    maxx = std::max(maxx, x + std::max(g->advance, g->maxx));
    miny = std::min(miny, g->miny);
    x += g->advance;
  }
  w = maxx - minx;
  h = std::max(face.height, face.ascent - miny);
  return true;
}

void render_text(const FontFace& face, const char* text, std::uint32_t rgb, const PixelView& out) {
  fill_area(out, {0, 0, out.width, out.height}, rgb & 0xffffffu);
  int x = 0;
  for (const char* c = text; *c != 0; c++) {
    const Glyph* g = glyph_of(face, *c);
    if (g == nullptr) return;
    if (c != text) x += kerning(face, c[-1], *c);
    // A first glyph reaching left of its pen starts at the text's left edge instead.
    if (c == text && g->minx < 0) x -= g->minx;
    const std::uint8_t* coverage = GLYPH_COVERAGE + g->offset;
    for (int row = 0; row < g->box_h; row++) {
      int y = g->box_y + row;
      if (y < 0 || y >= out.height) continue;
      for (int col = 0; col < g->box_w; col++) {
        int px = x + g->minx + g->box_x + col;
        if (px < 0 || px >= out.width) continue;
        // The fill left alpha at 0, so OR sets only coverage; where glyphs overlap, bits combine:
        // 0x80 and 0x40 give 0xc0.
        row_at(out, y)[px] |= std::uint32_t{coverage[row * g->box_w + col]} << 24;
      }
    }
    x += g->advance;
  }
}
