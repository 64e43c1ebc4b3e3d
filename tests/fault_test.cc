// Bad input and faults around the built program. Every case must end by itself
// within a time limit, with the exit status the program defines, having sent
// only whole commands, released every response handle and wound the runtime
// down as far as it was started; its console output and transcript must be
// what the case says, the transcript holding everything up to the last prompt.
//
// Inputs and expected outputs are kept as runs of repeated text, so that a line
// of 1 GiB or a reply of 256 MiB is streamed into the program and compared as it
// is read back, never held whole by the test.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/waiting.h"

namespace {

using namespace golden;

constexpr int kTimeoutSeconds = 120;

const std::string kTooLong = "Line not sent: it is longer than 255 characters.\n";
const std::string kHasNul = "Line not sent: it contains a NUL character.\n";

// What the transcript file is expected to be.
enum class Transcript {
  kSession,    // {dir}/t.txt holds the session's transcript
  kNone,       // {dir}/t.txt was never created
  kElsewhere,  // the case's transcript is somewhere the test does not read
};

// The runtime calls of the bracket, in order, when nothing goes wrong.
const char kWoundDown[] =
    "RuntimeInitialize RuntimeProcessArguments RuntimeBeginProgram RuntimeEndProgram "
    "RuntimeTerminate";

struct FaultCase {
  std::string name;
  Pieces input{};
  Session expected{};                   // its texts may use {dir} for the case's scratch folder
  std::vector<std::string> commands{};  // what reached ConsoleCommand, the probe first
  std::string script{};
  std::vector<std::string> args = {"Srv", "/o:{dir}/t.txt"};
  ChildStreams streams{};  // paths may use {dir}
  int exit_status = 0;
  std::string err{};         // standard error; may use {dir}
  bool console_seen = true;  // whether the console output is there to compare
  Transcript transcript = Transcript::kSession;
  std::string bracket = kWoundDown;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

std::string Resolve(std::string text, const std::string& dir) {
  for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at))
    text.replace(at, 5, dir);
  return text;
}

// Reads a file a block at a time, for comparing it with what it should hold.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : in_(path, std::ios::binary) {}
  bool ok() const { return static_cast<bool>(in_); }
  size_t offset() const { return offset_; }

  // Compares the next bytes of the file with `text` and moves past those that
  // match. Returns how many did.
  size_t Match(std::string_view text) {
    size_t matched = 0;
    while (matched < text.size() && Fill()) {
      size_t n = std::min(text.size() - matched, have_ - next_);
      const char* got = buffer_.data() + next_;
      size_t same = 0;
      if (memcmp(got, text.data() + matched, n) == 0) {
        same = n;
      } else {
        while (got[same] == text[matched + same])
          ++same;
      }
      next_ += same;
      offset_ += same;
      matched += same;
      if (same < n)
        break;
    }
    return matched;
  }

  // Up to `n` bytes from here on, moving past them.
  std::string Next(size_t n) {
    std::string text;
    while (text.size() < n && Fill()) {
      text += buffer_[next_++];
      ++offset_;
    }
    return text;
  }

 private:
  bool Fill() {
    if (next_ < have_)
      return true;
    in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    have_ = static_cast<size_t>(in_.gcount());
    next_ = 0;
    return have_ > 0;
  }

  std::ifstream in_;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  size_t have_ = 0;
  size_t next_ = 0;
  size_t offset_ = 0;
};

