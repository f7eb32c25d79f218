// The real level loop on the real clock, music playing, in the display bench/run gives it
// (Xvfb; SDL's dummy video driver when there is none): the period between the ends of
// drawn frames, the frames whose drawing was skipped, what the keyboard poll costs the
// countdown, how many drawn frames reach the screen and how long a countdown second
// lasts. play_level runs unchanged; the link wraps wait_frame, poll_input, draw_board
// and hud_text only to note the time around them.
#include <SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "audio/sound.h"
#include "common/key_events.h"
#include "counting_alloc.h"
#include "game/level.h"
#include "game/maps.h"
#include "gfx/display.h"
#include "gfx/text.h"
#include "input/pacing.h"
#include "present_count.h"

// The link options of bench_pacing (CMakeLists.txt) send the game's calls of these here.
QUANDRIX_WRAP(wait_frame);
QUANDRIX_WRAP(poll_input);
QUANDRIX_WRAP(draw_board);
QUANDRIX_WRAP(hud_text);

namespace {

using Clock = std::chrono::steady_clock;

int frames_wanted = 2500;
bool level_started = false;  // the next return is the level's first: it has no period
Clock::time_point last_return;
std::vector<double> periods_ms;
std::vector<double> work_ms;  // from the end of one wait to the start of the next
std::vector<double> draw_ms;  // draw_board of frames in play
std::vector<double> poll_ms;  // poll_input of frames in play
long skipped = 0;
long frames = 0;
long allocating_frames = 0;
long allocations = 0;
long poll_allocations = 0;  // of those, inside poll_input
long draw_allocations = 0;  // of those, inside draw_board
long wait_allocations = 0;  // of those, inside wait_frame
long preempted_before = 0;
long poll_ticks = 0;       // whole SDL_GetTicks milliseconds inside polls, as the countdown
long polls_of_a_tick = 0;  // polls that took 1 ms or more by that count
long draws = 0;            // draw_board calls, the level starts' included

// A countdown read-out as the game wrote it: the wall-clock second it appeared at, its
// value and the level it belongs to.
struct Readout {
  double at_s;
  int seconds;
  int level;
};
std::vector<Readout> readouts;
int levels_played = 0;
Clock::time_point bench_start;

// With "upsets": a stall inside a drawn frame a third of the way in and a pause two thirds
// of the way in. After the stall the loop must skip drawing and keep the countdown's pace;
// after the pause it must skip nothing, and the countdown must leave the pause out.
bool upsets = false;
constexpr int STALL_MS = 250;
constexpr int PAUSE_MS = 300;
bool stalled = false;
bool paused = false;
bool first_wait_after_pause = false;
int stall_skipped = -1;
int pause_skipped = -1;
double after_pause_ms = -1;  // from the end of the pause to the end of its frame
double paused_s = 0;         // left out of the read-out times, as the countdown leaves it out
Clock::time_point pause_end;

// A short press of an arrow every 64 frames, as a player would, so the ball turns.
void press_keys() {
  constexpr SDLKey arrows[] = {SDLK_UP, SDLK_LEFT, SDLK_DOWN, SDLK_RIGHT};
  int phase = static_cast<int>(frames % 64);
  if (phase != 0 && phase != 6) return;
  push_key(phase == 0 ? SDL_KEYDOWN : SDL_KEYUP, arrows[(frames / 64) % 4]);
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

// Wall-clock milliseconds per countdown second: the slope of the time a read-out
// appeared against its value, fitted within each level (each has its own start).
double countdown_second_ms() {
  double sxy = 0, sxx = 0;
  for (int level = 0; level <= levels_played; ++level) {
    double n = 0, mx = 0, my = 0;
    for (const Readout& r : readouts)
      if (r.level == level) n += 1, mx += -r.seconds, my += r.at_s;
    if (n < 2) continue;
    mx /= n;
    my /= n;
    for (const Readout& r : readouts)
      if (r.level == level) {
        sxy += (-r.seconds - mx) * (r.at_s - my);
        sxx += (-r.seconds - mx) * (-r.seconds - mx);
      }
  }
  return sxx > 0 ? 1000 * sxy / sxx : 0;
}

}  // namespace

extern "C" int __wrap_poll_input() {
  bool pause_now = upsets && !paused && periods_ms.size() >= 2 * frames_wanted / 3u;
  if (pause_now) {
    paused = true;
    push_key(SDL_KEYDOWN, SDLK_SPACE);
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(PAUSE_MS));
      push_key(SDL_KEYDOWN, SDLK_SPACE);
    }).detach();
  }
  auto t0 = Clock::now();
  Uint32 ticks0 = SDL_GetTicks();
  long a0 = alloc_count::so_far();
  int flags = __real_poll_input();
  Uint32 ticks = SDL_GetTicks() - ticks0;
  if (pause_now) {
    pause_end = Clock::now();
    paused_s += since(t0) / 1000;
    first_wait_after_pause = true;
    return flags;  // the pause is not a poll's cost
  }
  if (!level_started) {
    poll_ms.push_back(since(t0));
    poll_allocations += alloc_count::so_far() - a0;
    poll_ticks += ticks;
    polls_of_a_tick += ticks > 0;
  }
  return flags;
}

