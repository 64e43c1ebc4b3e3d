/*
 * Decides what the history keeps: GoesIntoHistory judges one line, and MergeHistory applies it to
 * the first new line against the file's last, then drops the oldest lines beyond kHistoryLines.
 */
#include "history/history_policy.h"

#include <string.h>

#include "text/ascii.h"

bool GoesIntoHistory(const char* line, const char* previous) {
  if (line[0] == '\0' || IsWhitespace(line[0]) ||
      strnlen(line, kHistoryLineSize) == kHistoryLineSize)
    return false;
  return previous == nullptr || strcmp(line, previous) != 0;
}

HistoryMerge MergeHistory(size_t on_disk, const char* last_on_disk, const char* const* added,
                          size_t count) {
  HistoryMerge merge;
  if (count > 0 && !GoesIntoHistory(added[0], last_on_disk))
    merge.skip_new = 1;
  if (count - merge.skip_new > kHistoryLines)
    merge.skip_new = count - kHistoryLines;
  size_t kept_new = count - merge.skip_new;
  // For example, 900 lines on disk and 300 kept new ones give skip_on_disk 200, which keeps 700
  // old lines and 300 new.
  if (on_disk + kept_new > kHistoryLines)
    merge.skip_on_disk = on_disk + kept_new - kHistoryLines;
  if (merge.skip_on_disk > on_disk)
    merge.skip_on_disk = on_disk;
  return merge;
}
