// Writes the glyph table of the browser build (src/web/glyphs.h) as C++: each printable
// character of the font at each size the game opens, drawn by the display library's own
// text renderer, with its metrics, and the font's kerning as that renderer applies it.
// Usage: make_glyphs FONT.ttf POINTS... > glyphs.cpp
#include <SDL.h>
#include <SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int FIRST = 32;
constexpr int COUNT = 95;

std::vector<int> coverage;

void fail(const char* what) {
  std::fprintf(stderr, "make_glyphs: %s: %s\n", what, SDL_GetError());
  std::exit(1);
}

// The glyph drawn alone: its coverage box, relative to the glyph's left edge.
void write_glyph(TTF_Font* font, int c) {
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics(font, static_cast<Uint16>(c), &minx, &maxx, &miny, &maxy, &advance) < 0)
    fail("metrics");
  char text[2] = {static_cast<char>(c), 0};
  SDL_Color white = {255, 255, 255, 0};
  SDL_Surface* image = TTF_RenderText_Blended(font, text, white);
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  if (image != nullptr) {
    SDL_LockSurface(image);
    for (int y = 0; y < image->h; y++)
      for (int x = 0; x < image->w; x++) {
        Uint32 p = static_cast<Uint32*>(image->pixels)[y * image->pitch / 4 + x];
        if ((p >> 24) == 0) continue;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  }
  int origin = minx < 0 ? 0 : minx;  // where a lone glyph's left edge lands
  int offset = static_cast<int>(coverage.size());
  if (x1 < 0) {
    std::printf("{%d,%d,%d,%d,%d,0,0,0,0,%d},\n", minx, maxx, miny, maxy, advance, offset);
  } else {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++)
        coverage.push_back(
            static_cast<int>(static_cast<Uint32*>(image->pixels)[y * image->pitch / 4 + x] >> 24));
    std::printf("{%d,%d,%d,%d,%d,%d,%d,%d,%d,%d},\n", minx, maxx, miny, maxy, advance, x0 - origin,
                y0, x1 - x0 + 1, y1 - y0 + 1, offset);
  }
  if (image != nullptr) SDL_FreeSurface(image);
}

// The renderer moves each glyph by the kerning of the pair, 26.6 fixed point shifted down.
void write_kerning(FT_Library library, const char* file, int points, const std::string& name) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, file, 0, &face) != 0) fail("FreeType cannot open the font");
  FT_Set_Char_Size(face, 0, points * 64, 0, 0);
  std::printf("const KernPair %s[] = {\n", name.c_str());
  int count = 0;
  if (FT_HAS_KERNING(face)) {
    for (int a = FIRST; a < FIRST + COUNT; a++)
      for (int b = FIRST; b < FIRST + COUNT; b++) {
        FT_UInt ia = FT_Get_Char_Index(face, static_cast<FT_ULong>(a));
        FT_UInt ib = FT_Get_Char_Index(face, static_cast<FT_ULong>(b));
        if (ia == 0 || ib == 0) continue;
        FT_Vector delta{};
        FT_Get_Kerning(face, ia, ib, FT_KERNING_DEFAULT, &delta);
        int shift = static_cast<int>(delta.x >> 6);
        if (shift == 0) continue;
        std::printf("{%d,%d,%d},\n", a, b, shift);
        count++;
      }
  }
  if (count == 0) std::printf("{0,0,0},\n");
  std::printf("};\nconstexpr int %s_COUNT = %d;\n", name.c_str(), count);
  FT_Done_Face(face);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_glyphs FONT.ttf POINTS...\n");
    return 2;
  }
  if (SDL_Init(0) < 0 || TTF_Init() < 0) fail("start-up");
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) fail("FreeType");
  std::printf("// Made by tools/make_glyphs.cpp from %s: do not edit.\n", argv[1]);
  std::printf("#include \"web/glyphs.h\"\nnamespace {\n");
  for (int i = 2; i < argc; i++)
    write_kerning(library, argv[1], std::atoi(argv[i]), "KERNING_" + std::to_string(i));
  std::printf("}  // namespace\nconst FontFace FONT_FACES[] = {\n");
  for (int i = 2; i < argc; i++) {
    int points = std::atoi(argv[i]);
    TTF_Font* font = TTF_OpenFont(argv[1], points);
    if (font == nullptr) fail("cannot open the font");
    std::printf("{%d, %d, %d, {\n", points, TTF_FontHeight(font), TTF_FontAscent(font));
    for (int c = FIRST; c < FIRST + COUNT; c++) write_glyph(font, c);
    std::printf("}, KERNING_%d, KERNING_%d_COUNT},\n", i, i);
    TTF_CloseFont(font);
  }
  std::printf("};\nconst int FONT_FACE_COUNT = %d;\n", argc - 2);
  std::printf("const std::uint8_t GLYPH_COVERAGE[] = {\n");
  for (size_t i = 0; i < coverage.size(); i++)
    std::printf("%d,%s", coverage[i], i % 32 == 31 ? "\n" : "");
  std::printf("0};\n");
  FT_Done_FreeType(library);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
