// A tab hidden during a running level pauses it, exactly as Space does: the next keyboard
// poll of the level finds a Space in the queue. Only the level's poll is wrapped (the link
// sends the game's poll_input here), so a tab hidden on a message screen or in a pause
// changes nothing, and the game stays paused until Space (the link sends the message
// screens here too, to know them).
#include <SDL.h>
#include <emscripten/html5.h>

#include "game/seams.h"
#include "gfx/text.h"
#include "web/wait.h"

namespace {
bool hide_pending = false;
bool in_poll = false;            // the pause waits inside the poll
bool on_message_screen = false;  // as do the screens between levels

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  // Kept until the level's next poll takes it, whatever comes meanwhile: a tab hidden
  // and shown again within one frame is paused too.
  if (e->hidden && !in_poll && !on_message_screen) {
    hide_pending = true;
    // A hidden tab's timers fire about once a second: the frame's wait is ended now and
    // the waits turn without timers until the poll, so at most one frame runs after the
    // hide.
    page_hurry(1);
  }
  return EM_FALSE;
}

void drop_hide() {
  if (hide_pending) page_hurry(0);
  hide_pending = false;
}

struct Start {
  Start() { emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility); }
} start;
}  // namespace

// The page's link options (src/web/CMakeLists.txt) send the game's calls of these here.
QUANDRIX_WRAP(poll_input);
QUANDRIX_WRAP(message_screen);

extern "C" int __wrap_poll_input() {
  if (hide_pending) {
    SDL_Event space{};
    space.type = SDL_KEYDOWN;
    space.key.type = SDL_KEYDOWN;
    space.key.state = SDL_PRESSED;
    space.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&space);
  }
  drop_hide();
  in_poll = true;
  int result = __real_poll_input();
  in_poll = false;
  return result;
}

// A hide that came as the level ended is not carried into the next one.
extern "C" int __wrap_message_screen(int code) {
  drop_hide();
  on_message_screen = true;
  int result = __real_message_screen(code);
  on_message_screen = false;
  return result;
}
