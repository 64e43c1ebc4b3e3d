#include "invocation/transcript.h"

#include <stdarg.h>
#include <string.h>

#include "platform/crash.h"
#include "platform/stream.h"
#include "platform/text_file.h"

FILE* gTranscript = nullptr;

namespace {

// A message taken apart: the stretches of its format around the conversions and
// the texts of its arguments, in order. They point into the format and the
// arguments; nothing of the message is copied.
//
// Taking messages apart earns its place only together with WriteStream, which
// copies the pieces straight into the stream's buffer (platform/stream_glibc.cc).
// The two save 1,146 instructions a command without a transcript and 2,703 with
// one against vfprintf onto each stream (2,529 and 3,142 against 3,675 and
// 5,845); taken apart but written with fwrite_unlocked, a command costs 3,530
// and 5,061, which saves only 145 and 784. Counted with callgrind by
// bench/instructions.sh, a session of `show server` commands against the test
// double, when SessionPrintV became the one body.
struct Pieces {
  static constexpr int kCapacity = 8;
  StreamPiece piece[kCapacity];
  int count = 0;

  bool Add(const char* text, size_t size) {
    if (size == 0)
      return true;
    if (count == kCapacity)
      return false;
    piece[count++] = {text, size};
    return true;
  }
};

// Takes `format` and its arguments apart. All but one of the session's messages
// hold no conversion but %s; for any other (and %% aside), a null text, or a
// message of more pieces than fit, it returns false and vfprintf does the work.
bool TakeApart(const char* format, va_list args, Pieces* pieces) {
  const char* literal = format;
  for (;;) {
    const char* percent = strchr(literal, '%');
    if (percent == nullptr)
      return pieces->Add(literal, strlen(literal));
    if (!pieces->Add(literal, static_cast<size_t>(percent - literal)))
      return false;
    if (percent[1] == 's') {
      const char* text = va_arg(args, const char*);
      if (text == nullptr || !pieces->Add(text, strlen(text)))
        return false;
    } else if (percent[1] == '%') {
      if (!pieces->Add(percent, 1))
        return false;
    } else {
      return false;
    }
    literal = percent + 2;
  }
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

// A message is taken apart once, each argument's length found once, and its
// pieces written onto each stream in turn. Each walk through the arguments has
// a va_list of its own, copied from `args`: one that a function it was passed to
// has walked cannot be walked again.
void SessionPrintV(FILE* console, FILE* transcript, const char* format, va_list args) {
  Pieces pieces;
  va_list walk;
  va_copy(walk, args);
  bool apart = TakeApart(format, walk, &pieces);
  va_end(walk);
  if (apart) {
    WriteStream(console, pieces.piece, pieces.count);
    if (transcript != nullptr)
      WriteStream(transcript, pieces.piece, pieces.count);
    return;
  }
  va_copy(walk, args);
  vfprintf(console, format, walk);
  va_end(walk);
  if (transcript != nullptr) {
    va_copy(walk, args);
    vfprintf(transcript, format, walk);
    va_end(walk);
  }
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
  if (gTranscript != nullptr) {
    StreamPiece echo[] = {{line, strlen(line)}, {"\n", 1}};
    WriteStream(gTranscript, echo, 2);
  }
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
