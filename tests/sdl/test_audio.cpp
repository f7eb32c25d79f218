// The mixer, the music and the five effects under SDL's dummy audio driver, loaded
// from fixture files the tests write themselves.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 5> EFFECT_FILES = {"ball.wav", "discus.wav", "robot.wav",
                                                     "tick.wav", "timeup.wav"};
// Every fixture effect holds one constant sample value, so the first sample of a
// playing chunk tells which file it was loaded from.
constexpr std::array<std::int16_t, 5> EFFECT_MARKERS = {1100, 2200, 3300, 4400, 5500};
constexpr int EFFECT_FRAMES = 4410;

void put_u16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// 44100 Hz 16-bit stereo, the mixer's own format, so loading converts nothing.
std::string wav_bytes(std::int16_t sample, int frames) {
  const std::uint32_t data_size = static_cast<std::uint32_t>(frames) * 4;
  std::string out = "RIFF";
  put_u32(out, 36 + data_size);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);          // PCM
  put_u16(out, 2);          // channels
  put_u32(out, 44100);      // sample rate
  put_u32(out, 44100 * 4);  // bytes per second
  put_u16(out, 4);          // bytes per frame
  put_u16(out, 16);         // bits per sample
  out += "data";
  put_u32(out, data_size);
  for (int i = 0; i < frames * 2; i++) put_u16(out, static_cast<std::uint16_t>(sample));
  return out;
}

// The fixture module: 16 rows at speed 1 and tempo 255, one tick being 2.5 / 255 s.
constexpr int MODULE_ROWS = 16;
constexpr int MODULE_TEMPO = 255;
constexpr long MODULE_BYTES = 44100L * 4 * MODULE_ROWS * 5 / (2 * MODULE_TEMPO);

// The smallest Impulse Tracker module that plays, and ends soon: sample mode, one
// looped 8-bit sample, one short pattern with a single note, orders 0 then end.
std::string module_bytes() {
  constexpr std::uint32_t ORDERS = 2, HEADER = 192 + ORDERS + 4 + 4;
  constexpr std::uint32_t SAMPLE_HEADER = HEADER, PATTERN = SAMPLE_HEADER + 80;
  constexpr std::uint32_t PATTERN_DATA = 5 + MODULE_ROWS - 1;
  constexpr std::uint32_t SAMPLE_DATA = PATTERN + 8 + PATTERN_DATA;
  constexpr std::uint32_t SAMPLE_LENGTH = 256;

  std::string out = "IMPM";
  out += std::string(26, '\0');  // song name
  put_u16(out, 0x1004);          // row highlight
  put_u16(out, ORDERS);
  put_u16(out, 0);  // instruments
  put_u16(out, 1);  // samples
  put_u16(out, 1);  // patterns
  put_u16(out, 0x0214);
  put_u16(out, 0x0200);
  put_u16(out, 0x0001);  // stereo, sample mode
  put_u16(out, 0);
  out += static_cast<char>(128);           // global volume
  out += static_cast<char>(48);            // mix volume
  out += static_cast<char>(1);             // speed
  out += static_cast<char>(MODULE_TEMPO);  // tempo
  out += static_cast<char>(128);           // separation
  out += '\0';
  put_u16(out, 0);  // message length
  put_u32(out, 0);  // message offset
  put_u32(out, 0);
  out += static_cast<char>(32);
  out += std::string(63, static_cast<char>(32 | 128));  // only channel 1 in use
  out += std::string(64, static_cast<char>(64));        // channel volumes
  out += '\0';                                          // orders: pattern 0, end
  out += static_cast<char>(255);
  put_u32(out, SAMPLE_HEADER);
  put_u32(out, PATTERN);

  out += "IMPS";
  out += std::string(12, '\0');
  out += '\0';
  out += static_cast<char>(64);    // global volume
  out += static_cast<char>(0x11);  // has data, looped
  out += static_cast<char>(64);    // volume
  out += std::string(26, '\0');
  out += static_cast<char>(1);  // signed samples
  out += static_cast<char>(32);
  put_u32(out, SAMPLE_LENGTH);
  put_u32(out, 0);
  put_u32(out, SAMPLE_LENGTH);
  put_u32(out, 8363);
  put_u32(out, 0);
  put_u32(out, 0);
  put_u32(out, SAMPLE_DATA);
  out += std::string(4, '\0');

  put_u16(out, PATTERN_DATA);
  put_u16(out, MODULE_ROWS);
  put_u32(out, 0);
  out += static_cast<char>(0x81);  // channel 1, mask follows
  out += static_cast<char>(0x03);  // note and sample
  out += static_cast<char>(60);
  out += static_cast<char>(1);
  out += std::string(MODULE_ROWS, '\0');  // end of row 0, then empty rows

  for (std::uint32_t i = 0; i < SAMPLE_LENGTH; i++)
    out += static_cast<char>(i % 32 < 16 ? 64 : -64);
  return out;
}

