// The game's main returns through ASYNCIFY's rewind, where the runtime no longer looks
// at it: the link sends main here, which ends the program itself with main's result, so
// the exit handlers run (the music stops) and the page learns that the game ended.
#include <cstdlib>

extern "C" {
int __real___main_argc_argv(int argc, char** argv);

int __wrap___main_argc_argv(int argc, char** argv) {
  std::exit(__real___main_argc_argv(argc, argv));
}
}
