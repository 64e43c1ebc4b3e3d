// Reading one line of standard input into a fixed buffer.
#ifndef VEXMOR_SESSION_LINE_READER_H_
#define VEXMOR_SESSION_LINE_READER_H_

#include <stdio.h>

#include "terminal/paste_marks.h"

// Room for a line of at most 255 characters and its terminating zero.
constexpr int kLineSize = 256;

enum class LineRead {
  kLine,     // a whole line is in the buffer
  kTooLong,  // the line was longer than the buffer: its start is in it
  kHasNul,   // the line holds a NUL byte: the buffer ends at the first one
  kEnd,      // end of input (or a read error) before any character
  kUtf16,    // the input begins with a UTF-16 byte-order mark: none of it is read
};

// The input lines are read from, and how far it has been read.
struct LineSource {
  FILE* in;
  // A Windows console, where a Ctrl+Z typed at the start of a line ends the
  // input. Anywhere else that character is a byte of the line.
  bool console = false;
  // A terminal: the markers a terminal wraps a paste in are taken out of what
  // is read (terminal/paste_marks.h). Anywhere else they are bytes of the line.
  bool terminal = false;
  PasteMarks marks = {};
  // Nothing read yet: a byte-order mark may come.
  bool at_start = true;
  // The input has ended for good, by a Ctrl+Z at the console or as UTF-16.
  bool ended = false;
};

// Reads bytes up to the next line feed, which is consumed but not stored; a
// carriage return right before it is dropped too, a carriage return anywhere else
// is kept. A line cut short by the end of input still counts as a line. A line
// that does not fit is consumed whole. At the very start of input that is not
// a terminal a UTF-8 byte-order mark is dropped, and a UTF-16 one refuses the
// whole input: the first line of a script saved by Windows' own tools is the
// line as written.
LineRead ReadLine(LineSource* source, char (&line)[kLineSize]);

#endif  // VEXMOR_SESSION_LINE_READER_H_
