// A runtime that changes the process it shares while it starts, as a large
// library may: another working folder, another file mode mask, environment
// variables set, standard descriptors closed, and programs of its own started
// later. What vexmor took from how it was started stays so.
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/time_zone.h"

namespace {

using namespace golden;

const std::vector<std::string> kArgs = {"Srv", "/o:t.txt"};
const std::string kReplies = "default 0 done\n";
// The session of "show", "stop", on the console and in the transcript.
const std::string kSession = kStart + kPrompt + Record("show") + "done\n" + kPrompt + kEnd;
const std::string kFileSession =
    kStart + kFilePrompt + "show\n" + Record("show") + "done\n" + kFilePrompt + "stop\n" + kEnd;

class StartedStateTest : public GoldenTest {
 protected:
  // A folder of the scratch folder's own, for the runtime to move to.
  std::string Elsewhere() const {
    std::filesystem::create_directory(File("elsewhere"));
    return Escaped(TargetPath(File("elsewhere")));
  }
};

TEST_F(StartedStateTest, ARelativeTranscriptIsWhereVexmorStarted) {
  GoldenRun run = Run(kArgs, "show\nstop\n", kReplies + "chdir RuntimeInitialize 1 " + Elsewhere());
  EXPECT_EQ(run.out, kSession);
  EXPECT_EQ(ReadText("t.txt"), kFileSession);
  EXPECT_FALSE(std::filesystem::exists(File("elsewhere/t.txt")));
  EXPECT_EQ(run.exit_status, 0);
}

#ifndef VEXMOR_WINE
TEST_F(StartedStateTest, TheMaskAtStartIsTheNewTranscriptsAndTheRuntimes) {
  struct Case {
    const char* runtime_mask;  // as the script writes it
    mode_t start_mask;
    mode_t mode;
  } cases[] = {
      {"0", 022, 0644},     // the runtime's mask would leave it writable by all
      {"0x3f", 022, 0644},  // 077: it would take away the group's and others' reading
      {"0", 077, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime_mask);
    std::filesystem::remove(File("t.txt"));
    mode_t before = umask(c.start_mask);
    // Before it changes the mask, the runtime's first call starts a shell,
    // which says the mask it got: vexmor's own, as it was started with.
    GoldenRun run = Run(kArgs, "show\nstop\n",
                        kReplies + "run RuntimeInitialize 1 umask > " + File("found") +
                            "\numask RuntimeInitialize 1 " + c.runtime_mask);
    umask(before);
    struct stat st;
    ASSERT_EQ(stat(File("t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    EXPECT_EQ(ReadText("t.txt"), kFileSession);
    char found[8];
    snprintf(found, sizeof found, "%04o\n", static_cast<unsigned>(c.start_mask));
    EXPECT_EQ(ReadFileOrEmpty(File("found")), found);
  }
}

// The Windows C runtime reads TZ again for every local time, so there the
// zone cannot be held.
TEST_F(StartedStateTest, TheRecordsKeepTheTimeZoneVexmorStartedIn) {
  ScopedTimeZone zone("XYZ-5");
  time_t from = time(nullptr);
  GoldenRun run = Run(kArgs, "show\nstop\n", kReplies + "setenv RuntimeInitialize 1 TZ=UTC0");
  time_t to = time(nullptr);
  EXPECT_EQ(run.out, kSession);
  ASSERT_EQ(run.stamps.size(), 1u);
  std::vector<std::string> times = TimesOfDay(from, to);
  EXPECT_NE(std::find(times.begin(), times.end(), run.stamps[0]), times.end())
      << run.stamps[0] << " is not a time of day in XYZ-5";
}

#endif

TEST_F(StartedStateTest, AStandardDescriptorTheRuntimeClosesIsNotTheTranscripts) {
  const std::string file_at_prompt = kStart + kFilePrompt + kEnd;
  struct Case {
    const char* fd;
    std::string out;
    std::string err;
    std::string transcript;
  } cases[] = {
      // No console: the session ends at the first prompt, and says why.
      {"1", "",
       "vexmor: standard output could not be written: Bad file descriptor; "
       "the session ends\n",
       file_at_prompt},
      // No input: the session ends at the first prompt, and says why.
      {"0", kStart + kPrompt + kEnd,
       "vexmor: standard input could not be read: Bad file descriptor; the session ends\n",
       kStart + kFilePrompt + kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fd);
    GoldenRun run =
        Run(kArgs, "show\nstop\n", kReplies + "close RuntimeInitialize 1 " + c.fd + "\n");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadText("t.txt"), c.transcript);
    EXPECT_EQ(run.exit_status, 0);
  }
}

TEST_F(StartedStateTest, WithStandardErrorClosedByTheRuntimeACrashIsInTheTranscriptOnce) {
  const std::string fault = kWindowsTarget ? "access violation (exception 0xC0000005)"
                                           : "invalid memory access (SIGSEGV)";
  ChildProcess child;
  ASSERT_TRUE(Start(&child, kArgs,
                    kReplies + "close RuntimeInitialize 1 2\ncrash ConsoleCommand 2 null\n"));
  child.Write("show\n");
  GoldenRun run = Finish(&child, Ending::kCrash);
  EXPECT_EQ(run.out, kStart + kPrompt + Record("show"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadText("t.txt"),
            kStart + kFilePrompt + "show\n" + Record("show") +
                "vexmor: the Velmora runtime failed in ConsoleCommand: " + fault + "\n");
}

#ifndef VEXMOR_WINE
TEST_F(StartedStateTest, AProgramTheRuntimeStartsGetsNoFileOfVexmors) {
  // The shell that runs the command lists the descriptors it inherited: none
  // of the transcript, the working folder or the trace.
  GoldenRun run = RunProgram(
      program_, kArgs, {"VEXMOR_TRACE=" + File("trace")}, "show\nstop\n",
      kReplies + "run ConsoleCommand 2 ls -l /proc/$$/fd/ > " + File("descriptors") + "\n");
  EXPECT_EQ(run.out, kSession);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(ReadFileOrEmpty(File("trace")), "");
  const std::string listed = ReadFileOrEmpty(File("descriptors"));
  EXPECT_NE(listed, "");
  EXPECT_EQ(listed.find("t.txt"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(dir_.path() + "\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(File("trace")), std::string::npos) << listed;
}
#endif

}  // namespace