// `text` cut at the stamp placeholder of each record: what comes before it, up
// to and with the record's "[", then what follows it, and so on.
std::vector<std::string> AroundStamps(const std::string& text) {
  const std::string placeholder = "[" + std::string(kStampPlaceholder) + std::string(kAfterStamp);
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, from)) {
    parts.push_back(text.substr(from, at + 1 - from));
    from = at + 1 + kStampSize;
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Reads the file at `path` and compares it with `pieces` as it goes, taking a
// time of day wherever they hold a record's stamp placeholder, and appending it
// to `stamps`. Empty when they match, otherwise where and how they differ.
std::string CompareFile(const std::string& path, const Pieces& pieces, const std::string& dir,
                        std::vector<std::string>* stamps) {
  FileReader file(path);
  if (!file.ok())
    return "cannot read " + path;
  auto differs = [&](const std::string& expected) {
    return "differs at byte " + std::to_string(file.offset()) + ": expected " +
           testing::PrintToString(expected.substr(0, 60)) + ", found " +
           testing::PrintToString(file.Next(60));
  };
  for (const Piece& piece : pieces) {
    const std::vector<std::string> parts = AroundStamps(Resolve(piece.text, dir));
    for (size_t n = 0; n < piece.times; ++n) {
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
          size_t at = file.offset();
          std::string stamp = file.Next(kStampSize);
          if (!IsTimeOfDay(stamp))
            return "differs at byte " + std::to_string(at) + ": expected a time of day, found " +
                   testing::PrintToString(stamp);
          stamps->push_back(stamp);
        }
        size_t matched = file.Match(parts[i]);
        if (matched < parts[i].size())
          return differs(parts[i].substr(matched));
      }
    }
  }
  std::string rest = file.Next(60);
  if (!rest.empty())
    return "goes on at byte " + std::to_string(file.offset() - rest.size()) + ": " +
           testing::PrintToString(rest);
  return "";
}

// The names of the bracket's calls in `calls`, in order.
std::string BracketCalls(const std::string& calls) {
  std::string names;
  std::istringstream lines(calls);
  std::string line;
  while (std::getline(lines, line)) {
    std::string name = line.substr(0, line.find(' '));
    if (name.starts_with("Runtime") || name == "StartupStatusText")
      names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

class FaultTest : public GoldenTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, EndsInOrder) {
  const FaultCase& c = GetParam();
  const std::string& dir = dir_.path();
  std::vector<std::string> args;
  for (const std::string& arg : c.args)
    args.push_back(Resolve(arg, dir));
  ChildStreams streams = c.streams;
  streams.input_path = Resolve(streams.input_path, dir);
  streams.output_path = Resolve(streams.output_path, dir);
  if (streams.out == ChildStreams::Out::kFile) {
    // Named as a path, so that Wait does not read it back whole: it is compared
    // a block at a time below.
    WriteFile(File("stdout"), "");
    streams.out = ChildStreams::Out::kPath;
    streams.output_path = File("stdout");
  }

  ChildProcess child;
  ASSERT_TRUE(Start(&child, args, c.script, streams));
  if (streams.out == ChildStreams::Out::kPipe) {
    // The reader sees the first prompt, then goes away.
    EXPECT_TRUE(child.ReadOutputUntil("> ", kTimeoutSeconds).ends_with("> "));
    child.CloseOutput();
  }
  bool fed = true;
  for (const Piece& piece : c.input) {
    for (size_t n = 0; fed && n < piece.times; ++n)
      fed = child.Write(piece.text, kTimeoutSeconds);
  }
  ChildResult result = child.Wait(kTimeoutSeconds);

  std::string calls = ReadFileOrEmpty(File("calls"));
  ExpectEndedInOrder(result, calls);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.err, Resolve(c.err, dir));
  EXPECT_EQ(SentCommands(calls), c.commands);
  EXPECT_EQ(BracketCalls(calls), c.bracket);

  std::vector<std::string> console_stamps;
  std::vector<std::string> file_stamps;
  if (c.console_seen) {
    EXPECT_EQ(CompareFile(File("stdout"), c.expected.console, dir, &console_stamps), "")
        << "on the console";
  }
  if (c.transcript == Transcript::kSession) {
    EXPECT_EQ(CompareFile(File("t.txt"), c.expected.transcript, dir, &file_stamps), "")
        << "in the transcript";
    // The records in the file carry the console's time stamps (a file that
    // the program could not take over holds none).
    if (c.console_seen && !file_stamps.empty()) {
      EXPECT_EQ(file_stamps, console_stamps);
    }
  } else if (c.transcript == Transcript::kNone) {
    struct stat st;
    EXPECT_NE(stat(File("t.txt").c_str(), &st), 0) << "a transcript was created";
  }
}

