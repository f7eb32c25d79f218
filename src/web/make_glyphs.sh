#!/bin/sh
# Builds tools/make_glyphs.cpp with the machine's own compiler (the glyphs are drawn by
# the native text library) and writes the glyph table of the browser build.
# Usage: make_glyphs.sh SOURCE_DIR OUT_DIR
set -eu
src="$1"
out="$2"
c++ -std=c++20 -O1 "$src/tools/make_glyphs.cpp" -o "$out/make_glyphs" \
  $(pkg-config --cflags --libs sdl SDL_ttf freetype2)
SDL_VIDEODRIVER=dummy "$out/make_glyphs" "$src/data/font.ttf" 48 16 > "$out/glyphs.cpp.new"
mv "$out/glyphs.cpp.new" "$out/glyphs.cpp"
