#include "invocation/transcript.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "platform/crash.h"
#include "platform/stream.h"
#include "platform/text_file.h"

FILE* gTranscript = nullptr;

namespace {

// The file name of the transcript, as the /o option gave it.
const char* gTranscriptName = nullptr;
// Why the first write into the transcript that failed did, taken right after
// it: writing the transcript out later finds the stream's error flag set and
// nothing to write, and leaves errno as something else left it.
int gTranscriptError = 0;
// The same for the console: a write the C runtime makes at once, as to a
// character device, fails inside the print, and a later flush finds only the
// error flag, with errno long since set to 0 for the transcript's writes.
int gConsoleError = 0;

// Not const, so that the Windows build keeps no image of its 64 KiB folder.
ProcessState gProcessNow;
const ProcessState* gOrigin = &gProcessNow;

// Each write into the transcript starts with errno at 0, and ends with this:
// notes why it failed, when it did and none did before. A write that failed
// with errno still 0 was taken in part: the Windows C runtime sets no errno
// then, and a disk file takes part of a write when the disk is full.
int WriteError() {
  return errno != 0 ? errno : ENOSPC;
}

void NoteFailedWrite(FILE* out) {
  if (out == gTranscript && gTranscriptError == 0 && ferror(out))
    gTranscriptError = WriteError();
  else if (out == Console() && gConsoleError == 0 && ferror(out))
    gConsoleError = errno != 0 ? errno : EIO;
}

void WriteLine(FILE* out, const char* text, size_t size) {
  errno = 0;
  fwrite(text, 1, size, out);
  putc('\n', out);
  NoteFailedWrite(out);
}

// Names the transcript on standard error with the reason of its first failed
// write.
void ReportTranscriptFailure() {
  fprintf(stderr,
          "vexmor: the transcript %s could not be written: %s; the session goes on without it\n",
          gTranscriptName, strerror(WriteFailure(gTranscriptName, gTranscriptError)));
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
// the stream filled its buffer, left its mark in the error flag, and its
// reason in gTranscriptError.
void WriteOutTranscript() {
  errno = 0;
  if (fflush(gTranscript) == 0 && !ferror(gTranscript))
    return;
  NoteFailedWrite(gTranscript);
  ReportTranscriptFailure();
  ReportCrashesInto(nullptr);
  fclose(gTranscript);
  gTranscript = nullptr;
}

// The console, once what the runtime left in stdout is out. A runtime that
// writes through stdout leaves its lines in the C library's buffer there: they
// go out before vexmor prints or writes out anything more, so that they stand
// where the call that made them stood, and a crash in the next call cannot
// take them with it.
FILE* ConsoleAfterRuntime() {
  WriteOutStdout();
  return Console();
}

}  // namespace

void SessionPrint(FILE* transcript, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SessionPrintV(ConsoleAfterRuntime(), transcript, format, args);
  va_end(args);
}

void ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SessionPrintV(ConsoleAfterRuntime(), nullptr, format, args);
  va_end(args);
}

// Each walk through the arguments has a va_list of its own, copied from `args`:
// one that a function it was passed to has walked cannot be walked again.
void SessionPrintV(FILE* console, FILE* transcript, const char* format, va_list args) {
  va_list walk;
  va_copy(walk, args);
  errno = 0;
  vfprintf(console, format, walk);
  va_end(walk);
  NoteFailedWrite(console);
  if (transcript != nullptr) {
    va_copy(walk, args);
    errno = 0;
    vfprintf(transcript, format, walk);
    va_end(walk);
    NoteFailedWrite(transcript);
    TranscriptMidLine(false);
  }
}

void SessionWriteLine(FILE* transcript, const char* text, size_t size) {
  WriteLine(ConsoleAfterRuntime(), text, size);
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
  gTranscriptError = 0;
  ReportCrashesInto(gTranscript);
  if (gTranscript == nullptr)
    ConsolePrint("Cannot open output file: %s\n", name);
}

void TranscriptPrint(const char* format, ...) {
  if (gTranscript == nullptr)
    return;
  va_list args;
  va_start(args, format);
  errno = 0;
  vfprintf(gTranscript, format, args);
  va_end(args);
  NoteFailedWrite(gTranscript);
}

void EchoLine(const char* line) {
  if (gTranscript == nullptr)
    return;
  WriteLine(gTranscript, line, strlen(line));
  TranscriptMidLine(false);
}

bool FlushConsole() {
  FILE* console = ConsoleAfterRuntime();
  errno = 0;
  bool flushed = fflush(console) == 0;
  int error = errno;
  bool ok = flushed && !ferror(console);
  if (!ok)
    ReportConsoleFailure(!flushed && error != 0 ? error : gConsoleError != 0 ? gConsoleError : EIO);
  return ok;
}

void FlushTranscript() {
  if (gTranscript != nullptr)
    WriteOutTranscript();
}

bool FlushOutput() {
  bool console_ok = FlushConsole();
  FlushTranscript();
  return console_ok;
}

void CloseTranscript() {
  if (gTranscript != nullptr)
    WriteOutTranscript();
  if (gTranscript == nullptr)
    return;
  // The crash handling keeps a descriptor of its own: a crash as the runtime
  // winds down still goes into the transcript.
  FILE* transcript = gTranscript;
  gTranscript = nullptr;
  errno = 0;
  if (fclose(transcript) != 0) {
    gTranscriptError = WriteError();
    ReportTranscriptFailure();
  }
}
