// The trace of the runtime's calls (VEXMOR_TRACE) against the test double: every
// call in order with its arguments and results, nested where the runtime calls
// the program, the crash line, and a session that is the same byte for byte
// with the trace as without it. Time stamps, threads, durations and addresses
// are masked, and the stamps checked on their own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/time_stamp.h"
#include "tests/time_zone.h"
#include "tests/waiting.h"

namespace {

using namespace golden;

#ifdef VEXMOR_WINDOWS_BITS
constexpr int kWindowsBits = VEXMOR_WINDOWS_BITS;
#else
constexpr int kWindowsBits = 0;
#endif

const std::vector<std::string> kArgs = {"Srv", "/o:t.txt"};

// `bytes` with each record's time stamp as HH:MM:SS: two runs a second apart
// differ there alone.
std::string Unstamped(const std::string& bytes) {
  std::vector<std::string> stamps;
  return NormalizeStamps(bytes, &stamps);
}

// A trace as the tests compare it.
struct Trace {
  std::vector<std::string> header;  // the lines before the first call's
  std::string calls;                // the lines from there on, masked
  std::vector<std::string> stamps;  // each call line's time of day, HH:MM:SS.uuuuuu
  std::set<std::string> threads;    // the threads the calls were made on
  std::vector<std::string> on;      // the thread of each call line, in order
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `line` begins with a call line's time stamp and thread,
// "HH:MM:SS.uuuuuu [N] ", and if so its length.
size_t CallPrefix(const std::string& line) {
  constexpr size_t kStamp = 15;
  if (line.size() < kStamp + 4 || !IsStampShaped(line.substr(0, kStampSize)) ||
      line[kStampSize] != '.' || line.compare(kStamp, 2, " [") != 0)
    return 0;
  for (size_t i = kStampSize + 1; i < kStamp; ++i) {
    if (!IsDigit(line[i]))
      return 0;
  }
  size_t end = line.find("] ", kStamp + 2);
  return end == std::string::npos ? 0 : end + 2;
}

// `line` with every address, "0x" and hexadecimal digits that no "(" comes
// before (a status's hexadecimal form), written ADDR, and a duration at its
// end written N.
std::string Masked(const std::string& line) {
  std::string masked;
  for (size_t i = 0; i < line.size();) {
    if (line.compare(i, 2, "0x") == 0 && (i == 0 || line[i - 1] != '(')) {
      masked += "ADDR";
      i += 2;
      while (i < line.size() && (IsDigit(line[i]) || (line[i] >= 'a' && line[i] <= 'f')))
        ++i;
    } else {
      masked += line[i++];
    }
  }
  size_t after = masked.rfind(" after ");
  if (after != std::string::npos && masked.ends_with(" us") &&
      masked.find_first_not_of("0123456789", after + 7) == masked.size() - 3)
    masked = masked.substr(0, after) + " after N us";
  return masked;
}

Trace ReadTrace(const std::string& bytes) {
  Trace trace;
  std::string text = FromTargetText(bytes);
  bool in_calls = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "the trace ends inside a line: " << text.substr(at);
      break;
    }
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t prefix = CallPrefix(line);
    if (prefix > 0) {
      in_calls = true;
      trace.stamps.push_back(line.substr(0, 15));
      trace.on.push_back(line.substr(17, prefix - 19));
      trace.threads.insert(trace.on.back());
      trace.calls += Masked(line.substr(prefix)) + "\n";
    } else if (in_calls) {
      trace.calls += line + "\n";
    } else {
      trace.header.push_back(line);
    }
  }
  return trace;
}

// The indentation of a call `depth` calls deep.
std::string Indent(int depth) {
  return std::string(static_cast<size_t>(2 * depth), ' ');
}

// An entry point's name as the trace gives it: with its ordinal on Windows.
std::string Name(const std::string& name, int ordinal) {
  return kWindowsTarget && ordinal > 0 ? name + "#" + std::to_string(ordinal) : name;
}

std::string Before(int depth, const std::string& name, int ordinal, const std::string& args = "") {
  return Indent(depth) + "> " + Name(name, ordinal) + (args.empty() ? "" : " ") + args + "\n";
}

std::string After(int depth, const std::string& name, int ordinal, const std::string& rest = "") {
  return Indent(depth) + "< " + Name(name, ordinal) + rest + " after N us\n";
}

