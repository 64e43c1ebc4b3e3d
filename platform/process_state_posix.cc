#include "platform/process_state.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// O_PATH opens a folder that may be searched but not read; elsewhere the
// folder must be readable.
#ifdef O_PATH
constexpr int kFolderMode = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderMode = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A descriptor of the working folder above 2, or kFolderNow.
int OpenWorkingFolder() {
  int fd = open(".", kFolderMode);
  if (fd < 0)
    return kFolderNow;
  if (fd > 2)
    return fd;
  int above = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return above >= 0 ? above : kFolderNow;
}

}  // namespace

void TakeProcessState(ProcessState* state) {
  state->folder = OpenWorkingFolder();
  if (getcwd(state->folder_path, sizeof state->folder_path) == nullptr)
    state->folder_path[0] = '\0';
  mode_t mask = umask(0);
  umask(mask);
  state->mask = static_cast<int>(mask);
  state->library_path = getenv("LD_LIBRARY_PATH");
  TakeStartVariables(state);
  // localtime_r reads TZ the first time only: from here on the zone stays.
  tzset();
}
