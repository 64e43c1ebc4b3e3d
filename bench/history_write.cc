// The cost of one command line's write to the history file at a terminal, with
// 1000 lines in it: the history's own write (the line added under the lock to
// what the file holds, a new file written beside it and renamed into place),
// against rewriting the file whole in place from the editor's memory, as
// libedit saves a history.
//
//   vexmor_bench_history [WRITES]
//
// Prints the mean time per write of each, in a scratch folder under $TMPDIR.
#include <fcntl.h>
#include <histedit.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "history/history_file.h"
#include "history/history_policy.h"

namespace {

double NowUs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

std::string Line(long i) {
  return "show task " + std::to_string(i);
}

// The file whole from memory, truncated first.
bool RewriteWhole(History* kept, const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
  if (file == nullptr)
    return false;
  HistEvent event;
  bool saved = history(kept, &event, H_SAVE_FP, file) >= 0;
  return fclose(file) == 0 && saved;
}

}  // namespace

int main(int argc, char** argv) {
  long writes = argc > 1 ? strtol(argv[1], nullptr, 10) : 2000;
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/vexmor-bench-XXXXXX";
  if (writes <= 0 || writes > 1000000 || mkdtemp(folder.data()) == nullptr) {
    fprintf(stderr, "usage: vexmor_bench_history [WRITES]\n");
    return 2;
  }
  std::string path = folder + "/history";

  History* kept = history_init();
  HistEvent event;
  history(kept, &event, H_SETSIZE, static_cast<int>(kHistoryLines));
  for (size_t i = 0; i < kHistoryLines; ++i)
    history(kept, &event, H_ENTER, Line(static_cast<long>(i)).c_str());
  double start = NowUs();
  for (long i = 0; i < writes; ++i) {
    history(kept, &event, H_ENTER, Line(10000 + i).c_str());
    if (!RewriteWhole(kept, path.c_str())) {
      fprintf(stderr, "vexmor_bench_history: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  double whole = (NowUs() - start) / static_cast<double>(writes);
  history_end(kept);

  // The same file, 1000 lines, then one line added at a time.
  start = NowUs();
  for (long i = 0; i < writes; ++i) {
    std::string line = Line(20000 + i);
    const char* added = line.c_str();
    if (AddToHistoryFile(AT_FDCWD, path.c_str(), &added, 1, 2000).status !=
        HistoryFileStatus::kDone) {
      fprintf(stderr, "vexmor_bench_history: cannot add to %s\n", path.c_str());
      return 1;
    }
  }
  double added = (NowUs() - start) / static_cast<double>(writes);
  unlink(path.c_str());
  rmdir(folder.c_str());

  printf("One line written to a history file of %zu lines, mean of %ld writes:\n", kHistoryLines,
         writes);
  printf("  rewritten whole in place from memory  %8.1f us\n", whole);
  printf("  added under the lock, beside, renamed %8.1f us\n", added);
  return 0;
}
