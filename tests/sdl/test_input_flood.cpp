// Floods of input within one frame: poll_input takes every event out of SDL's queue in
// a single call and ends with exactly the arrows that are held.
//
// SDL's queue is small (sdl12-compat keeps SDL 1.2's limit: SDL_PushEvent refuses the
// 129th pending event here), so a flood of 100,000 events cannot wait in it at once.
// The feeder below keeps the queue full for the whole call instead: each time the game
// takes an event out, the next one of the flood goes in through SDL_PushEvent, as if
// the keys kept coming while the game was reading them. Every event of the flood then
// passes through SDL's real queue during the one poll_input call.
#include <dlfcn.h>

#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/key_events.h"
#include "gfx_fixture.h"
#include "input/keyboard.h"

namespace {

struct Feeder {
  bool armed = false;
  std::vector<SDL_Event> flood;
  std::size_t pushed = 0;     // flood events put into SDL's queue so far
  std::size_t delivered = 0;  // flood events handed to the game, checked in order
  std::size_t strangers = 0;  // events handed out that were not the next of the flood
  bool busy = false;
};

Feeder feeder;

// Which flood event this is: keys carry it in the unicode field, mouse motion in x/y.
std::uint32_t tag_of(const SDL_Event& e) {
  if (e.type == SDL_MOUSEMOTION) return e.motion.x | static_cast<std::uint32_t>(e.motion.y) << 16;
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) return e.key.keysym.unicode;
  return 0xFFFFFFFF;
}

bool same_event(const SDL_Event& a, const SDL_Event& b) {
  if (a.type != b.type || tag_of(a) != tag_of(b)) return false;
  return a.type == SDL_MOUSEMOTION || a.key.keysym.sym == b.key.keysym.sym;
}

bool push_next() {
  SDL_Event e = feeder.flood[feeder.pushed];
  if (SDL_PushEvent(&e) != 0) return false;
  feeder.pushed++;
  return true;
}

}  // namespace

// Stands in front of SDL's SDL_PollEvent for the whole test program; outside a flood it
// only passes the call on.
extern "C" int SDL_PollEvent(SDL_Event* event) {
  using Poll = int (*)(SDL_Event*);
  static const Poll sdl_poll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
  const int got = sdl_poll(event);
  Feeder& f = feeder;
  if (!f.armed || f.busy || event == nullptr || got == 0) return got;
  f.busy = true;
  if (f.delivered < f.flood.size() && same_event(*event, f.flood[f.delivered])) f.delivered++;
  else f.strangers++;
  if (f.pushed < f.flood.size() && !push_next())
    ADD_FAILURE() << "SDL refused an event with room in its queue";
  f.busy = false;
  return got;
}

namespace {

SDL_Event tagged_key(Uint8 type, SDLKey sym, std::uint16_t tag) {
  SDL_Event e = key_event(type, sym);
  e.key.keysym.unicode = tag;
  return e;
}

SDL_Event motion_event(std::uint32_t tag) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.x = tag & 0xFFFF;
  e.motion.y = tag >> 16;
  return e;
}

constexpr SDLKey ARROWS[] = {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN};
constexpr int ARROW_BITS[] = {ARROW_LEFT, ARROW_RIGHT, ARROW_UP, ARROW_DOWN};
// Keys the game does not use in play; releases of its own keys do nothing either.
constexpr SDLKey STRANGERS[] = {SDLK_a,         SDLK_z,      SDLK_RETURN, SDLK_F1,
                                SDLK_KP4,       SDLK_LSHIFT, SDLK_TAB,    SDLK_0,
                                SDLK_BACKSPACE, SDLK_PAGEUP, SDLK_UNKNOWN};
constexpr SDLKey OWN_KEYS[] = {SDLK_SPACE, SDLK_ESCAPE, SDLK_F2};

enum Kind { PRESS, RELEASE, STRANGER_DOWN, STRANGER_UP, OWN_KEY_UP, MOTION };

