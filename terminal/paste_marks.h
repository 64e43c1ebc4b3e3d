// What is typed at a terminal, with the markers of a bracketed paste taken
// out. A terminal that was told to (ESC [?2004h) wraps each paste in
// ESC [200~ and ESC [201~; whoever told it, a paste is the lines it holds,
// typed.
#ifndef VEXMOR_TERMINAL_PASTE_MARKS_H_
#define VEXMOR_TERMINAL_PASTE_MARKS_H_

#include <stddef.h>

// The length of each marker.
constexpr size_t kPasteMarkSize = 6;

// The bytes typed so far that may still be the start of a marker, and those
// that go on as typed.
struct PasteMarks {
  char held[kPasteMarkSize] = {};
  size_t held_size = 0;
  char ready[kPasteMarkSize] = {};
  size_t ready_size = 0;
  size_t ready_at = 0;
};

// Takes `c`, the next byte typed. Called when NextTypedByte has no byte left.
void TakeTypedByte(PasteMarks* marks, char c);

// At the end of input: the bytes held go on as typed.
void EndTypedBytes(PasteMarks* marks);

// The next byte that goes on as typed, if there is one.
bool NextTypedByte(PasteMarks* marks, char* c);

#endif  // VEXMOR_TERMINAL_PASTE_MARKS_H_
