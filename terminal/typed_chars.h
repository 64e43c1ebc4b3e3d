// What a line editor is given for the bytes typed at a terminal, and back: the
// characters of the locale's character set, and for each byte that is not
// part of one a stand-in of its own, so that any bytes typed come out of the
// editor exactly as they went in, in any locale.
#ifndef VEXMOR_TERMINAL_TYPED_CHARS_H_
#define VEXMOR_TERMINAL_TYPED_CHARS_H_

#include <stddef.h>
#include <wchar.h>

// The stand-in of a byte that begins no character: U+DC00 plus the byte, a
// code point of the surrogate range, which no character set's character
// decodes to.
constexpr wchar_t kByteStandIn = 0xDC00;

// The most bytes one character takes, for the buffers of EncodeTypedChar.
constexpr size_t kTypedCharBytes = 16;

// Decodes the character that `bytes` (`size` of them, at least one) begin
// with, in the calling thread's LC_CTYPE: stores it in `*c` and returns how
// many bytes it took. A byte that does not begin a character is one
// character: its stand-in. Bytes that begin a character but end before it
// does return 0 when `more` says that more may follow (the caller then comes
// back with more); otherwise their first byte is taken alone.
size_t DecodeTypedChar(const char* bytes, size_t size, bool more, wchar_t* c);

// Writes the bytes of `c` into `out` (room for kTypedCharBytes) in the calling
// thread's LC_CTYPE, a stand-in as its byte, and returns their count: 0 for a
// character the locale has no bytes for.
size_t EncodeTypedChar(wchar_t c, char* out);

#endif  // VEXMOR_TERMINAL_TYPED_CHARS_H_
