// The history's file in process: the lines as today's files hold them, and a
// write that adds lines beside what is there.
#include "history/history_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/history_policy.h"
#include "tests/child_process.h"

namespace {

// The first line the tests put in every history file; a file that begins otherwise reads and
// writes as kNotAHistory, while a missing or empty one gets it on the first write.
const std::string kCookie = "_HiStOrY_V2_\n";

// Collects the decoded lines through ReadHistoryFile's callback, which is handed `lines` as its
// `to` pointer; the status is copied out only when `result` is given, and `folder` is the
// descriptor a relative `path` is taken from.
std::vector<std::string> Lines(const std::string& path, HistoryFileResult* result = nullptr,
                               int folder = AT_FDCWD) {
  std::vector<std::string> lines;
  HistoryFileResult read = ReadHistoryFile(
      folder, path.c_str(),
      [](const char* line, void* to) {
        static_cast<std::vector<std::string>*>(to)->push_back(line);
      },
      &lines);
  if (result != nullptr)
    *result = read;
  return lines;
}

// `wait_ms` bounds the wait for the file's lock: a lock held longer ends the write as kLocked.
HistoryFileResult Add(const std::string& path, const std::vector<const char*>& lines,
                      int wait_ms = 100, int folder = AT_FDCWD) {
  return AddToHistoryFile(folder, path.c_str(), lines.data(), lines.size(), wait_ms);
}

// Lines as the line editors of today's vexmor wrote them, in the C locale and
// in a UTF-8 one, and the bytes they stand for.
TEST(HistoryFileTest, ReadsTheLinesOfTodaysFiles) {
  // `written` is a line as the file holds it, `line` the bytes it decodes to: "\\040" is octal for
  // a space, "\\M-C" sets the high bit of 'C' to give 0xC3, and "x\\134040y" shows that an escaped
  // backslash does not start a new escape.
  struct Case {
    std::string written;
    std::string line;
  } cases[] = {
      {"a\\040b\\011c", "a b\tc"},
      {"back\\134slash", "back\\slash"},
      {"caf\\M-C\\M-)", "caf\xc3\xa9"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"ff\\^L", "ff\f"},
      {"cr\\^Mx", "cr\rx"},
      {"hi\\M^@lo", "hi\x80lo"},
      {"\\^?\\040del", "\x7f del"},
      {"x\\134040y", "x\\040y"},
      {"^A\\^A", "^A\x01"},
      {"M-x", "M-x"},
      {"nl\\012", "nl\n"},
  };
  ScratchDir dir;
  // The cookie, then each written line with a line feed; the lines must come back in order.
  std::string file = kCookie;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    file += c.written + "\n";
    expected.push_back(c.line);
  }
  WriteFile(dir.File("h"), file);
  EXPECT_EQ(Lines(dir.File("h")), expected);
}

TEST(HistoryFileTest, EveryByteComesBackAsWritten) {
  std::string all;
  // Byte 0 is left out, since the line is a C string.
  for (int c = 1; c < 256; ++c)
    all += static_cast<char>(c);
  // Four characters of room for each byte, as a space takes four as "\\040".
  char encoded[4 * kHistoryLineSize];
  char decoded[kHistoryLineSize];
  ASSERT_TRUE(EncodeHistoryLine(all.c_str(), encoded));
  // None of these may survive encoding, since they would split or end a line in the file.
  EXPECT_EQ(std::string(encoded).find_first_of(" \t\n\r"), std::string::npos) << encoded;
  ASSERT_TRUE(DecodeHistoryLine(encoded, decoded));
  EXPECT_EQ(std::string(decoded), all);
  // The longest line that fits, and one more.
  std::string longest(kHistoryLineSize - 1, ' ');
  ASSERT_TRUE(EncodeHistoryLine(longest.c_str(), encoded));
  EXPECT_TRUE(DecodeHistoryLine(encoded, decoded));
  EXPECT_EQ(std::string(decoded), longest);
  EXPECT_FALSE(DecodeHistoryLine((std::string(encoded) + "x").c_str(), decoded));
  EXPECT_FALSE(EncodeHistoryLine((longest + "x").c_str(), encoded));
}

