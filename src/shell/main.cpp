// Start-up in a fixed order, then message screens and levels in turn.
#include "audio/sound.h"
#include "game/level.h"
#include "game/random.h"
#include "gfx/display.h"
#include "gfx/text.h"

int main(int /*argc*/, char** /*argv*/) {
  seed_random();
  init_video();  // registers SDL_Quit, so it runs after every later clean-up
  open_fonts();
  init_audio();
  clear_back_buffer();
  flush_updates();

  int screen_code = SCREEN_TITLE;
  while (message_screen(screen_code) != 0) screen_code = play_level();
  return 0;
}
