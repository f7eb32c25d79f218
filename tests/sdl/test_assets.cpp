// The shipped data files, read through the same libraries the game loads them
// with, and checked against what the game needs of them. The last test re-runs
// the generator in tools/ and requires the very same bytes as in data/.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Measures the shipped sprites, font, effects and music against fixed limits, then compares the
// folder with freshly generated output. The asset tests build paths with data_file, decode through
// SDL_image, SDL_ttf or SDL_mixer, and inspect the resulting pixels, text sizes or samples. Sound
// tests run inside a fixture that opens the mixer before each body and closes it afterwards, so
// chunks and music must be freed within the body. The music test shares music_peak with a callback
// the mixer runs while it plays.
const fs::path data_dir = QUANDRIX_DATA_DIR;

std::string data_file(const char* name) { return (data_dir / name).string(); }

constexpr int ASSET_SPRITE_SIZE = 24;
constexpr Uint32 ASSET_KEY = 0xFCFCFC;  // (252, 252, 252) as 0xRRGGBB

enum class Shape { Tile, Round, Wide, Tall };

// For an opaque sprite the test stops after counting key pixels, so shape matters only where
// transparent is true.
struct SpriteCase {
  const char* file;
  bool transparent;
  Shape shape;
};

constexpr std::array<SpriteCase, 6> sprite_cases{{
    {"floor.png", false, Shape::Tile},
    {"wall.png", false, Shape::Tile},
    {"robot.png", true, Shape::Round},
    {"ball.png", true, Shape::Round},
    {"discus-h.png", true, Shape::Wide},
    {"discus-v.png", true, Shape::Tall},
}};

