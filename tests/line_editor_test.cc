// vexmor at a terminal: the real program on a pseudo-terminal, against the test
// double, typed at as a user would. Lines are edited and recalled before they
// go to the runtime, the history is kept in its file, and the transcript is the
// one a piped session of the same lines gives.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <string>
#include <string_view>
#include <vector>

#include "tests/call_log.h"
#include "tests/child_process.h"
#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/terminal_process.h"
#include "tests/waiting.h"

namespace {

using golden::Record;

// What the keys send, as an xterm sends them.
const std::string kEnter = "\r";
const std::string kUp = "\033[A";
const std::string kDown = "\033[B";
const std::string kRight = "\033[C";
const std::string kLeft = "\033[D";
const std::string kHome = "\033[H";
const std::string kEndKey = "\033[F";
const std::string kDelete = "\033[3~";
const std::string kBackspace = "\x7f";
const std::string kCtrlA = "\x01";
const std::string kCtrlC = "\x03";
const std::string kCtrlD = "\x04";
const std::string kCtrlE = "\x05";
const std::string kCtrlG = "\x07";
const std::string kCtrlK = "\x0b";
const std::string kCtrlL = "\x0c";
const std::string kCtrlR = "\x12";
const std::string kCtrlT = "\x14";
const std::string kCtrlU = "\x15";
const std::string kCtrlW = "\x17";
const std::string kCtrlZ = "\x1a";

// The screen's text that ends each prompt: the command prompt after the
// banner's last line (the terminal writes each line feed as CR LF), which no
// redrawing of a line shows again.
constexpr std::string_view kCommandPrompt = "program\r\n> ";
constexpr std::string_view kAnswerPrompt = "(Y/N)? ";

const std::string kHistoryCookie = "_HiStOrY_V2_\n";

// The program with the simulated server beside it.
const std::string kSimulatedProgram = VEXMOR_PROGRAM;

// The commands the screen shows sent, in order.
std::vector<std::string> SentOnScreen(const std::string& screen) {
  const std::string record = "] COMMAND SENT: ";
  std::vector<std::string> sent;
  for (size_t at = screen.find(record); at != std::string::npos; at = screen.find(record, at)) {
    at += record.size();
    size_t end = screen.find("\r\n", at);
    sent.push_back(screen.substr(at, end - at));
  }
  return sent;
}

// The lines of a history file as written, the first one (its mark) left out.
std::vector<std::string> HistoryLines(const std::string& file) {
  std::vector<std::string> lines;
  for (size_t at = file.find('\n') + 1; at < file.size();) {
    size_t end = file.find('\n', at);
    lines.push_back(file.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// What is typed at one prompt: the prompt's end to wait for, then the keys.
struct Step {
  std::string_view prompt;
  std::string keys;
};

// A command line typed at the command prompt and entered.
Step Command(const std::string& keys) {
  return {kCommandPrompt, keys + kEnter};
}

class TerminalTest : public ::testing::Test {
 protected:
  // The child's whole environment: a home in the scratch folder, an xterm, the
  // double's script and log, then `changes`: "NAME=value" sets NAME, "NAME"
  // alone removes it.
  std::vector<std::string> Env(const std::vector<std::string>& changes = {}) const {
    std::vector<std::string> env = {"HOME=" + dir_.path(), "TERM=xterm", "PATH=/usr/bin:/bin",
                                    "VELMORA_DOUBLE_SCRIPT=" + File("script"),
                                    "VELMORA_DOUBLE_LOG=" + File("calls"),
                                    // In the sanitized build: not a word of the
                                    // program's suppression of libedit's leak.
                                    "LSAN_OPTIONS=print_suppressions=0"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = getenv(name))
        env.push_back(std::string(name) + "=" + value);
    }
    for (const std::string& change : changes) {
      std::string name = change.substr(0, change.find('='));
      std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
      if (change.find('=') != std::string::npos)
        env.push_back(change);
    }
    return env;
  }

  bool Start(TerminalProcess* terminal, const std::vector<std::string>& args,
             const std::vector<std::string>& env, const TerminalOptions& options = {},
             const std::string& script = "default 0 done\n") {
    WriteFile(File("script"), script);
    unlink(File("calls").c_str());
    return terminal->Start(program_, args, env, dir_.path(), options);
  }

  // Runs a session of `steps`, ended by Ctrl+D at the next command prompt.
  ChildResult Session(const std::vector<Step>& steps, const std::vector<std::string>& env,
                      const std::vector<std::string>& args = golden::kSrv,
                      const TerminalOptions& options = {},
                      const std::string& script = "default 0 done\n") {
    TerminalProcess terminal;
    if (!Start(&terminal, args, env, options, script)) {
      ADD_FAILURE() << "cannot start " << program_;
      return {};
    }
    return TypeAndEnd(&terminal, steps);
  }

  // The same with the simulated server.
  ChildResult SimulatedSession(const std::vector<Step>& steps, const std::vector<std::string>& env,
                               const TerminalOptions& options = {}) {
    TerminalProcess terminal;
    if (!terminal.Start(kSimulatedProgram, {"DemoServer"}, env, dir_.path(), options)) {
      ADD_FAILURE() << "cannot start " << kSimulatedProgram;
      return {};
    }
    return TypeAndEnd(&terminal, steps);
  }

  // Types `steps` at `terminal`, then Ctrl+D at the next command prompt, and
  // waits for the program's end.
  ChildResult TypeAndEnd(TerminalProcess* terminal_process, const std::vector<Step>& steps) {
    TerminalProcess& terminal = *terminal_process;
    for (const Step& step : steps) {
      EXPECT_TRUE(terminal.WaitFor(step.prompt) && terminal.WaitForRawMode())
          << "no prompt before " << LogQuote(step.keys) << "; the screen:\n"
          << terminal.screen();
      terminal.Type(step.keys);
    }
    EXPECT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
    terminal.Type(kCtrlD);
    ChildResult result = terminal.Wait();
    EXPECT_FALSE(result.timed_out) << result.out;
    EXPECT_EQ(result.exit_status, 0) << result.out;
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore()));
    return result;
  }

  // The commands that reached the runtime, the probe left out.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent = SentCommands(ReadFileOrEmpty(File("calls")));
    if (!sent.empty())
      sent.erase(sent.begin());
    return sent;
  }

