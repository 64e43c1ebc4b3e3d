#include "invocation/transcript.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "platform/crash.h"
#include "platform/text_file.h"

FILE* gTranscript = nullptr;

namespace {

// The file name of the transcript, as the /o option gave it.
const char* gTranscriptName = nullptr;

// Not const, so that the Windows build keeps no image of its 64 KiB folder.
ProcessState gProcessNow;
const ProcessState* gOrigin = &gProcessNow;

void WriteLine(FILE* out, const char* text, size_t size) {
  fwrite(text, 1, size, out);
  putc('\n', out);
}

void ReportTranscriptFailure(int error) {
  fprintf(stderr,
          "vexmor: the transcript %s could not be written: %s; the session goes on without it\n",
          gTranscriptName, strerror(error));
}

// Says, once, that standard output failed, unless its reader went away: that
// ends a program in a pipeline quietly. (The Windows C runtime has no code of
// its own for the system's "the pipe is being closed": it says EINVAL.)
void ReportConsoleFailure(int error) {
  static bool reported = false;
#ifdef _WIN32
  bool reader_gone = error == EPIPE || error == EINVAL;
#else
  bool reader_gone = error == EPIPE;
#endif
  if (reported || reader_gone)
    return;
  reported = true;
  fprintf(stderr, "vexmor: standard output could not be written: %s; the session ends\n",
          strerror(error));
}

// Writes the transcript out. Where that fails, says so, once, and goes on
// without it: a record with a gap in it would be worse than one that ends
// early, so nothing more is written to it. A write that failed earlier, while
// the stream filled its buffer, left its mark in the error flag. Each point
// that writes the transcript out comes after a message, so a disk that refused
// that write refuses this one too, and errno says why.
void WriteOutTranscript() {
  if (fflush(gTranscript) == 0 && !ferror(gTranscript))
    return;
  ReportTranscriptFailure(errno);
  ReportCrashesInto(nullptr);
  fclose(gTranscript);
  gTranscript = nullptr;
}

}  // namespace

void SessionPrint(FILE* transcript, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SessionPrintV(stdout, transcript, format, args);
  va_end(args);
}

void ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SessionPrintV(stdout, nullptr, format, args);
  va_end(args);
}

// Each walk through the arguments has a va_list of its own, copied from `args`:
// one that a function it was passed to has walked cannot be walked again.
void SessionPrintV(FILE* console, FILE* transcript, const char* format, va_list args) {
  va_list walk;
  va_copy(walk, args);
  vfprintf(console, format, walk);
  va_end(walk);
  if (transcript != nullptr) {
    va_copy(walk, args);
    vfprintf(transcript, format, walk);
    va_end(walk);
  }
}

void SessionWriteLine(FILE* transcript, const char* text, size_t size) {
  WriteLine(stdout, text, size);
  if (transcript != nullptr)
    WriteLine(transcript, text, size);
}

void SetTranscriptOrigin(const ProcessState* state) {
  gOrigin = state != nullptr ? state : &gProcessNow;
}

void OpenTranscript(const char* option) {
  const char* colon = strchr(option, ':');
  if (colon == nullptr || colon[1] == '\0')
    return;
  const char* name = colon + 1;
  // A transcript replaced here is left open, and empty, until the process ends.
  gTranscript = CreateTextFile(*gOrigin, name);
  gTranscriptName = name;
  ReportCrashesInto(gTranscript);
  if (gTranscript == nullptr)
    printf("Cannot open output file: %s\n", name);
}

void EchoLine(const char* line) {
  if (gTranscript != nullptr)
    WriteLine(gTranscript, line, strlen(line));
}

bool FlushOutput() {
  bool console_ok = fflush(stdout) == 0 && !ferror(stdout);
  if (!console_ok)
    ReportConsoleFailure(errno);
  if (gTranscript != nullptr)
    WriteOutTranscript();
  return console_ok;
}

void CloseTranscript() {
  if (gTranscript != nullptr)
    WriteOutTranscript();
  if (gTranscript == nullptr)
    return;
  ReportCrashesInto(nullptr);
  FILE* transcript = gTranscript;
  gTranscript = nullptr;
  if (fclose(transcript) != 0)
    ReportTranscriptFailure(errno);
}
