#include "platform/library.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <link.h>
#endif

#include "process/warn.h"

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
// The loader's cache, which ldconfig writes (the tests build a program that
// reads one of their own).
#ifndef VEXMOR_LOADER_CACHE
#define VEXMOR_LOADER_CACHE "/etc/ld.so.cache"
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

// What an ELF file was built for, as its header says: its class (32 or 64
// bits), its byte order and its machine (e_machine).
struct ElfTarget {
  int bits;
  bool big_endian;
  unsigned machine;
};

// The machines a runtime library may come built for, by their ELF numbers, in
// words; `bits` is the class the name already says, 0 for a machine of both.
struct Machine {
  unsigned number;
  const char* name;
  int bits;
};
constexpr Machine kMachines[] = {
    {3, "x86", 0},       {62, "x86-64", 64},    {183, "aarch64", 64}, {40, "ARM", 32},
    {20, "PowerPC", 32}, {21, "PowerPC64", 64}, {243, "RISC-V", 0},   {22, "s390", 0},
    {8, "MIPS", 0},      {2, "SPARC", 32},      {43, "SPARC", 64},    {258, "LoongArch", 0},
    {50, "IA-64", 64},
};

// This program's own machine, as it was compiled; 0 where it is none of the
// above.
#if defined(__x86_64__)
constexpr unsigned kOwnMachine = 62;
#elif defined(__i386__)
constexpr unsigned kOwnMachine = 3;
#elif defined(__aarch64__)
constexpr unsigned kOwnMachine = 183;
#elif defined(__arm__)
constexpr unsigned kOwnMachine = 40;
#elif defined(__powerpc64__)
constexpr unsigned kOwnMachine = 21;
#elif defined(__powerpc__)
constexpr unsigned kOwnMachine = 20;
#elif defined(__riscv)
constexpr unsigned kOwnMachine = 243;
#elif defined(__s390__)
constexpr unsigned kOwnMachine = 22;
#elif defined(__mips__)
constexpr unsigned kOwnMachine = 8;
#elif defined(__sparc__) && defined(__arch64__)
constexpr unsigned kOwnMachine = 43;
#elif defined(__sparc__)
constexpr unsigned kOwnMachine = 2;
#elif defined(__loongarch__)
constexpr unsigned kOwnMachine = 258;
#else
constexpr unsigned kOwnMachine = 0;
#endif
constexpr ElfTarget kOwnTarget = {static_cast<int>(sizeof(void*) * 8),
                                  __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__, kOwnMachine};

// Reads the start of the ELF header of the file at `path`; false when it is
// not an ELF file of a class and byte order there are.
bool ReadElfTarget(const char* path, ElfTarget* target) {
  FILE* file = fopen(path, "rbe");
  if (file == nullptr)
    return false;
  // e_ident (16 bytes: the magic, the class, the byte order...), e_type, e_machine.
  unsigned char header[20];
  bool read = fread(header, 1, sizeof header, file) == sizeof header;
  fclose(file);
  if (!read || header[0] != 0x7f || memcmp(header + 1, "ELF", 3) != 0 || header[4] < 1 ||
      header[4] > 2 || header[5] < 1 || header[5] > 2)
    return false;
  target->bits = header[4] == 1 ? 32 : 64;
  target->big_endian = header[5] == 2;
  target->machine =
      target->big_endian ? header[18] << 8 | header[19] : header[19] << 8 | header[18];
  return true;
}

// What `target` is, in words, with its article: "an aarch64", "a 32-bit x86",
// "a big-endian PowerPC64", "a 64-bit machine-999". The class is said where the
// machine's name does not say it, the byte order where it is not this
// program's.
void InWords(const ElfTarget& target, char (&words)[64]) {
  const Machine* machine = nullptr;
  for (const Machine& m : kMachines) {
    if (m.number == target.machine)
      machine = &m;
  }
  char unknown[24];
  snprintf(unknown, sizeof unknown, "machine-%u", target.machine);
  const char* name = machine != nullptr ? machine->name : unknown;
  char bits[8] = "";
  if (machine == nullptr || machine->bits != target.bits)
    snprintf(bits, sizeof bits, "%d-bit ", target.bits);
  const char* order = target.big_endian == kOwnTarget.big_endian ? ""
                      : target.big_endian                        ? "big-endian "
                                                                 : "little-endian ";
  char text[48];
  snprintf(text, sizeof text, "%s%s%s", bits, order, name);
  bool vowel = strchr("aeiouxsAEIO", text[0]) != nullptr;
  snprintf(words, sizeof words, "%s %s", vowel ? "an" : "a", text);
}

