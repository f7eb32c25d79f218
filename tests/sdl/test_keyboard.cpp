// The keyboard during a level: key events go through SDL's own queue to poll_input,
// on a real (dummy-driver) display, so the pause and the screenshots draw and write
// for real.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "events.h"
#include "game/random.h"
#include "gfx_fixture.h"
#include "input/keyboard.h"
#include "input/pacing.h"

namespace {

namespace fs = std::filesystem;

using Batch = std::vector<SDL_Event>;

// What happens while the game sleeps in the pause: batch i arrives during sleep i.
struct PauseScript {
  // Stays false outside a keyboard case, so SDL_Delay then neither counts sleeps nor pushes
  // events. start_case sets it as its last step and forget_script resets it.
  bool armed = false;
  std::vector<Batch> batches;
  // Also the index of the next batch: SDL_Delay reads batches[sleeps] before adding one. After the
  // pause it is the number of sleeps taken, which the tests compare with the number of batches.
  int sleeps = 0;
  // Looked at during the first sleep, when "PAUSED" should be on the display.
  SDL_Surface* back_before = nullptr;
  // The -1 in this and the next field means "not measured". If the pause never slept, both checks
  // in the pause test fail instead of passing on a default of 0.
  int text_pixels_while_paused = -1;
  int back_changes_while_paused = -1;
};

// Global because SDL_Delay has a fixed C signature, with no argument through which a test could
// hand over its script.
PauseScript pause_script;

SDL_Event focus_lost() {
  SDL_Event e{};
  e.type = SDL_ACTIVEEVENT;
  e.active.type = SDL_ACTIVEEVENT;
  e.active.gain = 0;
  e.active.state = SDL_APPINPUTFOCUS;
  return e;
}

// Counts exact matches over the whole surface, so a result of 0 proves that no pixel of the colour
// is left anywhere.
int count_colour(SDL_Surface* surface, Rgb colour) {
  int count = 0;
  for (int y = 0; y < surface->h; y++)
    for (int x = 0; x < surface->w; x++)
      if (pixel(surface, x, y) == colour) count++;
  return count;
}

// Screenshot names as the game must draw them: MT19937 from the same seed, each letter
// 'a' + (next >> 1) % 26. The standard library's generator is the independent oracle.
std::vector<std::string> expected_shot_names(std::mt19937& oracle, int shots) {
  // The oracle comes in by reference and ends eight draws further on for each shot, so the
  // caller's next oracle() is the number the game should draw next. A draw of 55 gives 55 >> 1 =
  // 27, 27 % 26 = 1, the letter 'b'.
  std::vector<std::string> names;
  for (int shot = 0; shot < shots; shot++) {
    std::string name;
    for (int letter = 0; letter < 8; letter++)
      name += static_cast<char>('a' + (oracle() >> 1) % 26);
    names.push_back(name + ".bmp");
  }
  return names;
}

// Holds bare names without the folder, and sub-folders count as well as files. As a set it does
// not depend on the order in which the directory is listed.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// Signed distance of the frame deadline from a tick count, safe across the wrap.
int deadline_minus(std::uint32_t ticks) { return static_cast<int>(frame_deadline - ticks); }

}  // namespace

// The pause sleeps through SDL_Delay. This definition stands in front of SDL's for the
// whole test program, so keys can "arrive while the game sleeps" with no second thread;
// outside a keyboard test it only passes the call on, as it does for the delay of 0 with
// which flush_updates makes the display show a frame at once.
extern "C" void SDL_Delay(Uint32 ms) {
  using Delay = void (*)(Uint32);
  // RTLD_NEXT finds the definition that comes after this one in the search order. Calling
  // SDL_Delay by name here would call this function again without end.
  static const Delay sdl_delay = reinterpret_cast<Delay>(dlsym(RTLD_NEXT, "SDL_Delay"));
  PauseScript& s = pause_script;
  if (s.armed && ms > 0) {
    // Measured before the first batch goes in and before the real sleep, while the display still
    // shows what the pause drew. A null back_before means the test did not ask for the
    // measurement.
    if (s.sleeps == 0 && s.back_before != nullptr) {
      s.text_pixels_while_paused = count_colour(get_screen(), TEXT_RGB);
      s.back_changes_while_paused = count_screen_differences(get_back_buffer(), s.back_before);
    }
    if (s.sleeps < static_cast<int>(s.batches.size())) {
      // Pushed before the real delay below, so the events are already in the queue when the pause
      // wakes up and reads it.
      push_all(s.batches[s.sleeps]);
    } else {
      ADD_FAILURE() << "the pause went on after its last scripted batch";
      // Each unscripted sleep pushes an Escape so that a pause which still listens can end. One
      // that does not is cut off: with a single batch, sleeps 1 to 11 get an Escape and sleep 12
      // aborts, so the test program cannot hang.
      if (s.sleeps > static_cast<int>(s.batches.size()) + 10) std::abort();
      push_all({key_down(SDLK_ESCAPE)});
    }
    s.sleeps++;
  }
  sdl_delay(ms);
}

