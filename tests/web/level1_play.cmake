# The pinned play of level 1 (seed and key script), for the scripted runs of the
# browser tests: read from tests/rules/pinned_plays.txt, so a re-pin carries over.
file(STRINGS ${PROJECT_SOURCE_DIR}/tests/rules/pinned_plays.txt level1_lines REGEX "^1 [0-9]+ [1-9]")
list(GET level1_lines 0 level1_line)
string(REGEX MATCH "^1 ([0-9]+) [0-9]+ [0-9]+ [0-9]+ ([^|]*)\\|" level1_match "${level1_line}")
string(STRIP "${CMAKE_MATCH_2}" level1_keys)
set(QUANDRIX_LEVEL1_DEFINITIONS QUANDRIX_LEVEL1_SEED=${CMAKE_MATCH_1}u
  QUANDRIX_LEVEL1_KEYS="${level1_keys}")
# The wraps of tests/web/scripted_run.cpp.
set(QUANDRIX_SCRIPTED_WRAPS
  -Wl,--wrap=ticks_ms -Wl,--wrap=sleep_ms -Wl,--wrap=while_waiting -Wl,--wrap=play_sound
  -Wl,--wrap=seed_random -Wl,--wrap=poll_input -Wl,--wrap=draw_board
  -Wl,--wrap=SDL_UpdateRect)
