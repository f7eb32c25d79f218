// The keys the page hands the game: every game key with any modifier but the browser's
// back and forward, and every release of a key the game saw go down.
#include <gtest/gtest.h>

#include <vector>

#include "web/key_filter.h"

namespace {
// key is the browser's name for the key, " " being Space, and wanted is what the filter must
// return for this event.
struct Event {
  const char* key;
  bool down;
  KeyModifiers modifiers;
  SDLKey wanted;  // SDLK_UNKNOWN: the browser's
};
// The members are positional, in the order Ctrl, Alt, Meta.
constexpr KeyModifiers NONE{};
constexpr KeyModifiers CTRL{true, false, false};
constexpr KeyModifiers ALT{false, true, false};
constexpr KeyModifiers META{false, false, true};

struct Case {
  const char* what;
  std::vector<Event> events;
};

TEST(WebKeys, GameKeysReachTheGameWithModifiersAndTheirReleaseAlways) {
  // Alt matters just for a key the filter is not holding. ArrowRight pressed plainly is still
  // handed over when released under Alt, but after Alt+ArrowLeft both press and release stay with
  // the browser. A release without Alt goes to the game even if its press did not, as the last
  // ArrowRight shows.
  const std::vector<Case> cases = {
      {"an arrow pressed and released",
       {{"ArrowLeft", true, NONE, SDLK_LEFT}, {"ArrowLeft", false, NONE, SDLK_LEFT}}},
      {"an arrow released while Ctrl is held",
       {{"ArrowLeft", true, NONE, SDLK_LEFT}, {"ArrowLeft", false, CTRL, SDLK_LEFT}}},
      {"an arrow released while Alt is held (not Back: the game saw it go down)",
       {{"ArrowRight", true, NONE, SDLK_RIGHT}, {"ArrowRight", false, ALT, SDLK_RIGHT}}},
      {"arrows and Space with Ctrl or Meta held",
       {{"ArrowUp", true, CTRL, SDLK_UP},
        {"ArrowUp", false, NONE, SDLK_UP},
        {" ", true, META, SDLK_SPACE},
        {" ", false, META, SDLK_SPACE}}},
      {"Alt+Left and Alt+Right: the browser's back and forward",
       {{"ArrowLeft", true, ALT, SDLK_UNKNOWN},
        {"ArrowLeft", false, ALT, SDLK_UNKNOWN},
        {"ArrowRight", true, ALT, SDLK_UNKNOWN},
        {"ArrowRight", false, NONE, SDLK_RIGHT}}},
      {"Alt+Up is no shortcut", {{"ArrowUp", true, ALT, SDLK_UP}}},
      {"the browser's own keys",
       {{"r", true, CTRL, SDLK_UNKNOWN},
        {"l", true, META, SDLK_UNKNOWN},
        {"+", true, CTRL, SDLK_UNKNOWN},
        {"F5", true, NONE, SDLK_UNKNOWN},
        {"Tab", true, NONE, SDLK_UNKNOWN}}},
      {"Return, Escape, F2",
       {{"Enter", true, NONE, SDLK_RETURN},
        {"Escape", true, NONE, SDLK_ESCAPE},
        {"F2", true, CTRL, SDLK_F2}}},
  };
  for (const Case& c : cases) {
    // The filter remembers which keys are down, so a fresh one keeps a case from inheriting keys
    // left pressed by the one before.
    KeyFilter filter;
    for (std::size_t i = 0; i < c.events.size(); i++) {
      const Event& e = c.events[i];
      // take() both answers and updates that memory, so it must be called once per event, in
      // order.
      EXPECT_EQ(filter.take(e.key, e.down, e.modifiers), e.wanted)
          << c.what << ": event " << i + 1 << " (" << e.key << (e.down ? " down" : " up") << ")";
    }
  }
}

TEST(WebKeys, OnlyAKeyTheGameHoldsHasItsRepeatsTaken) {
  KeyFilter filter;
  // The results are dropped because what counts here is the state left behind: the plain press is
  // held, the Alt press is not, and a release ends the hold whatever the modifiers.
  filter.take("ArrowLeft", true, NONE);
  filter.take("ArrowRight", true, ALT);
  EXPECT_TRUE(filter.held("ArrowLeft"));
  EXPECT_FALSE(filter.held("ArrowRight"));
  filter.take("ArrowLeft", false, CTRL);
  EXPECT_FALSE(filter.held("ArrowLeft"));
}
}  // namespace