// A session that sends "cmd" and ends on "stop", with `before` typed first and
// shown as `shown`.
FaultCase LineCase(std::string name, Pieces before, const std::string& echo,
                   const std::string& shown) {
  FaultCase c{.name = std::move(name), .input = std::move(before)};
  Append(&c.input, "\ncmd\nstop\n");
  c.expected.Start().Prompt().Typed(echo).Print(shown).Prompt().Typed("cmd").Sent("cmd");
  c.expected.Prompt().Typed("stop").End();
  c.commands = {"", "cmd"};
  return c;
}

// A session that never gets past the first prompt.
FaultCase NoCommandCase(std::string name, ChildStreams streams) {
  FaultCase c{.name = std::move(name), .input = {{"cmd\nstop\n"}}, .streams = std::move(streams)};
  c.expected.Start().Prompt().End();
  c.commands = {""};
  return c;
}

std::vector<FaultCase> InputCases() {
  std::vector<FaultCase> cases;
  const std::string x255(255, 'x');
  cases.push_back(LineCase("Line256", {{std::string(256, 'x')}}, x255, kTooLong));
  cases.push_back(LineCase("Line64KiB", {{std::string(65536, 'x')}}, x255, kTooLong));
  cases.push_back(LineCase("HugeLine1GiB", {{std::string(65536, 'x'), 16384}}, x255, kTooLong));
  cases.push_back(LineCase("NulInsideALine", {{std::string("ab\0cd", 5)}}, "ab", kHasNul));
  cases.push_back(LineCase("NulAtTheStart", {{std::string("\0cd", 3)}}, "", kHasNul));
  cases.push_back(
      LineCase("NulPastTheLongestLine", {{x255 + std::string("\0", 1) + "tail"}}, x255, kTooLong));

  {
    FaultCase c{.name = "LastLineWithoutLineEnd", .input = {{"cmd\nlast"}}};
    c.expected.Start().Prompt().Typed("cmd").Sent("cmd").Prompt().Typed("last").Sent("last");
    c.expected.Prompt().End();
    c.commands = {"", "cmd", "last"};
    cases.push_back(c);
  }
  {
    FaultCase c{.name = "LastLineAShutdownCommand", .input = {{"quit"}}};
    c.expected.Start().Prompt().Typed("quit").Print(kQuestion + "\n" + kNotSent).Prompt().End();
    c.commands = {""};
    cases.push_back(c);
  }
  {
    // Only the answer's first character counts, whatever follows it.
    FaultCase c{.name = "NulInTheAnswer", .input = {{std::string("quit\ny\0n\nstop\n", 14)}}};
    c.expected.Start().Prompt().Typed("quit").Print(kQuestion).Typed("y").Print("\n");
    c.expected.Sent("quit").Prompt().Typed("stop").End();
    c.commands = {"", "quit"};
    cases.push_back(c);
  }
  {
    // "x", one byte, "y": sent whole, the byte unchanged unless it is whitespace;
    // a line feed ends the line.
    FaultCase c{.name = "EveryByteInsideACommand"};
    c.expected.Start();
    c.commands = {""};
    std::string input;
    for (int b = 1; b <= 255; ++b) {
      std::string line = std::string("x") + static_cast<char>(b) + "y";
      input += line + "\n";
      std::vector<std::string> lines = {line};
      if (b == '\n')
        lines = {"x", "y"};
      for (const std::string& typed : lines) {
        bool blank = b == ' ' || (b >= '\t' && b <= '\r');
        std::string command = blank && typed.size() == 3 ? "x y" : typed;
        c.expected.Prompt().Typed(typed).Sent(command);
        c.commands.push_back(command);
      }
    }
    c.input = {{input + "stop\n"}};
    c.expected.Prompt().Typed("stop").End();
    cases.push_back(c);
  }
  {
    FaultCase c{.name = "FormatDirectivesInRepliesAndStatusTexts",
                .input = {{"one\ntwo\nstop\n"}},
                .script = "status-text 7 %n%s%x\ncommand 0 \ncommand 0 %s%n%p%%\ncommand 7 \n"};
    c.expected.Start().Prompt().Typed("one").Sent("one", "%s%n%p%%\n");
    c.expected.Prompt().Typed("two").Sent("two", "(Error: %n%s%x)\n").Prompt().Typed("stop").End();
    c.commands = {"", "one", "two"};
    cases.push_back(c);
  }
  {
    const std::string pattern = "0123456789abcde\n";
    const size_t times = (256u << 20) / pattern.size();
    FaultCase c{.name = "HugeReply256MiB",
                .input = {{"big\nstop\n"}},
                .script = "command 0 \ncommand-fill 0 " + std::to_string(256u << 20) +
                          " 0123456789abcde\\n\n"};
    c.expected.Start().Prompt().Typed("big").Print(Record("big")).Print(pattern, times);
    c.expected.Print("\n").Prompt().Typed("stop").End();
    c.commands = {"", "big"};
    cases.push_back(c);
  }
#ifdef VEXMOR_RELEASE_TESTS
  {
    // Longer than the int in which a printf conversion counts what it writes.
    const std::string pattern = "0123456789abcde\n";
    const size_t size = (size_t{1} << 31) + pattern.size();
    FaultCase c{
        .name = "HugeReplyLongerThanIntMax",
        .input = {{"big\nstop\n"}},
        .script = "command 0 \ncommand-fill 0 " + std::to_string(size) + " 0123456789abcde\\n\n"};
    c.expected.Start()
        .Prompt()
        .Typed("big")
        .Print(Record("big"))
        .Print(pattern, size / pattern.size());
    c.expected.Print("\n").Prompt().Typed("stop").End();
    c.commands = {"", "big"};
    cases.push_back(c);
  }
#endif
  return cases;
}

