#include "platform/crash.h"

#include <signal.h>
#include <unistd.h>

#include "platform/crash_line.h"
#include "platform/velmora.h"

namespace {

// Where the crash line goes besides standard error: the transcript's
// descriptor, or -1.
volatile sig_atomic_t gTranscriptFd = -1;

// The handler runs on a stack of its own, so that a stack overflow, which
// leaves none on the thread's own, is reported too. Room for the line and the
// system's own use; static, so that it costs no memory until it is used.
alignas(16) char gHandlerStack[64 * 1024];

struct Fault {
  int signal;
  const char* text;
};
constexpr Fault kFaults[] = {
    {SIGSEGV, "invalid memory access (SIGSEGV)"},
    {SIGBUS, "bus error (SIGBUS)"},
    {SIGILL, "illegal instruction (SIGILL)"},
    {SIGFPE, "arithmetic fault (SIGFPE)"},
    {SIGABRT, "aborted (SIGABRT)"},
};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Only async-signal-safe calls from here on: write, raise.
void OnFault(int signal) {
  CrashLine line;
  line.Where(velmora::RunningEntry());
  for (const Fault& fault : kFaults) {
    if (fault.signal == signal)
      line.Add(fault.text);
  }
  line.Add("\n");
  WriteAll(STDERR_FILENO, line.data(), line.size());
  int transcript = gTranscriptFd;
  if (transcript >= 0)
    WriteAll(transcript, line.data(), line.size());
  // SA_RESETHAND has put the default action back. The signal stays blocked
  // until this handler returns, and is taken then: the process ends by it, as
  // it would have without this handler (a core dump included), also when the
  // signal came from raise or kill rather than from the fault itself.
  raise(signal);
}

}  // namespace

void ReportCrashes() {
  stack_t stack = {};
  stack.ss_sp = gHandlerStack;
  stack.ss_size = sizeof gHandlerStack;
  sigaltstack(&stack, nullptr);

  struct sigaction action = {};
  action.sa_handler = OnFault;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const Fault& fault : kFaults)
    sigaction(fault.signal, &action, nullptr);
}

void ReportCrashesInto(FILE* transcript) {
  gTranscriptFd = transcript != nullptr ? fileno(transcript) : -1;
}
