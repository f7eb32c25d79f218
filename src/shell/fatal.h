// Every failure the game detects ends here: one line on standard error, status 1.
#pragma once

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
