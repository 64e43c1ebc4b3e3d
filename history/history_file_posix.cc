#include "history/history_file.h"

// libbsd's own unvis family (strnunvisx), without its warning about the old
// prototypes of strnvis and strnunvis, which are not used here.
#define LIBBSD_NETBSD_VIS
#include <bsd/vis.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char kCookie[] = "_HiStOrY_V2_";
// Room for a line of the file as written: four characters a byte at most, the
// line feed and the terminating zero.
constexpr size_t kEncodedSize = 4 * kHistoryLineSize + 2;
// What the new file's name adds to the old one's: a dot and six hexadecimal
// digits.
constexpr size_t kBesideSuffixSize = 7;
// Symbolic links followed to the file at most, as the system's own limit.
constexpr int kMostLinks = 40;

// A line of the file as read or written, and a line of the history decoded from
// it: one file is read or written at a time.
char gEncoded[kEncodedSize];
char gLine[kHistoryLineSize];

// Reads the next line of `file` into gEncoded, its line feed dropped. False at
// the end; `*fits` false when the line was longer than the buffer (it is
// consumed whole).
bool ReadFileLine(FILE* file, bool* fits) {
  if (fgets(gEncoded, sizeof gEncoded, file) == nullptr)
    return false;
  size_t length = strlen(gEncoded);
  *fits = true;
  if (length > 0 && gEncoded[length - 1] == '\n') {
    gEncoded[length - 1] = '\0';
    return true;
  }
  if (length + 1 < sizeof gEncoded)
    return true;  // the last line, without a line feed
  *fits = false;
  for (int c = getc(file); c != '\n' && c != EOF; c = getc(file)) {
  }
  return true;
}

// Whether the file's first line, read into gEncoded, marks a history file.
bool IsCookie() {
  return strcmp(gEncoded, kCookie) == 0;
}

// The file that `path` leads to from `folder` through symbolic links, into
// `target`, where the new file is written beside it so that the link stays. A
// file that does not exist yet is created where it is named, or where a link to
// no file points. (realpath(3) would resolve a relative name from the working
// folder, not from `folder`, and fails for a file that does not exist.)
bool FollowLinks(int folder, const char* path, char (&target)[kHistoryPathSize], int* error) {
  if (snprintf(target, sizeof target, "%s", path) >= static_cast<int>(sizeof target)) {
    *error = ENAMETOOLONG;
    return false;
  }
  for (int hops = 0;; ++hops) {
    struct stat link;
    if (fstatat(folder, target, &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
      return true;
    if (hops == kMostLinks) {
      *error = ELOOP;
      return false;
    }
    char to[kHistoryPathSize];
    ssize_t length = readlinkat(folder, target, to, sizeof to);
    if (length < 0 || static_cast<size_t>(length) >= sizeof to) {
      *error = length < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    to[length] = '\0';
    // A relative link is relative to the link's own folder.
    const char* slash = strrchr(target, '/');
    int kept = to[0] == '/' || slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
    char next[kHistoryPathSize];
    if (snprintf(next, sizeof next, "%.*s%s", kept, target, to) >= static_cast<int>(sizeof next)) {
      *error = ENAMETOOLONG;
      return false;
    }
    memcpy(target, next, sizeof next);
  }
}

// Whether `fd` is a file of its own: a history is never read from or written
// over a device (/dev/null), a pipe or a folder.
bool IsRegularFile(int fd) {
  struct stat file;
  return fstat(fd, &file) == 0 && S_ISREG(file.st_mode);
}

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Opens the file `path` from `folder`, created empty when there is none, and
// takes its lock, waiting at most until `deadline_ms`. The lock is on the file
// itself: a file renamed over it meanwhile is opened again. Returns the
// descriptor, or -1 with `*result` set.
int OpenLocked(int folder, const char* path, long deadline_ms, HistoryFileResult* result) {
  for (;;) {
    int fd = openat(folder, path, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      *result = {HistoryFileStatus::kFailed, errno};
      return -1;
    }
    if (!IsRegularFile(fd)) {
      *result = {HistoryFileStatus::kNotAHistory, 0};
      close(fd);
      return -1;
    }
    long pause_ms = 1;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || NowMs() >= deadline_ms) {
        *result = errno == EWOULDBLOCK ? HistoryFileResult{HistoryFileStatus::kLocked, 0}
                                       : HistoryFileResult{HistoryFileStatus::kFailed, errno};
        close(fd);
        return -1;
      }
      struct timespec pause = {0, pause_ms * 1000 * 1000};
      nanosleep(&pause, nullptr);
      pause_ms = pause_ms < 16 ? pause_ms * 2 : pause_ms;
    }
    struct stat locked;
    struct stat named;
    if (fstat(fd, &locked) == 0 && fstatat(folder, path, &named, 0) == 0 &&
        locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
}

// Creates the new file beside `target`, from `folder`, as mkostemp(3) would
// from the working folder: a name no file has (`target`, a dot and six
// hexadecimal digits, from the process's id on) into `temporary`, readable
// and writable by its owner only. Returns the descriptor, or -1 with errno set
// and `temporary` empty.
int CreateBeside(int folder, const char* target, char (&temporary)[kHistoryPathSize]) {
  unsigned own = static_cast<unsigned>(getpid());
  for (unsigned n = 0; n < 100; ++n) {
    if (snprintf(temporary, sizeof temporary, "%s.%06x", target, (own + n) & 0xffffffu) >=
        static_cast<int>(sizeof temporary)) {
      errno = ENAMETOOLONG;
      break;
    }
    int fd = openat(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
      return fd;
    if (errno != EEXIST)
      break;
  }
  temporary[0] = '\0';  // nothing to remove
  return -1;
}

// Writes the new file, beside `target` from `folder` into `temporary`: the
// cookie, the lines of `old` after the first `skip` (the cookie's among them),
// then `added`. Returns 0 or an errno.
int WriteNewFile(FILE* old, size_t skip, int folder, const char* target,
                 char (&temporary)[kHistoryPathSize], const char* const* added, size_t count) {
  int fd = CreateBeside(folder, target, temporary);
  if (fd < 0)
    return errno;
  // The owner of the old file stays its owner, where that can be (for root).
  struct stat before;
  if (fstat(fileno(old), &before) == 0 &&
      (before.st_uid != geteuid() || before.st_gid != getegid()))
    (void)!fchown(fd, before.st_uid, before.st_gid);
  FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    int error = errno;
    close(fd);
    return error;
  }
  fputs(kCookie, out);
  putc('\n', out);
  rewind(old);
  // The old lines are copied as they are, byte for byte.
  int c = 0;
  for (size_t line = 0; line < skip && c != EOF;) {
    c = getc(old);
    line += c == '\n' ? 1 : 0;
  }
  char last = '\n';
  char buffer[8192];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, old)) > 0;) {
    fwrite(buffer, 1, got, out);
    last = buffer[got - 1];
  }
  if (last != '\n')
    putc('\n', out);
  for (size_t i = 0; i < count; ++i) {
    if (!EncodeHistoryLine(added[i], gEncoded))
      continue;
    fputs(gEncoded, out);
    putc('\n', out);
  }
  int error = ferror(old) ? EIO : 0;
  if (fflush(out) != 0 || ferror(out))
    error = errno != 0 ? errno : EIO;
  if (fclose(out) != 0 && error == 0)
    error = errno;
  return error;
}

}  // namespace

