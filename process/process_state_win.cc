#include "process/process_state.h"

#include <io.h>
#include <stdio.h>
#include <time.h>
#include <windows.h>

#include "process/command_line.h"

namespace {

// The trace's file name as the environment holds it, wide, converted to the
// ANSI code page exactly: a name the code page cannot hold is not taken (as a
// name that does not fit), rather than turned into a look-alike that would
// name another file.
void TakeTraceName(StartVariable* trace) {
  if (!trace->set || trace->value[0] == '\0')
    return;
  static wchar_t wide[kStartVariableSize];
  DWORD length = GetEnvironmentVariableW(L"VEXMOR_TRACE", wide, kStartVariableSize);
  if (length == 0 || length >= kStartVariableSize ||
      ToAnsi(wide, -1, trace->value, static_cast<int>(sizeof trace->value), true) == 0) {
    trace->fits = false;
    trace->value[0] = '\0';
  }
}

// Whether `stream` is a console: its handle has a console mode. A file, a
// pipe and the NUL device, which _isatty takes for a console too, have none.
bool IsConsole(FILE* stream) {
  DWORD mode;
  // The C runtime hands the system's handle over as an integer.
  intptr_t os_handle = _get_osfhandle(_fileno(stream));
  HANDLE handle = reinterpret_cast<HANDLE>(os_handle);  // NOLINT(performance-no-int-to-ptr)
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

void TakeProcessState(ProcessState* state) {
  DWORD length = GetCurrentDirectoryW(kStartFolderSize, state->folder);
  if (length == 0 || length >= kStartFolderSize)
    length = 0;
  // "C:\" keeps its backslash from GetCurrentDirectoryW; a name joined to the
  // folder brings its own.
  if (length > 0 && state->folder[length - 1] == L'\\')
    --length;
  state->folder[length] = L'\0';
  // PATH as the loader will search it: the runtime library is loaded after
  // this, and may change it as it starts.
  length = GetEnvironmentVariableW(L"PATH", state->library_path, kLibraryPathSize);
  if (length == 0 || length >= kLibraryPathSize)
    state->library_path[0] = L'\0';
  state->input_terminal = IsConsole(stdin);
  state->output_terminal = IsConsole(stdout);
  state->terminal_utf8 = state->output_terminal && GetConsoleOutputCP() == CP_UTF8;
  TakeStartVariables(state);
  TakeTraceName(&state->trace);
  // The C runtime's localtime_s reads TZ the first time only.
  _tzset();
}