class TraceTest : public GoldenTest {
 protected:
  // Runs vexmor as Run does, with VEXMOR_TRACE set to `trace` (a file of the
  // scratch folder) unless it is null.
  GoldenRun RunTraced(const std::vector<std::string>& args, const char* trace,
                      std::string_view input, std::string_view script) {
    std::vector<std::string> env;
    if (trace != nullptr)
      env.push_back("VEXMOR_TRACE=" + TargetPath(File(trace)));
    return RunProgram(program_, args, env, input, script);
  }

  // The argument vector as the trace shows it.
  std::string Argv(const std::vector<std::string>& args) const {
    std::string argv = "ADDR[";
    argv += LogQuote(TargetPath(program_));
    for (const std::string& arg : args) {
      argv += ' ';
      argv += LogQuote(arg);
    }
    argv += ']';
    return argv;
  }

  // The trace of a whole run around `session`, the session's calls at `depth`
  // 0: `nested` puts them inside RuntimeBeginProgram's call of the entry point.
  std::string Bracket(const std::vector<std::string>& args, bool nested,
                      const std::string& session) const {
    const std::string argv = Argv(args);
    const std::string count = "argc=" + std::to_string(args.size() + 1) + " argv=" + argv;
    const std::string ok = " = 0 (0x0000)";
    std::string trace =
        Before(0, "RuntimeInitialize", 15, count) + After(0, "RuntimeInitialize", 15, ok) +
        Before(0, "RuntimeProcessArguments", 51, count + " argcOut=ADDR argvOut=ADDR") +
        After(0, "RuntimeProcessArguments", 51,
              ok + " *argcOut=" + std::to_string(args.size() + 1) + " *argvOut=" + argv) +
        Before(0, "RuntimeBeginProgram", 25, "entry=ADDR " + count + " zero1=null zero2=null");
    if (nested) {
      trace += Before(1, "entry", 0, count) + Indented(session, 2) + After(1, "entry", 0, ok) +
               After(0, "RuntimeBeginProgram", 25, ok);
    } else {
      trace += After(0, "RuntimeBeginProgram", 25, ok) + session;
    }
    return trace + Before(0, "RuntimeEndProgram", 52, count) + After(0, "RuntimeEndProgram", 52) +
           Before(0, "RuntimeTerminate", 13) + After(0, "RuntimeTerminate", 13);
  }

  static std::string Indented(const std::string& lines, int depth) {
    std::string indented;
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find('\n', at) + 1;
      indented += Indent(depth) + lines.substr(at, end - at);
      at = end;
    }
    return indented;
  }
};

// The calls of `command`, answered with handle `handle` and `reply`.
std::string Replied(const std::string& command, int handle, const std::string& reply) {
  const std::string h = std::to_string(handle);
  return Before(0, "ConsoleCommand", 2239,
                "server=\"Srv\" command=" + LogQuote(command) + " response=ADDR") +
         After(0, "ConsoleCommand", 2239, " = 0 (0x0000) *response=" + h) +
         Before(0, "LockResponse", 182, "response=" + h) +
         After(0, "LockResponse", 182,
               " = ADDR length=" + std::to_string(reply.size()) + " " + LogQuote(reply)) +
         Before(0, "UnlockResponse", 183, "response=" + h) + After(0, "UnlockResponse", 183) +
         Before(0, "FreeResponse", 143, "response=" + h) + After(0, "FreeResponse", 143);
}

const std::string kTracedProbe =
    Before(0, "ConsoleCommand", 2239, "server=\"Srv\" command=\"\" response=ADDR") +
    After(0, "ConsoleCommand", 2239, " = 0 (0x0000) *response=1") +
    Before(0, "FreeResponse", 143, "response=1") + After(0, "FreeResponse", 143);

