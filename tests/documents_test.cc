// What the manual page promises a script, run: each exit status its EXIT
// STATUS section lists comes from the cases it names, against the test double
// and with the runtime library missing or broken.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/golden.h"
#include "tests/golden_text.h"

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

// Where the program under test takes its runtime from.
enum class Library {
  kDouble,       // the test double, as the golden tests have it
  kNone,         // none beside it nor on the loader's search
  kNotOne,       // a file by the library's name that is not a library
  kNoEntries,    // a library without the runtime's entry points
  kHandingBack,  // one that hands back what its first argument asks for
};

struct ExitCase {
  const char* tag;  // the manual page's item
  const char* name;
  std::vector<std::string> args;
  std::string script = "";
  ChildStreams::Out out = ChildStreams::Out::kFile;
  Library library = Library::kDouble;
  int status = 0;             // the exit status, when the tag is not a number
  bool says_nothing = false;  // nothing on standard output or error
};

using ManualExitStatusTest = GoldenTest;

TEST_F(ManualExitStatusTest, EachListedStatusComesFromTheCasesItNames) {
  const ExitCase cases[] = {
      {"0", "a session", kSrv},
      {"0", "the usage text", {"/?"}},
      {"0", "no arguments at all", {}},
      {"0", "a server that does not answer", kSrv, "command 0x0102 \n"},
      {"0", "no server name", {"/x"}},
      {"0", "a server name too long", {std::string(128, 'n')}},
      {"0", "a transcript that cannot be opened", {"Srv", "/o:no/such/folder/t.txt"}},
      {"0", "standard output gone", kSrv, "", ChildStreams::Out::kBrokenPipe},
      {"1", "no runtime library", kSrv, "", ChildStreams::Out::kFile, Library::kNone},
      {"1", "a runtime library that does not load", kSrv, "", ChildStreams::Out::kFile,
       Library::kNotOne},
      {"1", "a library without the entry points", kSrv, "", ChildStreams::Out::kFile,
       Library::kNoEntries},
      {"1",
       "unusable arguments from the runtime",
       {"null-vector"},
       "",
       ChildStreams::Out::kFile,
       Library::kHandingBack},
      {"255", "the runtime does not begin the program", kSrv, "begin 0x0013\n",
       ChildStreams::Out::kFile, Library::kDouble, 0, true},
      {"other", "a failed start-up", kSrv, "initialize 0x0011\nstartup-text 7 Runtime missing\n",
       ChildStreams::Out::kFile, Library::kDouble, 7},
      {"other", "a failed start-up whose status would be 0", kSrv,
       "initialize 0x0011\nstartup-text 256 Runtime missing\n", ChildStreams::Out::kFile,
       Library::kDouble, 1},
  };
  std::set<std::string> listed, run;
  for (const std::string& tag : ManualExitStatuses())
    listed.insert(tag);
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    run.insert(c.tag);
    ScratchDir scratch;
    ChildResult result;
    if (c.library == Library::kDouble) {
      ChildProcess child;
      ASSERT_TRUE(Start(&child, c.args, c.script, {.out = c.out}));
      child.Write("show\nstop\n");  // a run that reads nothing leaves it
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
      result = RunChild(program, c.args, {"LD_LIBRARY_PATH="}, "show\nstop\n", scratch.path());
      // The run was refused, and says why in one line on standard error.
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.rfind("vexmor: ", 0), 0u) << result.err;
    }
    int expected = c.tag == std::string("other") ? c.status : std::stoi(c.tag);
    EXPECT_EQ(result.exit_status, expected);
    if (c.says_nothing) {
      EXPECT_EQ(result.out + result.err, "");
    }
  }
  // Every status the page lists has its cases here, and no case another.
  EXPECT_EQ(run, listed);
}

}  // namespace
