#include "crash/crash.h"
#include "invocation/bracket.h"
#include "invocation/transcript.h"
#include "invocation/version.h"
#include "platform/trace.h"
#include "platform/velmora.h"
#include "process/command_line.h"
#include "process/process_state.h"
#include "process/standard_streams.h"
#include "process/warn.h"
#include "session/prompt.h"

int main(int argc, char** argv) {
  PrepareStandardStreams();
  // What vexmor takes from how it was started, before the runtime library is
  // loaded and can change it: whatever the runtime does to the process, the
  // transcript and the history go where the user started vexmor, with the
  // permissions the user's mask gives them. The process's one copy of it:
  // static, as it is too large for the stack and the rest of vexmor points
  // into it for the whole run.
  static ProcessState state;
  TakeProcessState(&state);
  SetConsoleTerminal(state.output_terminal, state.terminal_utf8);
  // Before the load, so that a library that crashes in its own start-up code
  // is named; before the runtime starts, so that the runtime may put handling
  // of its own in place of it.
  ReportCrashes();
  char error[1024];
  // Before anything is opened, loaded or sent: an argument that would name
  // another file or server than the one typed ends the run here.
  if (!TakeArguments(&argc, &argv, error, sizeof error)) {
    Warn("%s", error);
    return 1;
  }
  if (!state.trace.fits)
    Warn(
        "cannot open the trace: VEXMOR_TRACE names it by too long a name, or with characters the"
        " code page cannot hold; going on without it");
  velmora::StartTrace(state.trace.value, VEXMOR_VERSION, argc, argv);
  if (!velmora::LoadRuntime(state, error, sizeof error)) {
    Warn("%s", error);
    return 1;
  }
  SetTranscriptOrigin(&state);
  SetLineEditorOrigin(&state);
  return ProgramEntry(argc, argv);
}