// When the file at `path` is an ELF file built for another machine, class or
// byte order than this program, which the loader cannot load into it, says so
// in words, with what this vexmor is, in `error` and returns true. The
// loader's own reason says it badly or not at all: "wrong ELF class", or "No
// such file or directory" for a file that is there.
bool OtherMachine(const char* path, char* error, size_t capacity) {
  ElfTarget target;
  if (!ReadElfTarget(path, &target) ||
      (target.bits == kOwnTarget.bits && target.big_endian == kOwnTarget.big_endian &&
       (kOwnTarget.machine == 0 || target.machine == kOwnTarget.machine)))
    return false;
  char theirs[64];
  char ours[64];
  InWords(target, theirs);
  InWords(kOwnTarget, ours);
  // Built for: the words without their article.
  const char* bare = strchr(ours, ' ') + 1;
  snprintf(error, capacity,
           "cannot load %s: it is %s library and this vexmor is %s program; it needs a %s built "
           "for %s",
           path, theirs, ours, kLibraryName, bare);
  return true;
}

// Writes the folder of the running executable, with its final slash, into
// `folder`. When the executable's own path is unknown, says so on standard
// error, since the search then lacks its first and last steps, and returns
// false.
bool ExecutableFolder(char (&folder)[PATH_MAX]) {
  ssize_t n = readlink(VEXMOR_SELF_LINK, folder, sizeof folder - 1);
  if (n < 0) {
    Warn(
        "cannot tell this program's folder (%s: %s); the runtime is looked for through the "
        "system's search alone",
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

// The loader takes an empty or relative entry of `list`, LD_LIBRARY_PATH (":"
// at either end, "::", ".") as the working folder or a folder under it; an
// empty list it ignores. Writes into `path` the library that such an entry would have the
// loader take before any in an absolute entry, if there is one: the working
// folder is never searched for the runtime.
bool WorkingFolderComesFirst(const char* list, char (&path)[PATH_MAX]) {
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
  if (!OtherMachine(path, error, capacity))
    CannotLoad(path, reason != nullptr ? reason : "unknown reason", error, capacity);
  return Step::kFailed;
}

// The string at `offset` from `base`, where it ends before `room` does; else
// null.
const char* CacheString(const char* base, size_t room, uint32_t offset) {
  if (offset >= room || memchr(base + offset, '\0', room - offset) == nullptr)
    return nullptr;
  return base + offset;
}

uint32_t CacheWord(const char* at) {
  uint32_t word;
  memcpy(&word, at, sizeof word);
  return word;
}

// The first file of the runtime's name that exists among the `size` bytes of
// the loader's cache, into `path`. The cache is glibc's: its new format, alone
// or after the old one, each entry a name and a file given as offsets from the
// new format's header. A cache that does not hold together has none.
bool FindInCache(const char* cache, size_t size, char (&path)[PATH_MAX]) {
  static constexpr char kOldMagic[] = "ld.so-1.7.0";
  static constexpr char kNewMagic[] = "glibc-ld.so.cache1.1";
  constexpr size_t kOldHeader = 16, kOldEntry = 12, kNewHeader = 48, kNewEntry = 24;
  uint64_t start = 0;
  if (size >= kOldHeader && memcmp(cache, kOldMagic, sizeof kOldMagic - 1) == 0)
    start = (kOldHeader + uint64_t{CacheWord(cache + 12)} * kOldEntry + 7) & ~uint64_t{7};
  if (start > size || size - start < kNewHeader ||
      memcmp(cache + start, kNewMagic, sizeof kNewMagic - 1) != 0)
    return false;
  const char* base = cache + start;
  size_t room = size - static_cast<size_t>(start);
  uint32_t count = CacheWord(base + 20);
  if (count > (room - kNewHeader) / kNewEntry)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    const char* entry = base + kNewHeader + size_t{i} * kNewEntry;
    const char* name = CacheString(base, room, CacheWord(entry + 4));
    const char* file = CacheString(base, room, CacheWord(entry + 8));
    if (name == nullptr || file == nullptr || strcmp(name, kLibraryName) != 0 || file[0] != '/')
      continue;
    int written = snprintf(path, sizeof path, "%s", file);
    if (written > 0 && static_cast<size_t>(written) < sizeof path && Exists(path))
      return true;
  }
  return false;
}

// The loader finds a library in a folder of its own configuration (one that
// ld.so.conf names, such as /usr/local/lib) through its cache alone, and
// passes over a cached one built for another machine as it does in its
// folders. The first cached file of the runtime's name that exists, into
// `path`.
bool CachedFile(char (&path)[PATH_MAX]) {
  int fd = open(VEXMOR_LOADER_CACHE, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat status;
  void* map = MAP_FAILED;
  size_t size = 0;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    size = static_cast<size_t>(status.st_size);
    map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED)
    return false;
  bool found = FindInCache(static_cast<const char*>(map), size, path);
  munmap(map, size);
  return found;
}

// Where the loader's own search passed over a file of the runtime's name, as
// it does without a word over one built for another machine: the first such
// file in the folders it searches (LD_LIBRARY_PATH's as it read them when the
// program started, then the system folders), else the first its cache names,
// into `path`.
bool PassedOver(char (&path)[PATH_MAX]) {
#if defined(__GLIBC__) || defined(RTLD_DI_SERINFO)  // an enumerator in the GNU C library
  // The program's own search list, which is the loader's for a bare name.
  void* self = dlopen(nullptr, RTLD_NOW);
  if (self == nullptr)
    return false;
  Dl_serinfo size;
  Dl_serinfo* folders = nullptr;
  bool found = false;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 &&
      (folders = static_cast<Dl_serinfo*>(malloc(size.dls_size))) != nullptr) {
    memcpy(folders, &size, sizeof size);
    unsigned count = dlinfo(self, RTLD_DI_SERINFO, folders) == 0 ? folders->dls_cnt : 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      const char* folder = folders->dls_serpath[i].dls_name;
      int written = snprintf(path, sizeof path, "%s/%s", folder, kLibraryName);
      found = folder[0] == '/' && written > 0 && static_cast<size_t>(written) < sizeof path &&
              Exists(path);
    }
  }
  free(folders);
  dlclose(self);
  return found || CachedFile(path);
#else
  (void)path;
  return false;
#endif
}

}  // namespace

