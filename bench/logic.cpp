// The rules of one frame on the busiest level, timed against the 16 ms frame, and the
// allocations they make (none, as a running level must make none).
#include <benchmark/benchmark.h>

#include "busy_level.h"
#include "counting_alloc.h"
#include "game/board.h"
#include "game/level.h"

namespace {

void BM_logic_frame(benchmark::State& state) {
  busy::start();
  int frame = 0;
  for (auto _ : state) {
    play_frame(busy::keys(frame++));
    busy::keep_busy();
  }
  benchmark::DoNotOptimize(ball);
  state.counters["frames"] = frame;
}
BENCHMARK(BM_logic_frame);

// The same frames, untimed, with every allocation of the program counted, and what the
// frames held on average, so the timing above is known to be of a busy board.
void BM_logic_allocations(benchmark::State& state) {
  constexpr int FRAMES = 20000;
  long allocations = 0;
  double robots = 0, in_flight = 0, restores = 0, revivals = 0;
  for (auto _ : state) {
    busy::start();
    alloc_count::start();
    for (int frame = 0; frame < FRAMES; frame++) {
      play_frame(busy::keys(frame));
      busy::keep_busy();
    }
    allocations += alloc_count::stop();
    // A second pass for the averages, so the sums stay out of the counted one.
    busy::start();
    restores -= busy::restores();
    revivals -= busy::revivals();
    for (int frame = 0; frame < FRAMES; frame++) {
      play_frame(busy::keys(frame));
      robots += busy::active_robots();
      in_flight += busy::discuses_in_flight();
      busy::keep_busy();
    }
    restores += busy::restores();
    revivals += busy::revivals();
  }
  double frames = static_cast<double>(FRAMES) * state.iterations();
  state.counters["frames"] = frames;
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["robots_avg"] = robots / frames;
  state.counters["discuses_avg"] = in_flight / frames;
  state.counters["restores_per_1000"] = 1000 * restores / frames;
  state.counters["revivals_per_1000"] = 1000 * revivals / frames;
}
BENCHMARK(BM_logic_allocations)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
