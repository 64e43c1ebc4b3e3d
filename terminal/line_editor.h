// The line editor at a terminal: the command line and the shutdown answer typed
// with editing keys and a history of earlier lines, where the platform has an
// editor (libedit on POSIX) and the terminal can drive it.
#ifndef VEXMOR_TERMINAL_LINE_EDITOR_H_
#define VEXMOR_TERMINAL_LINE_EDITOR_H_

#include <stddef.h>

#include "process/process_state.h"

// Starts the editor when standard input and output are both terminals and TERM
// names one that can be driven (set, not "dumb", known to the terminal
// database), and loads the history file. The terminal's settings as found are
// taken first: they are what it is left with between lines and at every way
// out (terminal/terminal_settings.h). TERM, the history file's place and the
// editor's settings file are those of `state`, taken at start. Returns whether
// lines now come through it; when not, no history file was touched and the
// terminal's settings are as found, and where the streams are no terminals or
// TERM names none, the terminal library was not consulted.
bool StartLineEditor(const ProcessState& state);

// Shows `prompt` and reads one line through the editor. On true, `*text` points
// to the line as entered, its bytes those typed in any locale, without its line
// end, zero-terminated, and `*size` is
// its length; of a line of thousands of bytes `*text` holds the start. It is
// valid until the next call. False at the end of input (Ctrl+D on
// an empty line, or the terminal gone). With `remember`, a line that is not
// blank and not the one before it goes into the history, and the history file is
// written out before this returns. While the line is read, a signal that ends
// or stops the process first puts the terminal's settings back
// (HoldTerminalSignals).
bool ReadEditedLine(const char* prompt, bool remember, const char** text, size_t* size);

// Ends the editor started by StartLineEditor, and leaves the terminal's
// settings as they were before it started.
void StopLineEditor();

#endif  // VEXMOR_TERMINAL_LINE_EDITOR_H_
