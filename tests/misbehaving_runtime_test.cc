// A runtime that crashes, blocks, exits or writes to the console on its own, as
// the real one may: whatever vexmor printed before the call is on the console
// and in the transcript by then, in its place, and a crash says where it
// happened (in which entry point, on a thread of the runtime's own, while the
// library was loaded, in the runtime's code outside its calls, or while vexmor
// read what the runtime handed back) or that another process sent the signal,
// on a line of its own.
// Standard output goes to a file, which the C library buffers whole.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/waiting.h"

namespace {

using namespace golden;

const std::vector<std::string> kArgs = {"Srv", "/o:t.txt"};
// The double's reply to every command, the probe included.
const std::string kReplies = "default 0 done\n";

class MisbehavingRuntimeTest : public GoldenTest {
 protected:
  // Runs vexmor with a transcript, for a run that ends in a crash.
  GoldenRun RunToCrash(std::string_view input, std::string_view script) {
    ChildProcess child;
    EXPECT_TRUE(Start(&child, kArgs, script));
    child.Write(input);
    return Finish(&child, Ending::kCrash);
  }
};

// The line of a crash in `entry`, for a fault that is an invalid memory
// access on POSIX and an access violation on Windows.
std::string CrashLine(const std::string& entry, const std::string& fault) {
  return "vexmor: the Velmora runtime failed in " + entry + ": " + fault + "\n";
}

const std::string kAccessFault =
    kWindowsTarget ? "access violation (exception 0xC0000005)" : "invalid memory access (SIGSEGV)";

// Ended as the crash ends a process: by the signal on POSIX; on Windows with the
// exception's code as the exit status, of which a Linux parent of wine sees the
// low byte.
void ExpectEndedBy(const GoldenRun& run, int signal, unsigned windows_code) {
  if (kWindowsTarget) {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, static_cast<int>(windows_code & 0xFF));
  } else {
    EXPECT_EQ(run.signal, signal);
  }
}

TEST_F(MisbehavingRuntimeTest, ACrashInACommandLeavesItsRecordAndNamesTheEntryPoint) {
  struct Case {
    const char* how;
    bool on_windows;  // whether the Windows build can show it
    std::string fault;
    int signal;
    unsigned windows_code;
  } cases[] = {
      {"null", true, kAccessFault, SIGSEGV, 0xC0000005},
      {"abort", true, "aborted (SIGABRT)", SIGABRT, 3},
      // wine runs out of stack for its own handling of a stack overflow, before
      // the program's: only POSIX shows it.
      {"overflow", false, "invalid memory access (SIGSEGV)", SIGSEGV, 0},
  };
  for (const Case& c : cases) {
    if (kWindowsTarget && !c.on_windows)
      continue;
    SCOPED_TRACE(c.how);
    GoldenRun run = RunToCrash("show\ncrash\nnever read\n",
                               kReplies + "crash ConsoleCommand 3 " + c.how + "\n");
    const std::string line = CrashLine("ConsoleCommand", c.fault);
    EXPECT_EQ(run.out, kStart + kPrompt + Record("show") + "done\n" + kPrompt + Record("crash"));
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + "done\n" +
                                     kFilePrompt + "crash\n" + Record("crash") + line);
    EXPECT_EQ(run.err, line);
    ExpectEndedBy(run, c.signal, c.windows_code);
    // Nothing after the call that crashed: its own line is not written either.
    EXPECT_EQ(run.calls,
              ArgvCall("RuntimeInitialize", kArgs) + ArgvCall("RuntimeProcessArguments", kArgs) +
                  ArgvCall("RuntimeBeginProgram entry", kArgs, " 0 0") + kProbe + Sent("show", 2));
  }
}

TEST_F(MisbehavingRuntimeTest, ACrashWhileTheRuntimeWindsDownComesAfterTheWholeSession) {
  for (const char* entry : {"RuntimeEndProgram", "RuntimeTerminate"}) {
    SCOPED_TRACE(entry);
    GoldenRun run = RunToCrash("show\nstop\n", kReplies + "crash " + entry + " 1 null\n");
    const std::string session = kStart + kPrompt + Record("show") + "done\n" + kPrompt + kEnd;
    const std::string line = CrashLine(entry, kAccessFault);
    EXPECT_EQ(run.out, session);
    // The transcript was closed before: it has all of the session, then the crash.
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + "done\n" +
                                     kFilePrompt + "stop\n" + kEnd + line);
    EXPECT_EQ(run.err, line);
    ExpectEndedBy(run, SIGSEGV, 0xC0000005);
  }
}

