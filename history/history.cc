#include "history/history.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "history/history_file.h"
#include "history/history_policy.h"
#include "process/warn.h"

namespace {

// How long a write waits at most for another session's lock: far longer than
// any write of a history file takes.
constexpr int kLockWaitMs = 2000;

// Zero-initialized, so that none of it is in the program's file: nothing is
// kept until StartHistory finds the file.
struct History {
  // The file: `name`, from the folder vexmor started in (`folder`) when
  // relative. Messages call it `path`, a relative name joined to that folder's
  // path; `name` is the end of it.
  int folder;
  char path[kHistoryPathSize];
  const char* name;
  // Whether the file is read and written: off when there is none, or when it
  // could not be read.
  bool keep_file;
  // The line before the next one, as Up shows it.
  char last[kHistoryLineSize];
  bool has_last;
  // This session's lines not in the file yet (copies), oldest first: those of a
  // write that failed or found the file locked, tried again with the next.
  char* unwritten[kHistoryLines];
  size_t unwritten_count;
  // After a lock waited for in vain, the next writes only try it, so that the
  // session goes on at its pace while another process holds it.
  bool only_try_lock;
  bool said_locked;
  bool said_failed;
};

History gHistory;

// Where the history is kept: the file VEXMOR_HISTORY names, from the folder
// vexmor started in when the name is relative, none when it is set but empty;
// otherwise .vexmor_history in the home folder (none without one). False when
// there is none or its name, as messages give it, does not fit.
bool FindHistoryFile(const ProcessState& state, char (&path)[kHistoryPathSize], const char** name) {
  const StartVariable& named = state.history;
  const StartVariable& home = state.home;
  int length = -1;
  *name = path;
  if (named.set) {
    if (named.fits && named.value[0] == '\0')
      return false;
    bool relative = named.value[0] != '/' && state.folder_path[0] != '\0';
    if (named.fits)
      length = snprintf(path, kHistoryPathSize, "%s%s%s", relative ? state.folder_path : "",
                        relative ? "/" : "", named.value);
    if (relative && length >= 0 && static_cast<size_t>(length) < kHistoryPathSize)
      *name = path + strlen(state.folder_path) + 1;
  } else {
    if (!home.set || (home.fits && home.value[0] == '\0'))
      return false;
    if (home.fits)
      length = snprintf(path, kHistoryPathSize, "%s/.vexmor_history", home.value);
  }
  if (length < 0 || static_cast<size_t>(length) >= kHistoryPathSize) {
    Warn("the history file's name is longer than %zu characters; no history is kept",
         kHistoryPathSize - 1);
    return false;
  }
  return true;
}

void Remember(const char* line) {
  snprintf(gHistory.last, sizeof gHistory.last, "%s", line);
  gHistory.has_last = true;
}

struct Loading {
  void (*take)(const char* line, void* context);
  void* context;
};

void TakeLoaded(const char* line, void* context) {
  const Loading* loading = static_cast<const Loading*>(context);
  Remember(line);
  loading->take(line, loading->context);
}

// Said once: the file is another program's, or cannot be read.
void SayNotRead(const HistoryFileResult& result) {
  Warn("cannot read the history file %s (%s); it is left as it is", gHistory.path,
       result.status == HistoryFileStatus::kNotAHistory ? "not a history file"
                                                        : strerror(result.error));
}

// Adds the unwritten lines to the file, waiting for its lock at most `wait_ms`,
// and says a failure, once for each kind.
void WriteUnwritten(int wait_ms) {
  if (!gHistory.keep_file || gHistory.unwritten_count == 0)
    return;
  HistoryFileResult result = AddToHistoryFile(gHistory.folder, gHistory.name, gHistory.unwritten,
                                              gHistory.unwritten_count, wait_ms);
  switch (result.status) {
    case HistoryFileStatus::kDone:
      for (size_t i = 0; i < gHistory.unwritten_count; ++i)
        free(gHistory.unwritten[i]);
      gHistory.unwritten_count = 0;
      gHistory.only_try_lock = false;
      return;
    case HistoryFileStatus::kNotAHistory:
      SayNotRead(result);
      gHistory.keep_file = false;
      return;
    case HistoryFileStatus::kLocked:
      gHistory.only_try_lock = true;
      if (!gHistory.said_locked)
        Warn(
            "the history file %s stays locked by another process; this session's lines are "
            "added to it when it is free",
            gHistory.path);
      gHistory.said_locked = true;
      return;
    case HistoryFileStatus::kFailed:
      if (!gHistory.said_failed)
        Warn(
            "cannot write the history file %s (%s); it is left as it was, and this session's "
            "lines are added to it when it can be written",
            gHistory.path, strerror(result.error));
      gHistory.said_failed = true;
      return;
  }
}

}  // namespace

void StartHistory(const ProcessState& state, void (*take)(const char* line, void* context),
                  void* context) {
  if (!FindHistoryFile(state, gHistory.path, &gHistory.name))
    return;
  gHistory.folder = state.folder;
  Loading loading = {take, context};
  HistoryFileResult result = ReadHistoryFile(gHistory.folder, gHistory.name, TakeLoaded, &loading);
  if (result.status != HistoryFileStatus::kDone) {
    SayNotRead(result);
    return;
  }
  gHistory.keep_file = true;
}

bool AddToHistory(const char* line) {
  if (!GoesIntoHistory(line, gHistory.has_last ? gHistory.last : nullptr))
    return false;
  Remember(line);
  if (!gHistory.keep_file)
    return true;
  char* copy = strdup(line);
  if (copy == nullptr)
    return true;
  // Of more lines than the history keeps, the oldest go.
  if (gHistory.unwritten_count == kHistoryLines) {
    free(gHistory.unwritten[0]);
    memmove(gHistory.unwritten, gHistory.unwritten + 1, (kHistoryLines - 1) * sizeof(char*));
    --gHistory.unwritten_count;
  }
  gHistory.unwritten[gHistory.unwritten_count++] = copy;
  WriteUnwritten(gHistory.only_try_lock ? 0 : kLockWaitMs);
  return true;
}

void FinishHistory() {
  WriteUnwritten(kLockWaitMs);
  for (size_t i = 0; i < gHistory.unwritten_count; ++i)
    free(gHistory.unwritten[i]);
  gHistory.unwritten_count = 0;
  gHistory.keep_file = false;
}
