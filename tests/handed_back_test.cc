// What a runtime written apart from the program's header hands back at the
// first contact: argument vectors that cannot be used, a reply at an address
// nobody may read, a handle it never stored. Each is refused or named as the
// runtime's, with the trace on as without it, and nothing that nobody set is
// read or shown.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"

namespace {

using namespace golden;
namespace fs = std::filesystem;

// Whether the program is built with AddressSanitizer, which cannot run under
// valgrind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const std::string kTerminated = "handing-back runtime: terminated\n";
const std::string kAccessFault =
    kWindowsTarget ? "access violation (exception 0xC0000005)" : "invalid memory access (SIGSEGV)";

// The run ended as an invalid memory access ends a process: on Windows with
// the exception's code as its status, of which wine's parent sees the low
// byte, 0x05; on POSIX by SIGSEGV.
void ExpectEndedByAccessFault(const ChildResult& run) {
  if (kWindowsTarget)
    EXPECT_EQ(run.exit_status, 0x05);
  else
    EXPECT_EQ(run.signal, SIGSEGV);
}

// How the trace's line after a call of `name` begins: with its ordinal on
// Windows.
std::string After(const std::string& name, int ordinal) {
  std::string after = "< " + name;
  if (kWindowsTarget)
    after.append("#").append(std::to_string(ordinal));
  return after;
}

class HandedBackTest : public GoldenTest {
 protected:
  // vexmor with the handing-back runtime beside it, in a folder of its own.
  void SetUp() override {
    fs::create_directories(File("bin"));
    program_path_ = File("bin/" + fs::path(VEXMOR_PROGRAM).filename().string());
    fs::copy_file(VEXMOR_PROGRAM, program_path_);
    fs::copy_file(VEXMOR_HANDING_BACK_RUNTIME, File(std::string("bin/") + kRuntimeLibrary));
  }

  // Runs it with `args` and `input`, and with the trace in the file "trace"
  // when `traced`. Under `launcher` (valgrind and its options), when given.
  ChildResult RunIt(const std::vector<std::string>& args, const std::string& input, bool traced,
                    const std::vector<std::string>& launcher = {}) {
    unlink(File("trace").c_str());
    std::vector<std::string> env;
    if (traced)
      env.push_back("VEXMOR_TRACE=" + TargetPath(File("trace")));
    if (launcher.empty())
      return RunChild(program_path_, args, env, input, dir_.path());
    std::vector<std::string> rest(launcher.begin() + 1, launcher.end());
    rest.push_back(program_path_);
    rest.insert(rest.end(), args.begin(), args.end());
    return RunChild(launcher[0], rest, env, input, dir_.path());
  }

  // The trace's lines from the first call's on, without the time and thread.
  std::string TracedCalls() const {
    std::string text = FromTargetText(ReadFileOrEmpty(File("trace")));
    std::string calls;
    size_t first = text.find("] > ");
    if (first == std::string::npos)
      return "";
    size_t line_start = text.rfind('\n', first);
    for (size_t at = line_start == std::string::npos ? 0 : line_start + 1; at < text.size();) {
      size_t end = text.find('\n', at);
      end = end == std::string::npos ? text.size() : end + 1;
      std::string line = text.substr(at, end - at);
      // A call's line: "HH:MM:SS.uuuuuu [N] > ..."; a crash line as it is.
      size_t mark = line.find("] ");
      bool call =
          line.size() > 16 && line[2] == ':' && line[15] == ' ' && mark != std::string::npos;
      calls += call ? line.substr(mark + 2) : line;
      at = end;
    }
    return calls;
  }

