#include "invocation/transcript.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "crash/crash.h"
#include "process/stream.h"
#include "process/text_file.h"
#include "process/warn.h"
#include "text/escape.h"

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

// Whether the console is a terminal, where the text vexmor prints is shown
// rather than obeyed, and whether that terminal takes UTF-8.
bool gConsoleShows = false;
bool gConsoleUtf8 = false;

// Room for a message of the session as formatted for a terminal: its own
// words and what it quotes (a command of 255 characters, a status text of
// 255, a server name of 127) fit many times over. A longer one is formatted
// into memory of its own size.
constexpr size_t kShownMessageSize = 1024;

// The state the transcript is opened from, or null for the process as it is.
const ProcessState* gOrigin = nullptr;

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

// Writes the `size` bytes of `text` onto the console as a terminal must be
// given them: in one pass, the runs of bytes that pass as they came whole,
// each other byte in its visible form (ShowByte).
void WriteShown(FILE* console, const char* text, size_t size) {
  size_t run = 0;
  for (size_t at = 0; at < size; ++at) {
    char shown[4];
    size_t length = ShowByte(text, size, at, gConsoleUtf8, shown);
    if (length == 0)
      continue;
    fwrite(text + run, 1, at - run, console);
    fwrite(shown, 1, length, console);
    run = at + 1;
  }
  fwrite(text + run, 1, size - run, console);
}

// The console's copy of a message: at a terminal, formatted first and then
// shown, so that no byte of what it quotes can act on the terminal.
void PrintConsole(FILE* console, const char* format, va_list args) {
  if (!gConsoleShows) {
    vfprintf(console, format, args);
    return;
  }
  char message[kShownMessageSize];
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(message, sizeof message, format, args);
  if (length >= 0 && static_cast<size_t>(length) < sizeof message) {
    WriteShown(console, message, static_cast<size_t>(length));
  } else if (length >= 0) {
    char* whole = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (whole != nullptr &&
        vsnprintf(whole, static_cast<size_t>(length) + 1, format, again) == length)
      WriteShown(console, whole, static_cast<size_t>(length));
    else
      WriteShown(console, message, sizeof message - 1);
    free(whole);
  }
  va_end(again);
}

void WriteLine(FILE* out, const char* text, size_t size) {
  errno = 0;
  fwrite(text, 1, size, out);
  putc('\n', out);
  NoteFailedWrite(out);
}

// The console's copy of a line: shown, at a terminal.
void WriteConsoleLine(FILE* console, const char* text, size_t size) {
  if (!gConsoleShows) {
    WriteLine(console, text, size);
    return;
  }
  errno = 0;
  WriteShown(console, text, size);
  putc('\n', console);
  NoteFailedWrite(console);
}

// Names the transcript on standard error with the reason of its first failed
// write.
void ReportTranscriptFailure() {
  Warn("the transcript %s could not be written: %s; the session goes on without it",
       gTranscriptName, strerror(WriteFailure(gOrigin, gTranscriptName, gTranscriptError)));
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
  Warn("standard output could not be written: %s; the session ends", strerror(error));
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
  PrintConsole(console, format, walk);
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
  WriteConsoleLine(ConsoleAfterRuntime(), text, size);
  if (transcript != nullptr)
    WriteLine(transcript, text, size);
}

void SetConsoleTerminal(bool terminal, bool utf8) {
  gConsoleShows = terminal;
  gConsoleUtf8 = utf8;
}

void SetTranscriptOrigin(const ProcessState* state) {
  gOrigin = state;
}

void OpenTranscript(const char* option) {
  const char* colon = strchr(option, ':');
  if (colon == nullptr || colon[1] == '\0')
    return;
  const char* name = colon + 1;
  // A transcript replaced here is left open, and empty, until the process ends.
  gTranscript = CreateTextFile(gOrigin, name);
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
