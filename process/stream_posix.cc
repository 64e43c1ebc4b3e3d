#include "process/stream.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process/descriptor.h"

#ifdef __GLIBC__
#include <stdio_ext.h>
#endif

// A descriptor in non-blocking mode, as a parent such as an event-loop program
// may hand standard input and output over, answers EAGAIN while a pipe is
// empty or full for now. The C library takes that for a failure: reading, for
// the end of input; writing, for an output that is gone, and it drops what it
// held. vexmor waits instead, and leaves the mode alone: the descriptor is
// shared with the process that started it.

namespace {

#ifdef __GLIBC__
// Standard output's writes: each whole, however often the descriptor would
// block. Short only where a write really failed, with errno saying why; the
// stream then sets its error flag.
ssize_t WriteStandardOutput(void*, const char* data, size_t size) {
  return static_cast<ssize_t>(WriteAll(STDOUT_FILENO, data, size));
}
#endif

// vexmor's console stream, once OpenConsole has made one.
FILE* gConsole = nullptr;

}  // namespace

FILE* Console() {
  return gConsole != nullptr ? gConsole : stdout;
}

void WriteOutStdout() {
#ifdef __GLIBC__
  // Asked first, without the stream's lock: vexmor asks before each print,
  // and stdout nearly always holds nothing.
  if (gConsole != nullptr && __fpending(stdout) > 0)
    fflush(stdout);
#endif
}

void OpenConsole() {
#ifdef __GLIBC__
  // The GNU C library's fopencookie makes a stream whose writes are the
  // program's. Buffered as the library buffers standard output: by line at a
  // terminal, otherwise in blocks of the descriptor's own size.
  cookie_io_functions_t io = {};
  io.write = WriteStandardOutput;
  FILE* out = fopencookie(nullptr, "w", io);
  if (out == nullptr)
    return;
  struct stat st;
  size_t block = fstat(STDOUT_FILENO, &st) == 0 && st.st_blksize > 0
                     ? static_cast<size_t>(st.st_blksize)
                     : BUFSIZ;
  setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, block);
  gConsole = out;
#endif
}

int ReadStreamChar(FILE* in) {
  int c = getc_unlocked(in);
  // Nothing to read for now is not the end of input, and neither is a read
  // that a signal cut short: the runtime may handle a signal of its own, an
  // interval timer's, without asking for reads to go on. The C library kept
  // no byte of either.
  while (c == EOF && ferror(in) && (errno == EINTR || WouldBlock(errno))) {
    bool interrupted = errno == EINTR;
    clearerr(in);
    if (!interrupted)
      WaitForDescriptor(fileno(in), POLLIN);
    c = getc_unlocked(in);
  }
  return c;
}

bool InputIsConsole(FILE*) {
  return false;
}
