#include "history/history_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "history/history_policy.h"

namespace {

constexpr char kCookie[] = "_HiStOrY_V2_";
// Room for a line of the file as written: four characters a byte at most, the
// line feed and the terminating zero.
constexpr size_t kEncodedSize = 4 * kHistoryLineSize + 2;
// Room for a file's name, and for the name of the new file written beside it.
constexpr size_t kPathSize = 4096;
// Symbolic links followed to the file at most, as the system's own limit.
constexpr int kMostLinks = 40;

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

// Reads the next line of `file` into `line`, its line feed dropped. False at
// the end; `*fits` false when the line was longer than the buffer (it is
// consumed whole).
bool ReadFileLine(FILE* file, char (&line)[kEncodedSize], bool* fits) {
  if (fgets(line, sizeof line, file) == nullptr)
    return false;
  size_t length = strlen(line);
  *fits = true;
  if (length > 0 && line[length - 1] == '\n') {
    line[length - 1] = '\0';
    return true;
  }
  if (length + 1 < sizeof line)
    return true;  // the last line, without a line feed
  *fits = false;
  for (int c = getc(file); c != '\n' && c != EOF; c = getc(file)) {
  }
  return true;
}

// Whether the file's first line, read into `line`, marks a history file.
bool IsCookie(const char* line) {
  return strcmp(line, kCookie) == 0;
}

// The file that `path` leads to through symbolic links, into `target`.
bool FollowLinks(const char* path, char (&target)[kPathSize], int* error) {
  if (snprintf(target, sizeof target, "%s", path) >= static_cast<int>(sizeof target)) {
    *error = ENAMETOOLONG;
    return false;
  }
  for (int hops = 0;; ++hops) {
    struct stat link;
    if (lstat(target, &link) != 0 || !S_ISLNK(link.st_mode))
      return true;  // a file that does not exist yet is created where it is named
    if (hops == kMostLinks) {
      *error = ELOOP;
      return false;
    }
    char to[kPathSize];
    ssize_t length = readlink(target, to, sizeof to);
    if (length < 0 || static_cast<size_t>(length) >= sizeof to) {
      *error = length < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    to[length] = '\0';
    // A relative link is relative to the link's own folder.
    const char* slash = strrchr(target, '/');
    int folder = to[0] == '/' || slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
    char next[kPathSize];
    if (snprintf(next, sizeof next, "%.*s%s", folder, target, to) >=
        static_cast<int>(sizeof next)) {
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

// Opens the file at `path`, created empty when there is none, and takes its
// lock, waiting at most until `deadline_ms`. The lock is on the file itself: a
// file renamed over it meanwhile is opened again. Returns the descriptor, or -1
// with `*result` set.
int OpenLocked(const char* path, long deadline_ms, HistoryFileResult* result) {
  for (;;) {
    int fd = open(path, O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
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
    if (fstat(fd, &locked) == 0 && stat(path, &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino)
      return fd;
    close(fd);
  }
}

// Writes the new file, named after the pattern `temporary` (of mkstemp, made
// readable and writable by its owner only; emptied when none could be made),
// into its folder: the cookie, the lines of `old` after the
// first `skip` (the cookie's among them), then `added`. Returns 0 or an errno.
int WriteNewFile(FILE* old, size_t skip, char* temporary, const char* const* added, size_t count) {
  int fd = mkostemp(temporary, O_CLOEXEC);
  if (fd < 0) {
    temporary[0] = '\0';  // nothing to remove
    return errno;
  }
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
  static char encoded[4 * kHistoryLineSize];
  for (size_t i = 0; i < count; ++i) {
    if (!EncodeHistoryLine(added[i], encoded))
      continue;
    fputs(encoded, out);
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
  size_t length = 0;
  auto put = [&](int c) {
    if (length + 1 < kHistoryLineSize)
      line[length] = static_cast<char>(c);
    ++length;
  };
  for (const char* p = encoded; *p != '\0';) {
    if (*p != '\\' || p[1] == '\0') {
      put(*p++);
      continue;
    }
    ++p;
    if (IsOctal(*p)) {
      int c = 0;
      for (int digits = 0; digits < 3 && IsOctal(*p); ++digits)
        c = c * 8 + (*p++ - '0');
      put(c & 0377);
      continue;
    }
    // \M-x and \M^x: a byte with its high bit set; \^x: a control character.
    int high = 0;
    if (p[0] == 'M' && (p[1] == '-' || p[1] == '^') && p[2] != '\0') {
      high = 0200;
      ++p;
      if (*p == '-') {
        put(high | (p[1] & 0177));
        p += 2;
        continue;
      }
    }
    if (p[0] == '^' && p[1] != '\0') {
      put(high | (p[1] == '?' ? 0177 : p[1] & 037));
      p += 2;
      continue;
    }
    static const char kEscapes[] = "n\nr\rt\tb\ba\av\vf\fs E\033";
    const char* escape = strchr(kEscapes, *p);
    if (*p == '$' || *p == '\n') {
      ++p;  // marks of nothing
    } else if (escape != nullptr && (escape - kEscapes) % 2 == 0) {
      put(escape[1]);
      ++p;
    } else {
      put(*p++);  // \\, and any other character as it is
    }
  }
  if (length >= kHistoryLineSize)
    return false;
  line[length] = '\0';
  return true;
}

HistoryFileResult ReadHistoryFile(const char* path, void (*take)(const char* line, void* context),
                                  void* context) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
  static char encoded[kEncodedSize];
  static char line[kHistoryLineSize];
  bool fits = true;
  HistoryFileResult result;
  if (ReadFileLine(file, encoded, &fits) && !IsCookie(encoded)) {
    result.status = HistoryFileStatus::kNotAHistory;
  } else {
    while (ReadFileLine(file, encoded, &fits)) {
      if (fits && DecodeHistoryLine(encoded, line))
        take(line, context);
    }
  }
  if (result.status == HistoryFileStatus::kDone && ferror(file))
    result = {HistoryFileStatus::kFailed, errno != 0 ? errno : EIO};
  fclose(file);
  return result;
}

HistoryFileResult AddToHistoryFile(const char* path, const char* const* added, size_t count,
                                   int wait_ms) {
  HistoryFileResult result;
  char target[kPathSize];
  char temporary[kPathSize];
  if (!FollowLinks(path, target, &result.error))
    return {HistoryFileStatus::kFailed, result.error};
  if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", target) >=
      static_cast<int>(sizeof temporary))
    return {HistoryFileStatus::kFailed, ENAMETOOLONG};
  int fd = OpenLocked(target, NowMs() + wait_ms, &result);
  if (fd < 0)
    return result;
  FILE* old = fdopen(fd, "r");
  if (old == nullptr) {
    result = {HistoryFileStatus::kFailed, errno};
    close(fd);
    return result;
  }
  // The lines there, and the last of them.
  static char encoded[kEncodedSize];
  static char last[kHistoryLineSize];
  bool has_last = false;
  size_t on_disk = 0;
  bool fits = true;
  if (ReadFileLine(old, encoded, &fits)) {
    if (!IsCookie(encoded)) {
      fclose(old);
      return {HistoryFileStatus::kNotAHistory, 0};
    }
    while (ReadFileLine(old, encoded, &fits)) {
      ++on_disk;
      has_last = fits && DecodeHistoryLine(encoded, last);
    }
  }
  if (ferror(old)) {
    result = {HistoryFileStatus::kFailed, errno != 0 ? errno : EIO};
    fclose(old);
    return result;
  }
  HistoryMerge merge = MergeHistory(on_disk, has_last ? last : nullptr, added, count);
  // The cookie's line is skipped too, when there is one.
  size_t skip = merge.skip_on_disk + (on_disk > 0 || ftell(old) > 0 ? 1 : 0);
  int error = WriteNewFile(old, skip, temporary, added + merge.skip_new, count - merge.skip_new);
  if (error == 0 && rename(temporary, target) != 0)
    error = errno;
  if (error != 0) {
    if (temporary[0] != '\0')
      unlink(temporary);
    result = {HistoryFileStatus::kFailed, error};
  }
  // Closing the old file lets the lock go.
  fclose(old);
  return result;
}