  std::string File(const std::string& name) const { return dir_.File(name); }

  // Starts a shell at the terminal that runs `script`, in which $0 is the
  // program.
  bool StartScript(TerminalProcess* terminal, const std::string& script,
                   const TerminalOptions& options = {}) {
    WriteFile(File("script"), "default 0 done\n");
    unlink(File("calls").c_str());
    return terminal->Start("/bin/sh", {"-c", script, program_}, Env(), dir_.path(), options);
  }

  const std::string program_ = VEXMOR_DOUBLE_PROGRAM;
  ScratchDir dir_;
};

TEST_F(TerminalTest, EditingKeysChangeTheLineBeforeItIsSent) {
  struct Case {
    std::string keys;
    std::string sent;
  } cases[] = {
      {"hello" + kCtrlA + "x", "xhello"},
      {"abxc" + kLeft + kBackspace, "abc"},
      {"abxc" + kLeft + kLeft + kDelete, "abc"},
      {"abcxyz" + kLeft + kLeft + kLeft + kCtrlK, "abc"},
      {"ac" + kLeft + kLeft + kRight + "b", "abc"},
      {"bc" + kHome + "a" + kEndKey + "d", "abcd"},
      {"bc" + kCtrlA + "a" + kCtrlE + "d", "abcd"},
      {"wrong" + kCtrlU + "right", "right"},
      {"show wrong" + kCtrlW + "server", "show server"},
      // In a UTF-8 locale a two-byte character is one step for Left and for
      // Backspace, and no half of it is ever sent.
      {"ca\xc3\xa9"
       "b" +
           kLeft + kBackspace,
       "cab"},
      {"x\xc3\xa9" + kBackspace + "y", "xy"},
      {"\xc3\xa9" + kLeft + "a", "a\xc3\xa9"},
      // Up recalls the line before, Down goes back.
      {kUp, "a\xc3\xa9"},
      {kUp + kUp + kDown, "a\xc3\xa9"},
      // Ctrl+R finds the last line holding what is typed; Enter sends it.
      {kCtrlR + "show", "show server"},
  };
  std::vector<Step> steps;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    steps.push_back(Command(c.keys));
    expected.push_back(c.sent);
  }
  ChildResult result = Session(steps, Env({"LC_ALL=C.UTF-8"}));
  EXPECT_EQ(Sent(), expected);
  EXPECT_EQ(result.err, "");
}

TEST_F(TerminalTest, AnEditedSessionsTranscriptIsThatOfItsLinesPiped) {
  std::vector<std::string> args = {"Srv", "/o:t.txt"};
  Session({Command("shw" + kLeft + "o" + kEndKey + "   servr" + kLeft + "e"),
           Command("quti" + kLeft + kBackspace + kEndKey + "t"),
           {kAnswerPrompt, "n" + kEnter},
           Command(kUp + kUp)},
          Env(), args);
  std::string edited = ReadFileOrEmpty(File("t.txt"));
  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(edited, &stamps),
            golden::kStart + golden::kFilePrompt + "show   server\n" + Record("show server") +
                "done\n" + golden::kFilePrompt + "quit\n" + golden::kQuestion + "n\n\n" +
                golden::kNotSent + golden::kFilePrompt + "show   server\n" + Record("show server") +
                "done\n" + golden::kFilePrompt + golden::kEnd);

  ChildResult piped =
      RunChild(program_, args, Env(), "show   server\nquit\nn\nshow   server\n", dir_.path());
  EXPECT_EQ(piped.exit_status, 0);
  std::vector<std::string> piped_stamps;
  EXPECT_EQ(NormalizeStamps(ReadFileOrEmpty(File("t.txt")), &piped_stamps),
            NormalizeStamps(edited, &stamps));
}

TEST_F(TerminalTest, TheHistoryIsKeptAcrossSessions) {
  Session({Command("show   server"), Command("load backup")}, Env());
  struct stat file = {};
  ASSERT_EQ(stat(File(".vexmor_history").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);

  Session({Command(kUp + kUp), Command(kUp)}, Env());
  EXPECT_EQ(Sent(), (std::vector<std::string>{"show server", "show server"}));
}

TEST_F(TerminalTest, TheHistoryFileIsTheOneNamedOrNone) {
  struct Case {
    std::string setting;  // the environment's change
    std::string file;     // where the history is then, or "" for nowhere
  } cases[] = {
      {"VEXMOR_HISTORY=" + File("named"), File("named")},
      {"VEXMOR_HISTORY=", ""},
      {"HOME", ""},
  };
  for (const Case& c : cases) {
    Session({Command("first"), Command(kUp)}, Env({c.setting}));
    // The session's own history still serves Up.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"first", "first"})) << c.setting;
    if (!c.file.empty()) {
      EXPECT_EQ(ReadFileOrEmpty(c.file), kHistoryCookie + "first\n") << c.setting;
      unlink(c.file.c_str());
    }
    struct stat ignored;
    EXPECT_NE(stat(File(".vexmor_history").c_str(), &ignored), 0) << c.setting;
  }
}

TEST_F(TerminalTest, BlankAndRepeatedLinesAndTheAnswerStayOutOfTheHistory) {
  Session({Command("one"),
           Command("one"),
           Command("   "),
           Command(""),
           Command("quit"),
           {kAnswerPrompt, "y" + kEnter},
           Command("one")},
          Env());
  EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), kHistoryCookie + "one\nquit\none\n");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"one", "one", "quit", "one"}));
}

TEST_F(TerminalTest, ALineIsInTheHistoryFileBeforeItsCommandGoesToTheRuntime) {
  TerminalProcess terminal;
  // The runtime waits in the command's call until the file "go" exists.
  ASSERT_TRUE(Start(&terminal, golden::kSrv, Env(), {},
                    "default 0 done\nblock ConsoleCommand 2 " + File("go") + "\n"));
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("show server" + kEnter);
  ASSERT_TRUE(terminal.WaitFor("COMMAND SENT: show server"));
  std::string history;
  WaitUntil(
      10000,
      [&] {
        history = ReadFileOrEmpty(File(".vexmor_history"));
        return !history.empty();
      },
      10);
  // (libedit writes a blank as \\040.)
  EXPECT_EQ(history, kHistoryCookie + "show\\040server\n");
  // The command is still in the runtime's hands.
  EXPECT_EQ(SentCommands(ReadFileOrEmpty(File("calls"))).size(), 1u);
  WriteFile(File("go"), "");
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type(kCtrlD);
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"show server"});
}

