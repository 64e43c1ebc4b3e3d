// Which lines go into the history, and what a write of its file keeps.
#include "history/history_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HistoryPolicyTest, ALineGoesInUnlessBlankOrAfterABlankOrTheLineBefore) {
  const std::string longest(kHistoryLineSize - 1, 'x');
  const std::string too_long = longest + 'x';
  struct Case {
    const char* line;
    const char* previous;
    bool goes_in;
  } cases[] = {
      {"show server", nullptr, true},
      {"show server", "show users", true},
      {"show server", "show server", false},
      {"show server ", "show server", true},  // as entered: not the same line
      {"", nullptr, false},
      {"   ", nullptr, false},
      // Each of the six whitespace characters, as the tidying of a command
      // knows them, alone and before a command.
      {"\t", nullptr, false},
      {"\f", nullptr, false},
      {"\v", nullptr, false},
      {"\r", nullptr, false},
      {" load secret", nullptr, false},
      {"\tload secret", nullptr, false},
      {"\fload secret", nullptr, false},
      {"\xa0load", nullptr, true},  // not whitespace in any locale here
      // The longest line a line of the history holds, and one more.
      {longest.c_str(), nullptr, true},
      {too_long.c_str(), nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GoesIntoHistory(c.line, c.previous), c.goes_in)
        << '"' << c.line << "\" after " << (c.previous != nullptr ? c.previous : "(none)");
  }
}

TEST(HistoryPolicyTest, AWriteKeepsTheFilesLinesThenTheNewOnesUpToTheCap) {
  const size_t cap = kHistoryLines;
  struct Case {
    const char* name;
    size_t on_disk;
    const char* last_on_disk;
    std::vector<const char*> added;
    size_t skip_on_disk;
    size_t skip_new;
  } cases[] = {
      {"a new file", 0, nullptr, {"a"}, 0, 0},
      {"lines of other sessions kept", 3, "c", {"a", "b"}, 0, 0},
      {"the file's last line not twice", 3, "a", {"a", "b"}, 0, 1},
      {"the same line not after it", 3, "b", {"a", "b"}, 0, 0},
      {"a full file: its oldest go", cap, "x", {"a", "b"}, 2, 0},
      {"a full file and the file's last line", cap, "a", {"a", "b"}, 1, 1},
      {"one under the cap", cap - 1, "x", {"a"}, 0, 0},
      {"more new lines than the cap", 5, "x", std::vector<const char*>(cap + 3, "n"), 5, 3},
      {"nothing new", 4, "x", {}, 0, 0},
  };
  for (const Case& c : cases) {
    HistoryMerge merge = MergeHistory(c.on_disk, c.last_on_disk, c.added.data(), c.added.size());
    EXPECT_EQ(merge.skip_on_disk, c.skip_on_disk) << c.name;
    EXPECT_EQ(merge.skip_new, c.skip_new) << c.name;
  }
}

}  // namespace
