#include "platform/library.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifdef __linux__
#include <link.h>
#endif

namespace velmora {
namespace {

constexpr char kLibraryName[] = "libvelmora.so";
// The simulated server installed with the program, from the executable's folder.
constexpr char kSimulatedServer[] = "../lib/vexmor/libvelmora.so";
// The running executable, as Linux shows it. Other systems have no such file
// (the tests build a program that looks for one elsewhere, to be one of them).
#ifndef VEXMOR_SELF_LINK
#define VEXMOR_SELF_LINK "/proc/self/exe"
#endif

void* gLibrary;

// The range the library was loaded into: from its lowest segment to the end of
// its highest. Empty until it is known.
uintptr_t gRangeStart = 0;
uintptr_t gRangeEnd = 0;

#ifdef __linux__
// For dl_iterate_phdr: takes the range of the object loaded at `data`'s base
// address, with `data`'s name.
int TakeRange(struct dl_phdr_info* info, size_t, void* data) {
  const struct link_map* map = static_cast<const struct link_map*>(data);
  if (info->dlpi_addr != map->l_addr || info->dlpi_name == nullptr ||
      strcmp(info->dlpi_name, map->l_name) != 0)
    return 0;
  uintptr_t low = UINTPTR_MAX;
  uintptr_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD)
      continue;
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (start < low)
      low = start;
    if (start + segment.p_memsz > high)
      high = start + segment.p_memsz;
  }
  if (low < high) {
    gRangeStart = low;
    gRangeEnd = high;
  }
  return 1;
}
#endif

// dlopen, with `path` marked as the library being loaded while it runs: the
// library's own start-up code runs in it, and a crash there names the file.
void* Load(const char* path) {
  MarkLoading(path);
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  MarkLoading(nullptr);
  return library;
}

bool Exists(const char* path) {
  return access(path, F_OK) == 0;
}

// Writes the folder of the running executable, with its final slash, into
// `folder`. When the executable's own path is unknown, says so on standard
// error, since the search then lacks its first and last steps, and returns
// false.
bool ExecutableFolder(char (&folder)[PATH_MAX]) {
  ssize_t n = readlink(VEXMOR_SELF_LINK, folder, sizeof folder - 1);
  if (n < 0) {
    fprintf(stderr,
            "vexmor: cannot tell this program's folder (%s: %s); the runtime is looked for "
            "through the system's search alone\n",
            VEXMOR_SELF_LINK, strerror(errno));
    return false;
  }
  folder[n] = '\0';
  char* slash = strrchr(folder, '/');
  if (slash == nullptr)
    return false;
  slash[1] = '\0';
  return true;
}

bool Join(char (&path)[PATH_MAX], const char* folder, const char* name) {
  int written = snprintf(path, sizeof path, "%s%s", folder, name);
  return written > 0 && static_cast<size_t>(written) < sizeof path;
}

// Whether the `length` characters at `name` are the file `what`, or a library
// of the runtime's name that the loader found for it.
bool IsRuntimeFile(const char* name, size_t length, const char* what) {
  constexpr size_t kSuffix = sizeof kLibraryName;  // the name and the slash before it
  if (length == strlen(what) && strncmp(name, what, length) == 0)
    return true;
  return length > kSuffix && name[length - kSuffix] == '/' &&
         strncmp(name + length - kSuffix + 1, kLibraryName, kSuffix - 1) == 0;
}

// "cannot load FILE: REASON". dlerror's text mostly begins with the file it is
// about (for a bare name, the file the loader found): that file is named once.
// A text about any other file, such as a library the runtime needs, stays whole.
void CannotLoad(const char* what, const char* reason, char* error, size_t capacity) {
  const char* colon = strstr(reason, ": ");
  if (colon != nullptr && IsRuntimeFile(reason, static_cast<size_t>(colon - reason), what))
    snprintf(error, capacity, "cannot load %.*s: %s", static_cast<int>(colon - reason), reason,
             colon + 2);
  else
    snprintf(error, capacity, "cannot load %s: %s", what, reason);
}

// Whether dlerror's `reason` for the bare library name says only that the loader
// found no such file anywhere, and not that one it found, or a library that one
// needs, failed. The shape is the GNU C library's; with another, the search
// stops here.
bool NotFoundAnywhere(const char* reason) {
  if (strncmp(reason, kLibraryName, sizeof kLibraryName - 1) != 0 ||
      strncmp(reason + sizeof kLibraryName - 1, ": ", 2) != 0)
    return false;
  const char* missing = strerror(ENOENT);
  size_t length = strlen(reason);
  size_t missing_length = strlen(missing);
  return length > missing_length && strcmp(reason + length - missing_length, missing) == 0;
}