TEST_F(TerminalTest, TheHistoryKeepsItsLast1000Lines) {
  std::string old = kHistoryCookie;
  for (int i = 0; i < 1005; ++i)
    old += "line" + std::to_string(i) + "\n";
  WriteFile(File(".vexmor_history"), old);
  Session({Command("new")}, Env());
  std::string kept = kHistoryCookie;
  for (int i = 6; i < 1005; ++i)
    kept += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), kept + "new\n");
}

TEST_F(TerminalTest, AHistoryFileThatCannotBeUsedCostsOneLineOnStandardError) {
  struct Case {
    std::string name;
    std::string home;          // the home folder, made read-only, or "" for the scratch folder
    std::string existing;      // the file's content before, made unreadable, when not empty
    std::string line;          // the start of the one line on standard error
    std::string history = "";  // VEXMOR_HISTORY, when not empty
  } cases[] = {
      {"a folder that cannot be written", File("locked"), "",
       "vexmor: cannot write the history file " + File("locked") +
           "/.vexmor_history (Permission denied)"},
      {"a file that cannot be read", "", kHistoryCookie + "kept\n",
       "vexmor: cannot read the history file " + File(".vexmor_history") + " (Permission denied)"},
      {"a file of another kind", "", "not a history\n",
       "vexmor: cannot read the history file " + File(".vexmor_history") + " (not a history file)"},
      // Named as the start folder's file, not by the bare name given.
      {"a relative name of a file of another kind", "", "not a history\n",
       "vexmor: cannot read the history file " + File(".vexmor_history") + " (not a history file)",
       ".vexmor_history"},
  };
  for (const Case& c : cases) {
    std::string home = c.home.empty() ? dir_.path() : c.home;
    if (!c.home.empty())
      mkdir(c.home.c_str(), 0500);
    if (!c.existing.empty()) {
      WriteFile(File(".vexmor_history"), c.existing);
      chmod(File(".vexmor_history").c_str(), c.name == "a file that cannot be read" ? 0 : 0600);
    }
    TerminalOptions options;
    options.heed_file_permissions = true;
    std::vector<std::string> env = {"HOME=" + home};
    if (!c.history.empty())
      env.push_back("VEXMOR_HISTORY=" + c.history);
    ChildResult result = Session({Command("one"), Command("two"), Command(kUp + kUp)}, Env(env),
                                 golden::kSrv, options);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"one", "two", "one"})) << c.name;
    EXPECT_TRUE(result.err.starts_with(c.line)) << c.name << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1)
        << c.name << ": " << result.err;
    if (!c.existing.empty()) {
      EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), c.existing) << c.name;
      unlink(File(".vexmor_history").c_str());
    }
  }
}

// Sessions open at once, with one history file, their lines entered in turn:
// every line is in the file afterwards, each session's in the order entered,
// and the file keeps its last 1000 lines. Up goes through the session's own
// lines and those there when it started.
TEST_F(TerminalTest, SessionsOpenAtOnceLoseNoneOfEachOthersLines) {
  constexpr int kSessions = 3;
  constexpr int kRounds = 4;
  std::string old = kHistoryCookie;
  for (int i = 0; i < 995; ++i)
    old += "old" + std::to_string(i) + "\n";
  WriteFile(File(".vexmor_history"), old);
  TerminalProcess terminals[kSessions];
  for (int s = 0; s < kSessions; ++s) {
    std::string folder = File("session" + std::to_string(s));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(terminals[s].Start(kSimulatedProgram, {"DemoServer"}, Env(), folder));
  }
  auto line = [](int s, int r) {
    std::string text = "s";
    text += std::to_string(s);
    text += '-';
    text += std::to_string(r);
    return text;
  };
  for (int r = 0; r < kRounds; ++r) {
    for (TerminalProcess& terminal : terminals)
      ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode())
          << terminal.screen();
    // Entered at once in all of them.
    for (int s = 0; s < kSessions; ++s)
      terminals[s].Type(line(s, r) + kEnter);
  }
  for (TerminalProcess& terminal : terminals) {
    ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
    terminal.Type(kUp + kUp + kEnter);
  }
  for (int s = 0; s < kSessions; ++s) {
    ASSERT_TRUE(terminals[s].WaitFor(kCommandPrompt) && terminals[s].WaitForRawMode());
    terminals[s].Type(kCtrlD);
    ChildResult result = terminals[s].Wait();
    EXPECT_EQ(result.exit_status, 0) << result.out;
    EXPECT_EQ(result.err, "") << s;
    std::vector<std::string> sent = SentOnScreen(result.out);
    ASSERT_EQ(sent.size(), kRounds + 1u) << result.out;
    EXPECT_EQ(sent.back(), line(s, kRounds - 2)) << "Up twice in session " << s;
  }
  // Each session's lines, and the one Up recalled again, after the old lines
  // that the cap leaves.
  std::vector<std::string> lines = HistoryLines(ReadFileOrEmpty(File(".vexmor_history")));
  const size_t kNew = static_cast<size_t>(kSessions) * (kRounds + 1);
  for (int s = 0; s < kSessions; ++s) {
    std::string prefix = line(s, 0);
    prefix.pop_back();
    std::vector<std::string> own;
    for (const std::string& kept : lines) {
      if (kept.starts_with(prefix))
        own.push_back(kept);
    }
    std::vector<std::string> entered;
    for (int r = 0; r < kRounds; ++r)
      entered.push_back(line(s, r));
    entered.push_back(line(s, kRounds - 2));
    EXPECT_EQ(own, entered) << "session " << s;
  }
  ASSERT_EQ(lines.size(), 1000u);
  std::vector<std::string> old_kept;
  for (size_t i = 995 - (1000 - kNew); i < 995; ++i)
    old_kept.push_back("old" + std::to_string(i));
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - kNew), old_kept);
}

