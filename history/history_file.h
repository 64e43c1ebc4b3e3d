// The history's file: its lines read, and new ones added under a lock, the
// file replaced by a new one written beside it, so that sessions open at once
// lose none of each other's lines and a write that fails leaves the old file
// whole. A relative name is taken from a folder's descriptor, not from the
// working folder, which the runtime may change. Failures are returned, never
// printed: the caller says them.
//
// The file is the one line editors of the editline kind write: the line
// "_HiStOrY_V2_", then one line each, oldest first, with blanks, control
// characters and backslashes written as \ and three octal digits. Files
// written with other of that library's escapes (\M-x, \^x, ...) are read too.
#ifndef VEXMOR_HISTORY_HISTORY_FILE_H_
#define VEXMOR_HISTORY_HISTORY_FILE_H_

#include <stddef.h>

#include "history/history_policy.h"

// Room for the name of the history file, and for that of the new file written
// beside it, with the terminating zero.
constexpr size_t kHistoryPathSize = 4096;

enum class HistoryFileStatus {
  kDone,
  kNotAHistory,  // the file is another program's, or a device, a pipe...: left alone
  kLocked,       // another process held the lock for longer than the wait
  kFailed,       // a system call failed: `error` says why; the file is as it was
};

struct HistoryFileResult {
  HistoryFileStatus status = HistoryFileStatus::kDone;
  int error = 0;  // errno, with kFailed
};

// Hands each line of the file `path`, from the folder `folder` (a descriptor,
// or AT_FDCWD) when relative, to `take`, oldest first. A file that does not
// exist, or is empty, holds no lines; a line too long for the history, or that
// is not written as the file's lines are, is passed over.
HistoryFileResult ReadHistoryFile(int folder, const char* path,
                                  void (*take)(const char* line, void* context), void* context);

// Adds the `count` lines of `added`, oldest first, to the file `path` from
// `folder` (the target of a symbolic link, which stays a link), as MergeHistory
// decides, waiting at most `wait_ms` milliseconds for the lock of another
// process. The new file is written beside the old one, readable and writable
// by its owner only, and renamed over it; nothing changes when that fails.
HistoryFileResult AddToHistoryFile(int folder, const char* path, const char* const* added,
                                   size_t count, int wait_ms);

// Writes `line` as a line of the file, without its line feed, into `out`, which
// has room for 4 * kHistoryLineSize bytes; false, with nothing written, when
// the line is longer than a line of the history can be.
bool EncodeHistoryLine(const char* line, char* out);
// The other way: false when the line does not fit into `line`, of
// kHistoryLineSize bytes, or is not written as the file's lines are.
bool DecodeHistoryLine(const char* encoded, char* line);

#endif  // VEXMOR_HISTORY_HISTORY_FILE_H_
