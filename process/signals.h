// How the process handles signals, on POSIX: the one place that changes what a
// signal does, and a list of things put back before a signal ends or stops the
// process (a terminal's settings), so that each piece that changes such a thing
// registers here rather than knowing every handler.
#ifndef VEXMOR_PROCESS_SIGNALS_H_
#define VEXMOR_PROCESS_SIGNALS_H_

#include <signal.h>

// Adds to what is put back before a signal ends or stops the process:
// `put_back` puts a thing back as it was found, `take_up` makes it again what it
// was just before `put_back` (after Ctrl+Z and `fg`, or when a handler of the
// runtime's lets the process go on). Both must be safe in a signal handler.
// Room for four; false when it is full.
bool AddPutBack(void (*put_back)(), void (*take_up)());

// Runs every `put_back` of the list, in order. Safe in a signal handler.
void PutEverythingBack();

// A write to a closed pipe fails with EPIPE instead of ending the process.
void IgnoreBrokenPipes();

// Handles the fault `signal` with `handler` (SA_SIGINFO), on the alternate
// stack, once: its default action is back when the handler runs.
void HandleFault(int signal, void (*handler)(int, siginfo_t*, void*));

// While a line is read at a terminal: SIGINT, SIGTERM, SIGHUP and SIGQUIT put
// everything back and then take their course as they would have without this
// (their default action, or a handler installed before); SIGTSTP puts
// everything back while the process is stopped and takes it up again after
// SIGCONT; a signal the process ignored stays ignored. SIGWINCH and SIGCONT are
// noted for the reader (WindowResized, Continued). The process group is never
// signalled. ReleaseTerminalSignals puts back what was there before.
void HoldTerminalSignals();
void ReleaseTerminalSignals();

// Whether the window was resized, or the process continued after a stop,
// since the last call.
bool WindowResized();
bool Continued();

#endif  // VEXMOR_PROCESS_SIGNALS_H_
