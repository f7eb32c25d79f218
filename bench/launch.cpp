// Starts programs many times each, in turn, from one directory, with a quit request
// queued as soon as each can take one, and reports for every run the time from spawn
// to the program's first own event poll (the title screen, for the game), the time
// from spawn to exit and the peak resident memory.
//
// A quit request is a SIGTERM, which SDL turns into a quit event once SDL_Init has put
// its handler in place; before that it would kill the process. So the signal is sent
// once /proc shows the handler. The event then waits in the queue until the program
// first reads it: at the title for the game, at the same point for the floor. The first
// poll is noted by the preloaded first_poll library.
//
// usage: bench_launch RUNS DIRECTORY FIRST_POLL_LIBRARY PROGRAM...
// One line per run on standard output: "PROGRAM title_ms exit_ms max_rss_kb status".
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool catches_sigterm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (mask >> (SIGTERM - 1)) & 1;
    }
  return false;
}

struct Run {
  double title_ms;
  double exit_ms;
  long max_rss_kb;
  int status;
};

std::string note_file;
std::vector<std::string> env_strings;
std::vector<char*> env;

Run run_once(const char* program) {
  std::remove(note_file.c_str());
  char* argv[] = {const_cast<char*>(program), nullptr};
  long long start = now_ns();
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, env.data()) != 0) {
    std::perror(program);
    std::exit(2);
  }
  bool sent = false;
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (!sent && catches_sigterm(pid)) {
      kill(pid, SIGTERM);
      sent = true;
    }
    if (now_ns() - start > 20000000000LL) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      std::fprintf(stderr, "%s did not end within 20 s\n", program);
      return {-1, -1, usage.ru_maxrss, -1};
    }
    // Short naps: the child needs the processor more than this loop does.
    timespec nap{0, sent ? 200000 : 100000};
    nanosleep(&nap, nullptr);
  }
  long long end = now_ns();
  long long title = -1;
  if (std::FILE* f = std::fopen(note_file.c_str(), "r")) {
    if (std::fscanf(f, "%lld", &title) != 1) title = -1;
    std::fclose(f);
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {title < 0 ? -1 : (title - start) / 1e6, (end - start) / 1e6, usage.ru_maxrss, code};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s RUNS DIRECTORY FIRST_POLL_LIBRARY PROGRAM...\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  note_file = "/tmp/quandrix-first-poll-" + std::to_string(getpid());
  for (char** e = environ; *e; e++)
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env_strings.push_back(*e);
  env_strings.push_back(std::string("LD_PRELOAD=") + argv[3]);
  env_strings.push_back("QUANDRIX_FIRST_POLL_FILE=" + note_file);
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  // Interleaved, so a burst of load elsewhere falls on all programs alike.
  int failures = 0;
  for (int i = 0; i < runs; i++)
    for (int p = 4; p < argc; p++) {
      Run r = run_once(argv[p]);
      failures += r.status != 0 || r.title_ms < 0;
      std::printf("%s %.3f %.3f %ld %d\n", argv[p], r.title_ms, r.exit_ms, r.max_rss_kb, r.status);
      std::fflush(stdout);
    }
  std::remove(note_file.c_str());
  return failures == 0 ? 0 : 1;
}
