// The runtime's entry points by number, as the list in velmora_abi.h gives
// them: an enumerator for each (kRuntimeInitialize...), the count, and each
// one's name and Windows ordinal. The program's wrappers and trace and the
// test double all take them from here, so that an entry point added to the
// list needs no other line but its wrapper's declaration in velmora.h, which
// the compiler holds to the list.
#ifndef VEXMOR_PLATFORM_VELMORA_ENTRIES_H_
#define VEXMOR_PLATFORM_VELMORA_ENTRIES_H_

#include "platform/velmora_abi.h"

namespace velmora {

#define VELMORA_ENTRY_ENUM(result, name, ordinal, parameters, arguments) k##name,
enum Entry { VELMORA_ENTRY_POINTS(VELMORA_ENTRY_ENUM) kEntryCount };
#undef VELMORA_ENTRY_ENUM

struct EntryName {
  const char* name;
  int ordinal;
  // The result's type and the parameter list as they are written
  // ("(VStatus status, char* text, int capacity)"), from which the trace
  // takes each value's name and what it is.
  const char* result;
  const char* parameters;
};

// Indexed by Entry.
#define VELMORA_ENTRY_NAME(result, name, ordinal, parameters, arguments) \
  {#name, ordinal, #result, #parameters},
inline constexpr EntryName kEntryNames[kEntryCount] = {VELMORA_ENTRY_POINTS(VELMORA_ENTRY_NAME)};
#undef VELMORA_ENTRY_NAME

// Whether no two entry points share a name or an ordinal: the loader binds
// each by one of them on each platform, and the export files list both.
constexpr bool EntriesAreDistinct() {
  for (int i = 0; i < kEntryCount; ++i) {
    for (int j = i + 1; j < kEntryCount; ++j) {
      if (kEntryNames[i].ordinal == kEntryNames[j].ordinal)
        return false;
      const char* a = kEntryNames[i].name;
      const char* b = kEntryNames[j].name;
      while (*a != '\0' && *a == *b)
        ++a, ++b;
      if (*a == *b)
        return false;
    }
  }
  return true;
}
static_assert(kEntryCount > 0 && EntriesAreDistinct(),
              "VELMORA_ENTRY_POINTS lists an entry point's name or ordinal twice");

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_VELMORA_ENTRIES_H_
