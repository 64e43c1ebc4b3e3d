// Creating the transcript file. (The history and the trace are files of their
// own kinds, which their owners open.)
#ifndef VEXMOR_PROCESS_TEXT_FILE_H_
#define VEXMOR_PROCESS_TEXT_FILE_H_

#include <stdio.h>

#include "process/process_state.h"

// Creates `path`, or truncates it when it exists, and opens it for writing as a
// buffered text stream that other processes may read and write meanwhile; on
// Windows they may not delete it while it is open. A relative `path` is taken
// from the working folder of `state`, and a file it creates gets the
// permissions the file mode mask of `state` leaves (POSIX); whatever the
// runtime has made of the process since. Without a `state` (null), those of
// the process as it is now. The file's descriptor is above 2 and not handed to
// programs the process starts. Returns null when it cannot be opened.
FILE* CreateTextFile(const ProcessState* state, const char* path);

// The reason to give for a failed write into the file that CreateTextFile
// opened as `path` from `state`, whose write failed with `error` (errno right
// after it): on Windows ENOSPC where that file's disk has no room left,
// whatever the C runtime said; elsewhere `error`.
int WriteFailure(const ProcessState* state, const char* path, int error);

#endif  // VEXMOR_PROCESS_TEXT_FILE_H_
