#include "platform/text_file.h"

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

}  // namespace

FILE* CreateTextFile(const ProcessState& state, const char* path) {
  // Text mode turns each "\n" into "\r\n"; _SH_DENYNO lets others read and write
  // the file while the session runs.
  static wchar_t full[kStartFolderSize];
  FILE* file = IsRelative(path) && Join(state, path, full) ? _wfsopen(full, L"w", _SH_DENYNO)
                                                           : _fsopen(path, "w", _SH_DENYNO);
  // Not handed to programs the process starts.
  if (file != nullptr) {
    intptr_t handle = _get_osfhandle(_fileno(file));
    SetHandleInformation(reinterpret_cast<HANDLE>(handle),  // NOLINT(performance-no-int-to-ptr)
                         HANDLE_FLAG_INHERIT, 0);
  }
  return file;
}