// A write of the history file that fails, here past a limit on the size of
// files as on a full disk, leaves every line it held and is said once; the
// session goes on as before.
TEST_F(TerminalTest, AWriteThatFailsKeepsTheOldHistoryWhole) {
  std::string old = kHistoryCookie;
  for (int i = 0; i < 200; ++i)
    old += "show\\040task\\040" + std::to_string(i) + "\n";
  WriteFile(File(".vexmor_history"), old);
  TerminalOptions options;
  options.file_size_limit = static_cast<long>(old.size()) / 2;
  ChildResult result =
      SimulatedSession({Command("one"), Command("two"), Command(kUp + kUp + kUp)}, Env(), options);
  EXPECT_EQ(SentOnScreen(result.out), (std::vector<std::string>{"one", "two", "show task 199"}));
  EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), old);
  EXPECT_EQ(result.err, "vexmor: cannot write the history file " + File(".vexmor_history") +
                            " (File too large); it is left as it was, and this session's lines "
                            "are added to it when it can be written\n");
  // Nothing is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".vexmor_history.")) << entry.path();
}

TEST_F(TerminalTest, TheHistoryFileEmptyALinkOrOpenToOthers) {
  struct Case {
    std::string name;
    std::string before;  // the file's content before
    bool link;           // .vexmor_history a link to dotfiles/history
    mode_t mode;
    std::string after;
  } cases[] = {
      {"an empty file", "", false, 0600, kHistoryCookie + "one\n"},
      {"a link", kHistoryCookie + "old\n", true, 0600, kHistoryCookie + "old\none\nold\n"},
      {"open to others", kHistoryCookie + "old\n", false, 0644, kHistoryCookie + "old\none\nold\n"},
  };
  mkdir(File("dotfiles").c_str(), 0700);
  for (const Case& c : cases) {
    std::string file = c.link ? File("dotfiles/history") : File(".vexmor_history");
    WriteFile(file, c.before);
    chmod(file.c_str(), c.mode);
    if (c.link) {
      ASSERT_EQ(symlink("dotfiles/history", File(".vexmor_history").c_str()), 0);
    }
    ChildResult result = SimulatedSession({Command("one"), Command(kUp + kUp)}, Env());
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(SentOnScreen(result.out).back(), c.before.empty() ? "one" : "old") << c.name;
    EXPECT_EQ(ReadFileOrEmpty(file), c.after) << c.name;
    struct stat named = {};
    ASSERT_EQ(lstat(File(".vexmor_history").c_str(), &named), 0);
    EXPECT_EQ(S_ISLNK(named.st_mode), c.link) << c.name;
    struct stat written = {};
    ASSERT_EQ(stat(file.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0600u) << c.name;
    unlink(File(".vexmor_history").c_str());
    unlink(file.c_str());
  }
}

// Another process holds the history file's lock for longer than a write waits:
// the session goes on and says so once, and its lines are added once it can.
TEST_F(TerminalTest, ALockHeldElsewhereCostsOneLineAndNoLine) {
  WriteFile(File(".vexmor_history"), kHistoryCookie + "old\n");
  int held = open(File(".vexmor_history").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  TerminalProcess terminal;
  ASSERT_TRUE(terminal.Start(kSimulatedProgram, {"DemoServer"}, Env(), dir_.path()));
  // The first line waits for the lock as long as a write waits, 2 s, in vain;
  // the next ones only try it: the second comes back at once.
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
  terminal.Type("one" + kEnter);
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
  const auto typed = std::chrono::steady_clock::now();
  terminal.Type("two" + kEnter);
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - typed);
  EXPECT_LT(took.count(), 1000) << "the second line waited for the lock again";
  EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), kHistoryCookie + "old\n");
  close(held);
  terminal.Type(kCtrlD);
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(SentOnScreen(result.out), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(result.err, "vexmor: the history file " + File(".vexmor_history") +
                            " stays locked by another process; this session's lines are added "
                            "to it when it is free\n");
  EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), kHistoryCookie + "old\none\ntwo\n");
}

// A file as today's line editor wrote it, in a UTF-8 locale and in the C
// locale: its lines are recalled byte for byte.
TEST_F(TerminalTest, TodaysHistoryFilesAreRecalledAsTheyWereEntered) {
  WriteFile(File(".vexmor_history"), kHistoryCookie +
                                         "broadcast\\040caf\\M-C\\M-)\\040ouvert\n"
                                         "broadcast\\040caf\xc3\xa9\\040ferm\xc3\xa9\n"
                                         "show\\040server\n");
  ChildResult result = SimulatedSession(
      {Command(kUp), Command(kUp + kUp), Command(kUp + kUp + kUp + kUp)}, Env({"LC_ALL=C.UTF-8"}));
  EXPECT_EQ(SentOnScreen(result.out),
            (std::vector<std::string>{"show server", "broadcast caf\xc3\xa9 ferm\xc3\xa9",
                                      "broadcast caf\xc3\xa9 ouvert"}));
  EXPECT_EQ(result.err, "");
}

// A line typed with a blank before it is sent as any other, but kept out of the
// history: not in the file, not recalled in the next session.
TEST_F(TerminalTest, ALineWithABlankBeforeItStaysOutOfTheHistory) {
  ChildResult first = SimulatedSession({Command("show server"), Command(" load secret")}, Env());
  EXPECT_EQ(SentOnScreen(first.out), (std::vector<std::string>{"show server", "load secret"}));
  EXPECT_EQ(ReadFileOrEmpty(File(".vexmor_history")), kHistoryCookie + "show\\040server\n");
  ChildResult next = SimulatedSession({Command(kUp)}, Env());
  EXPECT_EQ(SentOnScreen(next.out), std::vector<std::string>{"show server"});
}

TEST_F(TerminalTest, ALineOverTheCapacityIsRefusedWhole) {
  std::vector<std::string> args = {"Srv", "/o:t.txt"};
  std::string long_line(300, 'x');
  Session({Command(long_line), Command("ok")}, Env(), args);
  EXPECT_EQ(Sent(), std::vector<std::string>{"ok"});
  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(ReadFileOrEmpty(File("t.txt")), &stamps),
            golden::kStart + golden::kFilePrompt + std::string(255, 'x') + "\n" +
                "Line not sent: it is longer than 255 characters.\n" + golden::kFilePrompt +
                "ok\n" + Record("ok") + "done\n" + golden::kFilePrompt + golden::kEnd);
}

