// What the game's C++ asks of the page (src/web/page_library.js holds the other side).
#pragma once
#include <cstdint>

extern "C" {
// Copies an area of the 640 x 480 screen (0xXXRRGGBB pixels) onto the page's canvas.
void page_put_area(const std::uint32_t* screen, int x, int y, int w, int h);
// After the areas of one update: lets the page know a picture is complete.
void page_presented(int whole);
// A key event the game was given: the page keeps a list of them for its tests.
void page_key_taken(int sym, int down);
// Offers a file to the player as a download and lists it on the page.
void page_offer_file(const char* name, const std::uint8_t* bytes, int length);
// The sprite the page decoded before the game started: its size, then its pixels.
int page_image_size(const char* file, int* w, int* h);
void page_image_pixels(const char* file, std::uint32_t* out);

// The page's audio: 0 when it cannot play at all.
int page_audio_open(int channels);
void page_audio_close();
// A sound file handed over whole; its handle, or -1 when it is no sound the page plays.
int page_sound_load(const char* name, const std::uint8_t* bytes, int length);
void page_sound_free(int handle);
// On the first free channel, as the mixer picks one; the channel, or -1 when all are busy.
int page_sound_play(int handle);
int page_music_load(const std::uint8_t* bytes, int length);
void page_music_free();
void page_music_play();  // looped for ever, from the first key press on
}
