/*
 * Turns browser key names into the game's symbols and remembers which keys the game saw go down.
 * One index, found by comparing names, serves both GAME_KEYS and down_, so the table's size must
 * match that array's. Unknown names give -1, which take turns into SDLK_UNKNOWN and held into
 * false.
 */
#include "web/key_filter.h"

#include <cstring>

namespace {
struct GameKey {
  const char* name;
  SDLKey sym;
};
constexpr std::array<GameKey, 8> GAME_KEYS = {{{"ArrowLeft", SDLK_LEFT},
                                               {"ArrowRight", SDLK_RIGHT},
                                               {"ArrowUp", SDLK_UP},
                                               {"ArrowDown", SDLK_DOWN},
                                               {" ", SDLK_SPACE},
                                               {"Enter", SDLK_RETURN},
                                               {"Escape", SDLK_ESCAPE},
                                               {"F2", SDLK_F2}}};

int index_of(const char* key) {
  for (int i = 0; i < static_cast<int>(GAME_KEYS.size()); i++)
    if (std::strcmp(key, GAME_KEYS[i].name) == 0) return i;
  return -1;
}

// Back and forward. The other shortcuts a page must leave alone (Ctrl or Meta with R, W,
// L, T, + and -) use no key of the game.
bool browser_shortcut(SDLKey sym, KeyModifiers m) {
  return m.alt && (sym == SDLK_LEFT || sym == SDLK_RIGHT);
}
}  // namespace

SDLKey KeyFilter::take(const char* key, bool down, KeyModifiers modifiers) {
  int i = index_of(key);
  if (i < 0) return SDLK_UNKNOWN;
  SDLKey sym = GAME_KEYS[i].sym;
  // Comes before the shortcut test, so Left pressed alone and let go with Alt down still reports
  // its release.
  if (!down && down_[i]) {
    down_[i] = false;
    return sym;
  }
  if (browser_shortcut(sym, modifiers)) return SDLK_UNKNOWN;
  if (down) down_[i] = true;
  return sym;
}

bool KeyFilter::held(const char* key) const {
  int i = index_of(key);
  return i >= 0 && down_[i];
}
