// What the documents promise, run: each exit status the manual page's EXIT
// STATUS section lists comes from the cases it names, against the test double
// and with the runtime library missing or broken; and the sessions the README
// and the manual page's EXAMPLES show are what the program prints against the
// simulated server.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/exit_cases.h"
#include "tests/golden.h"
#include "tests/golden_text.h"
#include "tests/time_stamp.h"

namespace {

using namespace golden;

// The tags of the list in the manual page's EXIT STATUS section, in order.
std::vector<std::string> ManualExitStatuses() {
  std::ifstream page(VEXMOR_MANUAL_PAGE);
  std::vector<std::string> tags;
  std::string line;
  bool in_section = false;
  while (std::getline(page, line)) {
    if (line.rfind(".Sh ", 0) == 0)
      in_section = line == ".Sh EXIT STATUS";
    else if (in_section && line == ".El")
      break;
    else if (in_section && line.rfind(".It ", 0) == 0)
      tags.push_back(line.substr(4));
  }
  return tags;
}

using ManualExitStatusTest = GoldenTest;

TEST_F(ManualExitStatusTest, EachListedStatusComesFromTheCasesItNames) {
  std::set<std::string> listed, run;
  for (const std::string& tag : ManualExitStatuses())
    listed.insert(tag);
  for (const ExitCase& c : ExitCases({})) {
    SCOPED_TRACE(c.name);
    run.insert(c.tag);
    ScratchDir scratch;
    ChildResult result;
    if (c.library == Library::kDouble) {
      ChildProcess child;
      ASSERT_TRUE(Start(&child, c.args, c.script, {.out = c.stream}));
      child.Write(kExitInput);
      GoldenRun golden = Finish(&child);
      result.out = golden.out;
      result.err = golden.err;
      result.exit_status = golden.exit_status;
    } else {
      // A copy of the program alone in a folder, with what the case puts beside it.
      std::string program = scratch.File(std::filesystem::path(VEXMOR_PROGRAM).filename().string());
      std::filesystem::copy_file(VEXMOR_PROGRAM, program);
      if (c.library == Library::kNotOne)
        WriteFile(scratch.File(kRuntimeLibrary), "not a library\n");
      else if (c.library == Library::kNoEntries)
        std::filesystem::copy_file(VEXMOR_FOREIGN_LIBRARY, scratch.File(kRuntimeLibrary));
      else if (c.library == Library::kHandingBack)
        std::filesystem::copy_file(VEXMOR_HANDING_BACK_RUNTIME, scratch.File(kRuntimeLibrary));
      result = RunChild(program, c.args, {"LD_LIBRARY_PATH="}, kExitInput, scratch.path());
      // The run was refused, and says why in one line on standard error.
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.rfind("vexmor: ", 0), 0u) << result.err;
    }
    EXPECT_EQ(result.exit_status, c.status);
    if (c.tag != std::string("other")) {
      EXPECT_EQ(std::to_string(c.status), c.tag);
    }
    if (c.says_nothing) {
      EXPECT_EQ(result.out + result.err, "");
    }
  }
  // Every status the page lists has its cases here, and no case another.
  EXPECT_EQ(run, listed);
}

// The README's and the manual page's sample sessions.

// The text of `file`, whole.
std::string ReadDocument(const char* file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The block of the README's "A session", between its ``` lines.
std::string ReadmeSession() {
  std::string readme = ReadDocument(VEXMOR_README);
  size_t heading = readme.find("\n## A session\n");
  size_t open = readme.find("\n```\n", heading);
  size_t close = readme.find("\n```\n", open + 1);
  if (heading == std::string::npos || open == std::string::npos || close == std::string::npos) {
    ADD_FAILURE() << "README.md has no block under \"A session\"";
    return "";
  }
  return readme.substr(open + 5, close - open - 4);
}

// A line of a literal block as the page shows it: \e is a backslash and \& is
// nothing. Any other escape is one this reading does not know, and fails.
std::string Unescaped(const std::string& line) {
  std::string shown;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      shown += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == 'e') {
      shown += '\\';
      ++i;
    } else if (i + 1 < line.size() && line[i + 1] == '&') {
      ++i;
    } else {
      ADD_FAILURE() << "an escape this test does not read: " << line;
    }
  }
  return shown;
}

// The literal blocks (.Bd -literal ... .Ed) of the manual page's EXAMPLES, as
// they are shown.
std::vector<std::string> ManualExamples() {
  std::ifstream page(VEXMOR_MANUAL_PAGE);
  std::vector<std::string> blocks;
  std::string line;
  bool in_section = false;
  bool in_block = false;
  while (std::getline(page, line)) {
    if (line.rfind(".Sh ", 0) == 0)
      in_section = line == ".Sh EXAMPLES";
    else if (in_section && line.rfind(".Bd -literal", 0) == 0)
      in_block = true, blocks.emplace_back();
    else if (in_section && line == ".Ed")
      in_block = false;
    else if (in_block)
      blocks.back() += Unescaped(line) + "\n";
  }
  return blocks;
}

