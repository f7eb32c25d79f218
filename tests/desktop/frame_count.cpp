// Preloaded into the game by the desktop tests: times the game's own SDL calls from inside
// its process and tells level frames from message screens by the call that pushes them.
// A level frame hands its update list to the display (SDL_UpdateRects) and has it shown in
// the delay that follows (the present); a message screen pushes the whole screen with
// SDL_UpdateRect and then waits for a key. While a level runs, the game's thread calls
// into SDL many times a frame (the poll, the update, the present, the event pump of its
// frame wait): the longest stretch between two such calls is its longest silence, and a
// thread blocked anywhere (in a present, in the poll) shows there.
//
// Every 100 ms a helper thread writes the figures, as one JSON object, to the file named
// by QUANDRIX_FRAME_FILE (times in microseconds of CLOCK_MONOTONIC, the clock of Python's
// time.monotonic()): frames drawn, frames skipped (a gap between drawn frames of n frame
// periods, rounded, is n - 1 skipped), message screens, microseconds spent in levels and in
// the polls of levels (the keyboard poll's time is left out of the countdown) and how much
// of that the thread ran, how often it blocked in them and the time of the polls that did
// (a poll that blocks waits on something; one that only ran long was slowed by load), the
// time of the last drawn frame, the longest silence and the longest present, the longest
// first picture of a level (which is shown before the level's clocks start), and every
// silence or present longer than LOGGED_US with its start, length and the call it was in.
#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "main_program.h"

namespace {

constexpr std::int64_t FRAME_US = 16000;
constexpr std::int64_t LOGGED_US = 50000;
constexpr std::size_t MAX_LOGGED = 2000;

struct Span {
  std::int64_t start, length;
  const char* where;  // the call the thread was in, or "between calls" (the game's own code)
};

struct Figures {
  std::int64_t frames = 0, skipped = 0, messages = 0, level_us = 0, poll_us = 0;
  std::int64_t poll_ran_us = 0, poll_blocks = 0, poll_blocked_us = 0;
  std::int64_t last_frame = -1, longest_silence = 0, longest_present = 0, longest_start = 0;
  std::vector<Span> silences, presents;
};

std::mutex lock;
Figures figures;
bool in_level = false;
bool frame_pushed = false;  // a level frame was updated and its present is still to come
std::int64_t last_call = -1;

std::int64_t now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The calling thread's time on a processor (its CPU clock counts the running slice too),
// and how often it gave the processor up of its own accord: a call that did so waited on
// something (a reply of the display server, a lock), which no load explains.
std::int64_t ran_us() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

long blocks() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

constexpr const char* BETWEEN = "between calls";

void note(std::vector<Span>& list, std::int64_t start, std::int64_t length, const char* where) {
  if (length > LOGGED_US && list.size() < MAX_LOGGED) list.push_back({start, length, where});
}

// The game's thread is heard from: at the start of each timed call (where = BETWEEN) and at
// its end (where = the call).
void heard(std::int64_t now, const char* where = BETWEEN) {
  if (in_level && last_call >= 0) {
    std::int64_t gap = now - last_call;
    figures.level_us += gap;
    if (gap > figures.longest_silence) figures.longest_silence = gap;
    note(figures.silences, last_call, gap, where);
  }
  last_call = now;
}

std::string as_json(const Figures& f, std::int64_t now) {
  std::string out;
  char part[512];
  std::snprintf(part, sizeof part,
                "{\"now\": %lld, \"frames\": %lld, \"skipped\": %lld, \"messages\": %lld, "
                "\"level_us\": %lld, \"poll_us\": %lld, \"poll_ran_us\": %lld, "
                "\"poll_blocks\": %lld, \"poll_blocked_us\": %lld, \"last_frame\": %lld, "
                "\"longest_silence\": %lld, ",
                static_cast<long long>(now), static_cast<long long>(f.frames),
                static_cast<long long>(f.skipped), static_cast<long long>(f.messages),
                static_cast<long long>(f.level_us), static_cast<long long>(f.poll_us),
                static_cast<long long>(f.poll_ran_us), static_cast<long long>(f.poll_blocks),
                static_cast<long long>(f.poll_blocked_us), static_cast<long long>(f.last_frame),
                static_cast<long long>(f.longest_silence));
  out += part;
  std::snprintf(part, sizeof part, "\"longest_present\": %lld, \"longest_start\": %lld",
                static_cast<long long>(f.longest_present), static_cast<long long>(f.longest_start));
  out += part;
  for (const auto& [name, list] :
       {std::pair{"silences", &f.silences}, std::pair{"presents", &f.presents}}) {
    out += std::string(", \"") + name + "\": [";
    for (std::size_t i = 0; i < list->size(); i++) {
      std::snprintf(part, sizeof part, "%s[%lld, %lld, \"%s\"]", i ? ", " : "",
                    static_cast<long long>((*list)[i].start),
                    static_cast<long long>((*list)[i].length), (*list)[i].where);
      out += part;
    }
    out += "]";
  }
  return out + "}\n";
}

void* writer(void*) {
  const char* path = std::getenv("QUANDRIX_FRAME_FILE");
  if (path == nullptr) return nullptr;
  std::string part = std::string(path) + ".part";
  for (;;) {
    usleep(100000);
    Figures copy;
    {
      std::lock_guard<std::mutex> hold(lock);
      copy = figures;
    }
    if (std::FILE* f = std::fopen(part.c_str(), "w")) {
      std::string text = as_json(copy, now_us());
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      std::rename(part.c_str(), path);
    }
  }
}

void start_writer() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, writer, nullptr) == 0) pthread_detach(thread);
  });
}

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void SDL_UpdateRects(SDL_Surface* screen, int count, SDL_Rect* rects) {
  static auto call = real<void (*)(SDL_Surface*, int, SDL_Rect*)>("SDL_UpdateRects");
  if (!in_main_program(__builtin_return_address(0))) return call(screen, count, rects);
  start_writer();
  // The first picture after a message screen or a pause starts the level: its clocks (the
  // countdown, the frame deadline) start once it is shown, so its time is no silence of
  // the level. Its length is kept apart.
  bool starts_level = false;
  std::int64_t start = now_us();
  {
    std::lock_guard<std::mutex> hold(lock);
    starts_level = !in_level;
    if (!starts_level && figures.last_frame >= 0) {
      std::int64_t frames = (start - figures.last_frame + FRAME_US / 2) / FRAME_US;
      if (frames > 1) figures.skipped += frames - 1;
    }
    in_level = true;
    if (!starts_level) heard(start);
    figures.frames++;
    figures.last_frame = start;
  }
  call(screen, count, rects);
  std::lock_guard<std::mutex> hold(lock);
  std::int64_t end = now_us();
  if (starts_level) {
    if (end - start > figures.longest_start) figures.longest_start = end - start;
    figures.last_frame = last_call = end;
  } else {
    heard(end, "SDL_UpdateRects");
  }
  frame_pushed = true;
}

