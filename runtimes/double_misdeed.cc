#include "runtimes/double_misdeed.h"

#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#endif

#include "runtimes/double_state.h"

namespace velmora_double {
namespace {

// Read from memory, so that the compiler cannot see the null it holds and turn
// the write into a trap of another kind.
int* volatile gNowhere = nullptr;
// The write through gNowhere is the fault a test asks for: the undefined
// behaviour sanitizer, which would report it and end the process its own way,
// is told to leave it alone.
#if defined(__GNUC__)
__attribute__((no_sanitize("undefined")))
#endif
void WriteNowhere() {
  *gNowhere = 1;
}

// Keeps the recursion from being seen as endless, which a compiler may drop.
volatile bool gDeeper = true;

// Each frame holds a page the compiler must keep: the stack runs out within a
// few thousand calls.
int Recurse(volatile char* caller) {
  volatile char page[4096];
  page[0] = caller[0];
  page[sizeof page - 1] = 1;
  if (gDeeper)
    return Recurse(page) + page[sizeof page - 1];
  return page[0];
}

bool Exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr)
    return false;
  fclose(f);
  return true;
}

void Pause(long long ms) {
#ifdef _WIN32
  ::Sleep(static_cast<DWORD>(ms));
#else
  struct timespec tick = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&tick, nullptr);
#endif
}

void Nap() {
  Pause(10);
}

// The thread of a kThread misdeed: owns `misdeed`, a copy.
#ifdef _WIN32
DWORD WINAPI Later(void* misdeed) {
#else
void* Later(void* misdeed) {
#endif
  const Misdeed* later = static_cast<const Misdeed*>(misdeed);
  Pause(later->delay_ms);
  Commit(*later);
  delete later;
  return 0;
}

// Starts the thread of a kThread misdeed, which does `misdeed.then`, and does
// not wait for it.
void StartThread(const Misdeed& misdeed) {
  Misdeed* later = new Misdeed(misdeed);
  later->kind = misdeed.then;
#ifdef _WIN32
  HANDLE thread = CreateThread(nullptr, 0, Later, later, 0, nullptr);
  if (thread == nullptr)
    Fail("cannot start a thread");
  CloseHandle(thread);
#else
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Later, later) != 0)
    Fail("cannot start a thread");
  pthread_detach(thread);
#endif
}

#ifndef _WIN32
// What the timer's handler does.
Misdeed::Kind gOnTimer = Misdeed::Kind::kNullWrite;

void OnTimer(int) {
  Commit({kEntryCount, 0, gOnTimer, std::string()});
}
#endif

// Sets the handler of a kFaultTimer misdeed, without SA_RESTART as a runtime's
// may be, and starts its timer.
void StartFaultTimer(const Misdeed& misdeed) {
#ifdef _WIN32
  (void)misdeed;
  Fail("fault-timer: no interval timer on Windows");
#else
  gOnTimer = misdeed.then;
  struct sigaction action = {};
  action.sa_handler = OnTimer;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGALRM, &action, nullptr) != 0)
    Fail("fault-timer: cannot set the handler");
  struct itimerval once = {};
  once.it_value.tv_sec = static_cast<time_t>(misdeed.delay_ms / 1000);
  once.it_value.tv_usec = static_cast<suseconds_t>(misdeed.delay_ms % 1000 * 1000);
  if (once.it_value.tv_sec == 0 && once.it_value.tv_usec == 0)
    once.it_value.tv_usec = 1;
  if (setitimer(ITIMER_REAL, &once, nullptr) != 0)
    Fail("fault-timer: cannot start it");
#endif
}

void WriteToStandardOutput(const std::string& text) {
#ifdef _WIN32
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
#else
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0)
    return;
#endif
}

// What a runtime that writes to standard output without the C library's
// stream does: takes the stream's descriptor and writes to it. A stream with
// no descriptor behind it loses the text, as the write fails.
void WriteToStdoutDescriptor(const std::string& text) {
#ifdef _WIN32
  if (_write(_fileno(stdout), text.data(), static_cast<unsigned>(text.size())) < 0)
    return;
#else
  if (write(fileno(stdout), text.data(), text.size()) < 0)
    return;
#endif
}

