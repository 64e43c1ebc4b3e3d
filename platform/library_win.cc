#include "platform/library.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

namespace velmora {
namespace {

constexpr char kLibraryName[] = "velmora.dll";
// The simulated server installed with the program, from the executable's folder.
constexpr char kSimulatedServer[] = "simulated\\velmora.dll";

HMODULE gLibrary;

// Room for the system's reason for a failure.
constexpr size_t kReasonSize = 512;

// Writes the system's text for `code` into `text`, on one line, with `subject`
// (the file concerned) in place of the "%1" that some of the texts hold. Falls
// back to the bare number when the system has no text.
void SystemReason(DWORD code, const char* subject, char (&text)[kReasonSize]) {
  char message[kReasonSize];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, message, sizeof message, nullptr);
  // The system ends its texts with a line end, which is not ours to print.
  while (n > 0 && (message[n - 1] == '\r' || message[n - 1] == '\n' || message[n - 1] == ' '))
    --n;
  if (n == 0) {
    snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(code));
    return;
  }
  message[n] = '\0';
  size_t out = 0;
  for (const char* c = message; *c != '\0' && out + 1 < sizeof text; ++c) {
    if (c[0] == '%' && c[1] == '1') {
      for (const char* s = subject; *s != '\0' && out + 1 < sizeof text; ++s)
        text[out++] = *s;
      ++c;
    } else {
      // A text of several lines is kept on one.
      text[out++] = (*c == '\r' || *c == '\n') ? ' ' : *c;
    }
  }
  text[out] = '\0';
}

// Writes the folder of the running executable, with its final backslash, into
// `folder`; false when the executable's own path is unknown.
bool ExecutableFolder(char (&folder)[MAX_PATH]) {
  DWORD n = GetModuleFileNameA(nullptr, folder, sizeof folder);
  if (n == 0 || n >= sizeof folder)  // n == size: the path was cut short
    return false;
  char* slash = strrchr(folder, '\\');
  if (slash == nullptr)
    return false;
  slash[1] = '\0';
  return true;
}

bool Join(char (&path)[MAX_PATH], const char* folder, const char* name) {
  int written = snprintf(path, sizeof path, "%s%s", folder, name);
  return written > 0 && static_cast<size_t>(written) < sizeof path;
}

// LoadLibraryA without the message box Windows shows for a library, or a library
// it needs, that cannot be loaded. On failure `code` holds the system's error.
// A library named by its full path takes the libraries it needs from its own
// folder first (LOAD_WITH_ALTERED_SEARCH_PATH, which is for full paths only):
// the real runtime is one library of many in its installation folder, and a
// same-named one beside vexmor.exe or in the system folders must not stand in
// for its own. The working folder stays out, as SetDllDirectoryA took it out.
// While it loads, `path` is marked as the library being loaded, for a crash in
// its start-up code that the loader lets through.
HMODULE LoadQuietly(const char* path, bool full_path, DWORD* code) {
  // Added to the modes crash handling set (ReportCrashes comes first).
  UINT mode = GetErrorMode();
  SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  MarkLoading(path);
  HMODULE module = LoadLibraryExA(path, nullptr, full_path ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  *code = GetLastError();
  MarkLoading(nullptr);
  SetErrorMode(mode);
  return module;
}

// The two Windows builds, told apart by the machine field of a file's PE header.
struct Architecture {
  WORD machine;
  const char* name;
};
constexpr Architecture kX64 = {IMAGE_FILE_MACHINE_AMD64, "64-bit (x64)"};
constexpr Architecture kX86 = {IMAGE_FILE_MACHINE_I386, "32-bit (x86)"};
#ifdef _WIN64
constexpr Architecture kOwn = kX64, kOther = kX86;
#else
constexpr Architecture kOwn = kX86, kOther = kX64;
#endif

// When the library at `path` is built for the other Windows architecture, says
// so, and which vexmor.exe to use instead, in `error` and returns true. The
// system's reason for it ("not a valid Win32 application") says neither.
bool OtherArchitecture(const char* path, char* error, size_t capacity) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr)
    return false;
  // The DOS header ends with the file offset of the PE signature, which the
  // machine field follows.
  unsigned char dos[64], pe[6];
  bool read = fread(dos, 1, sizeof dos, file) == sizeof dos && dos[0] == 'M' && dos[1] == 'Z';
  if (read) {
    long at = dos[60] | dos[61] << 8 | dos[62] << 16 | (dos[63] & 0x7f) << 24;
    read = fseek(file, at, SEEK_SET) == 0 && fread(pe, 1, sizeof pe, file) == sizeof pe &&
           memcmp(pe, "PE\0\0", 4) == 0;
  }
  fclose(file);
  if (!read || (pe[4] | pe[5] << 8) != kOther.machine)
    return false;
  snprintf(error, capacity,
           "cannot load %s: it is a %s library and this vexmor.exe is %s; use the %s vexmor.exe "
           "with it",
           path, kOther.name, kOwn.name, kOther.name);
  return true;
}

// "cannot load FILE: REASON" for a library that is not there, or that is there
// but does not load. For one that is there, "module not found" means that a
// library it needs is not, and a library of the other architecture is named as
// such.
void CannotLoad(const char* what, DWORD code, bool there, char* error, size_t capacity) {
  if (there && OtherArchitecture(what, error, capacity))
    return;
  char reason[kReasonSize];
  SystemReason(code, kLibraryName, reason);
  snprintf(error, capacity, "cannot load %s: %s%s", what,
           there && code == ERROR_MOD_NOT_FOUND ? "a library it needs is missing: " : "", reason);
}

