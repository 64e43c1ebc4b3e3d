// What the process says when it crashes. The runtime is a closed library that
// may fail inside any call; an administrator whose script's log ends early must
// be able to tell which call ended it.
#ifndef VEXMOR_CRASH_CRASH_H_
#define VEXMOR_CRASH_CRASH_H_

#include <stdio.h>

// From here on, a fault that ends the process first writes one line on
// standard error and into the transcript given to ReportCrashesInto: where it
// happened (on a thread of the runtime's own, while the runtime library was
// being loaded, in the runtime entry point that was running, in the runtime's
// own code outside its calls, or in vexmor itself) and the fault. The threads
// that are vexmor's are the one that called this and the one that runs the
// program (MarkProgramThread); the runtime's code is the range its library was
// loaded into, compared with the faulting instruction's address. On POSIX a
// fault signal that another process sent says so instead, with the sender's
// process id. The faults: on POSIX SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT, a stack overflow of vexmor's own threads among them; on Windows an
// exception no one handles, and SIGABRT from the C runtime's abort. The
// process then still ends as a crash: on POSIX by the same signal, with its
// default action; on Windows with the exception's code as its exit status (3
// after abort), without a dialog or a debugger.
//
// An exit that the runtime makes, inside one of its calls or on a thread of
// its own, is said in one line too; the exit status stays the runtime's. An
// _exit, or an end by a signal no one handles, runs nothing of vexmor's and is
// not seen.
//
// Called on vexmor's first thread before the runtime library is loaded, so
// that a fault in its start-up code is reported, and so that crash handling
// the runtime sets up for itself replaces this one.
//
// The line is written with the system's own calls, never through a stream:
// whatever the program printed before a runtime call is out by then.
void ReportCrashes();

// The transcript that receives the crash line too, or null for none. The line
// goes to a descriptor of its own, which stays open when the transcript is
// closed: a crash as the runtime winds down is the transcript's last line.
void ReportCrashesInto(FILE* transcript);

// Whether the transcript now ends inside a line (a prompt that waits for its
// answer): the crash line then starts with a line end, to be a line of its own.
void TranscriptMidLine(bool mid_line);

// The calling thread runs the program, which a runtime may run on a thread of
// its own: a fault there is vexmor's, or that of the call that was running.
void MarkProgramThread();
// The program has returned on that thread: a thread of the runtime's gets
// back what MarkProgramThread changed (on POSIX, its signal stack).
void EndProgramThread();

// The program has ended and the runtime has been wound down: a fault in the
// runtime's code now comes from its exit handlers or destructors.
void MarkRuntimeWoundDown();

#endif  // VEXMOR_CRASH_CRASH_H_
