// What the process says when it crashes. The runtime is a closed library that
// may fail inside any call; an administrator whose script's log ends early must
// be able to tell which call ended it.
#ifndef VEXMOR_PLATFORM_CRASH_H_
#define VEXMOR_PLATFORM_CRASH_H_

#include <stdio.h>

// From here on, a fault that ends the process first writes one line on
// standard error and into the transcript given to ReportCrashesInto: where it
// happened (on a thread of the runtime's own, while the runtime library was
// being loaded, in the runtime entry point that was running, or in vexmor
// itself) and the fault. On POSIX a fault signal that another process sent
// says so instead, with the sender's process id. The faults: on POSIX
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, a stack overflow of vexmor's
// own thread among them; on Windows an exception no one handles, and SIGABRT
// from the C runtime's abort. The process then still ends as a crash: on POSIX
// by the same signal, with its default action; on Windows with the
// exception's code as its exit status (3 after abort), without a dialog or a
// debugger. Called on vexmor's one thread before the runtime library is
// loaded, so that a fault in its start-up code is reported, and so that crash
// handling the runtime sets up for itself replaces this one.
//
// The line is written with the system's own calls, never through a stream:
// whatever the program printed before a runtime call is out by then.
void ReportCrashes();

// The transcript that receives the crash line too, or null for none.
void ReportCrashesInto(FILE* transcript);

#endif  // VEXMOR_PLATFORM_CRASH_H_
