// Showing a prompt and reading the line typed after it: from standard input as
// it comes, or at a terminal through the platform's line editor.
#ifndef VEXMOR_SESSION_PROMPT_H_
#define VEXMOR_SESSION_PROMPT_H_

#include "process/process_state.h"
#include "session/line_reader.h"

// What a line is read for. Only command lines go into the editor's history.
enum class LineUse { kCommand, kAnswer };

// Has the line editor started as `state`, taken when vexmor started, says
// (TERM, the history file's place). Without it, no editor is started. `state`
// must outlive the session.
void SetLineEditorOrigin(const ProcessState* state);

// Shows `prompt` on the console and writes it into the transcript, then writes
// out everything pending. Returns false once standard output can no longer be
// written. The first call decides how lines are read: through the line editor
// when the platform starts one (terminal/line_editor.h), which then draws the
// prompt itself, so that the console shows it once; otherwise from standard
// input as it comes. `prompt` must outlive the next ReadTypedLine.
bool ShowPrompt(const char* prompt);

// Reads the line typed after the prompt shown last, as ReadLine does. A line
// read through the editor ends as the user entered it; one longer than the
// buffer is refused whole (kTooLong, its start in `line`).
LineRead ReadTypedLine(LineUse use, char (&line)[kLineSize]);

// Ends the line editor, if one was started.
void StopTypedLines();

#endif  // VEXMOR_SESSION_PROMPT_H_
