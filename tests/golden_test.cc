// Whole runs of vexmor against the test double: the console output byte for byte,
// the runtime calls in order and the exit status.
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/exit_cases.h"
#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/time_zone.h"
#include "tests/waiting.h"

namespace {

using namespace golden;

using SessionTest = GoldenTest;

TEST_F(SessionTest, SendsACommandAndPrintsItsResponse) {
  GoldenRun run = Run(kSrv, "show   tasks\nstop\n",
                      "command 0 probe reply is not shown\n"
                      "command 0 TASK1  running\\nTASK2  idle\n");
  EXPECT_EQ(run.out, kStart + kPrompt + Record("show tasks") + "TASK1  running\nTASK2  idle\n" +
                         kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent("show tasks", 2)));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(SessionTest, ResponsesArePrintedAsTheServerGaveThem) {
  struct Case {
    std::string reply;    // as in the script
    std::string printed;  // after the record
  } cases[] = {
      {"", "Command sent - no immediate server response\n"},
      {"ends in a line end\\n", "ends in a line end\n\n"},
      {"\\n", "\n\n"},
      {"%s%n%d %%", "%s%n%d %%\n"},
      {"tab\\there\\r\\nand a return", "tab\there\r\nand a return\n"},
  };
  for (const Case& c : cases) {
    GoldenRun run = Run(kSrv, "cmd\nstop\n", "command 0 \ncommand 0 " + c.reply + "\n");
    EXPECT_EQ(run.out, kStart + kPrompt + Record("cmd") + c.printed + kPrompt + kEnd) << c.reply;
    EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent("cmd", 2))) << c.reply;
  }
}

TEST_F(SessionTest, FailedCommandsPrintTheirStatusTextAndTheSessionGoesOn) {
  GoldenRun run = Run(kSrv, "one\ntwo\nthree\nfour\nstop\n",
                      "status-text 258 Server not responding\n"
                      "command 0 \n"
                      "command 0x0102 \n"  // error code with a text
                      "command 0xC103 \n"  // flag bits set, code without a text
                      "command 0x8000 \n"  // flag bits only: counts as success
                      "command 0 after\n");
  EXPECT_EQ(run.out, kStart + kPrompt + Record("one") + "(Error: Server not responding)\n" +
                         kPrompt + Record("two") + kPrompt + Record("three") + kPrompt +
                         Record("four") + "after\n" + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe +
                                         "ConsoleCommand \"Srv\" \"one\" -> 0x0102\n"
                                         "LoadStatusText 0 258 255\n"
                                         "ConsoleCommand \"Srv\" \"two\" -> 0xc103\n"
                                         "LoadStatusText 0 259 255\n"
                                         "ConsoleCommand \"Srv\" \"three\" -> 0x8000\n" +
                                         Sent("four", 2)));
}

TEST_F(SessionTest, AServerThatDoesNotAnswerEndsTheRunBeforeAnyPrompt) {
  struct Case {
    const char* status;
    std::string status_line;
    std::string lookup;
  } cases[] = {
      {"0x0102", "(Error: Server not responding)\n", "LoadStatusText 0 258 255\n"},
      {"0x8102", "(Error: Server not responding)\n", "LoadStatusText 0 258 255\n"},
      {"0x0103", "", "LoadStatusText 0 259 255\n"},
      // Flag bits alone still make the probe fail; the code has no text.
      {"0x4000", "", "LoadStatusText 0 0 255\n"},
  };
  for (const Case& c : cases) {
    GoldenRun run =
        Run(kSrv, "cmd\nstop\n",
            std::string("status-text 258 Server not responding\ncommand ") + c.status + " \n");
    EXPECT_EQ(run.out, kStart + "\nCannot connect to server (Srv) via remote console.\n" +
                           c.status_line + "\n")
        << c.status;
    EXPECT_EQ(run.calls, Bracket(kSrv, "ConsoleCommand \"Srv\" \"\" -> " + std::string(c.status) +
                                           "\n" + c.lookup))
        << c.status;
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST_F(SessionTest, OnlyTheWordStopEndsTheSession) {
  for (const char* stop : {"stop", "Stop", "STOP", "sToP", "  stop \t", "stop\r"}) {
    GoldenRun run = Run(kSrv, std::string(stop) + "\nnever sent\n");
    EXPECT_EQ(run.out, kStart + kPrompt + kEnd) << stop;
    EXPECT_EQ(run.calls, Bracket(kSrv, kProbe)) << stop;
  }
  GoldenRun run = Run(kSrv, "stop now\nstopper\nstop\n");
  EXPECT_EQ(run.out, kStart + kPrompt + Record("stop now") + kNoResponse + kPrompt +
                         Record("stopper") + kNoResponse + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent("stop now", 2) + Sent("stopper", 3)));
}

TEST_F(SessionTest, EmptyLinesSendNothing) {
  GoldenRun run = Run(kSrv, "\n \t \r\n\nstop\n");
  EXPECT_EQ(run.out, kStart + kPrompt + kPrompt + kPrompt + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe));
}

