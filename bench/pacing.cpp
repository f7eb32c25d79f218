// The real level loop on the real clock under SDL's dummy drivers, music playing: the
// period between the ends of drawn frames and the frames whose drawing was skipped.
// play_level runs unchanged; the link wraps wait_frame, poll_input and draw_board only to
// note the time around them.
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/sound.h"
#include "counting_alloc.h"
#include "game/level.h"
#include "game/maps.h"
#include "gfx/display.h"
#include "gfx/text.h"

// The functions as the linker names them; see the --wrap in CMakeLists.txt.
extern "C" int __real__Z10wait_framev();
extern "C" int __real__Z10poll_inputv();
extern "C" void __real__Z10draw_boardv();

namespace {

using Clock = std::chrono::steady_clock;

int frames_wanted = 2500;
bool level_started = false;  // the next return is the level's first: it has no period
Clock::time_point last_return;
std::vector<double> periods_ms;
std::vector<double> work_ms;   // from the end of one wait to the start of the next
std::vector<double> draw_ms;   // draw_board of frames in play
std::vector<double> poll_ms;   // poll_input of frames in play
long skipped = 0;
long frames = 0;
long allocating_frames = 0;
long allocations = 0;
long poll_allocations = 0;  // of those, inside poll_input
long draw_allocations = 0;  // of those, inside draw_board
long wait_allocations = 0;  // of those, inside wait_frame
long preempted_before = 0;

// A short press of an arrow every 64 frames, as a player would, so the ball turns.
void press_keys() {
  constexpr SDLKey arrows[] = {SDLK_UP, SDLK_LEFT, SDLK_DOWN, SDLK_RIGHT};
  int phase = static_cast<int>(frames % 64);
  if (phase != 0 && phase != 6) return;
  SDL_Event event{};
  event.type = phase == 0 ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = phase == 0 ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = arrows[(frames / 64) % 4];
  SDL_PushEvent(&event);
}

void report(const char* name, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  std::printf("%s_best_ms=%.3f\n", name, ms.front());
  std::printf("%s_median_ms=%.3f\n", name, ms[ms.size() / 2]);
  std::printf("%s_p99_ms=%.3f\n", name, ms[ms.size() * 99 / 100]);
  std::printf("%s_worst_ms=%.3f\n", name, ms.back());
}

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

extern "C" int __wrap__Z10poll_inputv() {
  auto t0 = Clock::now();
  long a0 = alloc_count::so_far();
  int flags = __real__Z10poll_inputv();
  if (!level_started) {
    poll_ms.push_back(since(t0));
    poll_allocations += alloc_count::so_far() - a0;
  }
  return flags;
}

extern "C" void __wrap__Z10draw_boardv() {
  auto t0 = Clock::now();
  long a0 = alloc_count::so_far();
  __real__Z10draw_boardv();
  if (!level_started) {
    draw_ms.push_back(since(t0));
    draw_allocations += alloc_count::so_far() - a0;
  }
}

extern "C" int __wrap__Z10wait_framev() {
  long before_wait = alloc_count::so_far();
  auto before = Clock::now();
  int skip = __real__Z10wait_framev();
  auto now = Clock::now();
  long allocated = alloc_count::stop();  // since the last return: one whole period
  if (level_started) {
    level_started = false;
  } else {
    periods_ms.push_back(std::chrono::duration<double, std::milli>(now - last_return).count());
    work_ms.push_back(std::chrono::duration<double, std::milli>(before - last_return).count());
    allocations += allocated;
    wait_allocations += allocated - before_wait;
    allocating_frames += allocated > 0;
  }
  last_return = now;
  skipped += skip;
  frames += 1 + skip;
  press_keys();
  if (static_cast<long>(periods_ms.size()) >= frames_wanted) {
    std::printf("frames=%zu\n", periods_ms.size());
    report("period", periods_ms);
    report("work", work_ms);
    report("draw", draw_ms);
    report("poll", poll_ms);
    std::printf("skipped=%ld\n", skipped);
    // Taken off the processor while runnable: the machine had other work to do.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    std::printf("preempted=%ld\n", usage.ru_nivcsw - preempted_before);
    std::printf("allocating_frames=%ld\n", allocating_frames);
    std::printf("allocations=%ld\n", allocations);
    std::printf("poll_allocations=%ld\n", poll_allocations);
    std::printf("draw_allocations=%ld\n", draw_allocations);
    std::printf("wait_allocations=%ld\n", wait_allocations);
    std::fflush(stdout);
    std::exit(0);
  }
  alloc_count::start();
  return skip;
}

int main(int argc, char** argv) {
  if (argc > 1) frames_wanted = std::atoi(argv[1]);
  // Room for every note up front, so the notes themselves allocate nothing in the frames.
  for (std::vector<double>* v : {&periods_ms, &work_ms, &draw_ms, &poll_ms})
    v->reserve(4 * static_cast<size_t>(frames_wanted) + 64);
  // Headless: the benchmark picks the dummy drivers, the game never does.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (chdir(QUANDRIX_DATA_DIR) != 0) {
    std::perror(QUANDRIX_DATA_DIR);
    return 1;
  }
  init_video();
  open_fonts();
  init_audio();
  clear_back_buffer();
  flush_updates();
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  preempted_before = usage.ru_nivcsw;
  // The busiest level over and over; lives never run out, so no game ends.
  for (;;) {
    level_number = 59;
    lives = 9;
    level_started = true;
    alloc_count::start();
    play_level();
  }
}
