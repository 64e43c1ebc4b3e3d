#include "platform/text_file.h"

#include <errno.h>
#include <share.h>
#include <windows.h>

FILE* CreateTextFile(const char* path) {
  // The name is exact in the ANSI code page (command_line_win.cc), and its wide
  // form names the file: converted here without the C runtime, strictly, so
  // that nothing can stand in for a character on the way.
  static wchar_t name[32768];
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, name, 32768) == 0)
    return nullptr;
  // Text mode turns each "\n" into "\r\n"; _SH_DENYNO lets others read and write
  // the file while the session runs.
  return _wfsopen(name, L"w", _SH_DENYNO);
}

// The C runtime gives no reason, or a wrong one, for a write that the system
// took only in part, as it does into a disk that fills up: Microsoft's leaves
// errno as it was, wine's turns whatever error the system reported last into
// one. A disk with no room left is the reason then.
int WriteFailure(const char* path, int error) {
  char folder[MAX_PATH];
  char* name = nullptr;
  DWORD n = GetFullPathNameA(path, sizeof folder, folder, &name);
  if (n == 0 || n >= sizeof folder || name == nullptr)
    return error;
  *name = '\0';
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExA(folder, &available, nullptr, nullptr) && available.QuadPart == 0)
    return ENOSPC;
  return error;
}
