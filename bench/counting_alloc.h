// Counts every allocation made through malloc and operator new while counting is on,
// by any thread of the program.
#pragma once

namespace alloc_count {
void start();
long stop();    // allocations since start()
long so_far();  // allocations since start(), counting on
}  // namespace alloc_count
