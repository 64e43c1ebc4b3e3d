// The session's history of the command lines typed at a terminal, as the line
// editor keeps it: the lines of its file when the session starts, and each line
// entered since that goes in (history_policy.h), added to the file at once
// (history_file.h). Sessions open at once share the file. A file that cannot
// be read or written costs one line on standard error (one for each kind of
// failure) and the session goes on.
#ifndef VEXMOR_HISTORY_HISTORY_H_
#define VEXMOR_HISTORY_HISTORY_H_

#include "process/process_state.h"

// Finds the history file, as `state` says where it is (VEXMOR_HISTORY, from
// the folder vexmor started in when relative, or .vexmor_history in HOME, as
// they were at start), and hands each of its lines to `take`, oldest first.
// A file that cannot be read, or is not a history file, is left as it is: this
// session does not write it.
void StartHistory(const ProcessState& state, void (*take)(const char* line, void* context),
                  void* context);

// Whether `line`, as entered, goes into the history (GoesIntoHistory, after
// the line before it); when it does, it is in the file before this returns,
// unless the file could not be written: it is then added with a later line.
bool AddToHistory(const char* line);

// Adds the lines not written yet, if any, once more; then ends the history.
void FinishHistory();

#endif  // VEXMOR_HISTORY_HISTORY_H_
