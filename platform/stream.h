// Reading standard input and writing standard output, whatever mode the
// process that started vexmor left them in. Only the program's one thread
// reads, so reading skips the stream's lock wherever the C library allows it.
#ifndef VEXMOR_PLATFORM_STREAM_H_
#define VEXMOR_PLATFORM_STREAM_H_

#include <stdio.h>

// Reads one character from `in`, as getc does, but waits while `in` has nothing
// for now rather than take that for the end of input.
int ReadStreamChar(FILE* in);

// POSIX: makes the writes of standard output wait while its descriptor would
// block, rather than fail and lose what the stream held. Called before anything
// is written to it. (A Windows pipe blocks unless its maker asked for
// PIPE_NOWAIT, which Windows keeps for old programs only.)
void MakeStandardOutputWait();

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
