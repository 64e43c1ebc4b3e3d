// The history's file: its lines read, and new ones added under a lock, the
// file replaced by a new one written beside it, so that sessions open at once
// lose none of each other's lines and a write that fails leaves the old file
// whole. Failures are returned, never printed: the caller says them.
//
// The file is the one line editors of the editline kind write: the line
// "_HiStOrY_V2_", then one line each, oldest first, with blanks, control
// characters and backslashes written as \ and three octal digits. Files
// written with other of that library's escapes (\M-x, \^x, ...) are read too.
#ifndef VEXMOR_HISTORY_HISTORY_FILE_H_
#define VEXMOR_HISTORY_HISTORY_FILE_H_

#include <stddef.h>

// Room for a line of the history, and its terminating zero: lines longer in a
// file are passed over.
constexpr size_t kHistoryLineSize = 4096;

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

// Hands each line of the file at `path` to `take`, oldest first. A file that
// does not exist, or is empty, holds no lines.
HistoryFileResult ReadHistoryFile(const char* path, void (*take)(const char* line, void* context),
                                  void* context);

// Adds the `count` lines of `added`, oldest first, to the file at `path` (the
// target of a symbolic link, which stays a link), as MergeHistory decides,
// waiting at most `wait_ms` milliseconds for the lock of another process. The
// new file is written beside the old one, readable and writable by its owner
// only, and renamed over it; nothing changes when that fails.
HistoryFileResult AddToHistoryFile(const char* path, const char* const* added, size_t count,
                                   int wait_ms);

// Writes `line` as a line of the file, without its line feed, into `out`, which
// has room for 4 * kHistoryLineSize bytes; false, with nothing written, when
// the line is longer than a line of the history can be.
bool EncodeHistoryLine(const char* line, char* out);
// The other way: false when the line does not fit into `line`, of
// kHistoryLineSize bytes.
bool DecodeHistoryLine(const char* encoded, char* line);

#endif  // VEXMOR_HISTORY_HISTORY_FILE_H_