namespace {

// Gives each test a temporary folder of its own as the working directory, since screenshots are
// saved under relative names. Tests with a table of cases call start_case again for each entry, so
// no case inherits keys, files or script state from the one before.
class KeyboardTest : public testing::Test {
 protected:
  // Per test, not per suite, as in GfxTest: a failed set-up must fail the tests.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ensure_video());
    // Saved before the chdir below; TearDown needs it to leave the temporary folder before
    // deleting it.
    home = fs::current_path();
    // A writable array, not a string literal pointer, because mkdtemp replaces the X's in place
    // with the name it chose.
    char pattern[] = "/tmp/quandrix-keys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ASSERT_EQ(chdir(dir.c_str()), 0);  // screenshots land here
    start_case();
  }

  void TearDown() override {
    forget_script();
    ASSERT_EQ(chdir(home.c_str()), 0);
    fs::remove_all(dir);
  }

  // A fresh frame: background everywhere, empty queue, no arrow held, no screenshots.
  void start_case() {
    // The old script goes first, so that nothing done while resetting counts as a sleep of the new
    // case. The queue is drained after the flush, and arming comes last.
    forget_script();
    clear_back_buffer();
    flush_updates();
    drain_events();
    key_flags = 0;
    // remove_all rather than remove, because it also takes a folder with contents.
    for (const std::string& name : files_in(dir)) fs::remove_all(dir / name);
    pause_script.armed = true;
  }

  static void forget_script() {
    // The script owns the copy of the back buffer. It has to be freed before the assignment below
    // overwrites the pointer with null.
    if (pause_script.back_before != nullptr) SDL_FreeSurface(pause_script.back_before);
    pause_script = PauseScript{};
  }

  fs::path home;
  fs::path dir;
};

// held_before is put into key_flags before the events are pushed; expected is checked against both
// the return value and key_flags afterwards.
struct ArrowCase {
  const char* what;
  int held_before;
  Batch events;
  int expected;
};

// The plain numbers in the table are sums of arrow bits: left 1, right 2, up 4, down 8. Holding
// left and right is 3, and releasing right leaves 1. Events are applied in order, so up pressed
// then released in one frame ends at 0, while released then pressed ends at 4.
TEST_F(KeyboardTest, ArrowsSetAndClearOnlyTheirOwnBits) {
  const std::vector<ArrowCase> cases = {
      {"nothing pressed", 0, {}, 0},
      {"left", 0, {key_down(SDLK_LEFT)}, ARROW_LEFT},
      {"right", 0, {key_down(SDLK_RIGHT)}, ARROW_RIGHT},
      {"up", 0, {key_down(SDLK_UP)}, ARROW_UP},
      {"down", 0, {key_down(SDLK_DOWN)}, ARROW_DOWN},
      {"left and right together", 0, {key_down(SDLK_LEFT), key_down(SDLK_RIGHT)}, 3},
      {"all four",
       0,
       {key_down(SDLK_UP), key_down(SDLK_DOWN), key_down(SDLK_LEFT), key_down(SDLK_RIGHT)},
       15},
      {"held keys stay held", 5, {}, 5},
      {"pressed again while held", 1, {key_down(SDLK_LEFT)}, 1},
      {"one of two released", 3, {key_up(SDLK_RIGHT)}, 1},
      {"pressed and released in one frame", 0, {key_down(SDLK_UP), key_up(SDLK_UP)}, 0},
      {"released and pressed in one frame", 4, {key_up(SDLK_UP), key_down(SDLK_UP)}, 4},
      {"key-up of a clear bit", 2, {key_up(SDLK_LEFT)}, 2},
      {"other keys",
       8,
       {key_down(SDLK_a), key_down(SDLK_RETURN), key_down(SDLK_F1), key_down(SDLK_KP4),
        key_up(SDLK_a), key_up(SDLK_SPACE), key_up(SDLK_ESCAPE), key_up(SDLK_F2)},
       8},
      {"other events", 1, {mouse_motion(), focus_lost()}, 1},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    key_flags = c.held_before;
    push_all(c.events);
    EXPECT_EQ(poll_input(), c.expected);
    EXPECT_EQ(key_flags, c.expected);
    // No sleep and no file: the releases of Space, Escape and F2 in the table neither pause nor
    // take a screenshot.
    EXPECT_EQ(pause_script.sleeps, 0);
    EXPECT_TRUE(files_in(dir).empty());
  }
}