// A flood of the given kinds in random order, and the arrows the player holds after it.
std::vector<SDL_Event> make_flood(std::size_t size, const std::vector<Kind>& kinds,
                                  std::uint32_t seed, int held_before, int& held_after) {
  std::mt19937 rng(seed);
  std::vector<SDL_Event> flood;
  held_after = held_before;
  for (std::size_t i = 0; i < size; i++) {
    const std::uint16_t tag = static_cast<std::uint16_t>(i);
    const int arrow = rng() % 4;
    switch (kinds[rng() % kinds.size()]) {
      case PRESS:
        flood.push_back(tagged_key(SDL_KEYDOWN, ARROWS[arrow], tag));
        held_after |= ARROW_BITS[arrow];
        break;
      case RELEASE:
        flood.push_back(tagged_key(SDL_KEYUP, ARROWS[arrow], tag));
        held_after &= ~ARROW_BITS[arrow];
        break;
      case STRANGER_DOWN:
        flood.push_back(tagged_key(SDL_KEYDOWN, STRANGERS[rng() % std::size(STRANGERS)], tag));
        break;
      case STRANGER_UP:
        flood.push_back(tagged_key(SDL_KEYUP, STRANGERS[rng() % std::size(STRANGERS)], tag));
        break;
      case OWN_KEY_UP:
        flood.push_back(tagged_key(SDL_KEYUP, OWN_KEYS[rng() % std::size(OWN_KEYS)], tag));
        break;
      case MOTION: flood.push_back(motion_event(static_cast<std::uint32_t>(i))); break;
    }
  }
  return flood;
}

class InputFloodTest : public testing::Test {
 protected:
  // Per test, not per suite, as in GfxTest: a failed set-up must fail the tests.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ensure_video());
    drain_events();
    feeder = Feeder{};
  }
  void TearDown() override {
    feeder = Feeder{};
    drain_events();
  }
};

TEST_F(InputFloodTest, AFullQueueIsDrainedInOneCall) {
  int held = 0;
  feeder.flood = make_flood(100000, {PRESS, RELEASE, STRANGER_DOWN, MOTION}, 7, ARROW_UP, held);
  key_flags = ARROW_UP;
  while (feeder.pushed < feeder.flood.size() && push_next()) {
  }
  const std::size_t capacity = feeder.pushed;
  std::cout << "[ input flood ] SDL_PushEvent took " << capacity << " events before refusing one\n";
  ASSERT_GT(capacity, 0u);
  ASSERT_LT(capacity, feeder.flood.size()) << "the queue never filled up";

  // Only what the queue took counts: the flags after those events.
  int expected = 0;
  feeder.flood.resize(capacity);
  make_flood(capacity, {PRESS, RELEASE, STRANGER_DOWN, MOTION}, 7, ARROW_UP, expected);

  feeder.armed = true;
  const int flags = poll_input();
  feeder.armed = false;
  EXPECT_EQ(feeder.delivered, capacity);
  EXPECT_EQ(feeder.strangers, 0u);
  EXPECT_EQ(flags, expected);
  EXPECT_EQ(key_flags, expected);
  SDL_Event left;
  EXPECT_EQ(SDL_PollEvent(&left), 0) << "events left in the queue after the frame";
}

struct FloodCase {
  const char* what;
  std::vector<Kind> kinds;
  int held_before;
};

TEST_F(InputFloodTest, HundredThousandEventsPassThroughOneFrame) {
  const std::vector<FloodCase> cases = {
      {"everything mixed", {PRESS, RELEASE, STRANGER_DOWN, STRANGER_UP, OWN_KEY_UP, MOTION}, 0},
      {"arrows pressed and released", {PRESS, RELEASE}, ARROW_LEFT | ARROW_DOWN},
      {"releases only", {RELEASE, MOTION}, 15},
      {"no key the game uses",
       {STRANGER_DOWN, STRANGER_UP, OWN_KEY_UP, MOTION},
       ARROW_RIGHT | ARROW_DOWN},
      {"presses only", {PRESS, STRANGER_DOWN}, 0},
  };
  std::uint32_t seed = 100;
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.what);
    drain_events();
    feeder = Feeder{};
    int expected = 0;
    feeder.flood = make_flood(100000, c.kinds, ++seed, c.held_before, expected);
    key_flags = c.held_before;
    while (feeder.pushed < feeder.flood.size() && push_next()) {
    }
    ASSERT_LT(feeder.pushed, feeder.flood.size());

    feeder.armed = true;
    const int flags = poll_input();
    feeder.armed = false;

    EXPECT_EQ(feeder.pushed, feeder.flood.size()) << "the flood was not all fed within the frame";
    EXPECT_EQ(feeder.delivered, feeder.flood.size())
        << "flood events lost, repeated or out of order";
    EXPECT_EQ(feeder.strangers, 0u);
    EXPECT_EQ(flags, expected);
    EXPECT_EQ(key_flags, expected);
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0) << "events left in the queue after the frame";
    EXPECT_EQ(poll_input(), expected) << "the next, quiet frame changed the flags";
  }
}

}  // namespace