TEST_F(SessionTest, EndOfInputEndsTheSessionAsStopDoes) {
  GoldenRun run = Run(kSrv, "");
  EXPECT_EQ(run.out, kStart + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe));
  EXPECT_EQ(run.exit_status, 0);

  // A last line without its line end is still a line.
  for (const char* input : {"cmd\n", "cmd"}) {
    run = Run(kSrv, input);
    EXPECT_EQ(run.out, kStart + kPrompt + Record("cmd") + kNoResponse + kPrompt + kEnd) << input;
    EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent("cmd", 2))) << input;
  }
}

TEST_F(SessionTest, PipedInputKeepsEveryLine) {
  std::string input;
  std::string out = kStart;
  std::string calls = kProbe;
  for (int i = 0; i < 300; ++i) {
    std::string command = "cmd " + std::to_string(i);
    input += command + "\n";
    out += kPrompt + Record(command) + kNoResponse;
    calls += Sent(command, i + 2);
  }
  GoldenRun run = Run(kSrv, input + "stop\n");
  EXPECT_EQ(run.out, out + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, calls));
}

TEST_F(SessionTest, ACarriageReturnIsDroppedOnlyRightBeforeTheLineFeed) {
  // The transcript keeps each line as it was read; the command is the tidied one.
  struct Case {
    std::string input;
    std::string line;
    std::string command;
  } cases[] = {
      {"load\r\n", "load", "load"},
      {"load\r\r\n", "load\r", "load"},
      {"lo\rad\r\n", "lo\rad", "lo ad"},
      {"\rload\n", "\rload", "load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    const std::vector<std::string> args = {"Srv", "/o:" + TargetPath(File("t.txt"))};
    GoldenRun run = Run(args, c.input + "stop\n");
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + c.line + "\n" + Record(c.command) +
                                     kNoResponse + kFilePrompt + "stop\n" + kEnd);
    EXPECT_EQ(run.calls, Bracket(args, kProbe + Sent(c.command, 2)));
  }
}

TEST_F(SessionTest, LinesThatDoNotFitOrHoldANulAreNotSent) {
  std::string longest(255, 'x');
  std::string input = longest + "\n" + std::string(256, 'y') + "\n" + std::string(100000, 'z') +
                      "\n" + std::string("ab\0cd\n", 6) + "stop\n";
  GoldenRun run = Run(kSrv, input);
  EXPECT_EQ(run.out, kStart + kPrompt + Record(longest) + kNoResponse + kPrompt +
                         "Line not sent: it is longer than 255 characters.\n" + kPrompt +
                         "Line not sent: it is longer than 255 characters.\n" + kPrompt +
                         "Line not sent: it contains a NUL character.\n" + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent(longest, 2)));
}