TEST_F(KeyboardTest, ClearedFlagsWaitForTheNextPress) {
  push_all({key_down(SDLK_LEFT), key_down(SDLK_DOWN)});
  ASSERT_EQ(poll_input(), ARROW_LEFT | ARROW_DOWN);
  // A key that stays down sends no new event, so its bit has to stay clear until a fresh key-down
  // arrives. The release in between finds the bit already clear and changes nothing.
  clear_key_flags();  // a new level starts with the keys still down
  EXPECT_EQ(key_flags, 0);
  EXPECT_EQ(poll_input(), 0);
  push_all({key_up(SDLK_LEFT)});
  EXPECT_EQ(poll_input(), 0);
  push_all({key_down(SDLK_LEFT)});
  EXPECT_EQ(poll_input(), ARROW_LEFT);
}

// flags_after is separate from the result because poll_input returns -1 here, while the arrows in
// the same batch must still be recorded in key_flags.
struct EscapeCase {
  const char* what;
  Batch events;
  int flags_after;
};

TEST_F(KeyboardTest, EscapeLeavesTheLevelAndBeatsSpaceInEitherOrder) {
  const std::vector<EscapeCase> cases = {
      {"escape", {key_down(SDLK_ESCAPE)}, 0},
      {"escape then space", {key_down(SDLK_ESCAPE), key_down(SDLK_SPACE)}, 0},
      {"space then escape", {key_down(SDLK_SPACE), key_down(SDLK_ESCAPE)}, 0},
      {"space, escape, space",
       {key_down(SDLK_SPACE), key_up(SDLK_SPACE), key_down(SDLK_ESCAPE), key_down(SDLK_SPACE)},
       0},
      {"arrow before escape", {key_down(SDLK_LEFT), key_down(SDLK_ESCAPE)}, ARROW_LEFT},
      {"arrow after escape", {key_down(SDLK_ESCAPE), key_down(SDLK_RIGHT)}, ARROW_RIGHT},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    // A deadline five seconds in the past that must survive unchanged: a pause would have
    // restarted the frame period. The subtraction may wrap early in a run, which does no harm
    // since the value is compared for equality.
    const std::uint32_t stale_deadline = SDL_GetTicks() - 5000;
    frame_deadline = stale_deadline;
    push_all(c.events);
    EXPECT_EQ(poll_input(), -1);
    EXPECT_EQ(key_flags, c.flags_after);
    EXPECT_EQ(pause_script.sleeps, 0) << "paused";
    EXPECT_EQ(frame_deadline, stale_deadline);
    EXPECT_EQ(count_colour(get_screen(), TEXT_RGB), 0) << "PAUSED drawn";
    // The request belongs to that one frame.
    EXPECT_EQ(poll_input(), c.flags_after);
  }
}

// while_paused has one batch per expected sleep, an empty one meaning a sleep in which nothing
// arrives. Its size is therefore also the exact number of sleeps the case demands.
struct PauseCase {
  const char* what;
  int held_before;
  Batch events;
  std::vector<Batch> while_paused;
  int expected;
  int flags_after;
};

