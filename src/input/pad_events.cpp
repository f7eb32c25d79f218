// Gamepads through SDL 1.2's joystick calls. sdl12-compat, asked for its game-controller
// mapping (SDL12COMPAT_USE_GAME_CONTROLLERS, set by the launcher), shows every pad in one
// button order but sends no joystick events for them: the pads' state is read instead,
// whenever the game waits, and each change becomes a key press or release queued ahead of
// the display's events. SDL 1.2 tells of no pad plugged in or pulled out: the joystick
// list is made anew once a second while no pad holds a key, and a pad pulled out reads as
// let go. Making the list anew took 1.1 to 1.4 ms here with no pad (sdl12-compat 1.2.60,
// SDL2 2.26.5): in a level it is done only in a frame's wait with more time to spare than
// the last one took, so it costs no frame wherever it is slower.
#include <cstdint>

#include "input/events.h"
#include "input/gamepad.h"

namespace {
constexpr int MAX_PADS = 4;
constexpr std::uint32_t LOOK_EVERY_MS = 1000;
constexpr int MAX_PENDING = 64;

SDL_Joystick* pads[MAX_PADS];
int pad_count = 0;
bool joysticks_up = false;
bool looked = false;
std::uint32_t looked_at = 0;
int look_cost_ms = 4;  // what the last look took, whole milliseconds and one more
int keys_down = 0;     // the keys the pads have pressed and not yet released

SDL_Event pending[MAX_PENDING];
int pending_first = 0, pending_count = 0;

SDLKey key_symbol(int key) {
  switch (key) {
    case PAD_UP: return SDLK_UP;
    case PAD_DOWN: return SDLK_DOWN;
    case PAD_LEFT: return SDLK_LEFT;
    case PAD_RIGHT: return SDLK_RIGHT;
    case PAD_RETURN: return SDLK_RETURN;
    case PAD_SPACE: return SDLK_SPACE;
    case PAD_ESCAPE: return SDLK_ESCAPE;
    default: return SDLK_F2;
  }
}

void queue_key(int key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key_symbol(key);
  pending[(pending_first + pending_count++) % MAX_PENDING] = event;
}

PadState read_pad(SDL_Joystick* pad) {
  PadState state;
  for (const PadButton& b : PAD_BUTTONS)
    if (SDL_JoystickGetButton(pad, b.button)) state.buttons |= 1u << b.button;
  state.x = SDL_JoystickGetAxis(pad, 0);
  state.y = SDL_JoystickGetAxis(pad, 1);
  return state;
}

void read_pads() {
  if (pad_count == 0) return;
  SDL_JoystickUpdate();
  int keys = 0;
  for (int i = 0; i < pad_count; i++) keys |= pad_keys(read_pad(pads[i]));
  int changed = keys ^ keys_down;
  if (changed == 0 || pending_count + 8 > MAX_PENDING) return;  // a full queue reads later
  for (int key = 1; key <= PAD_F2; key <<= 1)
    if (changed & key) queue_key(key, (keys & key) != 0);
  keys_down = keys;
}

// A joystick subsystem that cannot start leaves the game on its keyboard, as without a pad.
void look_for_pads() {
  for (int i = 0; i < pad_count; i++) SDL_JoystickClose(pads[i]);
  pad_count = 0;
  if (joysticks_up) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  joysticks_up = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  if (!joysticks_up) return;
  for (int i = 0; i < SDL_NumJoysticks() && pad_count < MAX_PADS; i++)
    if (SDL_Joystick* pad = SDL_JoystickOpen(i)) pads[pad_count++] = pad;
}
}  // namespace

int poll_event(SDL_Event* event) {
  read_pads();
  if (pending_count > 0) {
    *event = pending[pending_first];
    pending_first = (pending_first + 1) % MAX_PENDING;
    pending_count--;
    return 1;
  }
  return SDL_PollEvent(event);
}

void watch_pads(int ms_left) {
  read_pads();
  if (ms_left <= look_cost_ms || keys_down != 0) return;
  std::uint32_t now = SDL_GetTicks();
  if (looked && now - looked_at < LOOK_EVERY_MS) return;
  looked = true;
  look_for_pads();
  looked_at = SDL_GetTicks();
  look_cost_ms = static_cast<int>(looked_at - now) + 1;
  read_pads();
}
