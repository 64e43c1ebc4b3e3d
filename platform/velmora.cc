#include "platform/velmora.h"

#include <signal.h>

#include <type_traits>

#include "platform/library.h"

namespace velmora {
namespace {

#define VELMORA_ENUM(result, name, ordinal, parameters, arguments) k##name,
enum Entry { VELMORA_ENTRY_POINTS(VELMORA_ENUM) kEntryCount };
#undef VELMORA_ENUM

struct EntryName {
  const char* name;
  int ordinal;
};

// Indexed by Entry.
#define VELMORA_NAME(result, name, ordinal, parameters, arguments) {#name, ordinal},
constexpr EntryName kEntryNames[kEntryCount] = {VELMORA_ENTRY_POINTS(VELMORA_NAME)};
#undef VELMORA_NAME

GenericEntry gEntries[kEntryCount];

template <typename Fn>
Fn Bound(Entry entry) {
  return reinterpret_cast<Fn>(gEntries[entry]);
}

// The entry point running now, kEntryCount for none. A crash handler reads it,
// hence volatile sig_atomic_t: written whole, and in program order around the
// call.
volatile sig_atomic_t gRunning = kEntryCount;

// The library file being loaded, or null. A crash handler reads it: a pointer
// is written whole.
const char* volatile gLoading = nullptr;

// Makes `call`, a call of `entry`, with `entry` marked as running while it
// lasts, then marks again what ran before, in case the runtime calls back into
// the program and that calls the runtime. No object with a destructor does the
// marking: a call through a pointer to the runtime may throw as far as the
// compiler knows, and the unwinding an object needs then would link the C++
// library's exception handling into the portable Linux build (100 KiB of its
// 115 KiB of code; `size build-linux-portable/vexmor` shows it).
template <typename Call>
auto AsRunning(Entry entry, Call call) {
  sig_atomic_t outer = gRunning;
  gRunning = entry;
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    gRunning = outer;
  } else {
    auto result = call();
    gRunning = outer;
    return result;
  }
}

}  // namespace

bool LoadRuntime(char* error, size_t capacity) {
  if (!OpenRuntimeLibrary(error, capacity))
    return false;
  for (int i = 0; i < kEntryCount; ++i) {
    gEntries[i] = FindRuntimeEntry(kEntryNames[i].name, kEntryNames[i].ordinal, error, capacity);
    if (gEntries[i] == nullptr)
      return false;
  }
  NoteRuntimeRange();
  return true;
}

const char* RunningEntry() {
  sig_atomic_t running = gRunning;
  return running >= 0 && running < kEntryCount ? kEntryNames[running].name : nullptr;
}

const char* LoadingLibrary() {
  return gLoading;
}

void MarkLoading(const char* path) {
  gLoading = path;
}

VStatus AsProgram(VStatus (*routine)(int, char**), int argc, char** argv) {
  sig_atomic_t outer = gRunning;
  gRunning = kEntryCount;
  VStatus status = routine(argc, argv);
  gRunning = outer;
  return status;
}

// Each wrapper calls through the bound entry point; `return` passes a void
// result on as well. The arguments come in their own parentheses.
#define VELMORA_WRAPPER(result, name, ordinal, parameters, arguments)                     \
  result name parameters {                                                                \
    return AsRunning(k##name, [&] {                                                       \
      return Bound<name##Fn>(k##name) arguments; /* NOLINT(bugprone-macro-parentheses) */ \
    });                                                                                   \
  }
VELMORA_ENTRY_POINTS(VELMORA_WRAPPER)
#undef VELMORA_WRAPPER

}  // namespace velmora
