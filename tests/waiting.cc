/*
 * Implements the tests' waiting helpers on the monotonic clock. WaitUntil and ReapWithin both loop
 * against a deadline taken from NowMs, pausing or calling back between looks. WaitUntilReading
 * builds on WaitUntil, polling Linux's /proc/PID/syscall until the process sits in a read of one
 * descriptor.
 */
#include "tests/waiting.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // For 3 s and 250000000 ns this gives 3250.
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void Pause(long ms) {
  // For 1500 ms this gives {1, 500000000}.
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
  // With WNOHANG, waitpid returns 0 while the child still runs, so the loop looks again.
  while (waitpid(pid, status, WNOHANG) != pid) {
    if (NowMs() >= deadline) {
      kill(pid, SIGKILL);
      // The blocking wait after the kill reaps the child and fills status.
      waitpid(pid, status, 0);
      return true;
    }
    between();
  }
  return false;
}

bool WaitUntilReading(pid_t pid, int fd, long timeout_ms) {
#ifdef SYS_read
  // The system call's number, then its arguments in hex; "running" while it
  // runs outside one.
  char reading[64];
  // The trailing space keeps fd 3's "0x3 " from matching a read of 0x30.
  snprintf(reading, sizeof reading, "%ld 0x%x ", static_cast<long>(SYS_read), fd);
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0)
    return true;
  close(probe);
  return WaitUntil(timeout_ms, [&] {
    char now[sizeof reading] = {};
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
      return false;
    ssize_t n = read(file, now, sizeof now - 1);
    close(file);
    return n > 0 && std::string(now, static_cast<size_t>(n)).starts_with(reading);
  });
#else
  (void)pid;
  (void)fd;
  (void)timeout_ms;
  return true;
#endif
}