// Pixels of a 24 x 24 image as 0xRRGGBB, whatever format the PNG was stored in.
std::array<Uint32, ASSET_SPRITE_SIZE * ASSET_SPRITE_SIZE> read_rgb(SDL_Surface* image) {
  // This 1 x 1 surface exists only to supply a pixel format: 32 bits, red in bits 16 to 23, green
  // in 8 to 15, blue in 0 to 7, no alpha. It can be freed only after the conversion has read its
  // format.
  SDL_Surface* like =
      SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  SDL_Surface* rgb = SDL_ConvertSurface(image, like->format, SDL_SWSURFACE);
  SDL_FreeSurface(like);
  std::array<Uint32, ASSET_SPRITE_SIZE * ASSET_SPRITE_SIZE> out{};
  // The array is still all zeros here. ADD_FAILURE is used because gtest's ASSERT macros need a
  // function returning void, so the caller carries on with black pixels and the test is already
  // marked failed.
  if (rgb == nullptr) {
    ADD_FAILURE() << SDL_GetError();
    return out;
  }
  SDL_LockSurface(rgb);
  for (int y = 0; y < ASSET_SPRITE_SIZE; ++y) {
    // Pitch counts bytes and may include padding, so each row is found by byte offset before the
    // cast to 32-bit pixels.
    const auto* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(rgb->pixels) + y * rgb->pitch);
    for (int x = 0; x < ASSET_SPRITE_SIZE; ++x) out[y * ASSET_SPRITE_SIZE + x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(rgb);
  SDL_FreeSurface(rgb);
  return out;
}

TEST(ShippedAssets, SpritesAreCellSizedAndKeyedOnlyWhereTheyShouldBe) {
  for (const SpriteCase& c : sprite_cases) {
    SCOPED_TRACE(c.file);
    SDL_Surface* image = IMG_Load(data_file(c.file).c_str());
    ASSERT_NE(image, nullptr) << IMG_GetError();
    EXPECT_EQ(image->w, ASSET_SPRITE_SIZE);
    EXPECT_EQ(image->h, ASSET_SPRITE_SIZE);
    const auto pixels = read_rgb(image);
    SDL_FreeSurface(image);

    // The box starts inside out, so the first drawn pixel sets all four edges. If nothing is
    // drawn, width and height both come to -1 - 24 + 1 = -24, which even passes the Wide and Tall
    // ratios (-24 >= -48); the centre and pixel-count checks catch that case.
    int left = ASSET_SPRITE_SIZE, right = -1, top = ASSET_SPRITE_SIZE, bottom = -1, keyed = 0;
    for (int y = 0; y < ASSET_SPRITE_SIZE; ++y) {
      for (int x = 0; x < ASSET_SPRITE_SIZE; ++x) {
        if (pixels[y * ASSET_SPRITE_SIZE + x] == ASSET_KEY) {
          ++keyed;
          continue;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // Both edges are inclusive: drawn columns 3 to 20 give 20 - 3 + 1 = 18.
    const int width = right - left + 1;
    const int height = bottom - top + 1;

    if (!c.transparent) {
      // floor and wall are blitted opaque; the key colour there would only confuse
      EXPECT_EQ(keyed, 0);
      continue;
    }
    // the tile below must show round the piece, and the piece itself must be there
    for (int corner : {0, ASSET_SPRITE_SIZE - 1, ASSET_SPRITE_SIZE * (ASSET_SPRITE_SIZE - 1),
                       ASSET_SPRITE_SIZE * ASSET_SPRITE_SIZE - 1})
      EXPECT_EQ(pixels[corner], ASSET_KEY) << "corner pixel " << corner;
    EXPECT_NE(pixels[12 * ASSET_SPRITE_SIZE + 12], ASSET_KEY) << "centre pixel";
    // Of 576 pixels, at most 516 may be the key colour.
    EXPECT_GE(ASSET_SPRITE_SIZE * ASSET_SPRITE_SIZE - keyed, 60) << "too few drawn pixels";
    switch (c.shape) {
      case Shape::Round:
        EXPECT_GE(width, 16);
        EXPECT_GE(height, 16);
        break;
      case Shape::Wide: EXPECT_GE(width, 2 * height) << width << "x" << height; break;
      case Shape::Tall: EXPECT_GE(height, 2 * width) << width << "x" << height; break;
      case Shape::Tile: break;
    }
  }
}

TEST(ShippedAssets, FontFitsTheReadOutColumnAndTheScreen) {
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  // A font handle is opened at one point size, so the same file is opened twice.
  TTF_Font* small = TTF_OpenFont(data_file("font.ttf").c_str(), 16);
  TTF_Font* big = TTF_OpenFont(data_file("font.ttf").c_str(), 48);
  ASSERT_NE(small, nullptr) << TTF_GetError();
  ASSERT_NE(big, nullptr) << TTF_GetError();

  struct TextCase {
    TTF_Font* font;
    const char* text;
    int max_width;
    int max_height;
  };
  const SDL_Color colour{0, 168, 224, 0};
  // the read-out column takes 91 pixels; big messages at most 639 x 479
  const std::array<TextCase, 7> cases{{
      {small, "LEVEL 9999", 91, 479},
      {small, "LEVEL 1", 91, 479},
      {small, "60", 91, 479},
      {big, "QUANDRIX", 639, 479},
      {big, "YOU FAIL IT!", 639, 479},
      {big, "KICKTUSH!", 639, 479},
      {big, "PAUSED", 639, 479},
  }};
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeText(c.font, c.text, &w, &h), 0) << TTF_GetError();
    EXPECT_GT(w, 0);
    EXPECT_LE(w, c.max_width);
    EXPECT_LE(h, c.max_height);
    SDL_Surface* rendered = TTF_RenderText_Blended(c.font, c.text, colour);
    ASSERT_NE(rendered, nullptr) << TTF_GetError();
    // Ties the measured width to the one really drawn, so the limits above hold for the rendered
    // text too.
    EXPECT_EQ(rendered->w, w);
    SDL_FreeSurface(rendered);
  }
  TTF_CloseFont(big);
  TTF_CloseFont(small);
  TTF_Quit();
}

// The mixer opened as the game opens it, under the dummy audio driver.
class MixerAssets : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the bodies can count on an open mixer.
  // A buffer of 4096 frames lasts about 93 ms at 44100 Hz.
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 4096), 0) << Mix_GetError();
  }
  void TearDown() override {
    Mix_CloseAudio();
    SDL_Quit();
  }
};

struct EffectCase {
  const char* file;
  double max_seconds;
};