// The loader takes an empty or relative entry of LD_LIBRARY_PATH (":" at either
// end, "::", ".") as the working folder or a folder under it; an empty list it
// ignores. Writes into `path` the library that such an entry would have the
// loader take before any in an absolute entry, if there is one: the working
// folder is never searched for the runtime.
bool WorkingFolderComesFirst(char (&path)[PATH_MAX]) {
  const char* list = getenv("LD_LIBRARY_PATH");
  if (list == nullptr || list[0] == '\0')
    return false;
  for (const char* entry = list;; ++entry) {
    const char* end = strpbrk(entry, ":;");
    size_t length = end != nullptr ? static_cast<size_t>(end - entry) : strlen(entry);
    int written = snprintf(path, sizeof path, "%.*s%s%s", static_cast<int>(length), entry,
                           length == 0 ? "./" : "/", kLibraryName);
    if (written > 0 && static_cast<size_t>(written) < sizeof path && Exists(path))
      return entry[0] != '/' && entry[0] != '$';
    if (end == nullptr)
      return false;
    entry = end;
  }
}

// Outcome of one step of the search.
enum class Step { kOpened, kNotThere, kFailed };

// Opens the library at `path`: not there when no such file exists; a file that
// is there but does not load is an error of its own.
Step OpenPath(const char* path, char* error, size_t capacity) {
  gLibrary = Load(path);
  if (gLibrary != nullptr)
    return Step::kOpened;
  const char* reason = dlerror();
  if (!Exists(path))
    return Step::kNotThere;
  CannotLoad(path, reason != nullptr ? reason : "unknown reason", error, capacity);
  return Step::kFailed;
}

}  // namespace

// The real runtime wins over the project's stand-ins: beside the executable;
// then the loader's own search (the program carries no run path, so that is
// LD_LIBRARY_PATH, the loader's cache and the system folders); only then the
// simulated server installed with the program. The first that exists is taken.
bool OpenRuntimeLibrary(char* error, size_t capacity) {
  char folder[PATH_MAX];
  char path[PATH_MAX];
  bool have_folder = ExecutableFolder(folder);

  if (have_folder && Join(path, folder, kLibraryName)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }

  if (WorkingFolderComesFirst(path)) {
    snprintf(error, capacity,
             "cannot load %s: the working folder is not searched for the runtime; "
             "name the runtime's folder in LD_LIBRARY_PATH by its full path",
             path);
    return false;
  }
  gLibrary = Load(kLibraryName);
  if (gLibrary != nullptr)
    return true;
  // Kept: dlerror's text lasts only until the next call into the loader.
  char reason[PATH_MAX + 256];
  const char* text = dlerror();
  snprintf(reason, sizeof reason, "%s", text != nullptr ? text : "unknown reason");
  if (!NotFoundAnywhere(reason)) {
    CannotLoad(kLibraryName, reason, error, capacity);
    return false;
  }

  if (have_folder && Join(path, folder, kSimulatedServer)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }
  CannotLoad(kLibraryName, reason, error, capacity);
  // One in the working folder, where a user may have put it, is not used.
  if (Exists(kLibraryName)) {
    size_t used = strlen(error);
    snprintf(error + used, capacity - used,
             " (the one in the working folder is not used: the working folder is not searched "
             "for the runtime; put it beside vexmor, or name its folder in LD_LIBRARY_PATH by "
             "its full path)");
  }
  return false;
}

void NoteRuntimeRange() {
#ifdef __linux__
  struct link_map* map = nullptr;
  if (dlinfo(gLibrary, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr)
    dl_iterate_phdr(TakeRange, map);
#endif
}

bool RuntimeCodeAt(uintptr_t address) {
  return address >= gRangeStart && address < gRangeEnd;
}

GenericEntry FindRuntimeEntry(const char* name, int, char* error, size_t capacity) {
  dlerror();
  void* entry = dlsym(gLibrary, name);
  if (entry == nullptr) {
    const char* reason = dlerror();
    snprintf(error, capacity, "%s has no entry point %s: %s", kLibraryName, name,
             reason != nullptr ? reason : "null address");
    return nullptr;
  }
  return reinterpret_cast<GenericEntry>(entry);
}

}  // namespace velmora
