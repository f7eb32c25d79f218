// Replaces malloc and operator new for the whole benchmark program, libraries included,
// and forwards to the C library's allocator. Only counts; never changes an allocation.
#include "counting_alloc.h"

#include <atomic>
#include <cstddef>
#include <new>

extern "C" {
// glibc's own entry points, called directly because a call to malloc or free from the replacements
// below would come back into them.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
// Constant-initialised, so allocations made before main already find it false and go uncounted.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

// Adds one per request, whatever its size, and before the outcome is known, so a failed request
// counts too. Relaxed order is enough: the total guards no other data.
inline void note() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace alloc_count {
void start() {
  // Zeroed before counting is switched on; the other way round, another thread's first allocations
  // could be wiped out.
  allocations = 0;
  counting = true;
}
long stop() {
  counting = false;
  // The total is kept, so so_far() still returns it until the next start().
  return allocations.load();
}
long so_far() { return allocations.load(); }
}  // namespace alloc_count

extern "C" {
void* malloc(std::size_t size) {
  note();
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  // One per call, even if the block is resized in place.
  note();
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  note();
  void* p = __libc_memalign(alignment, size);
  // The error is the return value, and *out is left as it was.
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

// operator new would reach malloc anyway; replacing it too keeps the count exact
// whichever way the C++ library routes it.
void* operator new(std::size_t size) {
  note();
  // A request for 0 bytes becomes 1, since operator new must not return null on success. Going to
  // __libc_malloc rather than malloc keeps this at one count.
  if (void* p = __libc_malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Counted once, in the single-object form.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
  return operator new(size, t);
}
// Every form of new takes its block from glibc, aligned ones included, so each delete can ignore
// size and alignment.
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }
void* operator new(std::size_t size, std::align_val_t a) {
  note();
  if (void* p = __libc_memalign(static_cast<std::size_t>(a), size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { __libc_free(p); }
