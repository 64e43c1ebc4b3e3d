#include "process/stream.h"

#include <io.h>
#include <windows.h>

// _getc_nolock skips the critical section that getc enters and leaves for every
// character.
int ReadStreamChar(FILE* in) {
  return _getc_nolock(in);
}

// A console's input handle has a console mode; a file, a pipe and the NUL device,
// which _isatty takes for a console too, have none.
bool InputIsConsole(FILE* in) {
  DWORD mode;
  // The C runtime hands the system's handle over as an integer.
  intptr_t os_handle = _get_osfhandle(_fileno(in));
  HANDLE handle = reinterpret_cast<HANDLE>(os_handle);  // NOLINT(performance-no-int-to-ptr)
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The C runtime's stdout blocks on a pipe as on a console: it is vexmor's
// console stream too.
FILE* Console() {
  return stdout;
}

// stdout is the console: nothing of the runtime's waits apart from it.
void WriteOutStdout() {}

void OpenConsole() {}