void write_assets(const fs::path& dir) {
  write_file(dir / "REPBEAT.IT", module_bytes());
  for (std::size_t i = 0; i < EFFECT_FILES.size(); i++)
    write_file(dir / EFFECT_FILES[i], wav_bytes(EFFECT_MARKERS[i], EFFECT_FRAMES));
}

fs::path make_scratch_dir() {
  char pattern[] = "/tmp/quandrix-audio-XXXXXX";
  if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no scratch folder";
  return pattern;
}

// Which fixture effect a channel holds: an index into EFFECT_FILES, or -1.
int effect_on_channel(int channel) {
  const Mix_Chunk* chunk = Mix_GetChunk(channel);
  if (chunk == nullptr || chunk->alen < 2) return -1;
  const std::int16_t first = *reinterpret_cast<const std::int16_t*>(chunk->abuf);
  for (std::size_t i = 0; i < EFFECT_MARKERS.size(); i++)
    if (EFFECT_MARKERS[i] == first) return static_cast<int>(i);
  return -1;
}

void start_audio_in(const fs::path& dir) {
  if (chdir(dir.c_str()) != 0) std::exit(3);
  init_audio();
}

// As in the game, SDL_Quit is registered before the audio starts: it is what stops the
// mixer's thread when start-up fails half way, before the libraries unload under it.
void start_like_the_game(const fs::path& dir) {
  std::atexit(SDL_Quit);
  start_audio_in(dir);
}

// ---------------------------------------------------------------------------
// Start-up: every file is needed, in a fixed order, and each failure names its cause.