TEST_F(TraceTest, EveryCallIsTracedInOrderWithItsArgumentsAndResults) {
  // A reply, an empty reply, a failing command and its status text, a declined
  // shutdown and stop; run by the bracket, and by the runtime from inside
  // RuntimeBeginProgram, where the calls are nested in the entry point's, on
  // the thread that called RuntimeBeginProgram or on a thread of its own.
  const std::string script =
      "status-text 258 Server not responding\n"
      "command 0 \n"
      "command 0 TASK1  running\\n\n"
      "command 0 \n"
      "command 0x0102 \n";
  const std::string session =
      kTracedProbe + Replied("show", 2, "TASK1  running\n") + Replied("list", 3, "") +
      Before(0, "ConsoleCommand", 2239, "server=\"Srv\" command=\"fail\" response=ADDR") +
      // The handle a failed command did not store is not shown; a code, a
      // capacity and LoadStatusText's result are numbers, not statuses.
      After(0, "ConsoleCommand", 2239, " = 258 (0x0102)") +
      Before(0, "LoadStatusText", 707, "module=null code=258 text=ADDR capacity=255") +
      After(0, "LoadStatusText", 707, " = 1 text=\"Server not responding\"");
  struct Case {
    const char* what;
    std::string entering;  // what the script says of calling the entry point
    bool nested;
    bool own_thread;
  } cases[] = {
      {"from the bracket", "", false, false},
      {"nested", "enter 1\n", true, false},
      {"nested on a thread of the runtime's", "enter 1\nenter-on-thread\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GoldenRun run =
        RunTraced(kArgs, "trace", "show\nlist\nfail\nquit\nn\nstop\n", c.entering + script);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    Trace trace = ReadTrace(ReadFileOrEmpty(File("trace")));
    EXPECT_EQ(trace.calls, Bracket(kArgs, c.nested, session));
    for (const std::string& stamp : trace.stamps) {
      EXPECT_TRUE(IsTimeOfDay(stamp.substr(0, kStampSize))) << stamp;
      EXPECT_EQ(stamp.find_first_not_of("0123456789", kStampSize + 1), std::string::npos) << stamp;
    }
    if (c.own_thread) {
      // From the entry point's line to its end, the calls are on the runtime's
      // thread; the five lines before and after, on vexmor's.
      ASSERT_GT(trace.on.size(), 10u);
      std::vector<std::string> expected(trace.on.size(), trace.on[0]);
      std::fill(expected.begin() + 5, expected.end() - 5, trace.on[5]);
      EXPECT_EQ(trace.on, expected);
      EXPECT_NE(trace.on[5], trace.on[0]);
    } else {
      EXPECT_EQ(trace.threads.size(), 1u);
    }
    unlink(File("trace").c_str());
  }
}

TEST_F(TraceTest, TheHeaderNamesTheProgramTheCommandLineAndTheLibraryOrWhyNoneLoaded) {
  // The program beside the test double, which loads; and a copy of it beside
  // a runtime file that is no library, which stops the run before any call:
  // the header says why.
  const std::string bin = File("bin");
  std::filesystem::create_directory(bin);
  const std::string copy = bin + "/" + std::filesystem::path(program_).filename().string();
  std::filesystem::copy_file(program_, copy);
  WriteFile(bin + "/" + kRuntimeLibrary, "not a library\n");
  const std::string platform = !kWindowsTarget      ? "Linux x86_64"
                               : kWindowsBits == 32 ? "Windows x86"
                                                    : "Windows x64";
  for (const std::string& program : {program_, copy}) {
    const bool loads = program == program_;
    SCOPED_TRACE(program);
    unlink(File("trace").c_str());
    GoldenRun run =
        RunProgram(program, kSrv, {"VEXMOR_TRACE=" + TargetPath(File("trace"))}, "stop\n", "");
    Trace trace = ReadTrace(ReadFileOrEmpty(File("trace")));
    ASSERT_EQ(trace.header.size(), loads && kWindowsTarget ? 6u : 5u);
    EXPECT_EQ(trace.header[0], "vexmor 1.0a trace, " + platform);
    EXPECT_EQ(trace.header[1], "command line: " + LogQuote(TargetPath(program)) + " \"Srv\"");
    EXPECT_TRUE(trace.header[2].starts_with("process: ")) << trace.header[2];
    EXPECT_EQ(trace.header[2].find_first_not_of("0123456789", 9), std::string::npos);
    EXPECT_TRUE(trace.header[3].starts_with("started: 20")) << trace.header[3];
    if (!loads) {
      // The reason is the one vexmor gives on standard error.
      EXPECT_EQ(run.exit_status, 1);
      ASSERT_TRUE(run.err.starts_with("vexmor: cannot load ") && run.err.ends_with("\n"))
          << run.err;
      EXPECT_EQ(trace.header[4], "library: none loaded: " + run.err.substr(8, run.err.size() - 9));
      EXPECT_EQ(trace.calls, "");
      continue;
    }
    const std::string library = "library: " + TargetPath(VEXMOR_DOUBLE_LIBRARY) + ", " +
                                std::to_string(std::filesystem::file_size(VEXMOR_DOUBLE_LIBRARY)) +
                                " bytes, modified 20";
    EXPECT_TRUE(trace.header[4].starts_with(library)) << trace.header[4] << "\n" << library;
    if (kWindowsTarget) {
      EXPECT_EQ(trace.header[5], "library version: none in its resources");
    }
  }
}

// In a folder of any name (on Windows one the ANSI code page cannot hold, in
// which a name would have "?" or a look-alike in it and name no file) the
// header names the program and the library by their exact paths, with the
// library's size and modification time.
TEST_F(TraceTest, TheHeaderNamesTheFilesInAFolderOfAnyNameExactly) {
  ScopedTimeZone utc("UTC");
  constexpr time_t kModified = 1623758400;  // 2021-06-15 12:00:00 UTC
  const char* const folders[] = {"Дмитрий", "wō€"};
  for (size_t i = 0; i < std::size(folders); ++i) {
    const char* folder = folders[i];
    SCOPED_TRACE(folder);
    const std::string bin = File(folder);
    std::filesystem::create_directory(bin);
    const std::string program = bin + "/" + std::filesystem::path(program_).filename().string();
    const std::string library = bin + "/" + kRuntimeLibrary;
    std::filesystem::copy_file(program_, program);
    std::filesystem::copy_file(VEXMOR_DOUBLE_LIBRARY, library);
    const struct timespec times[2] = {{kModified, 0}, {kModified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), times, 0), 0);
    // Named in the code page: a name it cannot hold is refused.
    const std::string trace_file = File("trace-" + std::to_string(i));
    GoldenRun run =
        RunProgram(program, kSrv, {"VEXMOR_TRACE=" + TargetPath(trace_file)}, "stop\n", "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    Trace trace = ReadTrace(ReadFileOrEmpty(trace_file));
    ASSERT_EQ(trace.header.size(), kWindowsTarget ? 6u : 5u);
    EXPECT_EQ(trace.header[1], "command line: " + LogQuote(TargetPath(program)) + " \"Srv\"");
    EXPECT_EQ(trace.header[4], "library: " + TargetPath(library) + ", " +
                                   std::to_string(std::filesystem::file_size(library)) +
                                   " bytes, modified 2021-06-15 12:00:00 +0000" +
                                   (kWindowsTarget ? "" : " (UTC)"));
    if (kWindowsTarget) {
      EXPECT_EQ(trace.header[5], "library version: none in its resources");
    }
  }
}

TEST_F(TraceTest, ACrashLeavesItsCallAndTheCrashLineLast) {
  ChildProcess child;
  ASSERT_TRUE(StartProgram(&child, program_, kArgs, {"VEXMOR_TRACE=" + TargetPath(File("trace"))},
                           "default 0 done\ncrash ConsoleCommand 3 null\n", {}));
  child.Write("show\ncrash\n");
  GoldenRun run = Finish(&child, Ending::kCrash);
  const std::string crash = "vexmor: the Velmora runtime failed in ConsoleCommand: " +
                            std::string(kWindowsTarget ? "access violation (exception 0xC0000005)"
                                                       : "invalid memory access (SIGSEGV)") +
                            "\n";
  EXPECT_EQ(run.err, crash);
  std::string calls = ReadTrace(ReadFileOrEmpty(File("trace"))).calls;
  EXPECT_TRUE(calls.ends_with(
      Before(0, "ConsoleCommand", 2239, "server=\"Srv\" command=\"crash\" response=ADDR") + crash))
      << calls;
}

TEST_F(TraceTest, AHangingCallIsInTheTraceWhileItHangs) {
  ChildProcess child;
  ASSERT_TRUE(StartProgram(
      &child, program_, kArgs, {"VEXMOR_TRACE=" + TargetPath(File("trace"))},
      "default 0 done\nblock ConsoleCommand 2 " + Escaped(TargetPath(File("never"))) + "\n", {}));
  child.Write("slow\n");
  const std::string hanging =
      Before(0, "ConsoleCommand", 2239, "server=\"Srv\" command=\"slow\" response=ADDR");
  std::string calls;
  WaitUntil(
      10000,
      [&] {
        calls = ReadTrace(ReadFileOrEmpty(File("trace"))).calls;
        return calls.ends_with(hanging);
      },
      10);
  EXPECT_TRUE(calls.ends_with(hanging)) << calls;
  child.Kill(SIGKILL);
  Finish(&child, Ending::kCrash);
}

TEST_F(TraceTest, TheSessionIsTheSameWithTheTraceAsWithout) {
  const std::string input = "show\n\xE9t\xE9\nquit\nn\nbad\nstop\n";
  const std::string script =
      "status-text 258 Server not responding\ncommand 0 \ncommand 0 r\\xe9ply\\n\n"
      "command 0 \ncommand 0x0102 \n";
  GoldenRun plain = RunTraced(kArgs, nullptr, input, script);
  std::string transcript = Unstamped(ReadFileOrEmpty(File("t.txt")));
  unlink(File("t.txt").c_str());
  GoldenRun traced = RunTraced(kArgs, "trace", input, script);
  EXPECT_EQ(Unstamped(traced.bytes), Unstamped(plain.bytes));
  EXPECT_EQ(traced.out, plain.out);
  EXPECT_EQ(traced.err, plain.err);
  EXPECT_EQ(traced.calls, plain.calls);
  EXPECT_EQ(traced.exit_status, plain.exit_status);
  EXPECT_EQ(Unstamped(ReadFileOrEmpty(File("t.txt"))), transcript);
  EXPECT_NE(ReadFileOrEmpty(File("trace")), "");
}

TEST_F(TraceTest, WithoutTheVariableOrWithItEmptyNoFileIsMade) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "unset");
    std::vector<std::string> before = SessionFiles();
    GoldenRun run = RunProgram(program_, kSrv, {empty ? "VEXMOR_TRACE=" : "VEXMOR_UNRELATED=1"},
                               "show\nstop\n", "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(SessionFiles(), before);
  }
}

