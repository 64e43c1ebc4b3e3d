// The transcript file of the /o option, through whole runs.
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"

namespace {

using namespace golden;

class TranscriptTest : public GoldenTest {
 protected:
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
};

TEST_F(TranscriptTest, HoldsTheSessionAndTheLinesAsTyped) {
  GoldenRun run =
      Run({"Srv", "/o:" + File("t.txt")}, "  show \t tasks \n\nquit\n yes\nquit\nyes\nstop \n",
          "status-text 7 Gone\n"
          "command 0 \ncommand 0 T1\\nT2\\n\ncommand 7 \n");
  Session expected;
  expected.Start().Prompt().Typed("  show \t tasks ").Sent("show tasks", "T1\nT2\n\n");
  expected.Prompt().Typed("").Prompt().Typed("quit").Print(kQuestion).Typed(" yes");
  expected.Print("\n" + kNotSent).Prompt().Typed("quit").Print(kQuestion).Typed("yes").Print("\n");
  expected.Sent("quit", "(Error: Gone)\n" + kNote).Prompt().Typed("stop ").End();
  EXPECT_EQ(run.out, Whole(expected.console));
  EXPECT_EQ(ReadText("t.txt"), Whole(expected.transcript));
  // The time stamps in the file are the console's.
  std::vector<std::string> stamps;
  NormalizeStamps(ReadFileOrEmpty(File("t.txt")), &stamps);
  EXPECT_EQ(stamps, run.stamps);
}

TEST_F(TranscriptTest, LinesThatAreNotSentStandAsTheyWereTaken) {
  std::string longest(255, 'x');
  GoldenRun run = Run({"Srv", "/o:" + File("t.txt")},
                      longest + std::string(45, 'y') + "\n" + std::string("a\0b\n", 4) + "stop\n");
  EXPECT_EQ(ReadText("t.txt"),
            kStart + kFilePrompt + longest + "\n" +
                "Line not sent: it is longer than 255 characters.\n" + kFilePrompt + "a\n" +
                "Line not sent: it contains a NUL character.\n" + kFilePrompt + "stop\n" + kEnd);
}

TEST_F(TranscriptTest, EndOfInputLeavesNoEcho) {
  GoldenRun run = Run({"Srv", "/o:" + File("t.txt")}, "quit\n");
  EXPECT_EQ(ReadText("t.txt"),
            kStart + kFilePrompt + "quit\n" + kQuestion + "\n" + kNotSent + kFilePrompt + kEnd);
}

TEST_F(TranscriptTest, AFailedProbeIsInTheTranscriptToo) {
  GoldenRun run =
      Run({"/o:" + File("t.txt"), "Srv"}, "stop\n", "status-text 5 Refused\ncommand 5 \n");
  const std::string expected =
      kStart + "\nCannot connect to server (Srv) via remote console.\n(Error: Refused)\n\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(ReadText("t.txt"), expected);
}

TEST_F(TranscriptTest, OptionsThatNameNoFileDoNothing) {
  for (const std::string option : {"/o", "-O", "/o:", "-oname", "/output"}) {
    GoldenRun run = Run({"Srv", option}, "stop\n");
    EXPECT_EQ(run.out, kStart + kPrompt + kEnd) << option;
    EXPECT_EQ(SessionFiles(), std::vector<std::string>{}) << option;
  }
}

TEST_F(TranscriptTest, TheNameIsEverythingAfterTheFirstColon) {
  // Characters between the letter and the colon are ignored; later colons belong
  // to the name, as in a path with a drive letter. (A Windows file name cannot
  // hold a colon of its own, so there the drive letter's is the only one.)
  const std::string name = kWindowsTarget ? "t.txt" : "a:b:c.txt";
  GoldenRun run = Run({"Srv", "-Ofile:" + TargetPath(File(name))}, "stop\n");
  EXPECT_EQ(SessionFiles(), std::vector<std::string>{name});
  EXPECT_EQ(ReadText(name), kStart + kFilePrompt + "stop\n" + kEnd);
}

TEST_F(TranscriptTest, ALaterOptionReplacesTheTranscript) {
  WriteFile(File("first.txt"), "old contents\n");
  GoldenRun run = Run({"/o:" + File("first.txt"), "Srv", "/o:" + File("second.txt")}, "stop\n");
  EXPECT_TRUE(Exists("first.txt"));
  EXPECT_EQ(ReadText("first.txt"), "");
  EXPECT_EQ(ReadText("second.txt"), kStart + kFilePrompt + "stop\n" + kEnd);
}

// Each way a transcript cannot be opened, named alone or after one that can:
// the console says so, the session goes on in full without a transcript, the
// earlier option's file is left empty, and nothing is made or changed where
// the file was to be.
TEST_F(TranscriptTest, AFileThatCannotBeOpenedLeavesNoTranscript) {
  mkdir(File("read-only").c_str(), 0500);
  WriteFile(File("locked.txt"), "kept\n");
  chmod(File("locked.txt").c_str(), 0400);
  struct Case {
    const char* name;  // in the scratch folder
    bool read_only;    // a file that cannot be written
  } cases[] = {{"missing/t.txt", false}, {"read-only", false}, {"locked.txt", true}};
  for (const Case& c : cases) {
    // The POSIX build runs without root's power to write through
    // permissions; under wine its server opens the files, with root's.
    if (c.read_only && kWindowsTarget && geteuid() == 0)
      continue;
    const std::string bad = File(c.name);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"Srv", "/o:" + bad},
          std::vector<std::string>{"Srv", "/o:" + File("good.txt"), "/o:" + bad}}) {
      SCOPED_TRACE(testing::PrintToString(args));
      std::filesystem::remove(File("good.txt"));
      ChildProcess child;
      ASSERT_TRUE(Start(&child, args, "", {.heed_file_permissions = true}));
      child.Write("cmd\nstop\n");
      GoldenRun run = Finish(&child);
      EXPECT_EQ(run.out, "Cannot open output file: " + bad + "\n" + kStart + kPrompt +
                             Record("cmd") + kNoResponse + kPrompt + kEnd);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.calls, Bracket(args, kProbe + Sent("cmd", 2)));
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(Exists("good.txt"), args.size() == 3);
      EXPECT_EQ(ReadText("good.txt"), "");
    }
  }
  EXPECT_FALSE(Exists("missing"));
  EXPECT_TRUE(std::filesystem::is_directory(File("read-only")));
  EXPECT_EQ(ReadFileOrEmpty(File("locked.txt")), "kept\n");

  // A good option after a bad one gives the session a transcript again.
  GoldenRun run = Run({"/o:" + File("missing/t.txt"), "/o:" + File("good.txt"), "Srv"}, "stop\n");
  EXPECT_EQ(ReadText("good.txt"), kStart + kFilePrompt + "stop\n" + kEnd);
}