TEST_F(TerminalTest, CtrlDOnAnEmptyLineEndsTheSessionAndOnALineDeletes) {
  ChildResult result = Session({Command("abc" + kLeft + kCtrlD)}, Env());
  EXPECT_EQ(Sent(), std::vector<std::string>{"ab"});
  // The console shows the end as without the editor: no "^D". (The terminal
  // writes each line feed as a carriage return and a line feed.)
  std::string screen = result.out;
  std::erase(screen, '\r');
  EXPECT_TRUE(screen.ends_with("program\n> " + golden::kEnd)) << LogQuote(result.out);
}

TEST_F(TerminalTest, CtrlCEndsTheProgramAndLeavesTheTerminalAsItWas) {
  TerminalProcess terminal;
  ASSERT_TRUE(Start(&terminal, golden::kSrv, Env()));
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("half a line" + kLeft + kCtrlC);
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore()));
  EXPECT_EQ(Sent(), std::vector<std::string>{});
}

// A thread of the runtime's that faults while the next line is read: the crash
// line says so, and the terminal is as it was.
TEST_F(TerminalTest, ACrashWhileALineIsReadLeavesTheTerminalAsItWas) {
  TerminalProcess terminal;
  ASSERT_TRUE(Start(&terminal, golden::kSrv, Env(), {},
                    "default 0 done\nthread ConsoleCommand 2 300 null\n"));
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("show" + kEnter);
  // The next line is being read when the thread faults, 300 ms after the command.
  EXPECT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.signal, SIGSEGV);
  EXPECT_EQ(result.err,
            "vexmor: the Velmora runtime failed on a thread of its own: invalid memory access "
            "(SIGSEGV)\n");
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore()));
  EXPECT_EQ(Sent(), std::vector<std::string>{"show"});
}

// The process that `parent` started, or -1.
pid_t ChildOf(pid_t parent) {
  DIR* proc = opendir("/proc");
  pid_t child = -1;
  while (struct dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    std::string stat = ReadFileOrEmpty(std::string("/proc/") + entry->d_name + "/stat");
    // pid (name) state ppid ...
    size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 4 > stat.size())
      continue;
    if (strtol(stat.c_str() + stat.find(' ', name_end + 2) + 1, nullptr, 10) == parent)
      child = static_cast<pid_t>(strtol(entry->d_name, nullptr, 10));
  }
  if (proc != nullptr)
    closedir(proc);
  return child;
}

// What is typed reaches the runtime as a pipe would send it, in any locale:
// characters of the locale, bytes of none, a character cut off. Up recalls the
// line as it was typed, also from the history file in the next session.
TEST_F(TerminalTest, EveryByteIsSentAsTypedInAnyLocale) {
  struct Case {
    std::string locale;
    std::string typed;
    std::string shown;  // on the screen as it is typed
  } cases[] = {
      {"C", "broadcast caf\xc3\xa9", "broadcast caf\\U+DCC3\\U+DCA9"},
      {"C", "broadcast caf\xe9 x", "broadcast caf\\U+DCE9 x"},
      {"C.UTF-8", "broadcast caf\xe9 x", "broadcast caf\\U+DCE9 x"},
      {"C.UTF-8", "broadcast caf\xc3", "broadcast caf\\U+DCC3"},
  };
  for (const Case& c : cases) {
    std::string name = c.locale + " " + LogQuote(c.typed);
    std::vector<std::string> env = Env({"LC_ALL=" + c.locale});
    unlink(File(".vexmor_history").c_str());
    ChildResult result = Session({Command(c.typed), Command(kUp)}, env);
    EXPECT_EQ(Sent(), (std::vector<std::string>{c.typed, c.typed})) << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_NE(result.out.find(c.shown), std::string::npos) << name << ": " << LogQuote(result.out);
    Session({Command(kUp)}, env);
    EXPECT_EQ(Sent(), std::vector<std::string>{c.typed}) << name;

    unlink(File("calls").c_str());
    ChildResult piped = RunChild(program_, golden::kSrv, env, c.typed + "\n", dir_.path());
    EXPECT_EQ(piped.exit_status, 0) << name;
    EXPECT_EQ(Sent(), std::vector<std::string>{c.typed}) << name << ", piped";
  }
}

// A signal at the prompt ends vexmor alone, and by that signal: the shell
// script that started it goes on and sees its status.
TEST_F(TerminalTest, ASignalAtThePromptEndsVexmorAloneByThatSignal) {
  struct Case {
    int signal;
    std::string status;
  } cases[] = {{SIGTERM, "status 143"}, {SIGHUP, "status 129"}, {SIGQUIT, "status 131"}};
  for (const Case& c : cases) {
    TerminalProcess terminal;
    ASSERT_TRUE(StartScript(&terminal, "\"$0\" Srv; echo \"status $?\""));
    ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << c.status;
    pid_t vexmor = ChildOf(terminal.pid());
    ASSERT_GT(vexmor, 0);
    kill(vexmor, c.signal);
    EXPECT_TRUE(terminal.WaitFor(c.status)) << terminal.screen();
    ChildResult result = terminal.Wait();
    EXPECT_EQ(result.exit_status, 0) << c.status << ": the script did not go on";
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore())) << c.status;
  }
}

// The editor's settings come from the file EDITRC names, else from ~/.editrc;
// set but empty, from none. Lines that begin with "vexmor:" are vexmor's, those
// for another program are not.
TEST_F(TerminalTest, TheEditorsSettingsComeFromEditrcOrHome) {
  WriteFile(File(".editrc"), "bind -s ^T home\nother:bind -s ^G other\n");
  WriteFile(File("named"), "bind -s ^T named\nvexmor:bind -s ^G mine\n");
  struct Case {
    std::string setting;  // EDITRC's, in the environment
    std::string sent;     // what "x", Ctrl+T, Ctrl+G, Enter sends
  } cases[] = {
      {"EDITRC", "xhome"},  // unset: ~/.editrc, not other's line
      {"EDITRC=" + File("named"), "xnamedmine"},
      {"EDITRC=", "x"},  // none: Ctrl+T swaps nothing, Ctrl+G rings
  };
  for (const Case& c : cases) {
    Session({Command("x" + kCtrlT + kCtrlG)}, Env({c.setting}));
    EXPECT_EQ(Sent(), std::vector<std::string>{c.sent}) << c.setting;
  }
}