class AudioStartup : public testing::Test {
 protected:
  void SetUp() override {
    dir = make_scratch_dir();
    write_assets(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

struct StartupCase {
  const char* what;
  std::vector<const char*> removed;
  const char* garbled;  // overwritten with bytes that are no sound at all
  int status;
  const char* pattern;
};

TEST_F(AudioStartup, EachFileIsLoadedInOrderAndAFailureNamesTheFirstBadOne) {
  const std::vector<StartupCase> cases = {
      {"all present", {}, nullptr, 0, "^$"},
      {"music missing", {"REPBEAT.IT"}, nullptr, 1, "^Mixer error: [^\n]+\n$"},
      {"music unreadable", {}, "REPBEAT.IT", 1, "^Mixer error: [^\n]+\n$"},
      {"ball missing", {"ball.wav"}, nullptr, 1, "^Mixer error loading ball\\.wav: [^\n]+\n$"},
      {"discus missing",
       {"discus.wav"},
       nullptr,
       1,
       "^Mixer error loading discus\\.wav: [^\n]+\n$"},
      {"robot missing", {"robot.wav"}, nullptr, 1, "^Mixer error loading robot\\.wav: [^\n]+\n$"},
      {"tick missing", {"tick.wav"}, nullptr, 1, "^Mixer error loading tick\\.wav: [^\n]+\n$"},
      {"timeup missing",
       {"timeup.wav"},
       nullptr,
       1,
       "^Mixer error loading timeup\\.wav: [^\n]+\n$"},
      {"robot unreadable", {}, "robot.wav", 1, "^Mixer error loading robot\\.wav: [^\n]+\n$"},
      // With two files gone, the one loaded first is named: adjacent pairs fix the order.
      {"music and ball missing", {"ball.wav", "REPBEAT.IT"}, nullptr, 1, "^Mixer error: [^\n]+\n$"},
      {"ball and discus missing",
       {"discus.wav", "ball.wav"},
       nullptr,
       1,
       "^Mixer error loading ball\\.wav: [^\n]+\n$"},
      {"discus and robot missing",
       {"robot.wav", "discus.wav"},
       nullptr,
       1,
       "^Mixer error loading discus\\.wav: [^\n]+\n$"},
      {"robot and tick missing",
       {"tick.wav", "robot.wav"},
       nullptr,
       1,
       "^Mixer error loading robot\\.wav: [^\n]+\n$"},
      {"tick and timeup missing",
       {"timeup.wav", "tick.wav"},
       nullptr,
       1,
       "^Mixer error loading tick\\.wav: [^\n]+\n$"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_assets(dir);
    for (const char* file : c.removed) fs::remove(dir / file);
    if (c.garbled != nullptr) write_file(dir / c.garbled, std::string(600, 'q'));
    EXPECT_EXIT(
        {
          start_like_the_game(dir);
          std::exit(0);
        },
        testing::ExitedWithCode(c.status), c.pattern);
  }
}

// Registered ahead of everything, so it runs after every clean-up the game registered.
void report_mixer_at_exit() {
  std::fputs(
      Mix_QuerySpec(nullptr, nullptr, nullptr) == 0 ? "mixer closed\n" : "mixer still open\n",
      stderr);
}

TEST_F(AudioStartup, CloseRunsAtExitOnlyOnceEverythingLoaded) {
  const std::vector<StartupCase> cases = {
      {"all present", {}, nullptr, 0, "^mixer closed\n$"},
      {"music missing", {"REPBEAT.IT"}, nullptr, 1, "^Mixer error: [^\n]+\nmixer still open\n$"},
      {"timeup missing",
       {"timeup.wav"},
       nullptr,
       1,
       "^Mixer error loading timeup\\.wav: [^\n]+\nmixer still open\n$"},
  };
  for (const StartupCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_assets(dir);
    for (const char* file : c.removed) fs::remove(dir / file);
    EXPECT_EXIT(
        {
          std::atexit(report_mixer_at_exit);
          start_like_the_game(dir);
          std::exit(0);
        },
        testing::ExitedWithCode(c.status), c.pattern);
  }
}

TEST_F(AudioStartup, MusicNameIsMatchedInCapitals) {
  fs::rename(dir / "REPBEAT.IT", dir / "repbeat.it");
  EXPECT_EXIT(start_like_the_game(dir), testing::ExitedWithCode(1), "^Mixer error: [^\n]+\n$");
}

TEST_F(AudioStartup, NoAudioDeviceIsFatal) {
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        start_like_the_game(dir);
      },
      testing::ExitedWithCode(1), "^Audio error: [^\n]+\n$");
}

TEST_F(AudioStartup, MixerThatCannotOpenIsFatal) {
  // The disk driver writes its output to a file; a folder in its place stops it opening.
  // It announces itself on stderr first, so only the last line is the game's.
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", dir.c_str(), 1);
        start_like_the_game(dir);
      },
      testing::ExitedWithCode(1), "(^|\n)Mixer error: [^\n]+\n$");
}

TEST_F(AudioStartup, CloseReleasesEverythingAndLaterRequestsTouchNothing) {
  // Under the sanitizers a freed effect still being reached aborts the child.
  EXPECT_EXIT(
      {
        start_like_the_game(dir);
        close_audio();
        for (int id : {0, 1, 2, 3, 4, 9}) play_sound(id);
        const bool closed = Mix_QuerySpec(nullptr, nullptr, nullptr) == 0 && !Mix_PlayingMusic();
        std::exit(closed ? 0 : 2);  // the registered close_audio runs again at exit
      },
      testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------------------
// A running mixer. The device is paused while a test looks at the channels, so
// nothing finishes playing under its feet.

class AudioMixer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = make_scratch_dir();
    write_assets(dir);
    const fs::path before = fs::current_path();
    start_audio_in(dir);
    fs::current_path(before);
  }
  static void TearDownTestSuite() {
    close_audio();  // leaves no audio thread behind for later death tests to fork with
    fs::remove_all(dir);
  }
  void SetUp() override {
    SDL_PauseAudio(1);
    Mix_HaltChannel(-1);
  }
  void TearDown() override {
    Mix_HaltChannel(-1);
    SDL_PauseAudio(0);
  }
  static fs::path dir;
};

fs::path AudioMixer::dir;