// `text` with the date and time of every "Server time: YYYY-MM-DD HH:MM:SS"
// line (the simulated server's reply to "show time") as "DATE TIME", each
// checked on its own to be one.
std::string NormalizeServerTimes(const std::string& text) {
  const std::string head = "Server time: ";
  std::string result = text;
  for (size_t at = result.find(head); at != std::string::npos; at = result.find(head, at + 1)) {
    size_t from = at + head.size();
    std::string when = result.substr(from, result.find('\n', from) - from);
    bool date = when.size() == 19 && when[4] == '-' && when[7] == '-' && when[10] == ' ';
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
      date = date && i < when.size() && when[i] >= '0' && when[i] <= '9';
    EXPECT_TRUE(date && IsTimeOfDay(when.substr(11))) << when;
    result.replace(from, when.size(), "DATE TIME");
  }
  return result;
}

// `text` with its records' stamps and its server times normalized, the stamps
// checked to be times of day.
std::string Normalized(const std::string& text) {
  std::vector<std::string> stamps;
  std::string result = NormalizeServerTimes(NormalizeStamps(text, &stamps));
  for (const std::string& stamp : stamps)
    EXPECT_TRUE(IsTimeOfDay(stamp)) << stamp;
  return result;
}

// The words of a command line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

// A session as a document shows it at a terminal: "$ vexmor ARGS", then the
// screen, where the terminal shows each typed line after its prompt ("> ", or
// the shutdown question's "(Y/N)? "). Runs the program with the typed lines
// piped in, in a folder of its own, and compares: standard output is the
// screen less what the terminal showed of the typed lines, and the
// transcript, when the command line names one, is the screen less the banner
// lines, the typed lines as typed.
void ExpectShownSession(const std::string& where, const std::string& block) {
  SCOPED_TRACE(where);
  std::istringstream lines(block);
  std::string line;
  std::getline(lines, line);
  std::vector<std::string> words = Words(line);
  ASSERT_GE(words.size(), 2u) << line;
  ASSERT_EQ(words[0], "$");
  ASSERT_EQ(words[1], "vexmor");
  std::vector<std::string> args(words.begin() + 2, words.end());
  std::string transcript_name;
  for (const std::string& arg : args) {
    if (arg.rfind("/o:", 0) == 0)
      transcript_name = arg.substr(3);
  }
  std::string input, out, transcript;
  const std::string question = "(Y/N)? ";
  while (std::getline(lines, line)) {
    size_t answer = line.find(question);
    if (line.rfind("> ", 0) == 0) {
      input += line.substr(2) + "\n";
      out += "> ";
    } else if (answer != std::string::npos) {
      answer += question.size();
      input += line.substr(answer) + "\n";
      out += line.substr(0, answer);
    } else {
      out += line + "\n";
    }
    if (line.rfind(">>", 0) != 0)
      transcript += line + "\n";
  }
  ScratchDir scratch;
  ChildResult result = RunChild(VEXMOR_PROGRAM, args, {}, input, scratch.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.memcheck, "");
  EXPECT_EQ(Normalized(result.out), Normalized(out));
  if (!transcript_name.empty()) {
    EXPECT_EQ(Normalized(ReadFileOrEmpty(scratch.File(transcript_name))), Normalized(transcript));
  }
}

TEST(DocumentedSessionTest, TheReadmesSessionIsWhatTheProgramPrints) {
  ExpectShownSession("README.md, A session", ReadmeSession());
}

TEST(DocumentedSessionTest, TheManualPagesExamplesAreWhatTheProgramDoes) {
  std::vector<std::string> examples = ManualExamples();
  ASSERT_EQ(examples.size(), 3u) << "an example this test does not run";
  // An interactive session.
  ExpectShownSession("vexmor.1, the first example", examples[0]);

  // A shell's pipeline, run as shown: the commands go to the server in order,
  // and the log holds their records and replies as standard output shows them.
  std::string command = examples[1];
  ASSERT_EQ(command.rfind("$ ", 0), 0u) << command;
  command = command.substr(2);
  ScratchDir scratch;
  std::string folder = std::filesystem::path(VEXMOR_PROGRAM).parent_path().string();
  ChildResult run = RunChild("/bin/sh", {"-c", command}, {"PATH=" + folder + ":/usr/bin:/bin"}, "",
                             scratch.path());
  EXPECT_EQ(run.exit_status, 0) << command;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.memcheck, "");
  std::string shown = Normalized(run.out);
  std::string log = Normalized(ReadFileOrEmpty(scratch.File("nightly.log")));
  for (const std::string* text : {&shown, &log}) {
    size_t tasks = text->find("[HH:MM:SS] COMMAND SENT: show tasks\nTask          Loaded\n");
    size_t users = text->find("[HH:MM:SS] COMMAND SENT: show users\nUser          Connection\n");
    EXPECT_NE(tasks, std::string::npos) << *text;
    EXPECT_NE(users, std::string::npos) << *text;
    EXPECT_LT(tasks, users) << *text;
  }

  // A Windows command prompt's: on Windows alone.
  EXPECT_EQ(examples[2].rfind("C:\\> vexmor ", 0), 0u) << examples[2];
}

}  // namespace
