#include "session/line_reader.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace {

struct Read {
  LineRead result;
  std::string line;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& read, std::ostream* os) {
  *os << static_cast<int>(read.result) << " " << testing::PrintToString(read.line);
}

// Reads `input` to its end, as a console when `console`, as a terminal when
// `terminal`, and returns every read
// up to the first kEnd, included; after a kUtf16, the read that follows it.
std::vector<Read> ReadAll(const std::string& input, bool console = false, bool terminal = false) {
  FILE* in = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  rewind(in);
  LineSource source = {in};
  source.console = console;
  source.terminal = terminal;
  std::vector<Read> reads;
  for (;;) {
    char line[kLineSize];
    memset(line, '#', sizeof line);
    LineRead result = ReadLine(&source, line);
    reads.push_back({result, std::string(line)});
    if (result == LineRead::kEnd || reads.size() > 10)
      break;
  }
  fclose(in);
  return reads;
}

constexpr LineRead kLine = LineRead::kLine;
constexpr LineRead kEnd = LineRead::kEnd;

TEST(LineReaderTest, SplitsLinesAndDropsOnlyTheReturnBeforeTheLineFeed) {
  EXPECT_EQ(ReadAll("one\ntwo\r\n\nthree"),
            (std::vector<Read>{
                {kLine, "one"}, {kLine, "two"}, {kLine, ""}, {kLine, "three"}, {kEnd, ""}}));
  EXPECT_EQ(ReadAll("a\rb\n\r\r\nend\r"),
            (std::vector<Read>{{kLine, "a\rb"}, {kLine, "\r"}, {kLine, "end\r"}, {kEnd, ""}}));
  EXPECT_EQ(ReadAll(""), (std::vector<Read>{{kEnd, ""}}));
}

TEST(LineReaderTest, TakesTheLongestLineWhole) {
  std::string longest(255, 'x');
  EXPECT_EQ(ReadAll(longest + "\r\nnext\n"),
            (std::vector<Read>{{kLine, longest}, {kLine, "next"}, {kEnd, ""}}));
}

TEST(LineReaderTest, ConsumesALineThatDoesNotFitWhole) {
  std::string start(255, 'x');
  for (size_t length : {256u, 257u, 70000u}) {
    EXPECT_EQ(ReadAll(start + std::string(length - 255, 'y') + "\nnext\n"),
              (std::vector<Read>{{LineRead::kTooLong, start}, {kLine, "next"}, {kEnd, ""}}))
        << length;
  }
  // 255 characters and a carriage return that does not end the line: 256.
  EXPECT_EQ(ReadAll(start + "\rz\n")[0], (Read{LineRead::kTooLong, start}));
}

TEST(LineReaderTest, FlagsANulByte) {
  std::vector<Read> reads = ReadAll(std::string("ab\0cd\nok\n", 9));
  EXPECT_EQ(reads, (std::vector<Read>{{LineRead::kHasNul, "ab"}, {kLine, "ok"}, {kEnd, ""}}));
}