extern "C" void SDL_UpdateRect(SDL_Surface* screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
  static auto call = real<void (*)(SDL_Surface*, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect");
  if (in_main_program(__builtin_return_address(0))) {
    std::lock_guard<std::mutex> hold(lock);
    heard(now_us());
    // The pause's word goes up the same way, and counts here as a message screen.
    figures.messages++;
    in_level = false;
    figures.last_frame = -1;
  }
  call(screen, x, y, w, h);
}

extern "C" void SDL_Delay(Uint32 ms) {
  static auto call = real<void (*)(Uint32)>("SDL_Delay");
  if (!in_main_program(__builtin_return_address(0))) return call(ms);
  std::int64_t start = now_us();
  bool present = false;
  {
    std::lock_guard<std::mutex> hold(lock);
    heard(start);
    present = frame_pushed && ms == 0;
    frame_pushed = false;
  }
  call(ms);
  std::lock_guard<std::mutex> hold(lock);
  std::int64_t end = now_us();
  heard(end, "SDL_Delay");
  if (present) {
    if (end - start > figures.longest_present) figures.longest_present = end - start;
    note(figures.presents, start, end - start, "SDL_Delay");
  }
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
  static auto call = real<int (*)(SDL_Event*)>("SDL_PollEvent");
  if (!in_main_program(__builtin_return_address(0))) return call(event);
  {
    std::lock_guard<std::mutex> hold(lock);
    heard(now_us());
  }
  // Read around the call alone, so that waiting for this library's own lock is not counted.
  long blocks_before = blocks();
  std::int64_t ran_before = ran_us();
  std::int64_t start = now_us();
  int result = call(event);
  std::int64_t end = now_us();
  std::int64_t ran = ran_us() - ran_before;
  long blocked = blocks() - blocks_before;
  std::lock_guard<std::mutex> hold(lock);
  if (in_level) {
    figures.poll_us += end - start;  // the time the countdown leaves out
    figures.poll_ran_us += ran;
    figures.poll_blocks += blocked;
    if (blocked > 0) figures.poll_blocked_us += end - start;
  }
  heard(now_us(), "SDL_PollEvent");
  return result;
}

extern "C" void SDL_PumpEvents() {
  static auto call = real<void (*)()>("SDL_PumpEvents");
  if (!in_main_program(__builtin_return_address(0))) return call();
  {
    std::lock_guard<std::mutex> hold(lock);
    heard(now_us());
  }
  call();
  std::lock_guard<std::mutex> hold(lock);
  heard(now_us(), "SDL_PumpEvents");
}
