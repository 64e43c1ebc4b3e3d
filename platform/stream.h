// Reading the program's standard input. Only the program's one thread uses it,
// so reading skips the stream's lock wherever the C library allows it.
#ifndef VEXMOR_PLATFORM_STREAM_H_
#define VEXMOR_PLATFORM_STREAM_H_

#include <stdio.h>

// Reads one character from `in`, as getc does.
int ReadStreamChar(FILE* in);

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