// A user's own settings (here those of `stty -echoctl -iexten -echoe`) are
// those found after every way out of a session at the prompt.
TEST_F(TerminalTest, TheUsersOwnSettingsAreLeftAtEveryWayOut) {
  struct Case {
    std::string name;
    std::string script;  // the double's
    std::string first;   // typed at the first prompt, if anything
    std::string keys;    // typed at the prompt after it
    int sent;            // a signal sent then, or 0
    int ended_by;        // the signal that ends the process, or 0 for status 0
  } cases[] = {
      {"stop", "default 0 done\n", "", "stop" + kEnter, 0, 0},
      {"Ctrl+D", "default 0 done\n", "", kCtrlD, 0, 0},
      {"Ctrl+C", "default 0 done\n", "", "half" + kCtrlC, 0, SIGINT},
      {"SIGTERM", "default 0 done\n", "", "half", SIGTERM, SIGTERM},
      {"a crash of the runtime's thread", "default 0 done\nthread ConsoleCommand 2 300 null\n",
       "show" + kEnter, "half", 0, SIGSEGV},
  };
  for (const Case& c : cases) {
    TerminalProcess terminal;
    TerminalOptions options;
    options.local_modes_off = ECHOCTL | IEXTEN | ECHOE;
    ASSERT_TRUE(Start(&terminal, golden::kSrv, Env(), options, c.script));
    ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << c.name;
    if (!c.first.empty()) {
      terminal.Type(c.first);
      ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << c.name;
    }
    terminal.Type(c.keys);
    if (c.sent != 0) {
      terminal.WaitFor(c.keys);
      kill(terminal.pid(), c.sent);
    }
    ChildResult result = terminal.Wait();
    EXPECT_EQ(result.signal, c.ended_by) << c.name;
    if (c.ended_by == 0) {
      EXPECT_EQ(result.exit_status, 0) << c.name;
    }
    struct termios after = terminal.Settings();
    EXPECT_TRUE(SameSettings(after, terminal.SettingsBefore()))
        << c.name << ": local modes " << std::hex << terminal.SettingsBefore().c_lflag << " became "
        << after.c_lflag;
  }
}

// Lines typed after "stop", before vexmor has ended, are left on the terminal
// for what reads it next (the shell).
TEST_F(TerminalTest, LinesTypedAheadAfterStopAreLeftForTheShell) {
  TerminalProcess terminal;
  ASSERT_TRUE(Start(&terminal, golden::kSrv, Env()));
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("stop" + kEnter + "ls -l" + kEnter + "date" + kEnter);
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.exit_status, 0);
  std::string typed = terminal.TypedAhead();
  EXPECT_NE(typed.find("ls -l"), std::string::npos) << LogQuote(typed);
  EXPECT_NE(typed.find("date"), std::string::npos) << LogQuote(typed);
  EXPECT_EQ(Sent(), std::vector<std::string>{});
}

// Ctrl+Z stops vexmor with the terminal's settings as found; after `fg` the
// line is edited again and the session goes on.
TEST_F(TerminalTest, AfterCtrlZAndFgTheSessionGoesOn) {
  TerminalProcess terminal;
  // A shell with job control, as at a prompt: vexmor is stopped twice while
  // it reads one line, and each time the shell waits for Enter before fg.
  ASSERT_TRUE(StartScript(&terminal,
                          "set -m; \"$0\" Srv; echo \"stopped $?\"; read go; fg >/dev/null; "
                          "echo \"stopped again $?\"; read go; fg >/dev/null; echo \"status $?\""));
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("show" + kEnter);
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("half");
  for (const char* stopped : {"stopped 148", "stopped again 148"}) {
    SCOPED_TRACE(stopped);
    terminal.Type(kCtrlZ);
    ASSERT_TRUE(terminal.WaitFor(stopped)) << terminal.screen();
    EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore()));
    // Enter lets the shell go on to fg, which continues vexmor.
    terminal.Type(kEnter);
    ASSERT_TRUE(terminal.WaitForRawMode());
  }
  terminal.Type(kCtrlU + kUp + kEnter);
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
  terminal.Type(kCtrlD);
  EXPECT_TRUE(terminal.WaitFor("status 0")) << terminal.screen();
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"show", "show"}));
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore()));
}

// A terminal in non-blocking mode is waited for, as a pipe is, and is left in
// that mode: handed over so, or put so by the runtime during a command (at a
// terminal, standard output and input are one open file).
TEST_F(TerminalTest, ATerminalInNonBlockingModeIsWaitedFor) {
  struct Case {
    std::string name;
    bool handed_over;
    std::string script;
  } cases[] = {
      {"handed over", true, "default 0 done\n"},
      {"by the runtime", false, "default 0 done\nnon-blocking ConsoleCommand 2\n"},
  };
  for (const Case& c : cases) {
    TerminalProcess terminal;
    TerminalOptions options;
    options.non_blocking = c.handed_over;
    ASSERT_TRUE(Start(&terminal, golden::kSrv, Env(), options, c.script));
    bool prompted = true;
    for (const char* line : {"one", "two", "three"}) {
      prompted = prompted && terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode();
      // Long enough for the read to find nothing there yet.
      Pause(100);
      terminal.Type(line + kEnter);
    }
    prompted = prompted && terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode();
    EXPECT_TRUE(prompted) << c.name << "\n" << terminal.screen();
    terminal.Type(kCtrlD);
    ChildResult result = terminal.Wait();
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(Sent(), (std::vector<std::string>{"one", "two", "three"})) << c.name;
    EXPECT_TRUE(terminal.NonBlocking()) << c.name;
  }
}

// The runtime shares the terminal: stdout's descriptor is the terminal when it
// asks, as before a prompt of its own, and a timer of its own, whose signal
// interrupts a read, cuts no typed line short.
TEST_F(TerminalTest, TheRuntimeFindsTheTerminalBehindStdout) {
  TerminalProcess terminal;
  ASSERT_TRUE(
      Start(&terminal, golden::kSrv, Env(), {}, "default 0 done\nsay-terminal ConsoleCommand 2\n"));
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type("show" + kEnter);
  EXPECT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode());
  terminal.Type(kCtrlD);
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_NE(result.out.find("COMMAND SENT: show\r\nruntime: standard output is a terminal\r\n"),
            std::string::npos)
      << result.out;
}

