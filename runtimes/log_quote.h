// How the test double's call log quotes a string, shared with the tests that
// read the log: in double quotes, with \\ \" \n \r \t, and \xHH for every other
// byte below 0x20 or from 0x7F up.
#ifndef VEXMOR_RUNTIMES_LOG_QUOTE_H_
#define VEXMOR_RUNTIMES_LOG_QUOTE_H_

#include <string>
#include <string_view>

inline void AppendLogQuoted(std::string* out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  *out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        *out += "\\\\";
        break;
      case '"':
        *out += "\\\"";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          *out += "\\x";
          *out += kHex[c >> 4];
          *out += kHex[c & 15];
        } else {
          *out += static_cast<char>(c);
        }
    }
  }
  *out += '"';
}

#endif  // VEXMOR_RUNTIMES_LOG_QUOTE_H_