std::vector<FaultCase> StreamCases() {
  using In = ChildStreams::In;
  using Out = ChildStreams::Out;
  std::vector<FaultCase> cases;
  // Input that ends, or cannot be read, before the first line: the session ends
  // as on "stop"; a read that failed is said.
  for (FaultCase c : {NoCommandCase("InputIsAFolder", {.in = In::kPath, .input_path = "{dir}"}),
                      NoCommandCase("InputIsClosed", {.in = In::kClosed})}) {
    c.err = "vexmor: standard input could not be read: " +
            std::string(c.name == "InputIsClosed" ? strerror(EBADF) : strerror(EISDIR)) +
            "; the session ends\n";
    cases.push_back(c);
  }
  cases.push_back(
      NoCommandCase("InputIsTheNullDevice", {.in = In::kPath, .input_path = "/dev/null"}));

  // A console that cannot be written: the session ends at the first prompt, as
  // at the end of input, and the runtime is wound down in order. Standard error
  // says why, but for a reader gone, which ends a pipeline's programs quietly.
  for (FaultCase c :
       {NoCommandCase("OutputIsClosed", {.out = Out::kClosed}),
        NoCommandCase("OutputIsFull", {.out = Out::kPath, .output_path = "/dev/full"}),
        NoCommandCase("OutputReaderGoneBeforeTheStart", {.out = Out::kBrokenPipe})}) {
    c.console_seen = false;
    if (c.name != "OutputReaderGoneBeforeTheStart")
      c.err = "vexmor: standard output could not be written: " +
              std::string(strerror(c.name == "OutputIsClosed" ? EBADF : ENOSPC)) +
              "; the session ends\n";
    cases.push_back(c);
  }
  {
    // The reader leaves after the first prompt: the next command's record
    // cannot be shown, so the command is not sent, and the session ends there.
    FaultCase c{.name = "OutputReaderGoesAwayMidSession",
                .input = {{"cmd\nnever\nstop\n"}},
                .streams = {.out = Out::kPipe},
                .console_seen = false};
    c.expected.Start().Prompt().Typed("cmd").End();
    c.commands = {""};
    cases.push_back(c);
  }
  // A transcript that cannot be written says so once, and the session goes on
  // as it would without one.
  {
    FaultCase c{.name = "TranscriptOnAFullDevice",
                .input = {{"cmd\nstop\n"}},
                .args = {"Srv", "/o:/dev/full"},
                .err =
                    "vexmor: the transcript /dev/full could not be written: No space left on "
                    "device; the session goes on without it\n",
                .transcript = Transcript::kElsewhere};
    c.expected.Start().Prompt().Sent("cmd").Prompt().End();
    c.commands = {"", "cmd"};
    cases.push_back(c);
  }
  {
    // The disk fills up during a long reply; the console is the null device,
    // which no limit on a file's size touches.
    FaultCase c{
        .name = "TranscriptFillsUpMidSession",
        .input = {{"big\nafter\nstop\n"}},
        .script = "command 0 \ncommand-fill 0 1048576 0123456789abcde\\n\n",
        .streams = {.out = Out::kPath, .output_path = "/dev/null", .file_size_limit = 65536},
        .err =
            "vexmor: the transcript {dir}/t.txt could not be written: File too large; "
            "the session goes on without it\n",
        .console_seen = false,
        .transcript = Transcript::kElsewhere};
    c.commands = {"", "big", "after"};
    cases.push_back(c);
  }
  return cases;
}

