#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

void PrepareStandardStreams() {
  // The C runtime keeps descriptors 0 to 2 for the standard streams even when
  // their handles are missing, and a write to a pipe whose reader has gone fails
  // without raising a signal. Standard input is read as the bytes it holds: in
  // text mode the C runtime would take a Ctrl+Z in a file or pipe for its end,
  // cutting a script there. The line reader drops the carriage return before each
  // line feed itself, and ends the input at a Ctrl+Z only at a console.
  _setmode(_fileno(stdin), _O_BINARY);
}