// A script's bytes reach the server as written, on every platform: a Ctrl+Z
// (0x1A) in a file or pipe is a byte of its line wherever it stands, and only the
// carriage return right before a line feed is dropped.
TEST_F(SessionTest, APipedScriptsBytesAreSentAsWritten) {
  struct Case {
    std::string input;
    std::vector<std::string> commands;  // as the server receives them
  } cases[] = {
      {"one\nt\x1awo\nthree\nstop\n", {"one", "t\x1awo", "three"}},
      {"one\n\x1atwo\nthree\nstop\n", {"one", "\x1atwo", "three"}},
      {"one\n\x1a", {"one", "\x1a"}},
      {"one\x1a\r\nstop\r\n", {"one\x1a"}},
      {"a\r\nb\rc\r\nd\r", {"a", "b c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    GoldenRun run = Run(kSrv, c.input);
    std::string out = kStart;
    std::string calls = kProbe;
    int handle = 2;
    for (const std::string& command : c.commands) {
      out += kPrompt + Record(command) + kNoResponse;
      calls += Sent(command, handle++);
    }
    EXPECT_EQ(run.out, out + kPrompt + kEnd);
    EXPECT_EQ(run.calls, Bracket(kSrv, calls));
    EXPECT_EQ(run.exit_status, 0);
  }
}

// A script saved by Windows' own tools: the UTF-8 byte-order mark before its
// first line is dropped, so that the line is the command as written; a UTF-16
// script is refused in one line, and none of it is sent.
TEST_F(SessionTest, AByteOrderMarkAtTheStartOfAScript) {
  const std::string utf8 = "\xEF\xBB\xBF";
  const std::string refused =
      "Input not read: it is UTF-16 text; vexmor reads ANSI or UTF-8 text.\n";
  struct Case {
    std::string input;
    std::string out;
    std::string session_calls;
  } cases[] = {
      {utf8 + "quit\r\nn\r\nstop\r\n",
       kStart + kPrompt + kQuestion + "\n" + kNotSent + kPrompt + kEnd, kProbe},
      {utf8 + "stop\r\ncmd\r\n", kStart + kPrompt + kEnd, kProbe},
      // Only at the very start: later it is three bytes of a command.
      {"cmd\n" + utf8 + "x\nstop\n",
       kStart + kPrompt + Record("cmd") + kNoResponse + kPrompt + Record(utf8 + "x") + kNoResponse +
           kPrompt + kEnd,
       kProbe + Sent("cmd", 2) + Sent(utf8 + "x", 3)},
      {std::string("\xFF\xFEs\0t\0o\0p\0\r\0\n\0c\0m\0d\0\r\0\n\0", 22),
       kStart + kPrompt + refused + kEnd, kProbe},
      {std::string("\xFE\xFF\0c\0m\0d\0\n", 10), kStart + kPrompt + refused + kEnd, kProbe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    GoldenRun run = Run(kSrv, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.calls, Bracket(kSrv, c.session_calls));
    EXPECT_EQ(run.exit_status, 0);
  }
}

// Each record carries the local time of day at which its command was sent: two
// commands a second apart carry different stamps, each of its own second.
TEST_F(SessionTest, RecordsTheLocalTimeOfDayOfEachCommand) {
  // Far from UTC, so that a stamp taken in UTC would not pass.
  ScopedTimeZone zone("XST-9:30");
  ChildProcess child;
  ASSERT_TRUE(Start(&child, kSrv, "", {.out = ChildStreams::Out::kPipe}));
  std::string console = child.ReadOutputUntil("> ");
  // The seconds each command may have been sent in.
  std::vector<std::string> possible[2];
  for (int i = 0; i < 2; ++i) {
    if (i == 1) {
      // Just over a second: the second command is sent in a later second.
      Pause(1100);
    }
    // glibc's time() reads the kernel's coarse clock, up to a tick behind the
    // precise one that wine reads for a Windows program: the first bound comes
    // from the coarse clock, the last from the precise one.
    time_t before = time(nullptr);
    ASSERT_TRUE(child.Write(i == 0 ? "one\n" : "two\n"));
    console += child.ReadOutputUntil("> ");
    struct timespec after;
    clock_gettime(CLOCK_REALTIME, &after);
    possible[i] = TimesOfDay(before, after.tv_sec);
  }
  ASSERT_TRUE(child.Write("stop\n"));
  console += child.ReadOutputToEnd();
  GoldenRun run = Finish(&child);

  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(FromTargetText(console), &stamps),
            kStart + kPrompt + Record("one") + kNoResponse + kPrompt + Record("two") + kNoResponse +
                kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent("one", 2) + Sent("two", 3)));
  ASSERT_EQ(stamps.size(), 2u);
  EXPECT_NE(stamps[0], stamps[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(std::find(possible[i].begin(), possible[i].end(), stamps[i]), possible[i].end())
        << stamps[i] << " is not from " << possible[i].front() << " to " << possible[i].back();
  }
}

using ArgumentsRunTest = GoldenTest;

TEST_F(ArgumentsRunTest, UsageRunsInsideTheRuntimeAndNothingElse) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-?"}, {"/?"}, {"Srv", "/?", "Other"}}) {
    GoldenRun run = Run(args, "cmd\nstop\n");
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.calls, Bracket(args, ""));
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST_F(ArgumentsRunTest, TheLastNameIsTheServer) {
  GoldenRun run = Run({"First", "/x", "Srv"}, "stop\n");
  EXPECT_EQ(run.out, kStart + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket({"First", "/x", "Srv"}, kProbe));
}

TEST_F(ArgumentsRunTest, NoUsableServerNameMeansNoSession) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"/x"}, "No server name given; type vexmor /? for help.\n"},
      {{""}, "No server name given; type vexmor /? for help.\n"},
      {{"Srv", ""}, "No server name given; type vexmor /? for help.\n"},
      {{std::string(128, 'n')}, "The server name is longer than 127 characters.\n"},
      {{std::string(4000, 'n'), "Srv"}, "The server name is longer than 127 characters.\n"},
  };
  for (const Case& c : cases) {
    GoldenRun run = Run(c.args, "cmd\nstop\n");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.calls, Bracket(c.args, ""));
    EXPECT_EQ(run.exit_status, 0);
  }
  std::string longest(127, 'n');
  GoldenRun run = Run({longest}, "stop\n");
  EXPECT_EQ(run.out, "** Starting remote console session with " + longest +
                         " **\n\n>>Pellomar for " + longest +
                         "\n>>Type 'stop' to end this program\n> " + kEnd);
}

