#include "invocation/transcript.h"

#include <stdarg.h>
#include <string.h>

#include "platform/crash.h"
#include "platform/text_file.h"

FILE* gTranscript = nullptr;

namespace {

void WriteLine(FILE* out, const char* text, size_t size) {
  fwrite(text, 1, size, out);
  putc('\n', out);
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

void OpenTranscript(const char* option) {
  const char* colon = strchr(option, ':');
  if (colon == nullptr || colon[1] == '\0')
    return;
  const char* name = colon + 1;
  // A transcript replaced here is left open, and empty, until the process ends.
  gTranscript = CreateTextFile(name);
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
  if (gTranscript != nullptr)
    fflush(gTranscript);
  return console_ok;
}

void CloseTranscript() {
  if (gTranscript != nullptr) {
    ReportCrashesInto(nullptr);
    fclose(gTranscript);
    gTranscript = nullptr;
  }
}
