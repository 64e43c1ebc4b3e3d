// What the history of command lines keeps: which lines go into it, and what a
// write of its file keeps of the lines there and of this session's new ones.
// The rule is the same for every line: one typed at the prompt, and the first
// of a session's lines written after the file's last.
#ifndef VEXMOR_HISTORY_HISTORY_POLICY_H_
#define VEXMOR_HISTORY_HISTORY_POLICY_H_

#include <stddef.h>

// The history keeps this many lines, in memory and in its file.
constexpr size_t kHistoryLines = 1000;

// Room for a line of the history and its terminating zero: far more than a
// command can be, so that a line refused as too long can be recalled and
// shortened. Longer lines are not kept, and are passed over in a file.
constexpr size_t kHistoryLineSize = 4096;

// Whether `line`, entered after `previous` (null when there is none), goes into
// the history: not when it is empty, begins with whitespace (blank lines among
// them: a command that carries a secret is typed with a blank before it to keep
// it out), is the same as the line before it, or has no room in a line of the
// history.
bool GoesIntoHistory(const char* line, const char* previous);

// What a write of the history file keeps: the file's lines from
// `skip_on_disk` on, then this session's new lines from `skip_new` on.
struct HistoryMerge {
  size_t skip_on_disk = 0;
  size_t skip_new = 0;
};

// Merges the `on_disk` lines of the file, the last of which is `last_on_disk`
// (null when there is none, or it cannot be read), with the `count` lines of
// `added`, this session's lines not yet in the file, in the order entered: the
// new ones after those there, the first of them left out when it does not go
// in after the file's last line (it is the same), and the last kHistoryLines
// lines of all kept.
HistoryMerge MergeHistory(size_t on_disk, const char* last_on_disk, const char* const* added,
                          size_t count);

#endif  // VEXMOR_HISTORY_HISTORY_POLICY_H_