#ifndef VEXMOR_WINE
using DoubleScriptTest = GoldenTest;

// The test double stops at the first call of a script it cannot read whole,
// naming the line: a broken fixture must not pass for a working one.
TEST_F(DoubleScriptTest, ABrokenScriptStopsTheDoubleAtItsLine) {
  struct Case {
    std::string script;
    std::string line;  // the double's message, after the script's path
  } cases[] = {
      {"command 0 \nfrobnicate 1\n", ":2: unknown directive \"frobnicate\""},
      {"Initialize 0\n", ":1: unknown directive \"Initialize\""},
      {"initialize 0\ncommand 0 \n# a note\n\ninitialize 0x0011\n", ":5: repeated directive"},
      {"say ConsoleCommand 2 \nchdir ConsoleCommand 2 \n", ":2: empty TEXT"},
      {"umask ConsoleCommand 2 0x12 more\n", ":1: unexpected text after MASK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child;
    ASSERT_TRUE(Start(&child, kSrv, c.script));
    GoldenRun run = Finish(&child, Ending::kCrash);
    const std::string said = "velmora test double: " + File("script") + c.line + "\n";
    EXPECT_EQ(run.err.substr(0, said.size()), said);
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.calls, "");
  }
}
#endif

using BracketTest = GoldenTest;

// The exit cases of a start-up that fails, whole.
TEST_F(BracketTest, StartUpFailures) {
  const StartUpCalls calls = {
      .initialize = ArgvCall("RuntimeInitialize", kSrv),
      .process = ArgvCall("RuntimeProcessArguments", kSrv),
      .begin = ArgvCall("RuntimeBeginProgram entry", kSrv, " 0 0"),
      .end = ArgvCall("RuntimeEndProgram", kSrv) + "RuntimeTerminate\n",
  };
  for (const ExitCase& c : ExitCases(calls)) {
    if (c.calls.empty())
      continue;
    GoldenRun run = Run(c.args, kExitInput, c.script);
    EXPECT_EQ(run.out, c.out) << c.name;
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_EQ(run.calls, c.calls) << c.name;
    EXPECT_EQ(run.exit_status, c.status) << c.name;
  }
}

TEST_F(BracketTest, ReplacedArgumentsServeEveryLaterStep) {
  GoldenRun run = Run({"Original"}, "stop\n",
                      "replace-argument vexmor\nreplace-argument Srv\n"
                      "replace-argument /x\n");
  EXPECT_EQ(run.out, kStart + kPrompt + kEnd);
  EXPECT_EQ(run.calls, ArgvCall("RuntimeInitialize", {"Original"}) +
                           ArgvCall("RuntimeProcessArguments", {"Original"}) +
                           "RuntimeBeginProgram entry 3 \"vexmor\" \"Srv\" \"/x\" 0 0\n" + kProbe +
                           "RuntimeEndProgram 3 \"vexmor\" \"Srv\" \"/x\"\nRuntimeTerminate\n");

  // Replaced arguments that ask for help are obeyed as well.
  run = Run({"Srv"}, "stop\n", "replace-argument vexmor\n");
  EXPECT_EQ(run.out, kUsage);
  EXPECT_EQ(run.calls, ArgvCall("RuntimeInitialize", kSrv) +
                           ArgvCall("RuntimeProcessArguments", kSrv) +
                           "RuntimeBeginProgram entry 1 \"vexmor\" 0 0\n"
                           "RuntimeEndProgram 1 \"vexmor\"\nRuntimeTerminate\n");
}

