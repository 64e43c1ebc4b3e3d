#include "platform/stream.h"

// _getc_nolock skips the critical section that getc enters and leaves for every
// character.
int ReadStreamChar(FILE* in) {
  return _getc_nolock(in);
}

// The C runtime's stdout blocks on a pipe as on a console: it is vexmor's
// console stream too.
FILE* Console() {
  return stdout;
}

// stdout is the console: nothing of the runtime's waits apart from it.
void WriteOutStdout() {}

void OpenConsole() {}