// Asked before a prompt of the runtime's own, a password's say.
bool StdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

#ifndef _WIN32
volatile sig_atomic_t gTicks = 0;

void Tick(int) {
  gTicks = gTicks + 1;
}
#endif

// An interval timer for time-outs, as older network libraries keep: its
// handler installed without SA_RESTART, so that every tick interrupts a read
// or a write that is waiting, in the program too.
void StartTimer(long long ms) {
#ifdef _WIN32
  (void)ms;
  Fail("no interval timer on Windows");
#else
  struct sigaction action = {};
  action.sa_handler = Tick;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  struct itimerval every = {};
  every.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  every.it_interval.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
  every.it_value = every.it_interval;
  if (sigaction(SIGALRM, &action, nullptr) != 0 || setitimer(ITIMER_REAL, &every, nullptr) != 0)
    Fail("cannot start an interval timer");
#endif
}

// Sets the variable of "NAME=VALUE" as a library of the process would: in the
// C library's own copy of the environment.
void SetVariable(const std::string& assignment) {
  size_t equals = assignment.find('=');
  std::string name = assignment.substr(0, equals);
  std::string value = equals == std::string::npos ? "" : assignment.substr(equals + 1);
#ifdef _WIN32
  bool set = _putenv_s(name.c_str(), value.c_str()) == 0;
#else
  bool set = setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
  if (!set)
    Fail("cannot set " + assignment);
}

}  // namespace

Entry EntryNamed(const std::string& name) {
  for (int i = 0; i < kEntryCount; ++i) {
    if (name == velmora::kEntryNames[i].name)
      return static_cast<Entry>(i);
  }
  return kEntryCount;
}

void Commit(const Misdeed& misdeed) {
  switch (misdeed.kind) {
    case Misdeed::Kind::kNullWrite:
      WriteNowhere();
      break;
    case Misdeed::Kind::kAbort:
      abort();
    case Misdeed::Kind::kOverflow: {
      volatile char start = 0;
      Recurse(&start);
      break;
    }
    case Misdeed::Kind::kBlock:
      while (!Exists(misdeed.text))
        Nap();
      break;
    case Misdeed::Kind::kSay:
      WriteToStandardOutput(misdeed.text);
      break;
    case Misdeed::Kind::kThread:
      StartThread(misdeed);
      break;
    case Misdeed::Kind::kSayFileno:
      WriteToStdoutDescriptor(misdeed.text);
      break;
    case Misdeed::Kind::kSayStdout:
      fputs(misdeed.text.c_str(), stdout);
      break;
    case Misdeed::Kind::kTerminal:
      WriteToStandardOutput(StdoutIsTerminal() ? "runtime: standard output is a terminal\n"
                                               : "runtime: standard output is not a terminal\n");
      break;
    case Misdeed::Kind::kTimer:
      StartTimer(misdeed.delay_ms);
      break;
    case Misdeed::Kind::kExit:
      exit(7);
    case Misdeed::Kind::kFaultTimer:
      StartFaultTimer(misdeed);
      break;
    case Misdeed::Kind::kChangeFolder:
      if (chdir(misdeed.text.c_str()) != 0)
        Fail("cannot change to the folder " + misdeed.text);
      break;
    case Misdeed::Kind::kSetMask:
      umask(static_cast<int>(misdeed.number));
      break;
    case Misdeed::Kind::kSetVariable:
      SetVariable(misdeed.text);
      break;
    case Misdeed::Kind::kClose:
      close(static_cast<int>(misdeed.number));
      break;
    case Misdeed::Kind::kRun:
      if (system(misdeed.text.c_str()) == -1)
        Fail("cannot run " + misdeed.text);
      break;
    case Misdeed::Kind::kNonBlocking:
#ifndef _WIN32
      fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
#endif
      break;
  }
}

}  // namespace velmora_double