TEST_F(BracketTest, ARuntimeThatCallsTheEntryPointRunsTheProgramOnce) {
  const std::vector<std::string> args = {"Srv", "/o:t.txt"};
  const std::string session = kStart + kPrompt + Record("show") + "done\n" + kPrompt + kEnd;
  const std::string transcript =
      kStart + kFilePrompt + "show\n" + Record("show") + "done\n" + kFilePrompt + "stop\n" + kEnd;
  const std::string entered = ArgvCall("entry", args);
  const std::string returned = "entry -> 0\n";
  struct Case {
    const char* name;
    std::string script;
    std::string calls_in_begin;  // between RuntimeBeginProgram and RuntimeEndProgram
  } cases[] = {
      {"once", "enter 1\n", entered + kProbe + Sent("show", 2) + returned},
      // Only the first call runs the program; the second returns its status.
      {"twice", "enter 2\n", entered + kProbe + Sent("show", 2) + returned + entered + returned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoldenRun run = Run(args, "show\nstop\n", c.script + "default 0 done\n");
    EXPECT_EQ(run.out, session);
    EXPECT_EQ(ReadText("t.txt"), transcript);
    EXPECT_EQ(run.calls, Bracket(args, c.calls_in_begin));
    EXPECT_EQ(run.exit_status, 0);
  }

  // Called with arguments of its own that name another server, the program
  // serves that one.
  GoldenRun run = Run({"Srv"}, "stop\n", "enter 1\nenter-argument vexmor\nenter-argument Other\n");
  EXPECT_EQ(run.out,
            "** Starting remote console session with Other **\n\n>>Pellomar for Other\n"
            ">>Type 'stop' to end this program\n> " +
                kEnd);
}

TEST_F(BracketTest, AMissingRuntimeLibraryIsReportedAndNothingRuns) {
  // A copy of the program with no runtime library beside it or on the search path.
  std::string lonely = File(std::filesystem::path(VEXMOR_PROGRAM).filename());
  std::filesystem::copy_file(VEXMOR_PROGRAM, lonely);
  ChildResult run = RunChild(lonely, {"Srv"}, {"LD_LIBRARY_PATH="}, "stop\n", dir_.path());
  std::string err = FromTargetText(run.err);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.memcheck, "");
  EXPECT_EQ(err.rfind("vexmor: cannot load " + std::string(kRuntimeLibrary) + ": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// A library by the right name that lacks some of the runtime's entry points,
// or all of them, is refused in one line that names the file and every entry
// point it lacks, before anything in it is called.
TEST_F(BracketTest, ALibraryWithoutEntryPointsNamesThemAll) {
  std::string lonely = File(std::filesystem::path(VEXMOR_PROGRAM).filename());
  std::filesystem::copy_file(VEXMOR_PROGRAM, lonely);
  const std::string library = TargetPath(File(kRuntimeLibrary));
  struct Case {
    const char* what;
    const char* file;
    std::string line;
  } cases[] = {
      {"not the runtime at all", VEXMOR_FOREIGN_LIBRARY,
       kWindowsTarget
           ? library + " exports none of the Velmora runtime's 11 entry points "
                       "(RuntimeInitialize, ordinal 15, and the others) by their ordinals: "
                       "it is another library\n"
           : library + " exports none of the Velmora runtime's 11 entry points "
                       "(RuntimeInitialize and the others) by their C names: it is another "
                       "library, or one whose entry points lack C linkage (extern \"C\")\n"},
#ifdef VEXMOR_PARTIAL_RUNTIME
      {"three missing", VEXMOR_PARTIAL_RUNTIME,
       library + " has no entry points ConsoleCommand, LockResponse and FreeResponse: undefined "
                 "symbol\n"},
      {"all eleven without C linkage", VEXMOR_MANGLED_RUNTIME,
       library +
           " exports none of the Velmora runtime's 11 entry points (RuntimeInitialize and the "
           "others) by their C names: it is another library, or one whose entry points lack C "
           "linkage (extern \"C\")\n"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(c.file, File(kRuntimeLibrary),
                               std::filesystem::copy_options::overwrite_existing);
    ChildResult run = RunChild(lonely, {"Srv"}, {"LD_LIBRARY_PATH="}, "stop\n", dir_.path());
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.memcheck, "");
    EXPECT_EQ(FromTargetText(run.err), "vexmor: " + c.line);
  }
}

}  // namespace
