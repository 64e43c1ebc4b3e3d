// The runtime shares vexmor's process and may use it as any library does: write
// through stdout or its descriptor, handle a signal of its own without asking
// for reads to go on. Its lines land where its calls stood, its timer ends no
// session, and a console whose reader has gone gets no command sent for it.
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/waiting.h"

namespace {

using namespace golden;

const std::vector<std::string> kArgs = {"Srv", "/o:t.txt"};
const std::string kReplies = "default 0 done\n";

class SharedProcessTest : public GoldenTest {};

TEST_F(SharedProcessTest, TheRuntimesOwnLinesStandWhereItsCallStood) {
  // Through the descriptor it takes from stdout, or left in stdout's buffer:
  // both come after the record of the command whose call wrote them, and
  // before what vexmor prints after that call.
  const std::string own = "runtime: a line of its own\n";
  const std::string session = kStart + kPrompt + Record("chatty");
  struct Case {
    std::string misdeed;
    std::string out;
  } cases[] = {
      {"say-fileno ConsoleCommand 2", session + own + "done\n" + kPrompt + kEnd},
      {"say-stdout ConsoleCommand 2", session + own + "done\n" + kPrompt + kEnd},
      {"say-stdout LockResponse 1", session + own + "done\n" + kPrompt + kEnd},
      {"say-stdout FreeResponse 2", session + "done\n" + own + kPrompt + kEnd},
      {"say-stdout RuntimeEndProgram 1", session + "done\n" + kPrompt + kEnd + own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.misdeed);
    ChildProcess child;
    ASSERT_TRUE(Start(&child, kArgs, kReplies + c.misdeed + " runtime: a line of its own\\n\n",
                      {.out = ChildStreams::Out::kPipe}));
    child.Write("chatty\nstop\n");
    std::vector<std::string> stamps;
    std::string out = NormalizeStamps(FromTargetText(child.ReadOutputToEnd()), &stamps);
    GoldenRun run = Finish(&child);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "chatty\n" + Record("chatty") + "done\n" +
                                     kFilePrompt + "stop\n" + kEnd);
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST_F(SharedProcessTest, NothingIsSentOnceTheReaderHasGone) {
  // The reader goes away while vexmor waits for the next line: that line's
  // record cannot be shown, so it is not sent, and the session ends as at the
  // end of input. The transcript says so, and claims no record.
  ChildProcess child;
  ASSERT_TRUE(Start(&child, kArgs, kReplies, {.out = ChildStreams::Out::kPipe}));
  std::string seen = child.ReadOutputUntil("> ");
  child.Write("first\n");
  seen += child.ReadOutputUntil("> ");
  std::vector<std::string> stamps;
  ASSERT_EQ(NormalizeStamps(FromTargetText(seen), &stamps),
            kStart + kPrompt + Record("first") + "done\n" + kPrompt);
  child.CloseOutput();
  child.Write("second\nthird\nstop\n");
  GoldenRun run = Finish(&child);
  EXPECT_EQ(run.calls, Bracket(kArgs, kProbe + Sent("first", 2)));
  EXPECT_EQ(ReadText("t.txt"), kStart + kFilePrompt + "first\n" + Record("first") + "done\n" +
                                   kFilePrompt + "second\n" + kEnd);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

#ifndef VEXMOR_WINE
// How often process `pid` has gone to sleep so far (its voluntary context
// switches), or -1 once it has ended.
long Sleeps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("State:") && line.find("zombie") != std::string::npos)
      return -1;
    if (line.starts_with("voluntary_ctxt_switches:"))
      return strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
  }
  return -1;
}

// Whether process `pid` waits now in the system call `number` on the
// descriptor `fd`.
bool WaitsIn(pid_t pid, long number, int fd) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string called;
  std::string on;
  return call >> called >> on && called == std::to_string(number) &&
         on == "0x" + std::to_string(fd);
}

// Waits until process `pid`, waiting in the system call `number` on `fd`, has
// been woken there `times` times, by a signal each, and gone on waiting: false
// when it ended first, or 30 s passed.
bool WokenWhileWaiting(pid_t pid, long number, int fd, int times) {
  long from = -1;
  bool ended = false;
  bool woken = WaitUntil(
      30000,
      [&] {
        long sleeps = Sleeps(pid);
        ended = sleeps < 0;
        if (!ended && from < 0 && WaitsIn(pid, number, fd))
          from = sleeps;
        return ended || (from >= 0 && sleeps >= from + times && WaitsIn(pid, number, fd));
      },
      1);
  return woken && !ended;
}

// The interval timer ticks every 20 ms from the start, its signal handled
// without SA_RESTART: a read or a write that waits comes back at each tick,
// unless vexmor takes it up again.
const std::string kTimer = "timer RuntimeInitialize 1 20\n";

TEST_F(SharedProcessTest, ARuntimesTimerEndsNoSession) {
  // Each line comes once the tick has woken vexmor five times in its read.
  ChildProcess child;
  ASSERT_TRUE(Start(&child, kArgs, kReplies + kTimer));
  for (const char* line : {"first\n", "second\n", "stop\n"}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(WokenWhileWaiting(child.pid(), SYS_read, 0, 5));
    EXPECT_TRUE(child.Write(line));
  }
  GoldenRun run = Finish(&child);
  EXPECT_EQ(run.out, kStart + kPrompt + Record("first") + "done\n" + kPrompt + Record("second") +
                         "done\n" + kPrompt + kEnd);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.calls, Bracket(kArgs, kProbe + Sent("first", 2) + Sent("second", 3)));
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(SharedProcessTest, ARuntimesTimerEndsNoSessionWhileTheReaderIsSlow) {
  // A reply of 1 MiB, larger than the pipe, fills it while the reader takes
  // nothing (the probe takes the empty reply): the reader waits until the
  // tick has woken vexmor five times in its write, then takes it all.
  const size_t size = 1 << 20;
  ChildProcess child;
  ASSERT_TRUE(
      Start(&child, kArgs,
            kReplies + kTimer + "command 0 \ncommand-fill 0 " + std::to_string(size) + " x\n",
            {.out = ChildStreams::Out::kPipe}));
  EXPECT_TRUE(child.Write("big\nsmall\nstop\n"));
  EXPECT_TRUE(WokenWhileWaiting(child.pid(), SYS_write, 1, 5));
  std::vector<std::string> stamps;
  const std::string out = NormalizeStamps(FromTargetText(child.ReadOutputToEnd()), &stamps);
  GoldenRun run = Finish(&child);
  const std::string expected = kStart + kPrompt + Record("big") + std::string(size, 'x') + "\n" +
                               kPrompt + Record("small") + "done\n" + kPrompt + kEnd;
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected)
      << "differs from byte "
      << std::mismatch(out.begin(), out.end(), expected.begin(), expected.end()).first -
             out.begin();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.calls, Bracket(kArgs, kProbe + Sent("big", 2) + Sent("small", 3)));
  EXPECT_EQ(run.exit_status, 0);
}
#endif

}  // namespace
