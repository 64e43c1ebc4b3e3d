/*
 * Finishes LogLine: Str adds a blank and the quoted string, or the word null; Write ends the line,
 * writes and flushes it, and calls Fail on error.
 */
#include "runtimes/double_log.h"

#include <errno.h>
#include <string.h>

#include "runtimes/log_quote.h"

namespace velmora_double {

LogLine& LogLine::Str(const char* p) {
  if (!p)
    return Word("null");
  s_ += ' ';
  AppendLogQuoted(&s_, p);
  return *this;
}

void LogLine::Write(const Double& d) {
  s_ += '\n';
  if (fwrite(s_.data(), 1, s_.size(), d.log) != s_.size() || fflush(d.log) != 0)
    Fail(d.log_path + ": cannot write log: " + strerror(errno));
}

}  // namespace velmora_double
