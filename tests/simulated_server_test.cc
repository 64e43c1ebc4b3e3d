// The default build's program against the simulated server it ships with.
#include <gtest/gtest.h>

#include <string>

#include "tests/child_process.h"
#include "tests/golden.h"

namespace {

// One whole run against the simulated server: three commands, then stop.
TEST(SimulatedServerTest, RunsASessionOutOfTheBox) {
  ScratchDir dir;
  ChildResult run = RunChild(VEXMOR_PROGRAM, {"DemoServer"}, {},
                             "show server\nbroadcast hello\nload backup\nstop\n", dir.path());
  run.out = FromTargetText(run.out);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.memcheck, "");
  // rfind from position 0 can only match there, so 0 means the output begins with the banner, and
  // npos means it does not.
  EXPECT_EQ(run.out.rfind("** Starting remote console session with DemoServer **\n\n"
                          ">>Pellomar for DemoServer\n",
                          0),
            0u)
      << run.out;
  // The stamp before the closing bracket varies, so only the tail of the record is searched for;
  // the next check wants the reply right after it.
  EXPECT_NE(run.out.find("] COMMAND SENT: show server\n"), std::string::npos);
  EXPECT_NE(run.out.find("] COMMAND SENT: show server\nServer name:  DemoServer\n"),
            std::string::npos)
      << run.out;
  // broadcast gets no reply text, so the no-response line stands right after its record.
  EXPECT_NE(run.out.find("] COMMAND SENT: broadcast hello\n"
                         "Command sent - no immediate server response\n"),
            std::string::npos)
      << run.out;
  // The leading newline makes the end line start a line of its own.
  EXPECT_NE(run.out.find("\n** Pellomar terminated **\n"), std::string::npos);
}

TEST(SimulatedServerTest, ShutsDownOnExit) {
  ScratchDir dir;
  ChildResult run =
      RunChild(VEXMOR_PROGRAM, {"DemoServer"}, {}, "exit\ny\nshow time\nstop\n", dir.path());
  run.out = FromTargetText(run.out);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.memcheck, "");
  // Once exit is confirmed with y, the next command fails as not responding.
  EXPECT_NE(run.out.find("] COMMAND SENT: show time\n(Error: Server not responding)\n"),
            std::string::npos)
      << run.out;
}

// The simulated server never passes for a real one: it answers only names that
// begin with Demo, and says what it is to any other.
TEST(SimulatedServerTest, AnswersOnlyDemoNames) {
  // The prefix is matched in any case, "demo" and "DEMO" alike, and anything may follow it, as in
  // "Demo2/Acme".
  for (const char* name : {"DemoServer", "demo", "Demo2/Acme", "DEMO"}) {
    ScratchDir dir;
    ChildResult run = RunChild(VEXMOR_PROGRAM, {name}, {}, "show server\nstop\n", dir.path());
    run.out = FromTargetText(run.out);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("Server name:  ") + name + "\n"), std::string::npos)
        << run.out;
  }
  // "Dem" is too short, and "xDemo" and " Demo" do not begin with the prefix; the leading space is
  // not trimmed.
  for (const char* name : {"prod01", "Dem", "xDemo", " Demo"}) {
    ScratchDir dir;
    ChildResult run = RunChild(VEXMOR_PROGRAM, {name}, {}, "show server\nstop\n", dir.path());
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // Compared whole: a refused name gets no prompt and no end line, yet the exit status is still
    // 0.
    EXPECT_EQ(FromTargetText(run.out),
              std::string("** Starting remote console session with ") + name +
                  " **\n\nCannot connect to server (" + name +
                  ") via remote console.\n(Error: This is vexmor's simulated server, which "
                  "answers only servers whose names begin with Demo; install the Velmora "
                  "runtime to reach real servers)\n\n");
    EXPECT_EQ(run.memcheck, "");
  }
}

}  // namespace
