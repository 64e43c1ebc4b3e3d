// Reading standard input and writing standard output, whatever mode the
// process that started vexmor left them in, and whatever the runtime's signal
// handlers do to a read. Only the program's one thread reads, so reading skips
// the stream's lock wherever the C library allows it.
#ifndef VEXMOR_PROCESS_STREAM_H_
#define VEXMOR_PROCESS_STREAM_H_

#include <stdio.h>

// Reads one character from `in`, as getc does, but waits while `in` has nothing
// for now, and reads again after a signal interrupted the read, rather than
// take either for the end of input.
int ReadStreamChar(FILE* in);

// The stream vexmor's own output goes through, on standard output's
// descriptor. stdout itself is the runtime's as much as vexmor's, and stays as
// the C library made it: a runtime may write through it, hand its descriptor
// to write, or ask isatty of it. stdout until OpenConsole has run, and for
// good where the C library's own stream already does what vexmor needs.
FILE* Console();

// Writes out what waits in stdout's buffer, where stdout is not the console:
// lines the runtime wrote through it. Nothing is done while it holds none.
void WriteOutStdout();

// POSIX: gives vexmor a console stream whose writes wait while standard
// output's descriptor would block, rather than fail and lose what the stream
// held. Called before anything is written. (A Windows pipe blocks unless its
// maker asked for PIPE_NOWAIT, which Windows keeps for old programs only.)
void OpenConsole();

// Whether `in` is a Windows console, where a Ctrl+Z typed at the start of a
// line ends the input. Never on POSIX, where a terminal ends it with its own
// end-of-file character and hands a Ctrl+Z on as a byte.
bool InputIsConsole(FILE* in);

#endif  // VEXMOR_PROCESS_STREAM_H_
