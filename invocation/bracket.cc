#include "invocation/bracket.h"

#include <stdio.h>
#include <string.h>

#include "crash/crash.h"
#include "invocation/program.h"
#include "invocation/transcript.h"
#include "platform/velmora.h"
#include "process/warn.h"

namespace {

// Whether the bracket is running: a call of ProgramEntry then comes from the
// runtime, which was handed its address.
bool gInBracket = false;
// Whether ProgramMain has run in this bracket, and what it returned.
bool gMainRan = false;
VStatus gMainStatus = 0;

// Runs ProgramMain, once a bracket, whether the bracket or the runtime calls
// it first; a later call returns the status of the first.
int RunMainOnce(int argc, char** argv) {
  if (!gMainRan) {
    gMainRan = true;
    MarkProgramThread();
    gMainStatus = velmora::AsProgram(ProgramMain, argc, argv);
    EndProgramThread();
  }
  return gMainStatus;
}

// Fetches the runtime's text for a failed start-up status, shows it unless the
// status asks for quiet, and returns what the runtime made of it as the exit
// status. A result that the system would turn into 0 becomes 1: a failed
// start must not look like a success. POSIX keeps the low 8 bits of an exit
// status, which are 0 for every multiple of 256; Windows keeps all 32.
int ReportStartupFailure(VStatus status) {
  char text[kStatusTextCapacity + 1] = "";
  int result = velmora::StartupStatusText(status, text, kStatusTextCapacity);
  text[kStatusTextCapacity] = '\0';
  if ((status & kStatusQuiet) == 0)
    ShowStartupStatus(text);
#ifdef _WIN32
  constexpr int kKeptBits = ~0;
#else
  constexpr int kKeptBits = 0xFF;
#endif
  return (result & kKeptBits) == 0 ? 1 : result;
}

// The exit status of a run whose runtime handed back arguments that cannot
// be used: as for a library that cannot be used at all.
constexpr int kUnusableArguments = 1;

// Whether the count and vector RuntimeProcessArguments stored can be used:
// the count not negative, a vector where there is a count, and each of the
// first `argc` entries a string. Otherwise writes why into `why`. Reads each
// string through once: a vector too short, or an entry that points nowhere,
// faults here, where the fault is said to be the runtime's, and not later in
// vexmor's own reading of the arguments.
bool ArgumentsUsable(int argc, char** argv, char (&why)[128]) {
  if (argc < 0) {
    snprintf(why, sizeof why, "an argument count of %d", argc);
    return false;
  }
  if (argc > 0 && argv == nullptr) {
    snprintf(why, sizeof why, "%d arguments and no vector", argc);
    return false;
  }
  velmora::MarkReading(velmora::HandedBack::kArguments);
  int null_at = -1;
  // The lengths are added up only so that the compiler keeps the reading.
  volatile size_t read = 0;
  for (int i = 0; i < argc && null_at < 0; ++i) {
    if (argv[i] == nullptr)
      null_at = i;
    else
      read = read + strlen(argv[i]);
  }
  velmora::MarkReading(velmora::HandedBack::kNothing);
  if (null_at >= 0) {
    snprintf(why, sizeof why, "%d arguments, of which argument %d is a null pointer", argc,
             null_at);
    return false;
  }
  return true;
}

// The runtime bracket: starts the Velmora runtime, lets it rewrite the
// arguments, runs ProgramMain inside it and stops it again. Returns the
// process's exit status.
int RunInRuntime(int argc, char** argv) {
  VStatus status = velmora::RuntimeInitialize(argc, argv);
  if (status != 0)
    return ReportStartupFailure(status);

  status = velmora::RuntimeProcessArguments(argc, argv, &argc, &argv);
  if (status != 0) {
    int result = ReportStartupFailure(status);
    FlushOutput();
    velmora::RuntimeTerminate();
    return result;
  }
  char why[128];
  if (!ArgumentsUsable(argc, argv, why)) {
    Warn("the Velmora runtime's RuntimeProcessArguments handed back %s", why);
    FlushOutput();
    velmora::RuntimeTerminate();
    return kUnusableArguments;
  }

  // The runtime may run the program itself, by calling the entry point inside
  // RuntimeBeginProgram; ProgramMain then does not run a second time here.
  status = velmora::RuntimeBeginProgram(ProgramEntry, argc, argv, nullptr, nullptr);
  if (status == 0)
    status = RunMainOnce(argc, argv);
  // Winding down is where a runtime is likeliest to crash or hang: the session's
  // last lines are out before it starts.
  FlushOutput();
  velmora::RuntimeEndProgram(argc, argv);
  velmora::RuntimeTerminate();
  return status == 0 ? 0 : -1;
}

}  // namespace

int VELMORA_CALL ProgramEntry(int argc, char** argv) {
  // A call from the runtime, inside one of the bracket's calls: the program
  // runs here, and the runtime is not started a second time. The session's
  // last lines are out before the runtime has the thread again, which may
  // yet fail before it returns (on 32-bit Windows, one that calls this as
  // __cdecl finds its stack 8 bytes off).
  if (gInBracket) {
    int status = RunMainOnce(argc, argv);
    FlushOutput();
    return status;
  }
  gInBracket = true;
  gMainRan = false;
  int status = RunInRuntime(argc, argv);
  gInBracket = false;
  MarkRuntimeWoundDown();
  return status;
}

void ShowStartupStatus(const char* text) {
  ConsolePrint("\r\n%s\r\n\r\n", text);
}
