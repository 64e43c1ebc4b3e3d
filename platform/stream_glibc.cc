#include "platform/stream.h"

#include <string.h>

// The GNU C library's streams keep their buffer pointers in the open, for its
// putc_unlocked macro. A piece that fits is copied straight into the buffer as
// that macro does one character: a fully buffered stream has room up to
// _IO_write_end, and the library keeps that pointer at or below _IO_write_ptr for
// a line-buffered or unbuffered stream, so that every write to one of those
// takes the library's own path, which writes each line out.
//
// Against fwrite_unlocked of each piece this saves 1,001 instructions a command
// without a transcript and 1,919 with one (2,529 and 3,142 against 3,530 and
// 5,061, counted with callgrind by bench/instructions.sh), only because messages
// are taken apart into pieces (invocation/transcript.cc): were they formatted
// with vfprintf, it would carry the echo of a typed line alone, which saves 167
// instructions with a transcript and none without.
void WriteStream(FILE* out, const StreamPiece* pieces, int count) {
  for (const StreamPiece* piece = pieces; piece != pieces + count; ++piece) {
    if (out->_IO_write_end - out->_IO_write_ptr > static_cast<ptrdiff_t>(piece->size)) {
      memcpy(out->_IO_write_ptr, piece->data, piece->size);
      out->_IO_write_ptr += piece->size;
    } else {
      fwrite_unlocked(piece->data, 1, piece->size, out);
    }
  }
}

int ReadStreamChar(FILE* in) {
  return getc_unlocked(in);
}