// Every console command fails with `status`; the runtime has a text for the
// error code 258 only.
FaultCase CommandsFailCase(const std::string& status) {
  FaultCase c{
      .name = "AllCommandsFailWith" + status,
      .input = {{"first\nquit\ny\nlast\nstop\n"}},
      .script = "status-text 258 Server not responding\ncommand 0 \ndefault " + status + " \n"};
  int code = std::stoi(status, nullptr, 16) & 0x3FFF;
  std::string text = code == 258 ? "(Error: Server not responding)\n" : "";
  // An error code of 0 (flag bits only) counts as success, with nothing to show.
  std::string note = code != 0 ? kNote : "";
  c.expected.Start().Prompt().Typed("first").Sent("first", text);
  c.expected.Prompt().Typed("quit").Print(kQuestion).Typed("y").Print("\n");
  c.expected.Sent("quit", text + note).Prompt().Typed("last").Sent("last", text);
  c.expected.Prompt().Typed("stop").End();
  c.commands = {"", "first", "quit", "last"};
  return c;
}

std::vector<FaultCase> CommandFailureCases() {
  std::vector<FaultCase> cases;
  for (const char* status :
       {"0x0102", "0x0103", "0x4102", "0x8103", "0xC102", "0x3FFF", "0x4000", "0x8000", "0xC000"})
    cases.push_back(CommandsFailCase(status));
  return cases;
}

