/*
 * Runs a program on a pseudo-terminal so tests can type at it and read its screen. Start opens the
 * master and slave ends, forks, and gives the child the slave as its controlling terminal and
 * standard input, and also as its output unless output goes to a file; standard error always goes
 * to a file in the given folder. Type writes keys on the master, while ReadSome and WaitFor gather
 * what the child shows into screen_. Settings, NonBlocking and TypedAhead look at the slave end,
 * which the test keeps open. Wait reaps the child and drains the last output, and the destructor
 * kills a child that is still running.
 */
#include "tests/terminal_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#endif

#include "tests/waiting.h"

// Compares the four flag words, the control characters and both speeds; fields outside these are
// not looked at.
bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Kills and reaps a child still running, so a test that stops before Wait leaves no process
// behind; Wait sets pid_ to -1, so an already reaped child is skipped.
TerminalProcess::~TerminalProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0)
    close(master_);
  if (slave_ >= 0)
    close(slave_);
}

bool TerminalProcess::Start(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& dir,
                            const TerminalOptions& options) {
  // A screen of 80 by 24, with the system's usual settings for a new terminal.
  struct winsize size = {24, 80, 0, 0};
  // The winsize fields are rows then columns: 24 rows and 80 columns.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    return false;
  // Only the master is close-on-exec; the child gives up its copy of the slave by closing it after
  // dup2.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (tcgetattr(slave_, &before_) != 0)
    return false;
  // Reads the settings back, so before_ holds what the terminal driver actually took and not only
  // what was asked for.
  if (options.local_modes_off != 0) {
    before_.c_lflag &= ~options.local_modes_off;
    if (tcsetattr(slave_, TCSANOW, &before_) != 0 || tcgetattr(slave_, &before_) != 0)
      return false;
  }
  err_path_ = dir + "/stderr";
  std::string out_path = dir + "/stdout";

  // argv[0] is the program path itself, because execve searches no PATH.
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : command)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = env;
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0)
    return false;
  if (pid_ == 0) {
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int out = options.output_to_file ? open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                     : slave_;
    // setsid comes first because TIOCSCTTY only makes the slave the controlling terminal of a
    // session leader without one; any failure here ends the child with 126.
    if (err < 0 || out < 0 || setsid() < 0 || ioctl(slave_, TIOCSCTTY, 0) != 0 ||
        dup2(slave_, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    for (int fd : {slave_, out, err}) {
      if (fd > 2)
        close(fd);
    }
    // Each exit code names the step that failed: 124 non-blocking, 125 limits, 126 setup, 127
    // exec.
    if (options.non_blocking && fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK) != 0)
      _exit(124);
    // Ignored dispositions survive exec, so these two are reset to their defaults.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (options.file_size_limit > 0) {
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // child.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                             static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(125);
    }
#ifdef __linux__
    // For root, dropping these from the bounding set takes them away after exec, so file
    // permission checks still apply.
    if (options.heed_file_permissions && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
      _exit(125);
#endif
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return true;
}

bool TerminalProcess::Type(std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    keys.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Makes one poll and at most one read. It returns true on data or on EINTR, so callers go on; it
// returns false once the deadline passes, on end of file or on an error.
bool TerminalProcess::ReadSome(long deadline_ms) {
  long left = deadline_ms - NowMs();
  if (left <= 0)
    return false;
  struct pollfd p = {master_, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(left));
  if (ready <= 0)
    return ready < 0 && errno == EINTR;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0)
    return n < 0 && errno == EINTR;
  screen_.append(buffer, static_cast<size_t>(n));
  return true;
}

// seen_ moves past each match, so a second wait for the same prompt needs a new one.
bool TerminalProcess::WaitFor(std::string_view marker, int timeout_seconds) {
  long deadline = NowMs() + timeout_seconds * 1000L;
  for (;;) {
    size_t at = screen_.find(marker, seen_);
    if (at != std::string::npos) {
      seen_ = at + marker.size();
      return true;
    }
    if (!ReadSome(deadline))
      return false;
  }
}

bool TerminalProcess::WaitForRawMode(int timeout_seconds) {
  return WaitUntil(
      timeout_seconds * 1000L, [this] { return (Settings().c_lflag & ICANON) == 0; }, 2);
}

struct termios TerminalProcess::Settings() const {
  struct termios now = {};
  tcgetattr(slave_, &now);
  return now;
}

bool TerminalProcess::NonBlocking() const {
  return (fcntl(slave_, F_GETFL) & O_NONBLOCK) != 0;
}

// Takes the bytes typed on the master that the child has not read yet, and stops after 100 ms with
// nothing new.
std::string TerminalProcess::TypedAhead() {
  std::string typed;
  struct pollfd p = {slave_, POLLIN, 0};
  while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
    char buffer[256];
    ssize_t n = read(slave_, buffer, sizeof buffer);
    if (n <= 0)
      break;
    typed.append(buffer, static_cast<size_t>(n));
  }
  return typed;
}

ChildResult TerminalProcess::Wait(int timeout_seconds) {
  ChildResult result;
  int status = 0;
  // Reading keeps a program that writes much from waiting on a full terminal.
  result.timed_out = ReapWithin(pid_, timeout_seconds, &status, [this] { ReadSome(NowMs() + 20); });
  pid_ = -1;
  // What it wrote last; the test's end of the terminal still holds it.
  while (ReadSome(NowMs() + 50)) {
  }
  if (WIFEXITED(status))
    result.exit_status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  result.out = screen_;
  result.err = ReadFileOrEmpty(err_path_);
  return result;
}
