// The program's arguments, as the runtime's interface takes them: a count and a
// vector of strings in the system's own single- or double-byte encoding (on
// Windows the ANSI code page).
#ifndef VEXMOR_PROCESS_COMMAND_LINE_H_
#define VEXMOR_PROCESS_COMMAND_LINE_H_

#include <stddef.h>

// Replaces `*argc` and `*argv`, as main received them, by the arguments vexmor
// works with, and returns true; called before anything is opened or loaded.
//
// POSIX: they are left as they are. Windows: they are split again from the
// wide command line, by the C runtime's rules and without wildcards, and each
// is converted to the ANSI code page exactly: the vector main received holds the
// C runtime's "best fit", in which a character the code page lacks becomes a
// look-alike (ō an o, a full-width solidus a backslash's neighbour "/", a
// full-width quotation mark a real one), so that a file or server other than
// the one typed would be named. An argument the code page cannot hold exactly
// is refused: false, and `error` names it in one line. The program's own name
// (the first) is never refused: it is converted as far as it can be, with "?"
// for the rest, since vexmor may run from a folder whose name the code page
// cannot hold.
bool TakeArguments(int* argc, char*** argv, char* error, size_t capacity);

#ifdef _WIN32
// Converts the `length` characters at `wide` (-1: up to and with its zero) into
// the ANSI code page at `out`, which has room for `room` bytes. With `exact`, a
// character the code page lacks fails the conversion; without, it becomes the
// code page's default character, "?". Never a look-alike ("best fit"). Returns
// the bytes written, or 0.
int ToAnsi(const wchar_t* wide, int length, char* out, int room, bool exact);

// The program's own name as the command line gives it, wide and exact, where the
// vector of TakeArguments may have "?" in it; empty before TakeArguments.
const wchar_t* WideProgramName();
#endif

#endif  // VEXMOR_PROCESS_COMMAND_LINE_H_