// All events of one wait are read before the pause decides, so Space followed by Escape in the
// same batch still gives -1. Arrow events that arrive in the pause are dropped: left and up held
// before it remain set even though both were released during it.
TEST_F(KeyboardTest, PauseHearsOnlySpaceAndEscapeAndRestoresThePicture) {
  const SDL_Event space = key_down(SDLK_SPACE);
  const SDL_Event escape = key_down(SDLK_ESCAPE);
  const std::vector<PauseCase> cases = {
      {"space resumes", 0, {space}, {{space}}, 0, 0},
      {"the pause waits for space", 0, {space}, {{}, {}, {space}}, 0, 0},
      {"escape ends the level", 0, {space}, {{}, {escape}}, -1, 0},
      {"space then escape in one wait", 0, {space}, {{space, escape}}, -1, 0},
      {"escape then space in one wait", 0, {space}, {{escape, space}}, -1, 0},
      {"two presses in one frame pause once",
       0,
       {space, key_up(SDLK_SPACE), space},
       {{space}},
       0,
       0},
      {"arrow pressed before the pause counts",
       0,
       {key_down(SDLK_LEFT), space},
       {{space}},
       ARROW_LEFT,
       ARROW_LEFT},
      {"arrow released while paused stays held",
       ARROW_LEFT | ARROW_UP,
       {space},
       {{key_up(SDLK_LEFT)}, {key_up(SDLK_UP), space}},
       ARROW_LEFT | ARROW_UP,
       ARROW_LEFT | ARROW_UP},
      {"arrow pressed while paused is not seen",
       0,
       {space},
       {{key_down(SDLK_RIGHT)}, {space}},
       0,
       0},
      {"other keys and key-ups do not resume",
       ARROW_DOWN,
       {space},
       {{key_up(SDLK_SPACE), key_down(SDLK_RETURN), key_down(SDLK_a), key_up(SDLK_ESCAPE),
         mouse_motion()},
        {space}},
       ARROW_DOWN,
       ARROW_DOWN},
      {"F2 while paused takes no screenshot",
       0,
       {space},
       {{key_down(SDLK_F2), key_up(SDLK_F2)}, {space}},
       0,
       0},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    key_flags = c.held_before;
    // Game and oracle start from the same seed. The comparison at the end of the case then shows
    // that neither the pause nor an ignored F2 used up a random number.
    mt_seed(77);
    std::mt19937 oracle(77);
    // Drawn but not yet flushed: after the pause the display must show the back buffer.
    paint(get_back_buffer(), 100, 100, 30, 20, MARKER);
    // Copied after the marker is painted, so that the marker itself does not count as a change.
    // The copy now belongs to the script, and the next start_case or TearDown frees it.
    pause_script.back_before = copy_of(get_back_buffer());
    pause_script.batches = c.while_paused;
    frame_deadline = SDL_GetTicks() - 5000;
    push_all(c.events);

    // The exact moment at which the pause restarts the period is unknown, so it is bracketed. With
    // readings of 1000 and 1040, the deadline must lie between 1000 + FRAME_MS and 1040 +
    // FRAME_MS; the old one, five seconds back, falls below that.
    const std::uint32_t before = SDL_GetTicks();
    EXPECT_EQ(poll_input(), c.expected);
    const std::uint32_t after = SDL_GetTicks();

    EXPECT_EQ(key_flags, c.flags_after);
    EXPECT_EQ(pause_script.sleeps, static_cast<int>(c.while_paused.size()));
    EXPECT_GT(pause_script.text_pixels_while_paused, 0) << "PAUSED not shown";
    EXPECT_EQ(pause_script.back_changes_while_paused, 0) << "back buffer drawn on";
    // Equality with the back buffer shows that the text is gone from the display. The marker at
    // (110, 110) lies inside the block painted above but never flushed, so it can be there only if
    // the end of the pause copied it.
    EXPECT_EQ(count_screen_differences(get_screen(), get_back_buffer()), 0);
    EXPECT_EQ(pixel(get_screen(), 110, 110), MARKER);
    EXPECT_GE(deadline_minus(before + FRAME_MS), 0) << "frame period not restarted";
    EXPECT_LE(deadline_minus(after + FRAME_MS), 0) << "frame period not restarted";
    EXPECT_TRUE(files_in(dir).empty());
    EXPECT_EQ(mt_next_u32(), oracle()) << "random numbers drawn";
  }
}

// shots is the number of files expected, and with it the number of random draws: eight for each.
struct ShotCase {
  const char* what;
  Batch events;
  std::vector<Batch> while_paused;
  int expected;
  int shots;
};

// A screenshot does not depend on how the frame ends. F2 saves its picture before or after an
// Escape in the same batch, and an F2 read after Space is still honoured.
TEST_F(KeyboardTest, F2InPlaySavesTheDisplayUnderTheNextEightRandomLetters) {
  const SDL_Event f2 = key_down(SDLK_F2);
  const SDL_Event space = key_down(SDLK_SPACE);
  const SDL_Event escape = key_down(SDLK_ESCAPE);
  const std::vector<ShotCase> cases = {
      {"F2", {f2, key_up(SDLK_F2)}, {}, 0, 1},
      {"two in one frame", {f2, key_up(SDLK_F2), f2}, {}, 0, 2},
      {"with an arrow", {key_down(SDLK_LEFT), f2}, {}, ARROW_LEFT, 1},
      {"F2 then escape", {f2, escape}, {}, -1, 1},
      {"escape then F2", {escape, f2}, {}, -1, 1},
      {"F2 then space", {f2, space}, {{space}}, 0, 1},
      {"space then F2 in the same frame", {space, f2}, {{space}}, 0, 1},
  };
  std::uint32_t seed = 4000;
  for (const ShotCase& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    pause_script.batches = c.while_paused;
    mt_seed(++seed);
    std::mt19937 oracle(seed);
    // Must run before the last check of the case: it moves the oracle past the letters, 16 draws
    // for two shots, so that both generators stand at the same place again.
    const std::vector<std::string> names = expected_shot_names(oracle, c.shots);
    push_all(c.events);

    EXPECT_EQ(poll_input(), c.expected);
    // Comparing whole sets catches a surplus file as well as a missing or misnamed one.
    EXPECT_EQ(files_in(dir), std::set<std::string>(names.begin(), names.end()));
    EXPECT_EQ(mt_next_u32(), oracle()) << "not eight draws per screenshot";
  }
}

