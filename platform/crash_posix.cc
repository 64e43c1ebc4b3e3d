#include "platform/crash.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/crash_line.h"
#include "platform/signals.h"
#include "platform/velmora.h"

namespace {

// Where the crash line goes besides standard error: the transcript's
// descriptor, or -1.
volatile sig_atomic_t gTranscriptFd = -1;

// The handler runs on a stack of its own, so that a stack overflow, which
// leaves none on the thread's own, is reported too. Room for the line and the
// system's own use; static, so that it costs no memory until it is used. It is
// the main thread's only: a thread the runtime starts has none, and an
// overflow of its stack ends the process without a line.
alignas(16) char gHandlerStack[64 * 1024];

struct Fault {
  int signal;
  const char* name;
  const char* text;
};
constexpr Fault kFaults[] = {
    {SIGSEGV, "SIGSEGV", "invalid memory access (SIGSEGV)"},
    {SIGBUS, "SIGBUS", "bus error (SIGBUS)"},
    {SIGILL, "SIGILL", "illegal instruction (SIGILL)"},
    {SIGFPE, "SIGFPE", "arithmetic fault (SIGFPE)"},
    {SIGABRT, "SIGABRT", "aborted (SIGABRT)"},
};

// The calling thread's id, by a call that is safe in a signal handler: Linux's
// own thread id, elsewhere the threads library's.
long ThreadId() {
#ifdef SYS_gettid
  return syscall(SYS_gettid);
#else
  return reinterpret_cast<long>(pthread_self());
#endif
}

// vexmor's one thread, the one that installed the handling. Any other is the
// runtime's.
volatile long gMainThread = 0;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Whether `info` is that of a signal another process sent (kill, sigqueue,
// tgkill), rather than one the fault raised, or that this process raised itself
// (abort). A sent signal has a code of the user's: at most 0 on Linux.
bool SentByAnother(const siginfo_t* info) {
  if (info == nullptr)
    return false;
  int code = info->si_code;
  bool sent = code <= 0 || code == SI_USER || code == SI_QUEUE;
#ifdef SI_TKILL
  sent = sent || code == SI_TKILL;
#endif
  return sent && info->si_pid != getpid();
}

// Only async-signal-safe calls from here on: what is put back, write, getpid,
// the thread id, raise.
void OnFault(int signal, siginfo_t* info, void*) {
  const Fault* fault = nullptr;
  for (const Fault& known : kFaults) {
    if (known.signal == signal)
      fault = &known;
  }
  if (fault == nullptr)
    return;
  // A fault on the runtime's thread may come while a line is read at the
  // terminal, whose settings the editor has changed.
  PutEverythingBack();
  CrashLine line;
  if (SentByAnother(info)) {
    // Nothing failed: another process asked for the end.
    line.Add("vexmor: ended by ").Add(fault->name).Add(" sent by process ");
    line.Decimal(static_cast<unsigned long>(info->si_pid));
  } else {
    line.Where(ThreadId() == gMainThread, velmora::LoadingLibrary(), velmora::RunningEntry());
    line.Add(fault->text);
  }
  line.End("\n");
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
  gMainThread = ThreadId();
  stack_t stack = {};
  stack.ss_sp = gHandlerStack;
  stack.ss_size = sizeof gHandlerStack;
  sigaltstack(&stack, nullptr);

  for (const Fault& fault : kFaults)
    HandleFault(fault.signal, OnFault);
}

void ReportCrashesInto(FILE* transcript) {
  gTranscriptFd = transcript != nullptr ? fileno(transcript) : -1;
}
