#include "platform/library.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "process/command_line.h"
#include "process/system_message.h"

namespace velmora {
namespace {

// Files are looked up and loaded by their wide names, which are exact: a name
// in the ANSI code page has "?" for every character the code page lacks, and
// names no file. The messages name them in the ANSI code page.
constexpr char kLibraryName[] = "velmora.dll";
constexpr wchar_t kLibraryFile[] = L"velmora.dll";
// The simulated server installed with the program, from the executable's folder.
constexpr wchar_t kSimulatedServer[] = L"simulated\\velmora.dll";

HMODULE gLibrary;

// The range the library was loaded into: its image, from the module's base.
// Empty until it is known.
uintptr_t gRangeStart = 0;
uintptr_t gRangeEnd = 0;

// Room for the system's reason for a failure.
constexpr size_t kReasonSize = 512;

// Writes the system's text for `code` into `text`, on one line, with `subject`
// (the file concerned) in place of the "%1" that some of the texts hold. Falls
// back to the bare number when the system has no text.
void SystemReason(DWORD code, const char* subject, char (&text)[kReasonSize]) {
  char message[kReasonSize];
  SystemMessage(code, message, sizeof message);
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

// `path` in the ANSI code page, for a message: "?" for a character it lacks.
template <size_t N>
void Narrow(const wchar_t* path, char (&name)[N]) {
  if (ToAnsi(path, -1, name, static_cast<int>(N), false) == 0)
    name[0] = '\0';
}

// Writes the folder of the running executable, with its final backslash, into
// `folder`; false when the executable's own path is unknown.
bool ExecutableFolder(wchar_t (&folder)[MAX_PATH]) {
  DWORD n = GetModuleFileNameW(nullptr, folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH)  // n == size: the path was cut short
    return false;
  wchar_t* slash = wcsrchr(folder, L'\\');
  if (slash == nullptr)
    return false;
  slash[1] = L'\0';
  return true;
}

// Writes `folder`, `separator` and `name` one after another into `path`; false
// when they do not fit.
bool Join(wchar_t (&path)[MAX_PATH], const wchar_t* folder, size_t folder_length,
          const wchar_t* separator, const wchar_t* name) {
  size_t separator_length = wcslen(separator);
  size_t name_length = wcslen(name);
  if (folder_length + separator_length + name_length >= MAX_PATH)
    return false;
  wmemcpy(path, folder, folder_length);
  wmemcpy(path + folder_length, separator, separator_length);
  wmemcpy(path + folder_length + separator_length, name, name_length + 1);
  return true;
}

bool Join(wchar_t (&path)[MAX_PATH], const wchar_t* folder, const wchar_t* name) {
  return Join(path, folder, wcslen(folder), L"", name);
}

// LoadLibraryExW without the message box Windows shows for a library, or a library
// it needs, that cannot be loaded. On failure `code` holds the system's error.
// A library named by its full path takes the libraries it needs from its own
// folder first (LOAD_WITH_ALTERED_SEARCH_PATH, which is for full paths only):
// the real runtime is one library of many in its installation folder, and a
// same-named one beside vexmor.exe or in the system folders must not stand in
// for its own. The working folder stays out, as SetDllDirectoryW took it out.
// While it loads, `path` is marked as the library being loaded, for a crash in
// its start-up code that the loader lets through.
HMODULE LoadQuietly(const wchar_t* path, bool full_path, DWORD* code) {
  static char name[3 * MAX_PATH];
  Narrow(path, name);
  // Added to the modes crash handling set (ReportCrashes comes first).
  UINT mode = GetErrorMode();
  SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  MarkLoading(name);
  HMODULE module = LoadLibraryExW(path, nullptr, full_path ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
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
bool OtherArchitecture(const wchar_t* path, char* error, size_t capacity) {
  FILE* file = _wfopen(path, L"rb");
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
  char name[3 * MAX_PATH];
  Narrow(path, name);
  snprintf(error, capacity,
           "cannot load %s: it is a %s library and this vexmor.exe is %s; use the %s vexmor.exe "
           "with it",
           name, kOther.name, kOwn.name, kOther.name);
  return true;
}

// "cannot load FILE: REASON" for a library that is not there, or that is there
// but does not load. For one that is there, "module not found" means that a
// library it needs is not, and a library of the other architecture is named as
// such.
void CannotLoad(const wchar_t* what, DWORD code, bool there, char* error, size_t capacity) {
  if (there && OtherArchitecture(what, error, capacity))
    return;
  char reason[kReasonSize];
  SystemReason(code, kLibraryName, reason);
  char name[3 * MAX_PATH];
  Narrow(what, name);
  snprintf(error, capacity, "cannot load %s: %s%s", name,
           there && code == ERROR_MOD_NOT_FOUND ? "a library it needs is missing: " : "", reason);
}

bool Exists(const wchar_t* path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// Outcome of one step of the search.
enum class Step { kOpened, kNotThere, kFailed };

// Loads the library at `path`: not there when no such file exists; a file that
// is there but does not load is an error of its own.
Step OpenPath(const wchar_t* path, char* error, size_t capacity) {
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
bool HoldsLibrary(wchar_t (&path)[MAX_PATH], const wchar_t* folder) {
  return Join(path, folder, wcslen(folder), L"\\", kLibraryFile) && Exists(path);
}

// Whether a folder of PATH names a place of its own, rather than one under the
// working folder: "C:\x", "\x", "\\server\x" (but not "", ".", "x" or "C:x").
bool IsAbsolute(const wchar_t* entry, size_t length) {
  if (length >= 1 && (entry[0] == L'\\' || entry[0] == L'/'))
    return true;
  return length >= 3 && entry[1] == L':' && (entry[2] == L'\\' || entry[2] == L'/');
}

// Writes `path` out in full: a folder of PATH may be rooted without a drive
// ("\x", on the working folder's drive) or written with slashes ("C:/x"), and
// LOAD_WITH_ALTERED_SEARCH_PATH is for full paths only. A path that cannot be
// written out in full is left as it is.
void WriteOutInFull(wchar_t (&path)[MAX_PATH]) {
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(path, MAX_PATH, full, nullptr);
  if (n > 0 && n < MAX_PATH)
    wmemcpy(path, full, n + 1);
}

// Where LoadLibrary's search, with the working folder taken out, finds a
// velmora.dll file, if anywhere: the system folders, then the folders on
// `list`, PATH as vexmor was started with it. Writes the file into `path`, in
// full, and returns whether it was found. An empty or relative folder on PATH
// stands for a folder under the working folder, which LoadLibrary would search
// like any other: `in_working_folder` says so, and `path` is then the file as
// that folder names it.
bool FindBySearch(const wchar_t* list, wchar_t (&path)[MAX_PATH], bool* in_working_folder) {
  *in_working_folder = false;
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH && HoldsLibrary(path, folder))
    return true;
  n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH && HoldsLibrary(path, folder))
    return true;
  if (list[0] == L'\0')
    return false;
  for (const wchar_t* entry = list;; ++entry) {
    const wchar_t* end = wcschr(entry, L';');
    size_t length = end != nullptr ? static_cast<size_t>(end - entry) : wcslen(entry);
    if (Join(path, entry, length, length == 0 ? L".\\" : L"\\", kLibraryFile) && Exists(path)) {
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
bool OpenRuntimeLibrary(const ProcessState& state, char* error, size_t capacity) {
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  bool have_folder = ExecutableFolder(folder);

  if (have_folder && Join(path, folder, kLibraryFile)) {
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
    SetDllDirectoryW(folder);
  bool in_working_folder;
  bool found = FindBySearch(state.library_path, path, &in_working_folder);
  if (found && in_working_folder) {
    char name[3 * MAX_PATH];
    Narrow(path, name);
    snprintf(error, capacity,
             "cannot load %s: the working folder is not searched for the runtime; "
             "name the runtime's folder on PATH by its full path",
             name);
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
  gLibrary = LoadQuietly(kLibraryFile, false, &code);
  if (gLibrary != nullptr)
    return true;
  if (code != ERROR_MOD_NOT_FOUND) {
    CannotLoad(kLibraryFile, code, false, error, capacity);
    return false;
  }

  if (have_folder && Join(path, folder, kSimulatedServer)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }
  CannotLoad(kLibraryFile, code, false, error, capacity);
  // One in the working folder, where a user may have put it, is not used.
  if (Exists(kLibraryFile)) {
    size_t used = strlen(error);
    snprintf(error + used, capacity - used,
             " (the one in the working folder is not used: the working folder is not searched "
             "for the runtime; put it beside vexmor.exe, or name its folder on PATH by its full "
             "path)");
  }
  return false;
}

// The module's handle is the address of its image, whose headers give its size.
void NoteRuntimeRange() {
  const char* base = reinterpret_cast<const char*>(gLibrary);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (base == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE)
    return;
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE)
    return;
  gRangeStart = reinterpret_cast<uintptr_t>(base);
  gRangeEnd = gRangeStart + nt->OptionalHeader.SizeOfImage;
}

bool RuntimeCodeAt(uintptr_t address) {
  return address >= gRangeStart && address < gRangeEnd;
}

bool BindRuntimeEntries(GenericEntry (&entries)[kEntryCount], char* error, size_t capacity) {
  bool missing[kEntryCount] = {};
  int count = 0;
  char reason[kReasonSize] = "";
  for (int i = 0; i < kEntryCount; ++i) {
    // The real library exports its entry points by number only.
    entries[i] = reinterpret_cast<GenericEntry>(
        GetProcAddress(gLibrary, MAKEINTRESOURCEA(kEntryNames[i].ordinal)));
    if (entries[i] != nullptr)
      continue;
    missing[i] = true;
    if (count++ == 0)
      SystemReason(GetLastError(), kLibraryName, reason);
  }
  if (count == 0)
    return true;
  // Named by the file that was loaded, which the search may have found
  // anywhere.
  wchar_t path[MAX_PATH];
  char file[3 * MAX_PATH] = "velmora.dll";
  DWORD n = GetModuleFileNameW(gLibrary, path, MAX_PATH);
  if (n > 0 && n < MAX_PATH)
    Narrow(path, file);
  if (count == kEntryCount) {
    snprintf(error, capacity,
             "%s exports none of the Velmora runtime's %d entry points (%s, ordinal %d, and the "
             "others) by their ordinals: it is another library",
             file, kEntryCount, kEntryNames[0].name, kEntryNames[0].ordinal);
    return false;
  }
  char list[1024];
  ListEntries(missing, true, list, sizeof list);
  snprintf(error, capacity, "%s has no entry point%s %s: %s", file, count > 1 ? "s" : "", list,
           reason);
  return false;
}

}  // namespace velmora
