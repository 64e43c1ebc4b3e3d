#include "platform/velmora.h"

#include <signal.h>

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

// Marks `entry` as running while it lives, then puts back what ran before, in
// case the runtime calls back into the program and that calls the runtime.
class Running {
 public:
  explicit Running(Entry entry) : outer_(gRunning) { gRunning = entry; }
  ~Running() { gRunning = outer_; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  sig_atomic_t outer_;
};

}  // namespace

bool LoadRuntime(char* error, size_t capacity) {
  if (!OpenRuntimeLibrary(error, capacity))
    return false;
  for (int i = 0; i < kEntryCount; ++i) {
    gEntries[i] = FindRuntimeEntry(kEntryNames[i].name, kEntryNames[i].ordinal, error, capacity);
    if (gEntries[i] == nullptr)
      return false;
  }
  return true;
}

const char* RunningEntry() {
  sig_atomic_t running = gRunning;
  return running >= 0 && running < kEntryCount ? kEntryNames[running].name : nullptr;
}

// Each wrapper calls through the bound entry point; `return` passes a void
// result on as well. The arguments come in their own parentheses.
#define VELMORA_WRAPPER(result, name, ordinal, parameters, arguments)                   \
  result name parameters {                                                              \
    Running running(k##name);                                                           \
    return Bound<name##Fn>(k##name) arguments; /* NOLINT(bugprone-macro-parentheses) */ \
  }
VELMORA_ENTRY_POINTS(VELMORA_WRAPPER)
#undef VELMORA_WRAPPER

}  // namespace velmora
