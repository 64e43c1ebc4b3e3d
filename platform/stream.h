// Reading standard input and writing standard output, whatever mode the
// process that started vexmor left them in, and whatever the runtime's signal
// handlers do to a read. Only the program's one thread reads, so reading skips
// the stream's lock wherever the C library allows it.
#ifndef VEXMOR_PLATFORM_STREAM_H_
#define VEXMOR_PLATFORM_STREAM_H_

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

// Whether reading standard input drops the carriage return of each CR LF pair
// by itself: the Windows C runtime's text mode does, so that a line's reader
// must not drop another one (a line "x\r" followed by CR LF still ends in
// its own carriage return). POSIX streams hand over every byte.
#ifdef _WIN32
constexpr bool kInputDropsReturnBeforeLineFeed = true;
#else
constexpr bool kInputDropsReturnBeforeLineFeed = false;
#endif

#endif  // VEXMOR_PLATFORM_STREAM_H_
