// A tab hidden during a running level pauses it, exactly as Space does: the next keyboard
// poll of the level finds a Space in the queue. Only the level's poll is wrapped (the link
// sends the game's poll_input here), so a tab hidden on a message screen or in a pause
// changes nothing, and the game stays paused until Space.
#include <SDL.h>
#include <emscripten/html5.h>

#include "input/clock.h"
#include "input/pacing.h"
#include "web/wait.h"

namespace {
// A level runs while its frame clock is live; on a message screen its deadline goes stale.
constexpr int LIVE_MS = 250;

bool hide_pending = false;
std::uint32_t hidden_at = 0;
bool in_poll = false;  // the pause waits inside the poll

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  // Kept until the level's next poll takes it, whatever comes meanwhile: a tab hidden
  // and shown again within one frame is paused too.
  if (e->hidden && !in_poll && frame_time_left() > -LIVE_MS) {
    hide_pending = true;
    hidden_at = ticks_ms();
    // A hidden tab's timers fire about once a second: the frame's wait is ended now and
    // the waits turn without timers until the poll, so at most one frame runs after the
    // hide.
    page_hurry(1);
  }
  return EM_FALSE;
}

struct Start {
  Start() { emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility); }
} start;
}  // namespace

extern "C" {
int __real__Z10poll_inputv();

int __wrap__Z10poll_inputv() {
  // A hide that no poll took soon after came as the level ended: the next level starts
  // unpaused.
  if (hide_pending && ticks_ms() - hidden_at < LIVE_MS) {
    SDL_Event space{};
    space.type = SDL_KEYDOWN;
    space.key.type = SDL_KEYDOWN;
    space.key.state = SDL_PRESSED;
    space.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&space);
  }
  if (hide_pending) page_hurry(0);
  hide_pending = false;
  in_poll = true;
  int result = __real__Z10poll_inputv();
  in_poll = false;
  return result;
}
}
