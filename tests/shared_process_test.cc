// The runtime shares vexmor's process and may use it as any library does: write
// through stdout or its descriptor, handle a signal of its own without asking
// for reads to go on. Its lines land where its calls stood, its timer ends no
// session, and a console whose reader has gone gets no command sent for it.
#include <time.h>

#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"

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
void Pause(long ms) {
  struct timespec pause = {ms / 1000, ms % 1000 * 1000000L};
  nanosleep(&pause, nullptr);
}

TEST_F(SharedProcessTest, ARuntimesTimerEndsNoSession) {
  // The timer ticks every 20 ms from the start: many times while vexmor waits
  // for each line, which comes a second after the one before.
  ChildProcess child;
  ASSERT_TRUE(Start(&child, kArgs, kReplies + "timer RuntimeInitialize 1 20\n"));
  for (const char* line : {"first\n", "second\n", "stop\n"}) {
    Pause(1000);
    EXPECT_TRUE(child.Write(line));
  }
  GoldenRun run = Finish(&child);
  EXPECT_EQ(run.out, kStart + kPrompt + Record("first") + "done\n" + kPrompt + Record("second") +
                         "done\n" + kPrompt + kEnd);
  EXPECT_EQ(run.calls, Bracket(kArgs, kProbe + Sent("first", 2) + Sent("second", 3)));
  EXPECT_EQ(run.exit_status, 0);
}
#endif

}  // namespace