TEST_F(MisbehavingRuntimeTest, ACrashWhileAReplyIsReleasedLeavesTheReply) {
  struct Case {
    std::string entry;
    const char* call;  // the probe frees its response too: the command's is the second
  } cases[] = {{"UnlockResponse", "1"}, {"FreeResponse", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    GoldenRun run =
        RunToCrash("show\nnever read\n", kReplies + "crash " + c.entry + " " + c.call + " null\n");
    const std::string line = CrashLine(c.entry, kAccessFault);
    EXPECT_EQ(run.out, kStart + kPrompt + Record("show") + "done\n");
    EXPECT_EQ(ReadText("t.txt"),
              kStart + kFilePrompt + "show\n" + Record("show") + "done\n" + line);
    EXPECT_EQ(run.err, line);
    ExpectEndedBy(run, SIGSEGV, 0xC0000005);
  }
}

TEST_F(MisbehavingRuntimeTest, ACrashStoppingARuntimeThatRefusedTheArgumentsLeavesItsText) {
  GoldenRun run = RunToCrash("show\n",
                             "process-arguments 0x0012\nstartup-text 7 Start-up refused\n"
                             "crash RuntimeTerminate 1 null\n");
  EXPECT_EQ(run.out, "\r\nStart-up refused\r\n\r\n");
  EXPECT_EQ(run.err, CrashLine("RuntimeTerminate", kAccessFault));
  ExpectEndedBy(run, SIGSEGV, 0xC0000005);
}

TEST_F(MisbehavingRuntimeTest, WhileACommandHangsItsRecordIsOutAlready) {
  ChildProcess child;
  ASSERT_TRUE(
      Start(&child, kArgs,
            kReplies + "block ConsoleCommand 2 " + Escaped(TargetPath(File("go on"))) + "\n"));
  child.Write("slow\n");
  const std::string so_far = kStart + kPrompt + Record("slow");
  EXPECT_EQ(WaitForText("stdout", so_far), so_far);
  const std::string transcript_so_far = kStart + kFilePrompt + "slow\n" + Record("slow");
  EXPECT_EQ(WaitForText("t.txt", transcript_so_far), transcript_so_far);

  WriteFile(File("go on"), "");
  child.Write("stop\n");
  GoldenRun run = Finish(&child);
  EXPECT_EQ(run.out, so_far + "done\n" + kPrompt + kEnd);
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(MisbehavingRuntimeTest, LinesTheRuntimeWritesItselfComeAfterWhatVexmorPrintedBefore) {
  // The runtime writes with the system's own call, so its line ends as the
  // system's text would: "\r\n" on Windows.
  const std::string own = "runtime: a line of its own\n";
  const std::string escaped =
      kWindowsTarget ? "runtime: a line of its own\\r\\n" : "runtime: a line of its own\\n";
  struct Case {
    std::string misdeed;
    std::string out;
  } cases[] = {
      {"say ConsoleCommand 1 ",
       kStart + own + kPrompt + Record("chatty") + "done\n" + kPrompt + kEnd},
      {"say ConsoleCommand 2 ",
       kStart + kPrompt + Record("chatty") + own + "done\n" + kPrompt + kEnd},
      {"say RuntimeEndProgram 1 ",
       kStart + kPrompt + Record("chatty") + "done\n" + kPrompt + kEnd + own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.misdeed);
    GoldenRun run = Run(kArgs, "chatty\nstop\n", kReplies + c.misdeed + escaped + "\n");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "chatty\n" + Record("chatty") + "done\n" +
                                     kFilePrompt + "stop\n" + kEnd);
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST_F(MisbehavingRuntimeTest, AReplyThatCannotBeReadIsTheRuntimesFault) {
  // The reply's text cannot be read: vexmor faults in its own code, printing
  // it, after LockResponse has returned, but the address was the runtime's to
  // give. Also when the runtime runs the program from inside
  // RuntimeBeginProgram, on vexmor's thread or one of the runtime's.
  for (const char* entered : {"", "enter 1\n", "enter 1\nenter-on-thread\n"}) {
    SCOPED_TRACE(entered);
    GoldenRun run = RunToCrash("show\nnever read\n", kReplies + entered + "unreadable-reply 1\n");
    const std::string line =
        "vexmor: the Velmora runtime's reply (LockResponse) could not be read: " + kAccessFault +
        "\n";
    EXPECT_EQ(run.out, kStart + kPrompt + Record("show"));
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + line);
    ExpectEndedBy(run, SIGSEGV, 0xC0000005);
  }
}

TEST_F(MisbehavingRuntimeTest, ACrashOnAThreadOfTheRuntimesOwnIsNamedSo) {
  const std::string line_start = "vexmor: the Velmora runtime failed on a thread of its own: ";
  struct Case {
    const char* how;
    std::string fault;
    int signal;
    unsigned windows_code;
    std::string input;
    std::string waiting;       // what vexmor waits at on the console, after the reply
    std::string file_waiting;  // the same in the transcript
  } cases[] = {
      {"null", kAccessFault, SIGSEGV, 0xC0000005, "show\n", kPrompt, kFilePrompt},
      {"abort", "aborted (SIGABRT)", SIGABRT, 3, "show\n", kPrompt, kFilePrompt},
      {"null", kAccessFault, SIGSEGV, 0xC0000005, "show\nquit\n", kPrompt + kQuestion,
       kFilePrompt + "quit\n" + kQuestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how + (": " + c.input));
    ChildProcess child;
    // The thread starts in the command's call and crashes while vexmor waits
    // at the prompt or the question; standard input stays open until then.
    ASSERT_TRUE(Start(&child, kArgs, kReplies + "thread ConsoleCommand 2 300 " + c.how + "\n"));
    child.Write(c.input);
    const std::string line = line_start + c.fault + "\n";
    EXPECT_EQ(WaitForText("stderr", line), line);
    GoldenRun run = Finish(&child, Ending::kCrash);
    EXPECT_EQ(run.out, kStart + kPrompt + Record("show") + "done\n" + c.waiting);
    EXPECT_EQ(run.err, line);
    // The line begins a line of its own, not after the prompt.
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + "done\n" +
                                     c.file_waiting + "\n" + line);
    ExpectEndedBy(run, c.signal, c.windows_code);
  }
}

TEST_F(MisbehavingRuntimeTest, TheProgramRunOnAThreadOfTheRuntimesIsVexmors) {
  // The runtime runs the program on a thread of its own, from inside
  // RuntimeBeginProgram: a crash in a call the program makes there is that
  // call's.
  GoldenRun run = RunToCrash("show\ncrash\nnever read\n",
                             kReplies + "enter 1\nenter-on-thread\ncrash ConsoleCommand 3 null\n");
  const std::string line = CrashLine("ConsoleCommand", kAccessFault);
  EXPECT_EQ(run.out, kStart + kPrompt + Record("show") + "done\n" + kPrompt + Record("crash"));
  EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + "done\n" +
                                   kFilePrompt + "crash\n" + Record("crash") + line);
  EXPECT_EQ(run.err, line);
  ExpectEndedBy(run, SIGSEGV, 0xC0000005);
}

