#include "session/prompt.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "crash/crash.h"
#include "invocation/transcript.h"
#include "process/stream.h"
#include "process/warn.h"
#include "terminal/line_editor.h"

namespace {

enum class Reader {
  kUndecided,
  kStream,  // standard input as it comes
  kEditor,  // the line editor, until it reports the end of input
};

Reader gReader = Reader::kUndecided;
const char* gPrompt = "";
// Standard input as it comes; whether it is a console is learnt with the first
// prompt.
LineSource gInput = {stdin};
const ProcessState* gOrigin = nullptr;

// Says, once, that standard input failed: a script must be able to tell that
// from the end of its input, at which the session ends all the same.
void ReportFailedRead(int error) {
  static bool reported = false;
  if (reported)
    return;
  reported = true;
  Warn("standard input could not be read: %s; the session ends", strerror(error));
}

}  // namespace

void SetLineEditorOrigin(const ProcessState* state) {
  gOrigin = state;
}

bool ShowPrompt(const char* prompt) {
  if (gReader == Reader::kUndecided) {
    gReader = gOrigin != nullptr && StartLineEditor(*gOrigin) ? Reader::kEditor : Reader::kStream;
    gInput.console = InputIsConsole(stdin);
    gInput.terminal = gOrigin != nullptr && gOrigin->input_terminal;
  }
  gPrompt = prompt;
  if (gReader == Reader::kEditor) {
    // The editor draws the prompt, and draws it again whenever it redraws the
    // line; the transcript gets it here, as it would with the console.
    TranscriptPrint("%s", prompt);
  } else {
    SessionPrint(gTranscript, "%s", prompt);
  }
  bool console_ok = FlushOutput();
  // The transcript waits for the answer after the prompt: a crash line comes on
  // a line of its own.
  TranscriptMidLine(gTranscript != nullptr);
  return console_ok;
}

LineRead ReadTypedLine(LineUse use, char (&line)[kLineSize]) {
  if (gReader != Reader::kEditor) {
    LineRead read = ReadLine(&gInput, line);
    if (read == LineRead::kEnd && ferror(stdin))
      ReportFailedRead(errno);
    return read;
  }
  const char* text = nullptr;
  size_t size = 0;
  if (!ReadEditedLine(gPrompt, use == LineUse::kCommand, &text, &size)) {
    // Nothing more is read; a prompt shown after this (the one before the
    // session ends) is the console's again.
    gReader = Reader::kStream;
    line[0] = '\0';
    return LineRead::kEnd;
  }
  if (size > static_cast<size_t>(kLineSize - 1)) {
    memcpy(line, text, kLineSize - 1);
    line[kLineSize - 1] = '\0';
    return LineRead::kTooLong;
  }
  memcpy(line, text, size + 1);
  return LineRead::kLine;
}

void StopTypedLines() {
  StopLineEditor();
  gReader = Reader::kUndecided;
}
