#include "process/text_file.h"

#include <errno.h>
#include <io.h>
#include <share.h>
#include <wchar.h>
#include <windows.h>

namespace {

// A name relative to the working folder: not from a drive's root or a server
// ("\x", "/x", "\\server\share") and naming no drive ("C:x" is taken from
// that drive's own working folder, as the system keeps it).
bool IsRelative(const char* path) {
  if (path[0] == '\\' || path[0] == '/')
    return false;
  bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return !(letter && path[1] == ':');
}

// The folder of `state`, a backslash and `path` in `full`; false when they do
// not fit or `path` is not text of the ANSI code page.
bool Join(const ProcessState& state, const char* path, wchar_t (&full)[kStartFolderSize]) {
  size_t folder = wcslen(state.folder);
  if (folder == 0 || folder + 1 >= kStartFolderSize)
    return false;
  wmemcpy(full, state.folder, folder);
  full[folder] = L'\\';
  int room = static_cast<int>(kStartFolderSize - folder - 1);
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, full + folder + 1, room) > 0;
}

// The wide name of the file `path` names, from the folder of `state` when it is
// relative, in `full`; false when there is none. The name is exact in the ANSI
// code page (command_line_win.cc), and its wide form names the file: converted
// here without the C runtime, strictly, so that nothing can stand in for a
// character on the way.
bool WideName(const ProcessState* state, const char* path, wchar_t (&full)[kStartFolderSize]) {
  if (state != nullptr && IsRelative(path) && Join(*state, path, full))
    return true;
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, full, kStartFolderSize) > 0;
}

// The name of the file being opened, or whose write failed.
wchar_t gName[kStartFolderSize];

}  // namespace

FILE* CreateTextFile(const ProcessState* state, const char* path) {
  if (!WideName(state, path, gName))
    return nullptr;
  // Text mode turns each "\n" into "\r\n"; _SH_DENYNO lets others read and write
  // the file while the session runs.
  FILE* file = _wfsopen(gName, L"w", _SH_DENYNO);
  // Not handed to programs the process starts.
  if (file != nullptr) {
    intptr_t handle = _get_osfhandle(_fileno(file));
    SetHandleInformation(reinterpret_cast<HANDLE>(handle),  // NOLINT(performance-no-int-to-ptr)
                         HANDLE_FLAG_INHERIT, 0);
  }
  return file;
}

// The C runtime gives no reason, or a wrong one, for a write that the system
// took only in part, as it does into a disk that fills up: Microsoft's leaves
// errno as it was, wine's turns whatever error the system reported last into
// one. A disk with no room left is the reason then. The file is found as
// CreateTextFile found it, whatever the runtime has made of the working folder
// since.
int WriteFailure(const ProcessState* state, const char* path, int error) {
  static wchar_t folder[kStartFolderSize];
  wchar_t* name = nullptr;
  if (!WideName(state, path, gName))
    return error;
  DWORD n = GetFullPathNameW(gName, kStartFolderSize, folder, &name);
  if (n == 0 || n >= kStartFolderSize || name == nullptr)
    return error;
  *name = L'\0';
  ULARGE_INTEGER available;
  if (GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr) && available.QuadPart == 0)
    return ENOSPC;
  return error;
}