bool Exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Outcome of one step of the search.
enum class Step { kOpened, kNotThere, kFailed };

// Loads the library at `path`: not there when no such file exists; a file that
// is there but does not load is an error of its own.
Step OpenPath(const char* path, char* error, size_t capacity) {
  DWORD code;
  gLibrary = LoadQuietly(path, true, &code);
  if (gLibrary != nullptr)
    return Step::kOpened;
  if (!Exists(path))
    return Step::kNotThere;
  CannotLoad(path, code, true, error, capacity);
  return Step::kFailed;
}

// Whether `folder`, given without a final backslash, holds a velmora.dll, whose
// path goes into `path`.
bool HoldsLibrary(char (&path)[MAX_PATH], const char* folder) {
  int written = snprintf(path, sizeof path, "%s\\%s", folder, kLibraryName);
  return written > 0 && static_cast<size_t>(written) < sizeof path && Exists(path);
}

// Whether a folder of PATH names a place of its own, rather than one under the
// working folder: "C:\x", "\x", "\\server\x" (but not "", ".", "x" or "C:x").
bool IsAbsolute(const char* entry, size_t length) {
  if (length >= 1 && (entry[0] == '\\' || entry[0] == '/'))
    return true;
  return length >= 3 && entry[1] == ':' && (entry[2] == '\\' || entry[2] == '/');
}

// Writes `path` out in full: a folder of PATH may be rooted without a drive
// ("\x", on the working folder's drive) or written with slashes ("C:/x"), and
// LOAD_WITH_ALTERED_SEARCH_PATH is for full paths only. A path that cannot be
// written out in full is left as it is.
void WriteOutInFull(char (&path)[MAX_PATH]) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n > 0 && n < sizeof full)
    memcpy(path, full, n + 1);
}

// Where LoadLibrary's search, with the working folder taken out, finds a
// velmora.dll file, if anywhere: the system folders, then the folders on PATH.
// Writes the file into `path`, in full, and returns whether it was found. An
// empty or relative folder on PATH stands for a folder under the working
// folder, which LoadLibrary would search like any other: `in_working_folder`
// says so, and `path` is then the file as that folder names it.
bool FindBySearch(char (&path)[MAX_PATH], bool* in_working_folder) {
  *in_working_folder = false;
  char folder[MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, sizeof folder);
  if (n > 0 && n < sizeof folder && HoldsLibrary(path, folder))
    return true;
  n = GetWindowsDirectoryA(folder, sizeof folder);
  if (n > 0 && n < sizeof folder && HoldsLibrary(path, folder))
    return true;
  static char list[32768];  // the longest value an environment variable can have
  DWORD size = GetEnvironmentVariableA("PATH", list, sizeof list);
  if (size == 0 || size >= sizeof list)
    return false;
  for (const char* entry = list;; ++entry) {
    const char* end = strchr(entry, ';');
    size_t length = end != nullptr ? static_cast<size_t>(end - entry) : strlen(entry);
    int written = snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(length), entry,
                           length == 0 ? ".\\" : "\\", kLibraryName);
    if (written > 0 && static_cast<size_t>(written) < sizeof path && Exists(path)) {
      *in_working_folder = !IsAbsolute(entry, length);
      if (!*in_working_folder)
        WriteOutInFull(path);
      return true;
    }
    if (end == nullptr)
      return false;
    entry = end;
  }
}

}  // namespace

// The real runtime wins over the project's stand-ins: beside the executable;
// then the system's search without the working folder (the system folders, then
// the folders on PATH); only then the simulated server installed with the
// program. The first that exists is taken.
bool OpenRuntimeLibrary(const ProcessState& /*state*/, char* error, size_t capacity) {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  bool have_folder = ExecutableFolder(folder);

  if (have_folder && Join(path, folder, kLibraryName)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }

  // Naming a DLL folder takes the working folder out of LoadLibrary's order and
  // leaves the system folders and PATH in it; the executable's folder is
  // searched first anyway. The search is walked here, which loads nothing, to
  // load the file it finds by its full path, to name that file when it fails
  // to load, and to keep out a folder on PATH that stands for the working
  // folder.
  if (have_folder)
    SetDllDirectoryA(folder);
  bool in_working_folder;
  bool found = FindBySearch(path, &in_working_folder);
  if (found && in_working_folder) {
    snprintf(error, capacity,
             "cannot load %s: the working folder is not searched for the runtime; "
             "name the runtime's folder on PATH by its full path",
             path);
    return false;
  }
  if (found) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }
  // Where the walk found none, LoadLibrary's own search by the bare name has the
  // last word.
  DWORD code;
  gLibrary = LoadQuietly(kLibraryName, false, &code);
  if (gLibrary != nullptr)
    return true;
  if (code != ERROR_MOD_NOT_FOUND) {
    CannotLoad(kLibraryName, code, false, error, capacity);
    return false;
  }

  if (have_folder && Join(path, folder, kSimulatedServer)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }
  CannotLoad(kLibraryName, code, false, error, capacity);
  return false;
}

GenericEntry FindRuntimeEntry(const char* name, int ordinal, char* error, size_t capacity) {
  // The real library exports its entry points by number only.
  FARPROC entry = GetProcAddress(gLibrary, MAKEINTRESOURCEA(ordinal));
  if (entry == nullptr) {
    char reason[kReasonSize];
    SystemReason(GetLastError(), kLibraryName, reason);
    snprintf(error, capacity, "%s has no entry point %s (ordinal %d): %s", kLibraryName, name,
             ordinal, reason);
    return nullptr;
  }
  return reinterpret_cast<GenericEntry>(entry);
}

}  // namespace velmora