TEST(LineReaderTest, DropsAUtf8ByteOrderMarkAtTheStartOnly) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    std::string input;
    std::vector<Read> reads;
  } cases[] = {
      {mark + "quit\r\n" + mark + "x\n", {{kLine, "quit"}, {kLine, mark + "x"}, {kEnd, ""}}},
      {mark, {{kEnd, ""}}},
      {mark + "\n", {{kLine, ""}, {kEnd, ""}}},
      // The start of a mark, and what is not one, are bytes of the line.
      {"\xEF\xBB", {{kLine, "\xEF\xBB"}, {kEnd, ""}}},
      {"\xEF\xBBx\n", {{kLine, "\xEF\xBBx"}, {kEnd, ""}}},
      {"\xEFx", {{kLine, "\xEFx"}, {kEnd, ""}}},
      {"\xFFx\n\xFF\xFE", {{kLine, "\xFFx"}, {kLine, "\xFF\xFE"}, {kEnd, ""}}},
      {"\xFE\n", {{kLine, "\xFE"}, {kEnd, ""}}},
      {" " + mark + "a", {{kLine, " " + mark + "a"}, {kEnd, ""}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadAll(c.input), c.reads) << testing::PrintToString(c.input);
}

TEST(LineReaderTest, RefusesInputThatBeginsAsUtf16) {
  for (const std::string& input : {std::string("\xFF\xFEs\0t\0o\0p\0\r\0\n\0", 14),
                                   std::string("\xFE\xFF\0s\0\n", 6), std::string("\xFF\xFE")}) {
    std::vector<Read> reads = ReadAll(input);
    ASSERT_EQ(reads.size(), 2u) << testing::PrintToString(input);
    EXPECT_EQ(reads[0], (Read{LineRead::kUtf16, ""}));
    EXPECT_EQ(reads[1], (Read{kEnd, ""}));
  }
}

TEST(LineReaderTest, AControlZEndsTheInputAtTheStartOfAConsoleLineOnly) {
  struct Case {
    std::string input;
    std::vector<Read> from_file;  // also from a pipe
    std::vector<Read> at_console;
  } cases[] = {
      {"one\nt\x1awo\nthree\n",
       {{kLine, "one"}, {kLine, "t\x1awo"}, {kLine, "three"}, {kEnd, ""}},
       {{kLine, "one"}, {kLine, "t\x1awo"}, {kLine, "three"}, {kEnd, ""}}},
      {"one\n\x1a\r\ntwo\n",
       {{kLine, "one"}, {kLine, "\x1a"}, {kLine, "two"}, {kEnd, ""}},
       {{kLine, "one"}, {kEnd, ""}}},
      {"\x1atwo\nthree\n", {{kLine, "\x1atwo"}, {kLine, "three"}, {kEnd, ""}}, {{kEnd, ""}}},
      {"one\n\x1a", {{kLine, "one"}, {kLine, "\x1a"}, {kEnd, ""}}, {{kLine, "one"}, {kEnd, ""}}},
      {"one\x1a\n", {{kLine, "one\x1a"}, {kEnd, ""}}, {{kLine, "one\x1a"}, {kEnd, ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.input), c.from_file) << testing::PrintToString(c.input);
    EXPECT_EQ(ReadAll(c.input, true), c.at_console) << testing::PrintToString(c.input);
  }
}

// A terminal wraps a paste in markers when it was told to, by anyone: at a
// terminal they are taken out wherever they stand, and everything else that
// begins as they do is kept. A pipe or a file keeps every byte.
TEST(LineReaderTest, TakesThePasteMarkersOutAtATerminalOnly) {
  const std::string begin = "\033[200~";
  const std::string end = "\033[201~";
  struct Case {
    std::string input;
    std::vector<Read> at_terminal;
  } cases[] = {
      {begin + "quit" + end + "\n", {{kLine, "quit"}, {kEnd, ""}}},
      {begin + "show a\nshow b\n" + end, {{kLine, "show a"}, {kLine, "show b"}, {kEnd, ""}}},
      {end + "\n" + begin, {{kLine, ""}, {kEnd, ""}}},
      // What is not a marker, whole or begun: Up, Insert, a lone ESC, one
      // right before a marker, the start of a marker cut off at the end.
      {"\033[A\033[2~\033\n", {{kLine, "\033[A\033[2~\033"}, {kEnd, ""}}},
      {"\033" + begin + "x\033[20\n", {{kLine, "\033x\033[20"}, {kEnd, ""}}},
      {"\033[200x" + end + "\n", {{kLine, "\033[200x"}, {kEnd, ""}}},
      {"a\033[20", {{kLine, "a\033[20"}, {kEnd, ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.input, false, true), c.at_terminal) << testing::PrintToString(c.input);
    std::vector<Read> piped = ReadAll(c.input);
    std::string bytes;
    for (const Read& read : piped)
      bytes += read.line + (read.result == kEnd ? "" : "\n");
    EXPECT_EQ(bytes, c.input.ends_with('\n') ? c.input : c.input + "\n")
        << testing::PrintToString(c.input);
  }
}

}  // namespace
