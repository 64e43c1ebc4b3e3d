// How a byte of text is written where a line must stay one printable line: the
// trace of the runtime's calls and the test double's call log both quote text
// this way, so that a test can set one beside the other. And how a byte from
// outside vexmor is shown at a terminal, in the same visible form.
#ifndef VEXMOR_TEXT_ESCAPE_H_
#define VEXMOR_TEXT_ESCAPE_H_

#include <stddef.h>

// Writes `c` into `out` as it stands inside double quotes: itself; \\ \" \n \r
// \t; or \xHH for every other byte below 0x20 or from 0x7F up. Returns the
// number of characters written, 1 to 4.
inline size_t EscapeByte(unsigned char c, char (&out)[4]) {
  static const char kHex[] = "0123456789abcdef";
  const char* named = nullptr;
  switch (c) {
    case '\\':
      named = "\\\\";
      break;
    case '"':
      named = "\\\"";
      break;
    case '\n':
      named = "\\n";
      break;
    case '\r':
      named = "\\r";
      break;
    case '\t':
      named = "\\t";
      break;
    default:
      if (c >= 0x20 && c < 0x7f) {
        out[0] = static_cast<char>(c);
        return 1;
      }
      out[0] = '\\';
      out[1] = 'x';
      out[2] = kHex[c >> 4];
      out[3] = kHex[c & 15];
      return 4;
  }
  out[0] = named[0];
  out[1] = named[1];
  return 2;
}

// How the byte at `at` of the `size` bytes of `text` is shown at a terminal,
// which must not act on a byte that came from outside vexmor: a reply, a
// status text, a command, a server name. Returns 0 when it is written as it
// came; otherwise writes its visible form, that of EscapeByte, into `out` and
// returns its length. Shown are the control bytes other than TAB, LF and a CR
// right before an LF (a lone CR as \r), DEL, and where the terminal takes
// UTF-8 (`utf8`) both bytes of a C1 control character, U+0080 to U+009F
// (\xc2\x9b). Every other byte passes: letters of any code page, UTF-8.
inline size_t ShowByte(const char* text, size_t size, size_t at, bool utf8, char (&out)[4]) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = byte(at);
  bool shown = false;
  if (c < 0x20)
    shown = c != '\t' && c != '\n' && (c != '\r' || at + 1 >= size || text[at + 1] != '\n');
  else if (c == 0x7f)
    shown = true;
  else if (utf8 && c == 0xc2)
    shown = at + 1 < size && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9f;
  else if (utf8 && c >= 0x80 && c <= 0x9f)
    shown = at > 0 && byte(at - 1) == 0xc2;
  return shown ? EscapeByte(c, out) : 0;
}

#endif  // VEXMOR_TEXT_ESCAPE_H_