TEST_F(TerminalTest, ARuntimesTimerCutsNoTypedLineShort) {
  TerminalProcess terminal;
  // Every 20 ms from the start: many ticks while each line is typed.
  ASSERT_TRUE(
      Start(&terminal, golden::kSrv, Env(), {}, "default 0 done\ntimer RuntimeInitialize 1 20\n"));
  for (const char* line : {"show", "second"}) {
    ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
    Pause(300);
    terminal.Type(std::string(line, 2));
    Pause(300);
    terminal.Type(std::string(line + 2) + kEnter);
  }
  ASSERT_TRUE(terminal.WaitFor(kCommandPrompt) && terminal.WaitForRawMode()) << terminal.screen();
  Pause(300);
  terminal.Type(kCtrlD);
  ChildResult result = terminal.Wait();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"show", "second"}));
  EXPECT_TRUE(SameSettings(terminal.Settings(), terminal.SettingsBefore()));
}

TEST_F(TerminalTest, WithoutATerminalThatCanBeDrivenLinesAreReadAsFromAPipe) {
  struct Case {
    std::string name;
    std::vector<std::string> env;
    bool output_to_file;
  } cases[] = {
      {"TERM=dumb", {"TERM=dumb"}, false},
      {"TERM unset", {"TERM"}, false},
      {"TERM unknown", {"TERM=no-such-terminal"}, false},
      {"output into a file", {}, true},
  };
  for (const Case& c : cases) {
    TerminalProcess terminal;
    TerminalOptions options;
    options.output_to_file = c.output_to_file;
    ASSERT_TRUE(Start(&terminal, golden::kSrv, Env(c.env), options));
    // Without an editor the terminal itself takes the line: each key's bytes
    // go to the program as they are, Up's escape sequence too.
    terminal.Type("show" + kUp + kEnter);
    terminal.Type(kCtrlD);
    ChildResult result = terminal.Wait();
    EXPECT_EQ(result.exit_status, 0) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
    EXPECT_EQ(Sent(), std::vector<std::string>{"show\033[A"}) << c.name;
    struct stat ignored;
    EXPECT_NE(stat(File(".vexmor_history").c_str(), &ignored), 0) << c.name;
  }
}

TEST_F(TerminalTest, TheRuntimeMovesNeitherTheHistoryNorTheEditor) {
  // As it starts, the runtime moves to another folder, and points HOME and
  // VEXMOR_HISTORY there and TERM at a terminal no editor drives.
  const std::string elsewhere = File("elsewhere");
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const std::string script = "default 0 done\nchdir RuntimeInitialize 1 " + elsewhere +
                             "\nsetenv RuntimeInitialize 1 HOME=" + elsewhere +
                             "\nsetenv RuntimeInitialize 1 VEXMOR_HISTORY=" + elsewhere +
                             "/named\nsetenv RuntimeInitialize 1 TERM=dumb\n";
  struct Case {
    std::string setting;  // the environment's change at start
    std::string file;     // where the history is then
  } cases[] = {
      {"VEXMOR_HISTORY", File(".vexmor_history")},
      {"VEXMOR_HISTORY=named", File("named")},  // from the folder vexmor started in
  };
  for (const Case& c : cases) {
    ChildResult result = Session({Command("first"), Command(kCtrlL + kUp)}, Env({c.setting}),
                                 golden::kSrv, {}, script);
    // Up recalled the line: the editor ran; and it cleared the screen as an
    // xterm's is cleared, which a dumb terminal's is not.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"first", "first"})) << c.setting;
    EXPECT_NE(result.out.find("\033[H\033[2J"), std::string::npos) << LogQuote(result.out);
    EXPECT_EQ(ReadFileOrEmpty(c.file), kHistoryCookie + "first\n") << c.setting;
    unlink(c.file.c_str());
    for (const char* name : {"/named", "/.vexmor_history"}) {
      struct stat ignored;
      EXPECT_NE(stat((elsewhere + name).c_str(), &ignored), 0) << c.setting << name;
    }
  }
}

// The double's script text for `bytes`: every byte that is not plain text as
// \xHH.
std::string ScriptText(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
  }
  return text;
}

// The command that gets the reply of case `i`.
std::string CaseCommand(size_t i) {
  std::string command = "c";
  command += std::to_string(i);
  return command;
}

// What the screen shows of `text` written to the terminal: it writes each
// line feed as CR LF.
std::string OnScreen(const std::string& text) {
  std::string screen;
  for (char c : text) {
    if (c == '\n')
      screen += '\r';
    screen += c;
  }
  return screen;
}

