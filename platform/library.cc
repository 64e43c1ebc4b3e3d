/*
 * Builds the readable list of missing runtime entry points that load errors name, joined with
 * commas and a final "and".
 */
#include "platform/library.h"

#include <stdio.h>

namespace velmora {

void ListEntries(const bool (&missing)[kEntryCount], bool ordinals, char* list, size_t capacity) {
  int left = 0;
  for (bool m : missing)
    left += m ? 1 : 0;
  size_t used = 0;
  list[0] = '\0';
  for (int i = 0; i < kEntryCount && used < capacity; ++i) {
    if (!missing[i])
      continue;
    --left;
    // `left` counts the entries still to come: with three missing, they get ", ", " and ", then
    // nothing.
    const char* after = left == 0 ? "" : left == 1 ? " and " : ", ";
    int n = ordinals ? snprintf(list + used, capacity - used, "%s (ordinal %d)%s",
                                kEntryNames[i].name, kEntryNames[i].ordinal, after)
                     : snprintf(list + used, capacity - used, "%s%s", kEntryNames[i].name, after);
    if (n < 0)
      break;
    // A cut-short snprintf still returns the full length, so `used` may reach `capacity`, which
    // ends the loop.
    used += static_cast<size_t>(n);
  }
}

}  // namespace velmora
