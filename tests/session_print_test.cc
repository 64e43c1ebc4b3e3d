#include "invocation/transcript.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>

#include <string>

namespace {

std::string ReadBack(FILE* f) {
  fflush(f);
  rewind(f);
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    text.append(chunk, n);
  return text;
}

// SessionPrint onto `console` in place of standard output.
void PrintOnto(FILE* console, FILE* transcript, const char* format, ...) VEXMOR_PRINTF(3, 4);
void PrintOnto(FILE* console, FILE* transcript, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SessionPrintV(console, transcript, format, args);
  va_end(args);
}

// What vsnprintf makes of `format` and its arguments.
std::string Formatted(const char* format, ...) VEXMOR_PRINTF(1, 2);
std::string Formatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int size = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(size > 0 ? static_cast<size_t>(size) + 1 : 1, '\0');
  vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.pop_back();
  return text;
}

// Prints through SessionPrintV onto two fresh files and checks that both hold
// what vsnprintf makes of the same format and arguments. A macro, so that the
// compiler checks each literal format against its arguments, as at the
// program's own calls.
#define EXPECT_BOTH_AS_SNPRINTF(...)                           \
  do {                                                         \
    const std::string expected = Formatted(__VA_ARGS__);       \
    FILE* console = tmpfile();                                 \
    FILE* transcript = tmpfile();                              \
    ASSERT_NE(console, nullptr);                               \
    ASSERT_NE(transcript, nullptr);                            \
    PrintOnto(console, transcript, __VA_ARGS__);               \
    EXPECT_EQ(ReadBack(console), expected) << #__VA_ARGS__;    \
    EXPECT_EQ(ReadBack(transcript), expected) << #__VA_ARGS__; \
    fclose(console);                                           \
    fclose(transcript);                                        \
  } while (0)

TEST(SessionPrintTest, WritesTheSameTextOntoBothStreams) {
  EXPECT_BOTH_AS_SNPRINTF("\n");
  EXPECT_BOTH_AS_SNPRINTF("** Starting remote console session with %s **\n", "Srv");
  EXPECT_BOTH_AS_SNPRINTF("[%s] COMMAND SENT: %s\n", "09:05:03", "show server");
  EXPECT_BOTH_AS_SNPRINTF("%s%s", "", "");
  EXPECT_BOTH_AS_SNPRINTF("%s\n", "a reply\nof two lines\n");
  EXPECT_BOTH_AS_SNPRINTF("100%% of %s%%", "it");
  EXPECT_BOTH_AS_SNPRINTF("Line not sent: it is longer than %d characters.\n", 255);
  EXPECT_BOTH_AS_SNPRINTF("%s mixed %d and %s", "a", -7, "b");
  EXPECT_BOTH_AS_SNPRINTF("1%s2%s3%s4%s5%s", "a", "b", "c", "d", "e");
}

TEST(SessionPrintTest, WritesATextOfAnyLengthWhole) {
  std::string reply(1 << 20, 'r');
  for (size_t i = 0; i < reply.size(); i += 61)
    reply[i] = '\n';
  EXPECT_BOTH_AS_SNPRINTF("%s\n", reply.c_str());
}

TEST(SessionPrintTest, WithoutTranscriptWritesTheConsoleOnly) {
  FILE* console = tmpfile();
  ASSERT_NE(console, nullptr);
  PrintOnto(console, nullptr, "(Error: %s)\n", "Gone");
  EXPECT_EQ(ReadBack(console), "(Error: Gone)\n");
  fclose(console);
}

// At a terminal the console is given what would act on it in its visible
// form, the transcript every byte: the same writer shows the command in its
// record, a status text, a server name. A message longer than the room the
// writer formats it in is shown whole too.
TEST(SessionPrintTest, AtATerminalTheConsoleShowsWhatTheTranscriptKeeps) {
  struct Case {
    bool utf8;
    std::string text;
    std::string shown;
  } cases[] = {
      {true, "\rquit\033[8m", "\\rquit\\x1b[8m"},
      // A CR right before the line end is a line end's.
      {true, "quit\r", "quit\r"},
      {true, "a\r\nb\tc\x7f\x01", "a\r\nb\tc\\x7f\\x01"},
      {true, "\xc2\x9b\xc2\x9f\xc2\xa0\xc3\xa9\x9b", "\\xc2\\x9b\\xc2\\x9f\xc2\xa0\xc3\xa9\x9b"},
      {false, "\xc2\x9b\xe9", "\xc2\x9b\xe9"},
      {true, std::string(3000, 'x') + "\033", std::string(3000, 'x') + "\\x1b"},
  };
  for (const Case& c : cases) {
    FILE* console = tmpfile();
    FILE* transcript = tmpfile();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(transcript, nullptr);
    SetConsoleTerminal(true, c.utf8);
    PrintOnto(console, transcript, "[%s] COMMAND SENT: %s\n", "09:05:03", c.text.c_str());
    SetConsoleTerminal(false, false);
    EXPECT_EQ(ReadBack(console), "[09:05:03] COMMAND SENT: " + c.shown + "\n")
        << testing::PrintToString(c.text);
    EXPECT_EQ(ReadBack(transcript), "[09:05:03] COMMAND SENT: " + c.text + "\n")
        << testing::PrintToString(c.text);
    fclose(console);
    fclose(transcript);
  }
}

}  // namespace