extern "C" void __wrap_hud_text(int side, const char* format, ...) {
  char text[32];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (side == HUD_RIGHT)
    readouts.push_back({since(bench_start) / 1000 - paused_s, std::atoi(text), levels_played});
  __real_hud_text(side, "%s", text);
}

extern "C" void __wrap_draw_board() {
  auto t0 = Clock::now();
  long a0 = alloc_count::so_far();
  ++draws;
  __real_draw_board();
  if (!level_started) {
    draw_ms.push_back(since(t0));
    draw_allocations += alloc_count::so_far() - a0;
  }
}

extern "C" int __wrap_wait_frame() {
  bool stall_now = upsets && !stalled && periods_ms.size() >= frames_wanted / 3u;
  if (stall_now) {
    stalled = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(STALL_MS));
  }
  long before_wait = alloc_count::so_far();
  auto before = Clock::now();
  int skip = __real_wait_frame();
  auto now = Clock::now();
  if (stall_now) stall_skipped = skip;
  if (first_wait_after_pause) {
    first_wait_after_pause = false;
    pause_skipped = skip;
    after_pause_ms = std::chrono::duration<double, std::milli>(now - pause_end).count();
  }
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
    double poll_sum = 0, period_sum = 0;
    for (double ms : poll_ms) poll_sum += ms;
    for (double ms : periods_ms) period_sum += ms;
    std::printf("poll_mean_ms=%.4f\n", poll_sum / static_cast<double>(poll_ms.size()));
    std::printf("poll_share=%.5f\n", poll_sum / period_sum);
    std::printf("polls_of_a_tick_share=%.5f\n",
                static_cast<double>(polls_of_a_tick) / static_cast<double>(poll_ms.size()));
    std::printf("poll_ticks_per_frame=%.5f\n",
                static_cast<double>(poll_ticks) / static_cast<double>(frames));
    std::printf("presents_per_drawn_frame=%.4f\n",
                static_cast<double>(presents) / static_cast<double>(draws));
    std::printf("readouts=%zu\n", readouts.size());
    std::printf("countdown_second_ms=%.2f\n", countdown_second_ms());
    if (upsets) {
      std::printf("stall_ms=%d\nstall_skipped=%d\n", STALL_MS, stall_skipped);
      std::printf("pause_ms=%d\npause_skipped=%d\n", PAUSE_MS, pause_skipped);
      std::printf("after_pause_ms=%.2f\n", after_pause_ms);
    }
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
  upsets = argc > 2 && std::strcmp(argv[2], "upsets") == 0;
  // Room for every note up front, so the notes themselves allocate nothing in the frames.
  for (std::vector<double>* v : {&periods_ms, &work_ms, &draw_ms, &poll_ms})
    v->reserve(4 * static_cast<size_t>(frames_wanted) + 64);
  readouts.reserve(static_cast<size_t>(frames_wanted) / 32 + 64);
  // The benchmark picks the drivers, the game never does: no sound card here, and the
  // dummy display only when no X server was given.
  if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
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
  bench_start = Clock::now();
  presents = 0;
  // The busiest level over and over; lives never run out, so no game ends.
  for (;;) {
    level_number = 59;
    lives = 9;
    level_started = true;
    alloc_count::start();
    play_level();
    ++levels_played;
  }
}
