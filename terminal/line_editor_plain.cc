// Where there is no line editor (Windows, whose console edits the line itself
// and keeps its history, or a build without libedit): every line is read from
// standard input as it comes.
#include "terminal/line_editor.h"

bool StartLineEditor(const ProcessState& /*state*/) {
  return false;
}

bool ReadEditedLine(const char* /*prompt*/, bool /*remember*/, const char** /*text*/,
                    size_t* /*size*/) {
  return false;
}

void StopLineEditor() {}