// A reply is the server's, and through it anyone's: at a terminal no byte of it
// may drive the terminal, and each shows as the trace writes it. Through a
// pipe and in the transcript it is every byte as sent.
TEST_F(TerminalTest, AtATerminalARepliesControlBytesAreShownNotObeyed) {
  struct Case {
    std::string reply;
    std::string shown;  // in a UTF-8 locale
    std::string shown_in_c;
  } cases[] = {
      {"\033[6n", "\\x1b[6n", "\\x1b[6n"},
      {"\033[c", "\\x1b[c", "\\x1b[c"},
      {"\033[?2004h", "\\x1b[?2004h", "\\x1b[?2004h"},
      {"\033[2J\033[3J", "\\x1b[2J\\x1b[3J", "\\x1b[2J\\x1b[3J"},
      {"Ann\n\033[1AEve", "Ann\n\\x1b[1AEve", "Ann\n\\x1b[1AEve"},
      {"Backup: FAILED\rBackup: ok    ", "Backup: FAILED\\rBackup: ok    ",
       "Backup: FAILED\\rBackup: ok    "},
      {"\033[8m", "\\x1b[8m", "\\x1b[8m"},
      {"\033(0", "\\x1b(0", "\\x1b(0"},
      {"\033]2;owned\033\\", "\\x1b]2;owned\\x1b\\", "\\x1b]2;owned\\x1b\\"},
      {"\033]52;c;cXVpdA==\033\\", "\\x1b]52;c;cXVpdA==\\x1b\\", "\\x1b]52;c;cXVpdA==\\x1b\\"},
      {"\033]0;title\a", "\\x1b]0;title\\x07", "\\x1b]0;title\\x07"},
      {"a\x7f"
       "b\bc",
       "a\\x7fb\\x08c", "a\\x7fb\\x08c"},
      // The C1 control CSI, U+009B: a control where the terminal takes UTF-8,
      // two bytes of letters in another character set.
      {"\xc2\x9b"
       "6n",
       "\\xc2\\x9b6n",
       "\xc2\x9b"
       "6n"},
      {"caf\xe9 na\xefve", "caf\xe9 na\xefve", "caf\xe9 na\xefve"},
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0",
       "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},
      {"a\tb\r\nc\r\n", "a\tb\r\nc\r\n", "a\tb\r\nc\r\n"},
  };
  // The probe takes the first reply.
  std::string script = "command 0 probe\n";
  std::vector<Step> steps;
  for (size_t i = 0; i < std::size(cases); ++i) {
    script += "command 0 <" + ScriptText(cases[i].reply) + ">\n";
    steps.push_back(Command(CaseCommand(i)));
  }
  for (const char* locale : {"C.UTF-8", "C"}) {
    ChildResult result = Session(steps, Env({std::string("LC_ALL=") + locale}), golden::kSrv, {},
                                 script + "default 0 done\n");
    std::vector<std::string> not_shown;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const std::string& shown = std::string(locale) == "C" ? c.shown_in_c : c.shown;
      if (result.out.find(OnScreen("COMMAND SENT: " + CaseCommand(i) + "\n<" + shown + ">\n")) ==
          std::string::npos)
        not_shown.push_back(LogQuote(c.reply));
    }
    EXPECT_EQ(not_shown, std::vector<std::string>{}) << locale << "; the screen:\n"
                                                     << LogQuote(result.out);
  }

  std::string typed;
  for (size_t i = 0; i < std::size(cases); ++i)
    typed += CaseCommand(i) + "\n";
  WriteFile(File("script"), script + "default 0 done\n");
  ChildResult piped =
      RunChild(program_, {"Srv", "/o:t.txt"}, Env({"LC_ALL=C.UTF-8"}), typed, dir_.path());
  EXPECT_EQ(piped.exit_status, 0);
  std::string transcript = ReadFileOrEmpty(File("t.txt"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string as_sent = "COMMAND SENT: " + CaseCommand(i) + "\n<" + cases[i].reply + ">\n";
    EXPECT_NE(piped.out.find(as_sent), std::string::npos) << LogQuote(cases[i].reply);
    EXPECT_NE(transcript.find(as_sent), std::string::npos) << LogQuote(cases[i].reply);
  }
}

// A reply that asks the terminal where its cursor is and what it is: were the
// queries obeyed, the terminal's answers would come as typed before the next
// line, and a "quit" would go out as another command, without the question.
TEST_F(TerminalTest, AfterARepliesQueriesQuitStillAsksTheQuestion) {
  for (const char* term : {"TERM=xterm", "TERM=dumb"}) {
    bool editor = std::string(term) == "TERM=xterm";
    TerminalProcess terminal;
    ASSERT_TRUE(Start(&terminal, golden::kSrv, Env({term}), {},
                      "command 0 probe\ncommand 0 Users: ann\\x1b[6n\\x1b[c\ndefault 0 done\n"));
    ASSERT_TRUE(terminal.WaitFor(kCommandPrompt)) << term;
    ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << term;
    terminal.Type("users" + kEnter);
    ASSERT_TRUE(terminal.WaitFor(kCommandPrompt)) << term << terminal.screen();
    ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << term;
    // The terminal's answers, had it been given the queries.
    if (terminal.screen().find("\033[6n") != std::string::npos)
      terminal.Type("\033[12;4R");
    if (terminal.screen().find("\033[c") != std::string::npos)
      terminal.Type("\033[?1;2c");
    terminal.Type("quit" + kEnter);
    EXPECT_TRUE(terminal.WaitFor(kAnswerPrompt, 3)) << term << "; the screen:\n"
                                                    << LogQuote(terminal.screen());
    ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << term;
    terminal.Type("n" + kEnter);
    EXPECT_TRUE(terminal.WaitFor(kCommandPrompt)) << term;
    ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << term;
    terminal.Type(kCtrlD);
    ChildResult result = terminal.Wait();
    EXPECT_EQ(result.exit_status, 0) << term;
    EXPECT_EQ(Sent(), std::vector<std::string>{"users"}) << term;
  }
}

// A terminal left with bracketed paste on wraps each paste in markers: the
// read takes them out, so that a pasted "quit" is asked about and a paste of
// several lines is those lines typed.
TEST_F(TerminalTest, APasteArrivesAsPastedWhateverModeTheTerminalIsIn) {
  const std::string begin = "\033[200~";
  const std::string end = "\033[201~";
  struct Case {
    std::string pasted;
    bool asks;
    std::vector<std::string> sent;
  } cases[] = {
      {begin + "quit" + end + kEnter, true, {}},
      {begin + "show a" + kEnter + "show b" + kEnter + end, false, {"show a", "show b"}},
      // Other keys that begin as the markers do go on as typed.
      {begin + "\033[A" + "x" + end + kEnter, false, {"\033[Ax"}},
  };
  for (const char* term : {"TERM=xterm", "TERM=dumb"}) {
    bool editor = std::string(term) == "TERM=xterm";
    for (const Case& c : cases) {
      if (editor && c.sent.size() == 1)
        continue;  // the editor takes Up as Up
      std::string name = std::string(term) + " " + LogQuote(c.pasted);
      TerminalProcess terminal;
      ASSERT_TRUE(Start(&terminal, golden::kSrv, Env({term})));
      ASSERT_TRUE(terminal.WaitFor(kCommandPrompt)) << name;
      ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << name;
      terminal.Type(c.pasted);
      if (c.asks) {
        EXPECT_TRUE(terminal.WaitFor(kAnswerPrompt, 3)) << name << "; the screen:\n"
                                                        << LogQuote(terminal.screen());
        ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << name;
        terminal.Type("n" + kEnter);
      }
      for (size_t i = 0; i < (c.asks ? 1 : c.sent.size()); ++i)
        EXPECT_TRUE(terminal.WaitFor(kCommandPrompt)) << name;
      ASSERT_TRUE(!editor || terminal.WaitForRawMode()) << name;
      // The terminal itself holds a marker after the last line end until the
      // line is ended: the first Ctrl+D hands it over.
      if (!editor && !c.pasted.ends_with(kEnter))
        terminal.Type(kCtrlD);
      terminal.Type(kCtrlD);
      ChildResult result = terminal.Wait();
      EXPECT_EQ(result.exit_status, 0) << name;
      EXPECT_EQ(Sent(), c.sent) << name;
    }
  }
}

}  // namespace
