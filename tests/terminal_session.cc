// A session at a pseudo-terminal, for checking a built or installed vexmor
// where the tests do not run (CI runs each Linux download with it in a Debian
// 11 system):
//
//   vexmor_terminal_session PROGRAM [ARG...]
//
// PROGRAM, a full path, with ARGs, must start vexmor with the simulated
// server. The helper types "show server" and Enter, then Up and Enter, which
// must send the line again, then Ctrl+D. It prints the screen, and exits with 0
// when the server's record was shown twice, the session ended by itself with
// status 0 and the terminal's settings were those of before.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/terminal_process.h"

namespace {

int Fail(const std::string& screen, const char* what) {
  fprintf(stdout, "%s\n--- the screen:\n%s\n---\n", what, screen.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vexmor_terminal_session PROGRAM [ARG...]\n");
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // Its standard error goes into a scratch folder, where it runs.
  ScratchDir dir;
  TerminalProcess terminal;
  if (!terminal.Start(argv[1], args, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, dir.path()))
    return Fail("", "cannot start the program");
  const char* const kPrompt = "program\r\n> ";
  const char* const kRecord = "COMMAND SENT: show server";
  for (const char* keys : {"show server\r", "\033[A\r", "\x04"}) {
    if (!terminal.WaitFor(kPrompt) || !terminal.WaitForRawMode())
      return Fail(terminal.screen(), "no prompt at which the line editor reads");
    terminal.Type(keys);
  }
  ChildResult result = terminal.Wait();
  fprintf(stdout, "%s\n", result.out.c_str());
  size_t first = result.out.find(kRecord);
  if (first == std::string::npos || result.out.find(kRecord, first + 1) == std::string::npos)
    return Fail(result.out, "Up and Enter did not send \"show server\" again");
  if (result.timed_out || result.exit_status != 0)
    return Fail(result.out, "the session did not end by itself with status 0");
  if (!SameSettings(terminal.Settings(), terminal.SettingsBefore()))
    return Fail(result.out, "the terminal's settings were changed");
  if (!result.err.empty())
    return Fail(result.err, "the program wrote on standard error");
  return 0;
}
