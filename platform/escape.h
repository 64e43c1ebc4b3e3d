// How a byte of text is written where a line must stay one printable line: the
// trace of the runtime's calls and the test double's call log both quote text
// this way, so that a test can set one beside the other.
#ifndef VEXMOR_PLATFORM_ESCAPE_H_
#define VEXMOR_PLATFORM_ESCAPE_H_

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

#endif  // VEXMOR_PLATFORM_ESCAPE_H_