  std::string program_path_;
};

TEST_F(HandedBackTest, ArgumentsThatCannotBeUsedAreRefusedAndBlamedOnTheRuntime) {
  const std::string refused = "vexmor: the Velmora runtime's RuntimeProcessArguments handed back ";
  struct Case {
    const char* how;  // the server name, which tells the runtime what to store
    std::string err;  // empty: the run ends in a crash with `crash`
    std::string crash;
    std::string result;  // how the trace's line after the call begins
  } cases[] = {
      {"null-vector", refused + "3 arguments and no vector\n", "",
       After("RuntimeProcessArguments", 51) + " = 0 (0x0000) *argcOut=3 *argvOut=null after "},
      {"null-inside", refused + "3 arguments, of which argument 1 is a null pointer\n", "",
       After("RuntimeProcessArguments", 51) + " = 0 (0x0000) *argcOut=3 *argvOut=0x"},
      {"negative-count", refused + "an argument count of -1\n", "",
       After("RuntimeProcessArguments", 51) + " = 0 (0x0000) *argcOut=-1 *argvOut=0x"},
      // The two entries it has can be read, the next cannot: the fault comes
      // while vexmor reads the vector, and is the runtime's.
      {"short-vector", "",
       "vexmor: the Velmora runtime's argument vector (RuntimeProcessArguments) could not be "
       "read: " +
           kAccessFault + "\n",
       After("RuntimeProcessArguments", 51) + " = 0 (0x0000) *argcOut=200 *argvOut=0x"},
  };
  for (const Case& c : cases) {
    for (bool traced : {false, true}) {
      SCOPED_TRACE(std::string(c.how) + (traced ? ", traced" : ""));
      ChildResult run = RunIt({c.how, "/o:t.txt"}, "show\nstop\n", traced);
      EXPECT_EQ(run.out, "");
      // Nothing of the session: no transcript either.
      EXPECT_FALSE(fs::exists(File("t.txt")));
      if (c.crash.empty()) {
        // Refused before the program begins, and the runtime wound down as
        // after a failed start-up.
        EXPECT_EQ(FromTargetText(run.err), c.err + kTerminated);
        EXPECT_EQ(run.exit_status, 1);
      } else {
        EXPECT_EQ(FromTargetText(run.err), c.crash);
        ExpectEndedByAccessFault(run);
      }
      if (!traced)
        continue;
      // The call's result is in the trace whatever came after it; a crash
      // line begins a line of its own, the last.
      std::string calls = TracedCalls();
      size_t after = calls.find(c.result);
      EXPECT_NE(after, std::string::npos) << calls;
      if (!c.crash.empty())
        EXPECT_TRUE(calls.ends_with("\n" + c.crash)) << calls;
      else
        EXPECT_EQ(calls.find("RuntimeBeginProgram"), std::string::npos) << calls;
    }
  }
}

TEST_F(HandedBackTest, AReplyThatCannotBeReadIsTheRuntimesAndItsAddressIsTraced) {
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "traced" : "not traced");
    ChildResult run = RunIt({"Srv"}, "show\nunreadable\nnever sent\n", traced);
    const std::string line =
        "vexmor: the Velmora runtime's reply (LockResponse) could not be read: " + kAccessFault +
        "\n";
    std::vector<std::string> stamps;
    EXPECT_EQ(
        NormalizeStamps(FromTargetText(run.out), &stamps),
        kStart + kPrompt + Record("show") + "reply to show\n" + kPrompt + Record("unreadable"));
    EXPECT_EQ(FromTargetText(run.err), line);
    ExpectEndedByAccessFault(run);
    if (!traced)
      continue;
    // The address LockResponse returned is written before vexmor follows it:
    // the call's line ends there, and the crash line follows.
    std::string calls = TracedCalls();
    ASSERT_TRUE(calls.ends_with("\n" + line)) << calls;
    calls.resize(calls.size() - line.size() - 1);
    const std::string last = calls.substr(calls.rfind('\n') + 1);
    const std::string locked = After("LockResponse", 182) + " = 0x";
    EXPECT_TRUE(last.starts_with(locked) && last.size() > locked.size() &&
                last.find_first_not_of("0123456789abcdef", locked.size()) == std::string::npos)
        << last;
  }
}

TEST_F(HandedBackTest, AHandleNobodyStoredIsNeitherPassedOnNorShown) {
  // Under memcheck, with the trace on: a command that fails stores no handle,
  // and one that says it succeeded stores none either.
  std::vector<std::string> launcher;
  // A build with AddressSanitizer cannot run under valgrind: there the row
  // checks the rest.
  if (!kWindowsTarget && !UnderMemcheck() && !kSanitized) {
    if (RunChild("valgrind", {"--version"}, {}, "", dir_.path()).exit_status != 0)
      GTEST_SKIP() << "needs valgrind";
    launcher = {"valgrind", "--quiet", "--error-exitcode=99"};
  }
  ChildResult run = RunIt({"Srv"}, "fail\nunstored\nstop\n", true, launcher);
  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(FromTargetText(run.out), &stamps),
            kStart + kPrompt + Record("fail") +
                "(Error: handing-back runtime: the command failed)\n" + kPrompt +
                Record("unstored") + "handle 0\n" + kPrompt + kEnd);
  EXPECT_EQ(FromTargetText(run.err), kTerminated);
  EXPECT_EQ(run.memcheck, "");
  EXPECT_EQ(run.exit_status, 0);
  // The failed command's line shows no handle; the other's the one passed on.
  std::string calls = TracedCalls();
  EXPECT_NE(calls.find(After("ConsoleCommand", 2239) + " = 258 (0x0102) after "), std::string::npos)
      << calls;
  EXPECT_NE(calls.find(After("ConsoleCommand", 2239) + " = 0 (0x0000) *response=0 after "),
            std::string::npos)
      << calls;
}

}  // namespace
