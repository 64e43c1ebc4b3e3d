// What the real runtime may do and the test double does only when its script
// asks: crash inside a call or on a thread of its own, block in a call, write
// to the console on its own, or use the process it shares with the program.
#ifndef VEXMOR_RUNTIMES_DOUBLE_MISDEED_H_
#define VEXMOR_RUNTIMES_DOUBLE_MISDEED_H_

#include <string>

#include "platform/velmora_entries.h"

namespace velmora_double {

// The entry points by number, as the program numbers them.
using velmora::Entry;
using enum velmora::Entry;

// The entry point called `name`, or kEntryCount.
Entry EntryNamed(const std::string& name);

struct Misdeed {
  enum class Kind {
    kNullWrite,     // writes through a null pointer
    kAbort,         // calls abort
    kOverflow,      // recurses until the stack runs out
    kBlock,         // waits until the file `text` exists
    kSay,           // writes `text` to standard output with the system's own call
    kThread,        // starts a thread that waits `delay_ms`, then does `then`
    kSayFileno,     // writes `text` with the system's call on stdout's descriptor
    kSayStdout,     // writes `text` onto stdout, left in the C library's buffer
    kTerminal,      // says as kSay does whether stdout's descriptor is a terminal
    kTimer,         // POSIX: ticks every `delay_ms`, its signal's handler without
                    // SA_RESTART
    kExit,          // calls exit(7)
    kFaultTimer,    // sets a signal handler of its own for an interval timer that
                    // fires once, in `delay_ms`; the handler does `then` (POSIX)
    kChangeFolder,  // makes `text` the working folder
    kSetMask,       // makes `number` the file mode mask
    kSetVariable,   // sets the environment variable `text` ("NAME=VALUE")
    kClose,         // closes the descriptor `number`
    kRun,           // runs the command `text` through the system's shell, and waits
    kNonBlocking,   // puts standard output in non-blocking mode (POSIX)
  };
  Entry entry;
  long long call;  // which call of `entry`, from 1
  Kind kind;
  std::string text;
  long long delay_ms = 0;
  long long number = 0;
  Kind then = Kind::kNullWrite;  // a crash: kNullWrite, kAbort, kOverflow or kExit
};

// Does what `misdeed` says, at the start of the call it names.
void Commit(const Misdeed& misdeed);

}  // namespace velmora_double

#endif  // VEXMOR_RUNTIMES_DOUBLE_MISDEED_H_
