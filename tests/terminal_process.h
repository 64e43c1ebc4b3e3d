// Runs a program on a pseudo-terminal of its own, as from a shell at a
// terminal: the test types keys and reads the screen.
#ifndef VEXMOR_TESTS_TERMINAL_PROCESS_H_
#define VEXMOR_TESTS_TERMINAL_PROCESS_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/child_process.h"

struct TerminalOptions {
  // Standard output into the file "stdout" of the folder instead of the
  // terminal, as with `vexmor ... > file` typed at a terminal.
  bool output_to_file = false;
  // Without root's power to read and write through file permissions.
  bool heed_file_permissions = false;
  // Files it writes limited to this many bytes (RLIMIT_FSIZE), as on a full
  // disk: a write past the limit fails (SIGXFSZ ignored). 0 for no limit.
  long file_size_limit = 0;
  // Local modes (c_lflag) turned off before the program starts, as a user's
  // own `stty -echoctl` would.
  tcflag_t local_modes_off = 0;
  // The terminal handed over in non-blocking mode (O_NONBLOCK), as a parent
  // with an event loop may leave it.
  bool non_blocking = false;
};

class TerminalProcess {
 public:
  TerminalProcess() = default;
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;
  ~TerminalProcess();

  // Starts `program` with `args` in `dir` and only the environment `env`
  // ("NAME=value" each), its standard input and output on the terminal (the
  // controlling one of a session of its own) and standard error into the file
  // "stderr" of `dir`.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env, const std::string& dir,
             const TerminalOptions& options = {});

  // Sends `keys` as the terminal sends what is typed.
  bool Type(std::string_view keys);

  // Reads the screen until what came since the last wait holds `marker`, at
  // most `timeout_seconds`; false when it did not come.
  bool WaitFor(std::string_view marker, int timeout_seconds = 10);

  // Waits until the terminal no longer takes whole lines itself (ICANON off),
  // as a line editor sets it when it starts reading, at most `timeout_seconds`.
  // Keys typed before would be echoed and edited by the terminal first.
  bool WaitForRawMode(int timeout_seconds = 10);

  // The terminal's settings now, and as they were before the program started.
  struct termios Settings() const;
  const struct termios& SettingsBefore() const { return before_; }

  // Waits at most `timeout_seconds` for the program to end (then kills it) and
  // collects it: `out` is all the screen showed, `err` its standard error.
  ChildResult Wait(int timeout_seconds = 10);

  const std::string& screen() const { return screen_; }
  pid_t pid() const { return pid_; }

  // Whether the terminal is in non-blocking mode now.
  bool NonBlocking() const;

  // What was typed and is still there to be read from the terminal, as a
  // program started after this one would read it.
  std::string TypedAhead();

 private:
  // Reads what is there to read, waiting at most until `deadline_ms`.
  bool ReadSome(long deadline_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  struct termios before_ = {};
  std::string screen_;
  size_t seen_ = 0;  // where the next WaitFor looks from
  std::string err_path_;
};

// Whether `a` and `b` are the same terminal settings.
bool SameSettings(const struct termios& a, const struct termios& b);

#endif  // VEXMOR_TESTS_TERMINAL_PROCESS_H_
