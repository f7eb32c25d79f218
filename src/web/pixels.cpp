/*
 * Fills, copies and blends rectangles of 32-bit pixels and encodes a view as a BMP file. Fills and
 * blits clip their area first, loop over what is left and return it, so a caller learns which area
 * was covered. No state is kept between calls.
 */
#include "web/pixels.h"

#include <algorithm>

// Edges are cut, not shifted: x -5 with w 20 becomes x 0 with w 15. With no overlap both sizes are
// 0, so loops over the result do nothing.
Area clip_area(const PixelView& target, Area area) {
  int x0 = std::max(area.x, 0);
  int y0 = std::max(area.y, 0);
  int x1 = std::min(area.x + area.w, target.width);
  int y1 = std::min(area.y + area.h, target.height);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Unlike clip_area, limits each size on its own: on a 640 x 480 target, {700, 10, 20, 30} gives
// {700, 10, 0, 30}, where clip_area gives height 0.
Area fill_rect_after(const PixelView& target, Area area) {
  int x0 = std::max(area.x, 0);
  int y0 = std::max(area.y, 0);
  return {x0, y0, std::max(std::min(area.x + area.w, target.width) - x0, 0),
          std::max(std::min(area.y + area.h, target.height) - y0, 0)};
}

Area fill_area(const PixelView& target, Area area, std::uint32_t pixel) {
  Area a = clip_area(target, area);
  for (int y = a.y; y < a.y + a.h; y++) {
    std::uint32_t* row = row_at(target, y);
    std::fill(row + a.x, row + a.x + a.w, pixel);
  }
  return a;
}

// The source's top byte is the alpha; the target keeps its own top byte.
static std::uint32_t blend_pixel(std::uint32_t s, std::uint32_t d) {
  std::uint32_t a = s >> 24;
  std::uint32_t out = d & 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= blend_channel((s >> shift) & 0xff, (d >> shift) & 0xff, a) << shift;
  return out;
}

Area blit_area(const PixelView& source, Area source_area, const PixelView& target, int x, int y,
               BlitMode mode, std::uint32_t key) {
  Area from = clip_area(source, source_area);
  // Whatever the source lost on its top or left moves the target area along with it.
  x += from.x - source_area.x;
  y += from.y - source_area.y;
  Area to = clip_area(target, {x, y, from.w, from.h});
  // A target cut on its left or top skips as much of the source: x -10 with a source 32 wide gives
  // to.x 0, to.w 22 and from.x 10.
  from.x += to.x - x;
  from.y += to.y - y;
  for (int row = 0; row < to.h; row++) {
    const std::uint32_t* s = row_at(source, from.y + row) + from.x;
    std::uint32_t* d = row_at(target, to.y + row) + to.x;
    for (int col = 0; col < to.w; col++) {
      switch (mode) {
        case BlitMode::OPAQUE: d[col] = s[col]; break;
        case BlitMode::KEYED:
          // The top byte is masked off the pixel only, so a key with top bits set matches nothing.
          if ((s[col] & 0xffffffu) != key) d[col] = s[col];
          break;
        case BlitMode::ALPHA: d[col] = blend_pixel(s[col], d[col]); break;
      }
    }
  }
  return to;
}

static void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> encode_bmp(const PixelView& view) {
  // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
  const std::uint32_t row_bytes = (static_cast<std::uint32_t>(view.width) * 3 + 3) & ~3u;
  const std::uint32_t image_bytes = row_bytes * static_cast<std::uint32_t>(view.height);
  constexpr std::uint32_t HEADER_BYTES = 14 + 40;
  std::vector<std::uint8_t> out;
  out.reserve(HEADER_BYTES + image_bytes);
  out.push_back('B');
  out.push_back('M');
  put_le(out, HEADER_BYTES + image_bytes, 4);
  put_le(out, 0, 4);
  put_le(out, HEADER_BYTES, 4);
  put_le(out, 40, 4);
  put_le(out, static_cast<std::uint32_t>(view.width), 4);
  put_le(out, static_cast<std::uint32_t>(view.height), 4);
  put_le(out, 1, 2);
  put_le(out, 24, 2);
  put_le(out, 0, 4);  // no compression
  put_le(out, image_bytes, 4);
  for (int i = 0; i < 4; i++) put_le(out, 0, 4);  // resolution and palette: none
  // A positive height in the header means the rows run from the bottom up.
  for (int y = view.height - 1; y >= 0; y--) {
    const std::uint32_t* row = row_at(view, y);
    for (int x = 0; x < view.width; x++) {
      out.push_back(static_cast<std::uint8_t>(row[x]));
      out.push_back(static_cast<std::uint8_t>(row[x] >> 8));
      out.push_back(static_cast<std::uint8_t>(row[x] >> 16));
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(view.width) * 3; pad < row_bytes; pad++)
      out.push_back(0);
  }
  return out;
}
