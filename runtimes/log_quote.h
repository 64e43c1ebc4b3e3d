// How the test double's call log quotes a string, shared with the tests that
// read the log: in double quotes, each byte as EscapeByte writes it, as the
// program's trace does.
#ifndef VEXMOR_RUNTIMES_LOG_QUOTE_H_
#define VEXMOR_RUNTIMES_LOG_QUOTE_H_

#include <string>
#include <string_view>

#include "text/escape.h"

inline void AppendLogQuoted(std::string* out, std::string_view text) {
  *out += '"';
  for (unsigned char c : text) {
    char escaped[4];
    out->append(escaped, EscapeByte(c, escaped));
  }
  *out += '"';
}

#endif  // VEXMOR_RUNTIMES_LOG_QUOTE_H_
