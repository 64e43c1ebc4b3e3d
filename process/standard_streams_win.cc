#include "process/standard_streams.h"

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

void HoldStandardDescriptors() {
  // A descriptor the runtime closed (with the C runtime both share) is free
  // again, and the next file opened would take it. Its stand-in is the null
  // device opened the other way round, as on POSIX, so that every use fails.
  static const int kStandInModes[3] = {_O_WRONLY, _O_RDONLY, _O_RDONLY};
  for (int fd = 0; fd < 3; ++fd) {
    if (_get_osfhandle(fd) != -1)
      continue;
    int held = _open("NUL", kStandInModes[fd] | _O_NOINHERIT);
    if (held >= 0 && held != fd)
      _close(held);
  }
}