bool EncodeHistoryLine(const char* line, char* out) {
  *out = '\0';
  if (strlen(line) >= kHistoryLineSize)
    return false;
  for (; *line != '\0'; ++line) {
    unsigned char c = static_cast<unsigned char>(*line);
    if (c <= ' ' || c == '\\' || c == 0177) {
      *out++ = '\\';
      *out++ = static_cast<char>('0' + (c >> 6));
      *out++ = static_cast<char>('0' + ((c >> 3) & 7));
      *out++ = static_cast<char>('0' + (c & 7));
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  *out = '\0';
  return true;
}

bool DecodeHistoryLine(const char* encoded, char* line) {
  return strnunvisx(line, kHistoryLineSize, encoded, 0) >= 0;
}

HistoryFileResult ReadHistoryFile(int folder, const char* path,
                                  void (*take)(const char* line, void* context), void* context) {
  int fd = openat(folder, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? HistoryFileResult{}
                           : HistoryFileResult{HistoryFileStatus::kFailed, errno};
  if (!IsRegularFile(fd)) {
    close(fd);
    return {HistoryFileStatus::kNotAHistory, 0};
  }
  FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    HistoryFileResult result = {HistoryFileStatus::kFailed, errno};
    close(fd);
    return result;
  }
  bool fits = true;
  HistoryFileResult result;
  if (ReadFileLine(file, &fits) && !IsCookie()) {
    result.status = HistoryFileStatus::kNotAHistory;
  } else {
    while (ReadFileLine(file, &fits)) {
      if (fits && DecodeHistoryLine(gEncoded, gLine))
        take(gLine, context);
    }
  }
  if (result.status == HistoryFileStatus::kDone && ferror(file))
    result = {HistoryFileStatus::kFailed, errno != 0 ? errno : EIO};
  fclose(file);
  return result;
}

HistoryFileResult AddToHistoryFile(int folder, const char* path, const char* const* added,
                                   size_t count, int wait_ms) {
  HistoryFileResult result;
  char target[kHistoryPathSize];
  char temporary[kHistoryPathSize];
  if (!FollowLinks(folder, path, target, &result.error))
    return {HistoryFileStatus::kFailed, result.error};
  if (strlen(target) + kBesideSuffixSize >= sizeof temporary)
    return {HistoryFileStatus::kFailed, ENAMETOOLONG};
  int fd = OpenLocked(folder, target, NowMs() + wait_ms, &result);
  if (fd < 0)
    return result;
  FILE* old = fdopen(fd, "r");
  if (old == nullptr) {
    result = {HistoryFileStatus::kFailed, errno};
    close(fd);
    return result;
  }
  // The lines there, and the last of them: fgets leaves gEncoded as it was at
  // the end of the file.
  size_t on_disk = 0;
  bool fits = true;
  if (ReadFileLine(old, &fits)) {
    if (!IsCookie()) {
      fclose(old);
      return {HistoryFileStatus::kNotAHistory, 0};
    }
    while (ReadFileLine(old, &fits))
      ++on_disk;
  }
  if (ferror(old)) {
    result = {HistoryFileStatus::kFailed, errno != 0 ? errno : EIO};
    fclose(old);
    return result;
  }
  bool has_last = on_disk > 0 && fits && DecodeHistoryLine(gEncoded, gLine);
  HistoryMerge merge = MergeHistory(on_disk, has_last ? gLine : nullptr, added, count);
  // The cookie's line is skipped too, when there is one.
  size_t skip = merge.skip_on_disk + (on_disk > 0 || ftell(old) > 0 ? 1 : 0);
  int error = WriteNewFile(old, skip, folder, target, temporary, added + merge.skip_new,
                           count - merge.skip_new);
  if (error == 0 && renameat(folder, temporary, folder, target) != 0)
    error = errno;
  if (error != 0) {
    if (temporary[0] != '\0')
      unlinkat(folder, temporary, 0);
    result = {HistoryFileStatus::kFailed, error};
  }
  // Closing the old file lets the lock go.
  fclose(old);
  return result;
}