TEST_F(MisbehavingRuntimeTest, AFaultInTheRuntimesCodeOutsideItsCallsIsTheRuntimes) {
  struct Case {
    const char* misdeed;
    bool on_windows;  // whether the Windows build can show it
    std::string where;
    std::string input;  // standard input stays open after it
    std::string file_tail;
  } cases[] = {
      // A handler of its own for a timer it set in a command, which faults
      // while vexmor waits at the prompt.
      {"fault-timer ConsoleCommand 2 300 null", false, "in a handler of its own", "show\n",
       kFilePrompt + "\n"},
      // A destructor of the library's, which faults as the process ends, after
      // the runtime was wound down. Windows runs it as the library is detached
      // from the process, where the system's loader takes the fault and the
      // process ends with status 0, unseen.
      {"at-exit null", false, "as the process ended", "show\nstop\n",
       kFilePrompt + "stop\n" + kEnd},
  };
  for (const Case& c : cases) {
    if (kWindowsTarget && !c.on_windows)
      continue;
    SCOPED_TRACE(c.misdeed);
    ChildProcess child;
    ASSERT_TRUE(Start(&child, kArgs, kReplies + c.misdeed + "\n"));
    child.Write(c.input);
    const std::string line =
        "vexmor: the Velmora runtime failed " + c.where + ": " + kAccessFault + "\n";
    EXPECT_EQ(WaitForText("stderr", line), line);
    GoldenRun run = Finish(&child, Ending::kCrash);
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(ReadText("t.txt"),
              kStart + kFilePrompt + "show\n" + Record("show") + "done\n" + c.file_tail + line);
    ExpectEndedBy(run, SIGSEGV, 0xC0000005);
  }
}

