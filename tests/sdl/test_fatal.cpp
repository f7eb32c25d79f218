// The one way out on a failure: one line on standard error and status 1, also when the
// message itself cannot be formatted. Each case ends a child process.
#include <gtest/gtest.h>

#include <string>

#include "game/seams.h"

namespace {

TEST(Fatal, OneLineAndStatusOneEvenWhenTheMessageCannotBeFormatted) {
  // A field width past the largest int makes the formatting fail (not a lack of memory,
  // which a sanitizer build would not let happen); the fallback prints the raw format.
  const std::string unprintable = "Robot %" + std::to_string(2147483648LL) + "s";
  const struct {
    const char* what;
    const char* format;
    const char* pattern;
  } cases[] = {
      {"formatted", "Too many %s", "^Too many discuses\n$"},
      {"ending in its own newline", "Text %s\n", "^Text discuses\n\n$"},
      {"too long to format", unprintable.c_str(),
       "^Error too long to print out: Robot %2147483648s\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A format built at run time, as the too-long one has to be.
    EXPECT_EXIT(fatal_error(c.format, "discuses"), testing::ExitedWithCode(1), c.pattern);
  }
}

}  // namespace
