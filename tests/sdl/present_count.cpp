#include "present_count.h"

#include <dlfcn.h>

long presents = 0;

namespace {
using Present = int (*)(void*);
Present real_present = nullptr;

int counting_present(void* renderer) {
  ++presents;
  return real_present(renderer);
}

// Plain code, left out of the sanitizers' checks: their runtime calls dlsym while it
// starts, before it can check memory or serve strcmp and guarded statics.
#define BEFORE_SANITIZERS __attribute__((no_sanitize("address", "undefined")))

BEFORE_SANITIZERS bool names_the_present(const char* name) {
  const char* wanted = "SDL_RenderPresent";
  while (*wanted != '\0' && *name == *wanted) ++name, ++wanted;
  return *wanted == '\0' && *name == '\0';
}

using Dlsym = void* (*)(void*, const char*);
Dlsym real_dlsym = nullptr;
}  // namespace

bool presents_counted() { return real_present != nullptr; }

extern "C" BEFORE_SANITIZERS void* dlsym(void* __restrict handle,
                                         const char* __restrict name) noexcept {
  if (real_dlsym == nullptr)
    real_dlsym = reinterpret_cast<Dlsym>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
  void* found = real_dlsym(handle, name);
  if (found == nullptr || !names_the_present(name)) return found;
  real_present = reinterpret_cast<Present>(found);
  return reinterpret_cast<void*>(&counting_present);
}