TEST_F(MisbehavingRuntimeTest, AnExitOfTheRuntimesIsSaid) {
  struct Case {
    std::string misdeeds;
    std::string where;
  } cases[] = {
      // Inside the third command's call: the fourth is never sent.
      {"crash ConsoleCommand 3 exit\n", "in ConsoleCommand"},
      // On a thread of its own, while the third command's call waits for a
      // file that never comes: vexmor reads nothing more meanwhile.
      {"thread ConsoleCommand 2 300 exit\nblock ConsoleCommand 3 " +
           Escaped(TargetPath(File("never"))) + "\n",
       "on a thread of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ChildProcess child;
    ASSERT_TRUE(Start(&child, kArgs, kReplies + c.misdeeds));
    child.Write("show\nbye\nnever sent\n");
    const std::string line = "vexmor: the Velmora runtime ended the process " + c.where + "\n";
    EXPECT_EQ(WaitForText("stderr", line), line);
    GoldenRun run = Finish(&child, Ending::kCrash);
    EXPECT_EQ(run.out, kStart + kPrompt + Record("show") + "done\n" + kPrompt + Record("bye"));
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + "done\n" +
                                     kFilePrompt + "bye\n" + Record("bye") + line);
    // The status is the one the runtime passed to exit.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 7);
    // Nothing after the call that exited, which the double logs only at its end.
    EXPECT_EQ(run.calls,
              ArgvCall("RuntimeInitialize", kArgs) + ArgvCall("RuntimeProcessArguments", kArgs) +
                  ArgvCall("RuntimeBeginProgram entry", kArgs, " 0 0") + kProbe + Sent("show", 2));
  }
}

TEST_F(MisbehavingRuntimeTest, ALibraryThatCrashesAsItLoadsIsNamed) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* program_folder;
    const char* library_folder;
    bool searched;  // found through LD_LIBRARY_PATH, by its bare name
  } cases[] = {
      // The library beside the program, where it looks first.
      {"beside", "beside", "beside", false},
      // Found through the system's search: the line names the file found.
      {"searched", "searched/bin", "searched/lib", true},
  };
  for (const Case& c : cases) {
    if (kWindowsTarget && c.searched)
      continue;
    SCOPED_TRACE(c.name);
    fs::create_directories(File(c.program_folder));
    fs::create_directories(File(c.library_folder));
    const std::string program =
        File(std::string(c.program_folder) + "/" + fs::path(VEXMOR_PROGRAM).filename().string());
    const std::string copy = File(std::string(c.library_folder) + "/" + kRuntimeLibrary);
    fs::copy_file(VEXMOR_PROGRAM, program);
    fs::copy_file(VEXMOR_FAULTING_LIBRARY, copy);
    const std::string library = TargetPath(fs::canonical(copy).string());
    std::vector<std::string> env;
    if (c.searched)
      env.push_back("LD_LIBRARY_PATH=" + fs::canonical(File(c.library_folder)).string());
    ChildResult run = RunChild(program, kArgs, env, "show\nstop\n", dir_.path());
    const std::string err = FromTargetText(run.err);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.timed_out);
    if (kWindowsTarget) {
      // The loader takes the fault for a failed load: the file is named as for
      // any library that does not load, and wine's debugger says nothing.
      EXPECT_EQ(err.rfind("vexmor: cannot load " + library + ": ", 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(run.exit_status, 1);
    } else {
      EXPECT_EQ(err, "vexmor: the Velmora runtime failed while " + library +
                         " was loaded: invalid memory access (SIGSEGV)\n");
      EXPECT_EQ(run.signal, SIGSEGV);
    }
  }
}

#ifndef VEXMOR_WINE
TEST_F(MisbehavingRuntimeTest, AFaultSignalSentByAnotherProcessSaysSo) {
  struct Case {
    int signal;
    const char* name;
  } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output of the case before must not pass for this one's.
    unlink(File("stdout").c_str());
    ChildProcess child;
    ASSERT_TRUE(Start(&child, kArgs, kReplies));
    child.Write("show\n");
    const std::string waiting = kStart + kPrompt + Record("show") + "done\n" + kPrompt;
    ASSERT_EQ(WaitForText("stdout", waiting), waiting);
    // vexmor waits for the next line; this test process sends the signal. Not
    // before it sleeps in the read: memcheck takes a fault signal sent while
    // the program runs into a queue of its own, which it looks at again only
    // after the program's next system call returns, never when that call is a
    // read of a line that never comes.
    ASSERT_TRUE(WaitUntilReading(child.pid(), 0, 30000));
    child.Kill(c.signal);
    GoldenRun run = Finish(&child, Ending::kCrash);
    const std::string line = std::string("vexmor: ended by ") + c.name + " sent by process " +
                             std::to_string(getpid()) + "\n";
    EXPECT_EQ(run.err, line);
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "show\n" + Record("show") + "done\n" +
                                     kFilePrompt + "\n" + line);
    EXPECT_EQ(run.signal, c.signal);
  }
}
#endif

}  // namespace