TEST_F(KeyboardTest, ScreenshotHoldsTheDisplayNotTheBackBuffer) {
  // The two surfaces are made to differ on purpose. The saved picture must have the display's
  // marker at (305, 205) and plain background at (105, 105), where the back buffer alone holds a
  // marker.
  paint(get_back_buffer(), 100, 100, 20, 20, MARKER);  // not flushed
  paint(get_screen(), 300, 200, 10, 10, SCREEN_MARKER);
  mt_seed(99);
  std::mt19937 oracle(99);
  const std::string name = expected_shot_names(oracle, 1)[0];
  push_all({key_down(SDLK_F2)});
  ASSERT_EQ(poll_input(), 0);

  SDL_Surface* shot = SDL_LoadBMP(name.c_str());
  ASSERT_NE(shot, nullptr) << SDL_GetError();
  ASSERT_EQ(shot->w, SCREEN_WIDTH);
  ASSERT_EQ(shot->h, SCREEN_HEIGHT);
  EXPECT_EQ(count_screen_differences(shot, get_screen()), 0);
  EXPECT_EQ(pixel(shot, 305, 205), SCREEN_MARKER);
  EXPECT_EQ(pixel(shot, 105, 105), BACKGROUND);
  SDL_FreeSurface(shot);
}

TEST_F(KeyboardTest, ScreenshotThatCannotBeWrittenIsSkippedSilently) {
  // A folder under the very name the shot will take: no file can be created there.
  mt_seed(1234);
  std::mt19937 oracle(1234);
  const std::string name = expected_shot_names(oracle, 1)[0];
  fs::create_directory(dir / name);

  // The child process tests the silence: nothing on standard error, and status 2 if poll_input
  // returns anything but 0. Its events and random draws do not touch this process, so the same F2
  // is pushed again below and still meets the blocked name.
  EXPECT_EXIT(
      {
        push_all({key_down(SDLK_F2)});
        std::exit(poll_input() == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "^$");

  push_all({key_down(SDLK_F2), key_down(SDLK_UP)});
  EXPECT_EQ(poll_input(), ARROW_UP);  // play goes on, later keys of the frame included
  EXPECT_EQ(files_in(dir), std::set<std::string>{name});
  EXPECT_TRUE(fs::is_directory(dir / name));
  // A screenshot that fails still costs its eight draws, so the random sequence does not depend on
  // whether the file could be written.
  EXPECT_EQ(mt_next_u32(), oracle());
}

struct QuitCase {
  const char* what;
  Batch events;
  std::vector<Batch> while_paused;
};

// Status 2 is reached only if poll_input returns, so status 0 proves that the program ended inside
// the call. Several cases put F2 or Space after the quit request to show that the rest of the
// queue is left alone.
TEST_F(KeyboardTest, QuitRequestEndsTheProgramAtOnceInPlayAndInThePause) {
  const SDL_Event f2 = key_down(SDLK_F2);
  const SDL_Event space = key_down(SDLK_SPACE);
  const std::vector<QuitCase> cases = {
      {"in play", {quit_request(), f2}, {}},
      {"after keys in play", {key_down(SDLK_LEFT), key_down(SDLK_ESCAPE), quit_request(), f2}, {}},
      {"before a space", {quit_request(), space}, {}},
      {"in the pause", {space}, {{quit_request(), space}}},
      {"later in the pause", {space}, {{key_down(SDLK_LEFT)}, {}, {quit_request()}}},
  };
  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    // Set before the child starts, so that the child's SDL_Delay finds the script.
    pause_script.batches = c.while_paused;
    EXPECT_EXIT(
        {
          push_all(c.events);
          poll_input();
          std::exit(2);
        },
        testing::ExitedWithCode(0), "");
    // The child works in the same folder on disk, so a screenshot it had saved would be visible
    // here.
    EXPECT_TRUE(files_in(dir).empty()) << "events after the quit request were handled";
  }
}

}  // namespace
