#include "crash/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <ucontext.h>
#include <unistd.h>

#include "crash/crash_line.h"
#include "platform/library.h"
#include "platform/trace.h"
#include "platform/velmora.h"
#include "process/descriptor.h"
#include "process/signals.h"
#include "process/thread_id.h"

namespace {

// Where the crash line goes besides standard error: a descriptor of its own
// for the transcript's file, or -1.
volatile sig_atomic_t gTranscriptFd = -1;
// Whether the transcript ends inside a line.
volatile sig_atomic_t gMidLine = 0;
// Whether the runtime has been wound down.
volatile sig_atomic_t gWoundDown = 0;

// The handler runs on a stack of its own, so that a stack overflow, which
// leaves none on the thread's own, is reported too. Room for the line and the
// system's own use; static, so that it costs no memory until it is used. It is
// the main thread's, and one more for a thread of the runtime's that runs the
// program: any other thread the runtime starts has none, and an overflow of
// its stack ends the process without a line.
alignas(16) char gHandlerStack[64 * 1024];
alignas(16) char gProgramHandlerStack[64 * 1024];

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

// vexmor's threads: the one that installed the handling, and the one that
// runs the program. Any other is the runtime's.
volatile unsigned long gMainThread = 0;
volatile unsigned long gProgramThread = 0;
// The signal stack that the runtime's thread that runs the program had before,
// put back when the program returns: the thread stays the runtime's.
stack_t gRuntimeThreadStack = {};
bool gStackLent = false;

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

// The address of the instruction that faulted, or 0 where the machine's
// context is not known here.
uintptr_t FaultingInstruction(const void* context) {
  const ucontext_t* machine = static_cast<const ucontext_t*>(context);
  if (machine == nullptr)
    return 0;
#if defined(__linux__) && defined(__x86_64__)
  return static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__i386__)
  return static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__linux__) && defined(__aarch64__)
  return static_cast<uintptr_t>(machine->uc_mcontext.pc);
#else
  return 0;
#endif
}

// The file `loading` as the loader opened it. A bare name was found through
// the system's search: the file mapped under that name is looked up in
// /proc/self/maps, read with open and read alone. Where there is none,
// `loading` itself.
const char* OpenedFile(const char* loading) {
  for (const char* c = loading; *c != '\0'; ++c) {
    if (*c == '/')
      return loading;
  }
  static char line[4096 + 256];
  static char chunk[1024];
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0)
    return loading;
  const char* found = loading;
  size_t size = 0;
  ssize_t n;
  while (found == loading && (n = read(maps, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < n && found == loading; ++i) {
      if (chunk[i] != '\n') {
        if (size < sizeof line - 1)
          line[size++] = chunk[i];
        continue;
      }
      // The path is the line's last field; a mapping of the file by that name
      // ends "/NAME".
      line[size] = '\0';
      size_t name_length = 0;
      while (loading[name_length] != '\0')
        ++name_length;
      size_t path = 0;
      while (path < size && line[path] != '/')
        ++path;
      bool named = size > path + name_length && line[size - name_length - 1] == '/';
      for (size_t k = 0; named && k < name_length; ++k)
        named = line[size - name_length + k] == loading[k];
      if (named)
        found = line + path;
      size = 0;
    }
  }
  close(maps);
  return found;
}

bool OnOwnThread() {
  unsigned long thread = ThreadId();
  return thread == gMainThread || thread == gProgramThread;
}

void WriteToTranscript(const CrashLine& line) {
  velmora::TraceCrashLine(line.data(), line.size());
  int transcript = gTranscriptFd;
  if (transcript < 0)
    return;
  if (gMidLine)
    WriteAll(transcript, "\n", 1);
  WriteAll(transcript, line.data(), line.size());
}

// Says an exit the runtime makes; vexmor's own, at the end of main, says
// nothing.
void OnExit() {
  const char* loading = velmora::LoadingLibrary();
  CrashSite site = {OnOwnThread(),           loading != nullptr ? OpenedFile(loading) : nullptr,
                    velmora::RunningEntry(), false,
                    gWoundDown != 0,         nullptr};
  if (!CrashLine::RuntimeExit(site))
    return;
  CrashLine line;
  line.Exited(site).End("\n");
  WriteAll(STDERR_FILENO, line.data(), line.size());
  WriteToTranscript(line);
}

// Only async-signal-safe calls from here on: what is put back, write (and poll
// while a descriptor would block), open, read, close, getpid, the thread id,
// raise.
void OnFault(int signal, siginfo_t* info, void* context) {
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
    const char* loading = velmora::LoadingLibrary();
    CrashSite site = {OnOwnThread(),           loading != nullptr ? OpenedFile(loading) : nullptr,
                      velmora::RunningEntry(), velmora::RuntimeCodeAt(FaultingInstruction(context)),
                      gWoundDown != 0,         velmora::ReadingHandedBack()};
    line.Where(site).Add(fault->text);
  }
  line.End("\n");
  WriteAll(STDERR_FILENO, line.data(), line.size());
  WriteToTranscript(line);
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
  atexit(OnExit);
}

void ReportCrashesInto(FILE* transcript) {
  int kept = gTranscriptFd;
  gTranscriptFd = -1;
  gMidLine = 0;
  if (kept >= 0)
    close(kept);
  if (transcript != nullptr)
    gTranscriptFd = fcntl(fileno(transcript), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

void TranscriptMidLine(bool mid_line) {
  gMidLine = mid_line;
}

void MarkProgramThread() {
  unsigned long thread = ThreadId();
  gProgramThread = thread;
  // A process that reports no crashes (a test that runs the program in its
  // own) keeps the stacks it has.
  if (gMainThread == 0 || thread == gMainThread)
    return;
  stack_t stack = {};
  stack.ss_sp = gProgramHandlerStack;
  stack.ss_size = sizeof gProgramHandlerStack;
  gStackLent = sigaltstack(&stack, &gRuntimeThreadStack) == 0;
}

void EndProgramThread() {
  if (gStackLent)
    sigaltstack(&gRuntimeThreadStack, nullptr);
  gStackLent = false;
}

void MarkRuntimeWoundDown() {
  gWoundDown = 1;
}