// Every combination of the start-up steps and the probe succeeding, failing, or
// failing with flag bits: only the first failure counts.
std::vector<FaultCase> StartUpCases() {
  struct Step {
    const char* name;
    const char* status;
    bool quiet;  // a failure whose text is not shown
  };
  const Step kInitialize[] = {{"", "0", false},
                              {"InitializeFails", "0x0011", false},
                              {"InitializeFailsQuietly", "0x8011", true}};
  const Step kProcess[] = {{"", "0", false},
                           {"ProcessArgumentsFails", "0x0012", false},
                           {"ProcessArgumentsFailsQuietly", "0xC012", true}};
  const Step kBegin[] = {{"", "0", false}, {"BeginFails", "0x0013", false}};
  // 0x4000 is flag bits only: an error code of 0, which has no text.
  const Step kProbe[] = {
      {"", "0", false}, {"ProbeFails", "0x0102", false}, {"ProbeFailsWithFlags", "0x4000", true}};
  const std::string shown = "\r\nStart-up refused\r\n\r\n";
  std::vector<FaultCase> cases;
  for (const Step& init : kInitialize) {
    for (const Step& process : kProcess) {
      for (const Step& begin : kBegin) {
        for (const Step& probe : kProbe) {
          std::string name =
              std::string("StartUp") + init.name + process.name + begin.name + probe.name;
          FaultCase c{.name = name == "StartUp" ? "StartUpSucceeds" : name,
                      .input = {{"cmd\nstop\n"}},
                      .script = std::string("initialize ") + init.status + "\nprocess-arguments " +
                                process.status + "\nbegin " + begin.status +
                                "\nstartup-text 7 Start-up refused\n" +
                                "status-text 258 Server not responding\ncommand " + probe.status +
                                " \n"};
          if (*init.name != '\0') {
            c.expected.ConsoleOnly(init.quiet ? "" : shown);
            c.exit_status = 7;
            c.transcript = Transcript::kNone;
            c.bracket = "RuntimeInitialize StartupStatusText";
          } else if (*process.name != '\0') {
            c.expected.ConsoleOnly(process.quiet ? "" : shown);
            c.exit_status = 7;
            c.transcript = Transcript::kNone;
            c.bracket =
                "RuntimeInitialize RuntimeProcessArguments StartupStatusText "
                "RuntimeTerminate";
          } else if (*begin.name != '\0') {
            c.exit_status = 255;
            c.transcript = Transcript::kNone;
          } else if (*probe.name != '\0') {
            c.expected.Start().Print("\nCannot connect to server (Srv) via remote console.\n");
            c.expected.Print(probe.quiet ? "" : "(Error: Server not responding)\n");
            c.expected.Print("\n");
            c.commands = {""};
          } else {
            c.expected.Start().Prompt().Typed("cmd").Sent("cmd").Prompt().Typed("stop").End();
            c.commands = {"", "cmd"};
          }
          cases.push_back(c);
        }
      }
    }
  }
  return cases;
}

// Standard input and output handed over in non-blocking mode, as an event-loop
// program may leave them for its children: input that has not come yet is not
// the end of it, and a pipe that is full for now is not a console gone. Every
// command is sent and the output is whole.
class StandardStreamsTest : public GoldenTest {};

TEST_F(StandardStreamsTest, NonBlockingPipesAreWaitedFor) {
  const std::string pattern = "0123456789abcde\n";
  const size_t size = 1 << 20;  // far more than a pipe holds
  ChildProcess child;
  ASSERT_TRUE(Start(&child, kSrv,
                    "command 0 \ncommand-fill 0 " + std::to_string(size) +
                        " 0123456789abcde\\n\ndefault 0 done\n",
                    {.out = ChildStreams::Out::kPipe, .nonblocking = true}));
  // The first line comes while the program waits at its prompt; the reply's
  // reader comes a second after the reply has filled the pipe.
  Pause(300);
  EXPECT_TRUE(child.Write("big\n"));
  Pause(1000);
  EXPECT_TRUE(child.Write("after\nstop\n"));
  std::vector<std::string> stamps;
  std::string out = NormalizeStamps(child.ReadOutputToEnd(kTimeoutSeconds), &stamps);
  GoldenRun run = Finish(&child);

  std::string reply;
  for (size_t n = 0; n < size / pattern.size(); ++n)
    reply += pattern;
  EXPECT_TRUE(out == kStart + kPrompt + Record("big") + reply + "\n" + kPrompt + Record("after") +
                         "done\n" + kPrompt + kEnd)
      << "output of " << out.size()
      << " bytes, ending in: " << out.substr(out.size() > 200 ? out.size() - 200 : 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.calls, Bracket(kSrv, kProbe + Sent("big", 2) + Sent("after", 3)));
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Input, FaultTest, testing::ValuesIn(InputCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Streams, FaultTest, testing::ValuesIn(StreamCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(CommandFailures, FaultTest, testing::ValuesIn(CommandFailureCases()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(StartUp, FaultTest, testing::ValuesIn(StartUpCases()), CaseName);

}  // namespace
