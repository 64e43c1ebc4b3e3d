// The runs that end with each exit status vexmor has, as the manual page's EXIT
// STATUS section lists them: the whole-run tests compare the start-up failures
// among them byte for byte, the documents' test runs every one for its status.
#ifndef VEXMOR_TESTS_EXIT_CASES_H_
#define VEXMOR_TESTS_EXIT_CASES_H_

#include <string>
#include <vector>

#include "tests/child_process.h"

namespace golden {

// What every case has on standard input; a run that reads nothing leaves it.
inline constexpr const char* kExitInput = "show\nstop\n";

// Where the program under test takes its runtime from.
enum class Library {
  kDouble,       // the test double, as the golden tests have it
  kNone,         // none beside it nor on the loader's search
  kNotOne,       // a file by the library's name that is not a library
  kNoEntries,    // a library without the runtime's entry points
  kHandingBack,  // one that hands back what its first argument asks for
};

// The double's log lines of the start-up steps with the arguments {"Srv"}, as
// the whole-run tests make them: each names the program's path.
struct StartUpCalls {
  std::string initialize;  // RuntimeInitialize
  std::string process;     // RuntimeProcessArguments
  std::string begin;       // RuntimeBeginProgram
  std::string end;         // RuntimeEndProgram and RuntimeTerminate
};

struct ExitCase {
  const char* tag;  // the manual page's item: "0", "1", "255" or "other"
  const char* name;
  std::vector<std::string> args;
  std::string script = "";  // the double's
  int status = 0;
  // Where they are given, the run's standard output and the runtime calls in
  // order, compared whole (with nothing on standard error); otherwise its
  // status alone is, here, and the rest by the tests of what it does.
  std::string out = "";
  std::string calls = "";
  Library library = Library::kDouble;
  ChildStreams::Out stream = ChildStreams::Out::kFile;
  bool says_nothing = false;  // nothing on standard output or error
};

// Every case, its calls made of `calls`.
std::vector<ExitCase> ExitCases(const StartUpCalls& calls);

}  // namespace golden

#endif  // VEXMOR_TESTS_EXIT_CASES_H_
