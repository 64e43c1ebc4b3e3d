// vexmor's console writer as it writes to a console: what a reply, a command in
// its record and a status text come out as, when standard output is taken for
// a console. Standard output here is whatever the test gives it (a pipe), so
// that the bytes can be read back; a console under wine need not interpret
// them.
//
// Usage: vexmor_console_writer utf8|other FILE: the reply is the bytes of FILE,
// the command and the status text the same bytes, up to the first CR LF.
#include <stdio.h>
#include <string.h>

#include "invocation/transcript.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vexmor_console_writer utf8|other FILE\n");
    return 2;
  }
  static char reply[65536];
  FILE* in = fopen(argv[2], "rb");
  if (in == nullptr)
    return 2;
  size_t size = fread(reply, 1, sizeof reply - 1, in);
  fclose(in);
  reply[size] = '\0';
  char line[256];
  const char* end = strstr(reply, "\r\n");
  size_t length = end != nullptr ? static_cast<size_t>(end - reply) : size;
  length = length < sizeof line ? length : sizeof line - 1;
  memcpy(line, reply, length);
  line[length] = '\0';

  SetConsoleTerminal(true, strcmp(argv[1], "utf8") == 0);
  ConsolePrint("[%s] COMMAND SENT: %s\n", "09:05:03", line);
  SessionWriteLine(nullptr, reply, size);
  SessionPrint(nullptr, "(Error: %s)\n", line);
  FlushOutput();
  return 0;
}
