/*
 * POSIX side of the trace. The file's descriptor lives in gFd, which WriteTraceFile and the crash
 * writer share; a failed write sets it to -1 and closes the file, so later crash writes do
 * nothing. Time comes from clock_gettime and LocalTime, and dladdr, realpath and stat describe the
 * library.
 */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/trace_file.h"
#include "process/descriptor.h"
#include "process/local_time.h"

namespace velmora {

const char kTraceLineEnd[] = "\n";
const char kTracePlatform[] =
#if defined(__linux__)
    "Linux"
#elif defined(__APPLE__)
    "macOS"
#else
    "POSIX"
#endif
#if defined(__x86_64__)
    " x86_64";
#elif defined(__aarch64__)
    " arm64";
#elif defined(__i386__)
    " x86";
#else
    "";
#endif

namespace {

// The trace file's descriptor, or -1. A crash handler reads it.
volatile sig_atomic_t gFd = -1;

// Must run before anything else changes errno, so it precedes close in WriteTraceFile.
void Reason(char* reason, size_t capacity) {
  snprintf(reason, capacity, "%s", strerror(errno));
}

}  // namespace

bool OpenTraceFile(const char* path, char* reason, size_t capacity) {
  int fd;
  do {
    // Mode 0600 applies only when the file is created; O_APPEND puts every write at the end, and
    // the open is retried after a signal.
    fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Reason(reason, capacity);
    return false;
  }
  gFd = fd;
  return true;
}

bool WriteTraceFile(const char* data, size_t size, char* reason, size_t capacity) {
  int fd = gFd;
  if (WriteAll(fd, data, size) == size)
    return true;
  Reason(reason, capacity);
  // Cleared before close, so a crash handler never writes to a closed or reused descriptor.
  gFd = -1;
  close(fd);
  return false;
}

void WriteTraceFileInCrash(const char* data, size_t size) {
  int fd = gFd;
  if (fd >= 0)
    WriteAll(fd, data, size);
}

unsigned long TraceProcess() {
  return static_cast<unsigned long>(getpid());
}

long long TraceMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 500,000 ns give 2,000,500 microseconds.
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void TraceClock(char (&stamp)[24]) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local = {};
  LocalTime(now.tv_sec, &local);
  // Each field is kept to two digits, so the text stays within the 24-byte stamp.
  snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%06ld", local.tm_hour % 100, local.tm_min % 100,
           local.tm_sec % 100, static_cast<long>(now.tv_nsec / 1000) % 1000000);
}

namespace {

// Falls back to a count of seconds when LocalTime fails or the text does not fit 80 bytes.
void Date(time_t when, char (&date)[80]) {
  tm local = {};
  if (!LocalTime(when, &local) ||
      strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z (%Z)", &local) == 0)
    snprintf(date, sizeof date, "%lld seconds since 1970", static_cast<long long>(when));
}

}  // namespace

void TraceDate(char (&date)[80]) {
  Date(time(nullptr), date);
}

void TraceCommandLine(int argc, char** argv, TraceLine* line) {
  for (int i = 0; i < argc; ++i)
    line->Add(" ").Quoted(argv[i], strlen(argv[i]), static_cast<size_t>(-1));
}

void TraceLibraryFile(const void* entry, TraceLine* line) {
  Dl_info info = {};
  char path[PATH_MAX];
  if (dladdr(entry, &info) == 0 || info.dli_fname == nullptr) {
    line->Add("library: cannot tell its file").End();
    return;
  }
  // The loader's own name is shown when realpath fails.
  const char* name = realpath(info.dli_fname, path) != nullptr ? path : info.dli_fname;
  line->Add("library: ").Add(name);
  struct stat status;
  if (stat(name, &status) != 0) {
    line->Add(", ").Add(strerror(errno)).End();
    return;
  }
  char date[80];
  Date(status.st_mtime, date);
  line->Add(", ").Decimal(static_cast<long long>(status.st_size)).Add(" bytes, modified ");
  line->Add(date).End();
}

}  // namespace velmora