TEST_F(TranscriptTest, HelpAfterTheOptionLeavesAnEmptyFile) {
  GoldenRun run = Run({"/o:" + File("t.txt"), "/?"}, "stop\n");
  EXPECT_EQ(run.out.rfind("Simulates a Pellomar session at a DOS prompt.\n", 0), 0u);
  EXPECT_TRUE(Exists("t.txt"));
  EXPECT_EQ(ReadText("t.txt"), "");
  EXPECT_EQ(run.exit_status, 0);
}

TEST_F(TranscriptTest, WhileWaitingForACommandTheFileEndsWithThePrompt) {
  ChildProcess child;
  ASSERT_TRUE(Start(&child, {"Srv", "/o:" + File("t.txt")}, "command 0 \ncommand 0 first reply\n"));

  std::string expected = kStart + kFilePrompt;
  EXPECT_EQ(WaitForText("t.txt", expected), expected);
  child.Write("cmd\n");
  expected += "cmd\n" + Record("cmd") + "first reply\n" + kFilePrompt;
  EXPECT_EQ(WaitForText("t.txt", expected), expected);
  // The console is as far along as the file.
  std::vector<std::string> stamps;
  EXPECT_EQ(NormalizeStamps(FromTargetText(child.OutputSoFar()), &stamps),
            kStart + kPrompt + Record("cmd") + "first reply\n" + kPrompt);

  child.Write("stop\n");
  GoldenRun run = Finish(&child);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(WaitForText("t.txt", expected + "stop\n" + kEnd), expected + "stop\n" + kEnd);
}

}  // namespace
