#include "process/process_state.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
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

// Whether the user's character set is UTF-8, learnt without touching the
// locale of the process, which is the runtime's as much as vexmor's.
bool UserCharsetIsUtf8() {
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr))
    return false;
  bool utf8 = strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
  freelocale(user);
  return utf8;
}

}  // namespace

void TakeProcessState(ProcessState* state) {
  state->folder = OpenWorkingFolder();
  mode_t mask = umask(0);
  umask(mask);
  state->mask = static_cast<int>(mask);
  state->library_path = getenv("LD_LIBRARY_PATH");
  state->input_terminal = isatty(STDIN_FILENO) != 0;
  state->output_terminal = isatty(STDOUT_FILENO) != 0;
  state->terminal_utf8 = state->output_terminal && UserCharsetIsUtf8();
  TakeStartVariables(state);
  // localtime_r reads TZ the first time only: from here on the zone stays.
  tzset();
}
