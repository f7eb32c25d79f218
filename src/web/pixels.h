// Surfaces as plain buffers of 32-bit pixels, 0xAARRGGBB: the fills and blits the game
// uses, with the display library's exact results, and the 24-bit BMP it writes. The
// browser build draws with these; a native test holds them to the display library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelView {
  std::uint32_t* pixels;
  int width;
  int height;
  int stride;  // pixels from one row to the next
};

inline std::uint32_t* row_at(const PixelView& view, int y) {
  return view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
}

struct Area {
  int x, y, w, h;
};

// What the display library keeps of a blit or a fill: the area clipped to the target.
Area clip_area(const PixelView& target, Area area);
// The rectangle a fill hands back: clipped axis by axis, each on its own, so a fill that
// misses keeps the size of the axis it did not miss.
Area fill_rect_after(const PixelView& target, Area area);

// A channel of an alpha blit: d when a is 0, s when a is 255, else the two halves
// rounded down apiece (measured over every alpha, source and destination value).
constexpr std::uint32_t blend_channel(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  if (a == 0) return d;
  if (a == 255) return s;
  return ((s * a) >> 8) + ((d * (255 - a)) >> 8);
}

enum class BlitMode { OPAQUE, KEYED, ALPHA };

// Fills the area clipped to the target and returns what was filled.
Area fill_area(const PixelView& target, Area area, std::uint32_t pixel);
// Copies source_area of the source to (x, y) of the target, clipped to both, and returns
// the target area written. KEYED skips source pixels equal to key (alpha ignored); ALPHA
// blends by the source's alpha and keeps the target's own alpha.
Area blit_area(const PixelView& source, Area source_area, const PixelView& target, int x, int y,
               BlitMode mode, std::uint32_t key);

// The whole view as the 24-bit bottom-up BMP the display library saves.
std::vector<std::uint8_t> encode_bmp(const PixelView& view);
