#include "terminal/paste_marks.h"

#include <string.h>

namespace {

// Both markers: ESC [ 2 0, then 0 (the paste begins) or 1 (it ends), then ~.
bool MayBeMark(const char* bytes, size_t size) {
  static const char kBegin[] = "\033[200~";
  static const char kEnd[] = "\033[201~";
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != kBegin[i] && bytes[i] != kEnd[i])
      return false;
  }
  return true;
}

// The first `size` bytes held go on as typed; the rest stay held.
void Release(PasteMarks* marks, size_t size) {
  memcpy(marks->ready, marks->held, size);
  marks->ready_size = size;
  marks->ready_at = 0;
  marks->held_size -= size;
  memmove(marks->held, marks->held + size, marks->held_size);
}

}  // namespace

void TakeTypedByte(PasteMarks* marks, char c) {
  marks->held[marks->held_size++] = c;
  if (MayBeMark(marks->held, marks->held_size)) {
    if (marks->held_size == kPasteMarkSize)
      marks->held_size = 0;
    return;
  }
  // An ESC that ends what turned out to be no marker may begin one.
  if (c == '\033' && marks->held_size > 1)
    Release(marks, marks->held_size - 1);
  else
    Release(marks, marks->held_size);
}

void EndTypedBytes(PasteMarks* marks) {
  if (marks->ready_at == marks->ready_size && marks->held_size > 0)
    Release(marks, marks->held_size);
}

bool NextTypedByte(PasteMarks* marks, char* c) {
  if (marks->ready_at == marks->ready_size)
    return false;
  *c = marks->ready[marks->ready_at++];
  return true;
}
