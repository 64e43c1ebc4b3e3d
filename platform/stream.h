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

// Whether `in` is a Windows console, where a Ctrl+Z typed at the start of a
// line ends the input. Never on POSIX, where a terminal ends it with its own
// end-of-file character and hands a Ctrl+Z on as a byte.
bool InputIsConsole(FILE* in);

#endif  // VEXMOR_PLATFORM_STREAM_H_
