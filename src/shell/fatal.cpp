/*
 * Formats the message, prints it to standard error and ends through std::exit with status 1, so
 * registered exit handlers still run.
 */
#include "game/seams.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" void fatal_error(const char* format, ...) {
  char* message = nullptr;
  va_list args;
  va_start(args, format);
  int length = vasprintf(&message, format, args);
  va_end(args);
  if (length < 0) {
    std::fprintf(stderr, "Error too long to print out: %s\n", format);
    std::exit(1);
  }
  std::fprintf(stderr, "%s\n", message);
  std::free(message);
  std::exit(1);
}
