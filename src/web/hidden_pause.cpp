// A tab hidden during a running level pauses it, exactly as Space does: the next keyboard
// poll of the level finds a Space in the queue. Only the level's poll is wrapped (the link
// sends the game's poll_input here), so a tab hidden on a message screen or in a pause
// changes nothing, and the game stays paused until Space.
#include <SDL.h>
#include <emscripten/html5.h>

namespace {
bool hidden_since_last_poll = false;

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  hidden_since_last_poll = e->hidden != 0;
  return EM_FALSE;
}

struct Start {
  Start() { emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility); }
} start;
}  // namespace

extern "C" {
int __real__Z10poll_inputv();

int __wrap__Z10poll_inputv() {
  if (hidden_since_last_poll) {
    hidden_since_last_poll = false;
    SDL_Event space{};
    space.type = SDL_KEYDOWN;
    space.key.type = SDL_KEYDOWN;
    space.key.state = SDL_PRESSED;
    space.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&space);
  }
  return __real__Z10poll_inputv();
}
}
