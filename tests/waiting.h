// Waiting in the tests: a pause, and asking again until an answer comes or a
// deadline passes.
#ifndef VEXMOR_TESTS_WAITING_H_
#define VEXMOR_TESTS_WAITING_H_

#include <sys/types.h>

#include <functional>

// The monotonic clock in milliseconds.
long NowMs();

// Sleeps `ms` milliseconds.
void Pause(long ms);

// Asks `done` until it answers true, for at most `timeout_ms`, with a pause of
// `tick_ms` after each no. Whether it answered true.
bool WaitUntil(long timeout_ms, const std::function<bool()>& done, long tick_ms = 5);

// Waits at most `timeout_seconds` for the child `pid` to end, doing `between`
// after each look (by default a pause of 5 ms), then kills it with SIGKILL. Puts
// its wait status into `status`; true when it had to be killed.
bool ReapWithin(
    pid_t pid, int timeout_seconds, int* status,
    const std::function<void()>& between = [] { Pause(5); });

// Waits at most `timeout_ms` until the process `pid` sleeps in a read of its
// descriptor `fd`, as Linux shows in /proc/PID/syscall. Whether it did; true at
// once where the system does not show it.
bool WaitUntilReading(pid_t pid, int fd, long timeout_ms);

#endif  // VEXMOR_TESTS_WAITING_H_
