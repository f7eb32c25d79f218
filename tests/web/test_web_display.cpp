// The browser build's own display, under node: the game asks it for the screen it asks
// the native library for, makes its back buffer in the display's format and copies one
// into the other; the page's canvas and the screenshot file read 0xXXRRGGBB pixels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

TEST(WebDisplay, IsTheThirtyTwoBitRgbScreenTheGameDrawsFor) {
  SDL_Surface* screen = SDL_SetVideoMode(640, 480, 0, SDL_FULLSCREEN | SDL_ANYFORMAT);
  ASSERT_NE(screen, nullptr) << SDL_GetError();
  EXPECT_EQ(screen->w, 640);
  EXPECT_EQ(screen->h, 480);
  EXPECT_EQ(screen->pitch, 640 * 4);
  const SDL_PixelFormat* f = screen->format;
  EXPECT_EQ(f->BitsPerPixel, 32);
  EXPECT_EQ(f->Rmask, 0xff0000u);
  EXPECT_EQ(f->Gmask, 0xff00u);
  EXPECT_EQ(f->Bmask, 0xffu);
  EXPECT_EQ(SDL_MapRGB(f, 0x12, 0x34, 0x56) & 0xffffffu, 0x123456u);

  // The back buffer as the game makes it, from the display's own format, copied whole.
  SDL_Surface* back = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, f->BitsPerPixel, f->Rmask,
                                           f->Gmask, f->Bmask, f->Amask);
  ASSERT_NE(back, nullptr) << SDL_GetError();
  auto* pixels = static_cast<std::uint32_t*>(back->pixels);
  for (int i = 0; i < 640 * 480; i++) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
  ASSERT_EQ(SDL_BlitSurface(back, nullptr, screen, nullptr), 0);
  const auto* shown = static_cast<const std::uint32_t*>(screen->pixels);
  int wrong = 0;
  for (int i = 0; i < 640 * 480; i++) wrong += (shown[i] & 0xffffffu) != pixels[i];
  EXPECT_EQ(wrong, 0) << "pixels changed on the way to the screen";
  SDL_FreeSurface(back);
}

TEST(WebDisplay, RefusesADepthThePageCannotShow) {
  EXPECT_EQ(SDL_SetVideoMode(640, 480, 16, SDL_FULLSCREEN), nullptr);
  EXPECT_STRNE(SDL_GetError(), "");
}
