#include "process/signals.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

namespace {

struct PutBack {
  void (*put_back)();
  void (*take_up)();
};
// Filled before any signal handler can read it; the count is published last.
PutBack gPutBacks[4];
std::atomic<int> gPutBackCount = 0;

void TakeEverythingUp() {
  int count = gPutBackCount;
  for (int i = count - 1; i >= 0; --i)
    gPutBacks[i].take_up();
}

// The signals held while a line is read, and what handled them before.
constexpr int kTerminalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};
constexpr int kHeldCount = sizeof kTerminalSignals / sizeof kTerminalSignals[0];
struct sigaction gBefore[kHeldCount];
bool gHeld[kHeldCount] = {};
struct sigaction gOurs = {};

volatile sig_atomic_t gResized = 0;
volatile sig_atomic_t gContinued = 0;

int HeldIndex(int signal) {
  for (int i = 0; i < kHeldCount; ++i) {
    if (kTerminalSignals[i] == signal)
      return i;
  }
  return -1;
}

// Calls the handler that was there before, when it is a function.
void CallBefore(const struct sigaction& before, int signal, siginfo_t* info, void* context) {
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr)
      before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN &&
             before.sa_handler != nullptr) {
    before.sa_handler(signal);
  }
}

// Only async-signal-safe calls: sigaction, raise, sigprocmask, and what the
// list's entries call.
void OnTerminalSignal(int signal, siginfo_t* info, void* context) {
  int saved_errno = errno;
  int index = HeldIndex(signal);
  if (signal == SIGWINCH || signal == SIGCONT) {
    if (signal == SIGWINCH)
      gResized = 1;
    else
      gContinued = 1;
    if (index >= 0)
      CallBefore(gBefore[index], signal, info, context);
    errno = saved_errno;
    return;
  }
  PutEverythingBack();
  // The signal takes its course as it would have: raised again with what
  // handled it before, and taken when it is unblocked. Its default action ends
  // the process by it (or stops it, for SIGTSTP), for this process alone.
  if (index >= 0)
    sigaction(signal, &gBefore[index], nullptr);
  raise(signal);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  // Still here: continued after a stop, or a handler before this one let the
  // process go on. The line is read on.
  sigaction(signal, &gOurs, nullptr);
  TakeEverythingUp();
  errno = saved_errno;
}

}  // namespace

bool AddPutBack(void (*put_back)(), void (*take_up)()) {
  int count = gPutBackCount;
  if (count >= static_cast<int>(sizeof gPutBacks / sizeof gPutBacks[0]))
    return false;
  gPutBacks[count] = {put_back, take_up};
  gPutBackCount = count + 1;
  return true;
}

void PutEverythingBack() {
  int count = gPutBackCount;
  for (int i = 0; i < count; ++i)
    gPutBacks[i].put_back();
}

void IgnoreBrokenPipes() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void HandleFault(int signal, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void HoldTerminalSignals() {
  // Without SA_RESTART: a read the signal interrupts returns, so that the
  // reader sees a resize or a continue at once.
  gOurs.sa_sigaction = OnTerminalSignal;
  gOurs.sa_flags = SA_SIGINFO;
  sigemptyset(&gOurs.sa_mask);
  for (int signal : kTerminalSignals)
    sigaddset(&gOurs.sa_mask, signal);
  for (int i = 0; i < kHeldCount; ++i) {
    gHeld[i] = false;
    if (sigaction(kTerminalSignals[i], nullptr, &gBefore[i]) != 0)
      continue;
    if ((gBefore[i].sa_flags & SA_SIGINFO) == 0 && gBefore[i].sa_handler == SIG_IGN)
      continue;
    gHeld[i] = sigaction(kTerminalSignals[i], &gOurs, nullptr) == 0;
  }
}

void ReleaseTerminalSignals() {
  for (int i = 0; i < kHeldCount; ++i) {
    if (gHeld[i])
      sigaction(kTerminalSignals[i], &gBefore[i], nullptr);
    gHeld[i] = false;
  }
}

bool WindowResized() {
  bool resized = gResized != 0;
  gResized = 0;
  return resized;
}

bool Continued() {
  bool continued = gContinued != 0;
  gContinued = 0;
  return continued;
}
