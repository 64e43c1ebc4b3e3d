#include "process/warn.h"

#include <stdarg.h>

void Warn(const char* format, ...) {
  // The line goes out by one call: standard error is unbuffered, and the C
  // library writes what one call makes of it at once, so that no output of
  // another thread (a runtime's, a crash line) comes between its pieces.
  char line[256];
  int n = snprintf(line, sizeof line, "vexmor: %s\n", format);
  va_list arguments;
  va_start(arguments, format);
  if (n > 0 && static_cast<size_t>(n) < sizeof line) {
    vfprintf(stderr, line, arguments);
  } else {
    fputs("vexmor: ", stderr);
    vfprintf(stderr, format, arguments);
    putc('\n', stderr);
  }
  va_end(arguments);
}