// The real runtime wins over the project's stand-ins: beside the executable;
// then the loader's own search (the program carries no run path, so that is
// LD_LIBRARY_PATH, the loader's cache and the system folders); only then the
// simulated server installed with the program. The first that exists is taken.
bool OpenRuntimeLibrary(const ProcessState& state, char* error, size_t capacity) {
  char folder[PATH_MAX];
  char path[PATH_MAX];
  bool have_folder = ExecutableFolder(folder);

  if (have_folder && Join(path, folder, kLibraryName)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }

  if (WorkingFolderComesFirst(state.library_path, path)) {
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
  // A file the search passed over is named by its path, with what is wrong
  // with it; it ends the search as one that failed to load would.
  if (PassedOver(path)) {
    Step step = OpenPath(path, error, capacity);
    if (step != Step::kNotThere)
      return step == Step::kOpened;
  }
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

// The file the loader opened, by the path it found it at, or the library's
// bare name where that cannot be learnt.
const char* LoadedFile() {
#ifdef __linux__
  struct link_map* map = nullptr;
  if (dlinfo(gLibrary, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] != '\0')
    return map->l_name;
#endif
  return kLibraryName;
}

bool BindRuntimeEntries(GenericEntry (&entries)[kEntryCount], char* error, size_t capacity) {
  bool missing[kEntryCount] = {};
  int count = 0;
  char reason[PATH_MAX + 256] = "";
  for (int i = 0; i < kEntryCount; ++i) {
    dlerror();
    entries[i] = reinterpret_cast<GenericEntry>(dlsym(gLibrary, kEntryNames[i].name));
    if (entries[i] != nullptr)
      continue;
    missing[i] = true;
    // The loader's reason for the first: "FILE: undefined symbol: NAME" says
    // the file and the name, which the line says once.
    if (count++ == 0) {
      const char* text = dlerror();
      snprintf(reason, sizeof reason, "%s", text != nullptr ? text : "null address");
    }
  }
  if (count == 0)
    return true;
  const char* file = LoadedFile();
  if (count == kEntryCount) {
    snprintf(error, capacity,
             "%s exports none of the Velmora runtime's %d entry points (%s and the others) by "
             "their C names: it is another library, or one whose entry points lack C linkage "
             "(extern \"C\")",
             file, kEntryCount, kEntryNames[0].name);
    return false;
  }
  const char* shown = reason;
  size_t length = strlen(file);
  if (strncmp(shown, file, length) == 0 && strncmp(shown + length, ": ", 2) == 0)
    shown += length + 2;
  char* name = strrchr(reason, ':');
  if (name != nullptr && shown < name)
    *name = '\0';  // the name of the entry point, which the list gives
  char list[512];
  ListEntries(missing, false, list, sizeof list);
  snprintf(error, capacity, "%s has no entry point%s %s: %s", file, count > 1 ? "s" : "", list,
           shown);
  return false;
}

}  // namespace velmora
