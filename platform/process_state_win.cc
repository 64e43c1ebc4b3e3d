#include "platform/process_state.h"

#include <time.h>
#include <windows.h>

void TakeProcessState(ProcessState* state) {
  DWORD length = GetCurrentDirectoryW(kStartFolderSize, state->folder);
  if (length == 0 || length >= kStartFolderSize)
    length = 0;
  // "C:\" keeps its backslash from GetCurrentDirectoryW; a name joined to the
  // folder brings its own.
  if (length > 0 && state->folder[length - 1] == L'\\')
    --length;
  state->folder[length] = L'\0';
  TakeStartVariables(state);
  // The C runtime's localtime_s reads TZ the first time only.
  _tzset();
}
