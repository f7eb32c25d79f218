// Drawing with the real platform under SDL's dummy video driver: the board redraw of a
// frame of play against a full repaint, and one countdown read-out.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "busy_level.h"
#include "counting_alloc.h"
#include "game/board.h"
#include "game/level.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// This thread's processor time in µs: on a shared machine, what the drawing itself costs,
// without the time other programs had the processor.
double cpu_us() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// A flush ends with SDL_Delay(0), which has sdl12-compat present the frame. The figure for
// draw_board weighs its drawing alone, so there this program passes that one delay by;
// what the present costs is weighed on its own (BM_flush_one_cell).
bool present_on_flush = true;

int marked_cells() {
  int n = 0;
  for (std::uint8_t flag : board.redraw) n += flag != 0;
  return n;
}

// One frame of play, untimed, then its redraw, timed: the cells under the moving pieces
// and every piece, flushed, without the present that ends the flush in play.
// Arguments: the level and the discuses kept in flight.
void BM_draw_board_frame(benchmark::State& state) {
  busy::start(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  clear_back_buffer();
  draw_board();  // the level's first, full draw
  present_on_flush = false;
  int frame = 0;
  double cells = 0;
  long allocations = 0;
  std::vector<double> cpu;
  cpu.reserve(1 << 16);
  for (auto _ : state) {
    play_frame(busy::keys(frame++));
    busy::keep_busy();
    cells += marked_cells();
    alloc_count::start();
    double c0 = cpu_us();
    auto t0 = Clock::now();
    draw_board();
    auto t1 = Clock::now();
    cpu.push_back(cpu_us() - c0);
    allocations += alloc_count::stop();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  present_on_flush = true;
  repaint_screen();  // what was left unshown
  std::sort(cpu.begin(), cpu.end());
  state.counters["cells_avg"] = cells / frame;
  state.counters["cpu_median_us"] = cpu[cpu.size() / 2];
  state.counters["allocations_avg"] = static_cast<double>(allocations) / frame;
}
// The first level (3 robots), one from the middle of the game (11 robots) and the
// busiest (19 robots).
BENCHMARK(BM_draw_board_frame)
    ->Args({1, 1})
    ->Args({25, 2})
    ->Args({busy::BUSIEST_LEVEL, busy::MAX_THROWN})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// What showing a frame costs on its own: one cell listed and flushed, which copies 24 x 24
// pixels and has the display present the whole screen.
void BM_flush_one_cell(benchmark::State& state) {
  repaint_screen();
  double cpu = 0;
  for (auto _ : state) {
    SDL_Delay(17);
    add_update_rect(SDL_Rect{BOARD_LEFT, BOARD_TOP, 24, 24});
    double c0 = cpu_us();
    auto t0 = Clock::now();
    flush_updates();
    auto t1 = Clock::now();
    cpu += cpu_us() - c0;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["cpu_us"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_flush_one_cell)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

// An event poll when nothing was drawn since the last one.
void BM_pump_idle(benchmark::State& state) {
  repaint_screen();
  for (auto _ : state) {
    SDL_Delay(17);
    auto t0 = Clock::now();
    SDL_PumpEvents();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}
BENCHMARK(BM_pump_idle)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

// The whole back buffer copied and pushed, as at a level's start or a pause's end.
void BM_repaint_screen(benchmark::State& state) {
  long allocations = 0;
  for (auto _ : state) {
    alloc_count::start();
    repaint_screen();
    allocations += alloc_count::stop();
  }
  state.counters["allocations_avg"] = static_cast<double>(allocations) / state.iterations();
}
BENCHMARK(BM_repaint_screen)->Unit(benchmark::kMicrosecond);

// One countdown read-out: formatted, measured, rendered and blitted into the back
// buffer. It is pushed by the next board redraw, timed above.
void BM_hud_text(benchmark::State& state) {
  int seconds = 60;
  for (auto _ : state) {
    hud_text(HUD_RIGHT, "%d", seconds);
    seconds = seconds == 0 ? 60 : seconds - 1;
    update_count = 0;  // the listed strip is not what is measured here
  }
}
BENCHMARK(BM_hud_text)->Unit(benchmark::kMicrosecond);

}  // namespace

extern "C" void SDL_Delay(Uint32 ms) {
  using Delay = void (*)(Uint32);
  static const auto sdl_delay = reinterpret_cast<Delay>(dlsym(RTLD_NEXT, "SDL_Delay"));
  if (ms == 0 && !present_on_flush) return;
  sdl_delay(ms);
}

int main(int argc, char** argv) {
  // Headless: the benchmark picks the dummy drivers, the game never does.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (chdir(QUANDRIX_DATA_DIR) != 0) {
    std::perror(QUANDRIX_DATA_DIR);
    return 1;
  }
  init_video();
  open_fonts();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
