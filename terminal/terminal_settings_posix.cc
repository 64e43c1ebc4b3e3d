#include "terminal/terminal_settings.h"

#include <stdlib.h>
#include <termios.h>

#include <atomic>

#include "process/signals.h"

namespace {

// (Read in signal handlers and at exit, perhaps on another thread.)
std::atomic<bool> gTaken = false;
int gFd = -1;
struct termios gFound = {};
// The settings a signal found, to be made again when the process goes on.
struct termios gInterrupted = {};
std::atomic<bool> gInterruptedKept = false;

void PutBackForSignal() {
  if (!gTaken)
    return;
  gInterruptedKept = tcgetattr(gFd, &gInterrupted) == 0;
  tcsetattr(gFd, TCSADRAIN, &gFound);
}

void TakeUpAfterSignal() {
  if (gTaken && gInterruptedKept)
    tcsetattr(gFd, TCSADRAIN, &gInterrupted);
  gInterruptedKept = false;
}

}  // namespace

bool TakeTerminalSettings(int fd) {
  struct termios found;
  if (tcgetattr(fd, &found) != 0)
    return false;
  gTaken = false;
  gFd = fd;
  gFound = found;
  gTaken = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    AddPutBack(PutBackForSignal, TakeUpAfterSignal);
    // An exit while a line is read: the runtime's, from a thread of its own.
    atexit(PutTerminalSettingsBack);
  }
  return true;
}

void PutTerminalSettingsBack() {
  if (gTaken)
    tcsetattr(gFd, TCSADRAIN, &gFound);
}

void ReleaseTerminalSettings() {
  PutTerminalSettingsBack();
  gTaken = false;
}
