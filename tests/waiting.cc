#include "tests/waiting.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void Pause(long ms) {
  struct timespec pause = {ms / 1000, ms % 1000 * 1000000L};
  nanosleep(&pause, nullptr);
}

bool WaitUntil(long timeout_ms, const std::function<bool()>& done, long tick_ms) {
  const long deadline = NowMs() + timeout_ms;
  while (!done()) {
    if (NowMs() >= deadline)
      return false;
    Pause(tick_ms);
  }
  return true;
}

bool ReapWithin(pid_t pid, int timeout_seconds, int* status, const std::function<void()>& between) {
  const long deadline = NowMs() + timeout_seconds * 1000L;
  while (waitpid(pid, status, WNOHANG) != pid) {
    if (NowMs() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, status, 0);
      return true;
    }
    between();
  }
  return false;
}