TEST_F(TraceTest, TheFileIsTheOwnersAloneAndAppendedTo) {
  mode_t mask = umask(0);  // not the mask's doing
  RunTraced(kSrv, "trace", "stop\n", "");
  umask(mask);
  struct stat status;
  ASSERT_EQ(stat(File("trace").c_str(), &status), 0);
  // A file Windows makes takes its permissions from its folder.
  if (!kWindowsTarget) {
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }
  std::string first = ReadFileOrEmpty(File("trace"));
  RunTraced(kSrv, "trace", "stop\n", "");
  std::string both = ReadFileOrEmpty(File("trace"));
  EXPECT_TRUE(both.starts_with(first));
  EXPECT_GT(both.size(), first.size());
}

TEST_F(TraceTest, ATraceThatCannotBeWrittenCostsOneLineAndTheSessionGoesOn) {
  GoldenRun plain = RunTraced(kArgs, nullptr, "show\nstop\n", "default 0 done\n");
  std::string transcript = Unstamped(ReadFileOrEmpty(File("t.txt")));
  // Beside a file that a look-alike of the Windows name would open.
  WriteFile(File("troce"), "kept\n");
  const std::string unusable = "vexmor: cannot open the trace: VEXMOR_TRACE names it by ";
  enum class Where { kEvery, kPosix, kWindows };
  struct Case {
    std::string path;     // as VEXMOR_TRACE gives it
    std::string message;  // the line on standard error, up to the reason
    Where where;
  } cases[] = {
      {TargetPath(File("missing/trace")),
       "vexmor: cannot open the trace " + TargetPath(File("missing/trace")) + ": ", Where::kEvery},
      // Shown as it is, not taken for directives of the line's format.
      {TargetPath(File("missing%s%n/trace")),
       "vexmor: cannot open the trace " + TargetPath(File("missing%s%n/trace")) + ": ",
       Where::kEvery},
      // A disk that is full: the header's first line cannot be written.
      {"/dev/full", "vexmor: cannot write the trace /dev/full: ", Where::kPosix},
      {TargetPath(File(std::string(5000, 'x'))), unusable, Where::kEvery},
      // "Best fit" would make it troce: a name the code page cannot hold.
      {TargetPath(File("tr\u014Dce")), unusable, Where::kWindows},
  };
  for (const Case& c : cases) {
    if ((kWindowsTarget && c.where == Where::kPosix) ||
        (!kWindowsTarget && c.where == Where::kWindows))
      continue;
    SCOPED_TRACE(c.path);
    unlink(File("t.txt").c_str());
    GoldenRun run =
        RunProgram(program_, kArgs, {"VEXMOR_TRACE=" + c.path}, "show\nstop\n", "default 0 done\n");
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_TRUE(run.err.ends_with("; going on without it\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(Unstamped(run.bytes), Unstamped(plain.bytes));
    EXPECT_EQ(run.calls, plain.calls);
    EXPECT_EQ(run.exit_status, plain.exit_status);
    EXPECT_EQ(Unstamped(ReadFileOrEmpty(File("t.txt"))), transcript);
  }
  EXPECT_FALSE(std::filesystem::exists(File("missing")));
  EXPECT_EQ(ReadFileOrEmpty(File("troce")), "kept\n");
}

}  // namespace