// A tick must be over long before the next one a second later, or the ten
// ticks would pile up on the mixer's eight channels.
constexpr std::array<EffectCase, 5> effect_cases{{
    {"ball.wav", 2.0},
    {"discus.wav", 0.5},
    {"robot.wav", 1.0},
    {"tick.wav", 0.3},
    {"timeup.wav", 2.0},
}};

TEST_F(MixerAssets, EffectsLoadAreAudibleAndShort) {
  for (const EffectCase& c : effect_cases) {
    SCOPED_TRACE(c.file);
    // Loading converts to the open mixer's format, which is why the fixture must have run first.
    // At 4 bytes a frame, a 0.3 s tick is 13230 frames or 52920 bytes.
    Mix_Chunk* chunk = Mix_LoadWAV(data_file(c.file).c_str());
    ASSERT_NE(chunk, nullptr) << Mix_GetError();
    // the chunk now holds stereo 16-bit frames at the mixer's rate
    const int frames = static_cast<int>(chunk->alen / 4);
    const double seconds = frames / 44100.0;
    EXPECT_GE(seconds, 0.03);
    EXPECT_LE(seconds, c.max_seconds);
    const auto* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
    int peak = 0;
    // Left and right samples are interleaved, hence two per frame.
    for (int i = 0; i < frames * 2; ++i)
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    EXPECT_GE(peak, 8000) << "too quiet to hear over the music";
    // Samples are widened to int before abs, so -32768 becomes 32768 and full scale on either side
    // fails.
    EXPECT_LT(peak, 32767) << "clipped";
    Mix_FreeChunk(chunk);
  }
}

std::atomic<int> music_peak{0};

// Runs on each finished mix. The length is in bytes, so len / 2 samples cover both channels, and
// the peak only grows from one buffer to the next. Separate load and store suffice because nothing
// else writes while the callback is registered.
void measure_peak(void*, Uint8* stream, int len) {
  const auto* samples = reinterpret_cast<const Sint16*>(stream);
  int peak = music_peak.load();
  for (int i = 0; i < len / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  music_peak.store(peak);
}

TEST_F(MixerAssets, MusicIsATrackerModuleThatPlays) {
  Mix_Music* music = Mix_LoadMUS(data_file("REPBEAT.IT").c_str());
  ASSERT_NE(music, nullptr) << Mix_GetError();
  EXPECT_EQ(Mix_GetMusicType(music), MUS_MOD);

  // Reset before the callback is registered, so that no measured peak is overwritten.
  music_peak.store(0);
  Mix_SetPostMix(measure_peak, nullptr);
  // Looping without end keeps a short module sounding for the whole wait.
  ASSERT_EQ(Mix_PlayMusic(music, -1), 0) << Mix_GetError();
  // the dummy driver mixes in real time; give it a few buffers to get going
  for (int waited = 0; waited < 3000 && music_peak.load() < 2000; waited += 10) SDL_Delay(10);
  // The wait ends as soon as the peak reaches 2000, or after 300 delays of 10 ms, so silence fails
  // here instead of hanging.
  EXPECT_GE(music_peak.load(), 2000) << "the module played silence";
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltMusic();
  Mix_FreeMusic(music);
}

// A file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The set sorts the names, so the order in which the folder is listed does not matter; subfolders
// are skipped.
std::set<std::string> regular_files(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

TEST(ShippedAssets, GeneratorRewritesExactlyTheShippedFiles) {
  std::string pattern = (fs::temp_directory_path() / "quandrix-assets-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the path may be copied only afterwards.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path out = pattern;
  const fs::path tool = data_dir / ".." / "tools" / "make_assets.py";
  // The -B option keeps Python from leaving bytecode caches in the source tree.
  const std::string command = "/usr/bin/python3 -B '" + tool.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const auto made = regular_files(out);
  // Comparing whole sets catches files missing on either side, which the loop over the generated
  // names alone would not.
  EXPECT_EQ(made, regular_files(data_dir));
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_bytes(out / name) == read_bytes(data_dir / name)) << "differs from data/";
  }
  fs::remove_all(out);
}

}  // namespace
