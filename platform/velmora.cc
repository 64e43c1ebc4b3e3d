#include "platform/velmora.h"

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

// Each wrapper calls through the bound entry point; `return` passes a void
// result on as well. The arguments come in their own parentheses.
#define VELMORA_WRAPPER(result, name, ordinal, parameters, arguments)                   \
  result name parameters {                                                              \
    return Bound<name##Fn>(k##name) arguments; /* NOLINT(bugprone-macro-parentheses) */ \
  }
VELMORA_ENTRY_POINTS(VELMORA_WRAPPER)
#undef VELMORA_WRAPPER

}  // namespace velmora
