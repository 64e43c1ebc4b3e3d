// Reading and writing the program's streams (standard input and output, the
// transcript). Only the program's one thread uses them, so these skip the
// streams' locks wherever the C library allows it.
#ifndef VEXMOR_PLATFORM_STREAM_H_
#define VEXMOR_PLATFORM_STREAM_H_

#include <stddef.h>
#include <stdio.h>

// A stretch of bytes to write.
struct StreamPiece {
  const char* data;
  size_t size;
};

// Writes `count` pieces onto `out`, in order: the bytes fwrite of each would
// write, buffered as the stream is (a line-buffered stream written out at each
// line feed, an unbuffered one by the end of the call). A message goes as one
// call, however many pieces it is made of.
void WriteStream(FILE* out, const StreamPiece* pieces, int count);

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