// Each case starts in a fresh folder; "-" means no file is written first.
TEST(HistoryFileTest, AddsToWhatIsThere) {
  struct Case {
    std::string name;
    std::string before;  // "-" for no file
    std::vector<const char*> added;
    std::string after;
  } cases[] = {
      {"no file", "-", {"a b"}, kCookie + "a\\040b\n"},
      {"an empty file", "", {"a"}, kCookie + "a\n"},
      {"the cookie alone", kCookie, {"a"}, kCookie + "a\n"},
      {"old lines as they are",
       kCookie + "x\\M-C\\M-)\nold\\^L\n",
       {"a"},
       kCookie + "x\\M-C\\M-)\nold\\^L\na\n"},
      {"a last line without a line feed", kCookie + "old", {"a"}, kCookie + "old\na\n"},
      {"the file's last line not twice", kCookie + "a\n", {"a", "b"}, kCookie + "a\nb\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.before != "-")
      WriteFile(dir.File("h"), c.before);
    HistoryFileResult result = Add(dir.File("h"), c.added);
    EXPECT_EQ(result.status, HistoryFileStatus::kDone) << c.name << ": " << result.error;
    EXPECT_EQ(ReadFileOrEmpty(dir.File("h")), c.after) << c.name;
    struct stat file = {};
    ASSERT_EQ(stat(dir.File("h").c_str(), &file), 0);
    // Every write leaves the file mode 0600, a new file included; the mask keeps the setuid,
    // setgid and sticky bits in the comparison.
    EXPECT_EQ(file.st_mode & 07777, 0600u) << c.name;
  }
}

TEST(HistoryFileTest, KeepsTheLast1000Lines) {
  ScratchDir dir;
  std::string old = kCookie;
  // A full file: adding two lines drops the two oldest, line0 and line1, so line2 comes first.
  for (size_t i = 0; i < kHistoryLines; ++i)
    old += "line" + std::to_string(i) + "\n";
  WriteFile(dir.File("h"), old);
  ASSERT_EQ(Add(dir.File("h"), {"new1", "new2"}).status, HistoryFileStatus::kDone);
  std::vector<std::string> lines = Lines(dir.File("h"));
  ASSERT_EQ(lines.size(), kHistoryLines);
  EXPECT_EQ(lines.front(), "line2");
  EXPECT_EQ(lines.back(), "new2");
}

TEST(HistoryFileTest, AFileOfAnotherKindIsLeftAlone) {
  ScratchDir dir;
  WriteFile(dir.File("h"), "not a history\n");
  HistoryFileResult result;
  EXPECT_EQ(Lines(dir.File("h"), &result), std::vector<std::string>{});
  EXPECT_EQ(result.status, HistoryFileStatus::kNotAHistory);
  EXPECT_EQ(Add(dir.File("h"), {"a"}).status, HistoryFileStatus::kNotAHistory);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("h")), "not a history\n");
  // A pipe, which no one writes to: neither waited on nor replaced.
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  Lines(dir.File("pipe"), &result);
  EXPECT_EQ(result.status, HistoryFileStatus::kNotAHistory);
  EXPECT_EQ(Add(dir.File("pipe"), {"a"}).status, HistoryFileStatus::kNotAHistory);
  struct stat pipe = {};
  ASSERT_EQ(lstat(dir.File("pipe").c_str(), &pipe), 0);
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
}

// By its whole name, and by a name taken from a folder's descriptor, which is
// not the working folder: a relative link, to a relative link.
TEST(HistoryFileTest, ALinkStaysALinkAndItsTargetIsWritten) {
  for (bool from_folder : {false, true}) {
    ScratchDir dir;
    // The chain h -> one -> dotfiles/history uses relative targets, so each resolves against its
    // link's folder, not the working one.
    ASSERT_EQ(mkdir(dir.File("dotfiles").c_str(), 0700), 0);
    WriteFile(dir.File("dotfiles/history"), kCookie + "old\n");
    ASSERT_EQ(symlink("dotfiles/history", dir.File("one").c_str()), 0);
    ASSERT_EQ(symlink("one", dir.File("h").c_str()), 0);
    int folder =
        from_folder ? open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
    std::string name = from_folder ? "h" : dir.File("h");
    ASSERT_EQ(Add(name, {"new"}, 100, folder).status, HistoryFileStatus::kDone) << from_folder;
    struct stat link = {};
    ASSERT_EQ(lstat(dir.File("h").c_str(), &link), 0);
    // The link must still be a link: the new contents land in the final target.
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << from_folder;
    EXPECT_EQ(ReadFileOrEmpty(dir.File("dotfiles/history")), kCookie + "old\nnew\n") << from_folder;
    EXPECT_EQ(Lines(name, nullptr, folder), (std::vector<std::string>{"old", "new"}))
        << from_folder;
    // The descriptor is opened only in the from_folder pass.
    if (from_folder)
      close(folder);
  }
}

// The new file is written under a name of its own beside the old one: one
// that is taken already, here the first it tries, is left as it is.
TEST(HistoryFileTest, TheNewFileTakesANameNoFileHas) {
  ScratchDir dir;
  WriteFile(dir.File("h"), kCookie + "old\n");
  char first[16];
  // The first name tried is the path plus "." and the low 24 bits of the process id in six hex
  // digits; a pid of 70000 gives ".011170".
  snprintf(first, sizeof first, ".%06x", static_cast<unsigned>(getpid()) & 0xffffffu);
  WriteFile(dir.File("h") + first, "someone's\n");
  ASSERT_EQ(Add(dir.File("h"), {"new"}).status, HistoryFileStatus::kDone);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("h")), kCookie + "old\nnew\n");
  EXPECT_EQ(ReadFileOrEmpty(dir.File("h") + first), "someone's\n");
  // Only the history and the other file remain: no file of the write is left behind.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}

// Root writing another user's history (sudo, with that user's HOME) leaves it
// that user's.
TEST(HistoryFileTest, TheFileKeepsItsOwner) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  ScratchDir dir;
  WriteFile(dir.File("h"), kCookie + "old\n");
  // Arbitrary ids no test user has, which the rewritten file must keep.
  ASSERT_EQ(chown(dir.File("h").c_str(), 4321, 4322), 0);
  ASSERT_EQ(Add(dir.File("h"), {"new"}).status, HistoryFileStatus::kDone);
  struct stat file = {};
  ASSERT_EQ(stat(dir.File("h").c_str(), &file), 0);
  EXPECT_EQ(file.st_uid, 4321u);
  EXPECT_EQ(file.st_gid, 4322u);
}

TEST(HistoryFileTest, ALockHeldLongerThanTheWaitLeavesTheFileAsItWas) {
  ScratchDir dir;
  WriteFile(dir.File("h"), kCookie + "old\n");
  // flock locks belong to the open file description, so this descriptor's exclusive lock blocks
  // the write's own open of the same file even in this process.
  int held = open(dir.File("h").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(Add(dir.File("h"), {"new"}, 50).status, HistoryFileStatus::kLocked);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("h")), kCookie + "old\n");
  close(held);
  // With the lock released, the same call with the same wait succeeds.
  EXPECT_EQ(Add(dir.File("h"), {"new"}, 50).status, HistoryFileStatus::kDone);
  EXPECT_EQ(ReadFileOrEmpty(dir.File("h")), kCookie + "old\nnew\n");
}

}  // namespace
