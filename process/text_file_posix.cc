#include "process/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWrite = O_WRONLY | O_CLOEXEC;

// Opens `path` from `folder` as fopen's "w" would, creating it with `mode`.
// With `exact`, a new file that the process's mask (perhaps the runtime's now)
// left with fewer permissions than `mode` gets them after all: created with
// `mode` at most, it never has more than those. A file that was there keeps
// its own.
int CreateOrTruncate(int folder, const char* path, mode_t mode, bool exact) {
  int fd = openat(folder, path, kWrite | O_CREAT | O_EXCL, mode);
  if (fd >= 0) {
    struct stat st;
    if (exact && fstat(fd, &st) == 0 && (st.st_mode & 0777) != mode &&
        (st.st_mode & ~mode & 0777) == 0)
      fchmod(fd, mode);
    return fd;
  }
  if (errno != EEXIST)
    return -1;
  fd = openat(folder, path, kWrite | O_TRUNC);
  // A symbolic link to no file: created through the link, as fopen would.
  if (fd < 0 && errno == ENOENT)
    fd = openat(folder, path, kWrite | O_CREAT | O_TRUNC, mode);
  return fd;
}

}  // namespace

FILE* CreateTextFile(const ProcessState* state, const char* path) {
  bool taken = state != nullptr;
  mode_t mode = taken ? static_cast<mode_t>(0666 & ~state->mask) : 0666;
  int fd = CreateOrTruncate(taken ? state->folder : kFolderNow, path, mode, taken);
  if (fd >= 0 && fd <= 2) {
    // Only when descriptors 0 to 2 were left free: the standard streams'
    // places are not the transcript's.
    int above = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = above;
  }
  if (fd < 0)
    return nullptr;
  FILE* file = fdopen(fd, "w");
  if (file == nullptr)
    close(fd);
  return file;
}

// The C library retries a write the system took only in part, and errno says
// why the last try failed.
int WriteFailure(const ProcessState*, const char*, int error) {
  return error;
}