TEST_F(AudioMixer, OpensWithTheGameSettingsAndStartsTheMusic) {
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  ASSERT_NE(Mix_QuerySpec(&frequency, &format, &channels), 0);
  EXPECT_EQ(frequency, 44100);
  EXPECT_EQ(format, AUDIO_S16SYS);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(Mix_AllocateChannels(-1), 8);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(AudioMixer, EachIdPlaysItsEffectAndEveryOtherIdTheTick) {
  const struct {
    int id;
    int effect;
  } cases[] = {
      {SOUND_BALL, SOUND_BALL},
      {SOUND_DISCUS, SOUND_DISCUS},
      {SOUND_ROBOT, SOUND_ROBOT},
      {SOUND_TICK, SOUND_TICK},
      {SOUND_TIMEUP, SOUND_TIMEUP},
      {5, SOUND_TICK},
      {7, SOUND_TICK},
      {-1, SOUND_TICK},
      {100, SOUND_TICK},
      {INT_MAX, SOUND_TICK},
      {INT_MIN, SOUND_TICK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Mix_HaltChannel(-1);
    play_sound(c.id);
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(effect_on_channel(0), c.effect);  // the first free channel
  }
}

TEST_F(AudioMixer, NinthEffectWithEightSoundingIsDroppedAndInterruptsNone) {
  const std::array<int, 8> first_eight = {SOUND_BALL,   SOUND_DISCUS, SOUND_ROBOT,  SOUND_TIMEUP,
                                          SOUND_TIMEUP, SOUND_ROBOT,  SOUND_DISCUS, SOUND_BALL};
  for (int id : first_eight) play_sound(id);
  play_sound(SOUND_TICK);

  EXPECT_EQ(Mix_Playing(-1), 8);
  for (int channel = 0; channel < 8; channel++)
    EXPECT_EQ(effect_on_channel(channel), first_eight[channel]) << "channel " << channel;
  EXPECT_EQ(Mix_PlayingMusic(), 1);  // the music is not one of the eight
}

std::atomic<long> mixed_bytes{0};

void count_mixed(void*, Uint8*, int length) { mixed_bytes += length; }

TEST_F(AudioMixer, MusicPlaysOnPastTheEndOfTheModule) {
  mixed_bytes = 0;
  Mix_SetPostMix(count_mixed, nullptr);
  SDL_PauseAudio(0);
  // Waits for four lengths of the module to be mixed; the bound only keeps a dead device
  // from hanging the test.
  for (int waited_ms = 0; mixed_bytes < 4 * MODULE_BYTES && waited_ms < 30000; waited_ms += 10)
    SDL_Delay(10);
  Mix_SetPostMix(nullptr, nullptr);
  ASSERT_GE(mixed_bytes, 4 * MODULE_BYTES) << "the audio device is not running";
  EXPECT_EQ(Mix_PlayingMusic(), 1);
}

// Where in the mixed stream each channel finished: the bytes mixed before the buffer
// in which it ended (the mixer calls back from its own thread).
struct Finish {
  int channel;
  long mixed_before;
};
std::array<Finish, 16> finishes;
std::atomic<int> finish_count{0};

void note_finish(int channel) {
  const int n = finish_count++;
  if (n < static_cast<int>(finishes.size())) finishes[n] = {channel, mixed_bytes.load()};
}

TEST_F(AudioMixer, EachEffectTakesOneChannelAndFreesItAfterOneLength) {
  constexpr long EFFECT_BYTES = EFFECT_FRAMES * 4;
  Mix_ChannelFinished(note_finish);
  Mix_SetPostMix(count_mixed, nullptr);
  for (int id = 0; id < 5; id++) {
    SCOPED_TRACE(EFFECT_FILES[id]);
    mixed_bytes = 0;
    finish_count = 0;
    play_sound(id);
    EXPECT_EQ(Mix_Playing(-1), 1) << "channels taken by one request";
    EXPECT_EQ(effect_on_channel(0), id);

    // Long enough for a second playing to have ended too; the bound only keeps a dead
    // device from hanging the test.
    SDL_PauseAudio(0);
    for (int waited_ms = 0; mixed_bytes < 2 * EFFECT_BYTES && waited_ms < 10000; waited_ms += 2)
      SDL_Delay(2);
    SDL_PauseAudio(1);
    ASSERT_GE(mixed_bytes, 2 * EFFECT_BYTES) << "the audio device is not running";

    EXPECT_EQ(Mix_Playing(-1), 0) << "still sounding after two lengths";
    EXPECT_EQ(finish_count, 1) << "channels that finished";
    if (finish_count == 0) continue;
    EXPECT_EQ(finishes[0].channel, 0);
    // It ended in the buffer that holds its last sample, not a whole length later.
    EXPECT_LT(finishes[0].mixed_before, EFFECT_BYTES)
        << "finished after " << finishes[0].mixed_before << " bytes";
  }
  Mix_SetPostMix(nullptr, nullptr);
  Mix_ChannelFinished(nullptr);
}

}  // namespace
