// The optional transcript: a text file that receives a copy of everything the
// session prints (but the banner) and of every line the user types. What the
// session prints goes onto the console: vexmor's own stream on standard
// output's descriptor (Console(), process/stream.h), after whatever the
// runtime left in stdout's buffer.
#ifndef VEXMOR_INVOCATION_TRANSCRIPT_H_
#define VEXMOR_INVOCATION_TRANSCRIPT_H_

#include <stdarg.h>
#include <stdio.h>

#include "process/process_state.h"

#if defined(__GNUC__)
#define VEXMOR_PRINTF(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define VEXMOR_PRINTF(format_index, first_arg)
#endif

// The current transcript, or null. One per process.
extern FILE* gTranscript;

// Formats the message onto the console, then again onto `transcript` when
// there is one. No intermediate buffer, so a text of any length is written
// whole to both.
void SessionPrint(FILE* transcript, const char* format, ...) VEXMOR_PRINTF(2, 3);

// Writes the `size` bytes of `text` and a line end onto the console, then onto
// `transcript` when there is one. For a server's reply, whose length has
// no bound: a printf conversion counts what it writes in an int.
void SessionWriteLine(FILE* transcript, const char* text, size_t size);

// Has the console show, rather than hand on, every byte that would act on a
// terminal (ShowByte) when `terminal`: standard output is a terminal, as
// vexmor found it at start, which takes UTF-8 when `utf8`. Pipes, files and
// the transcript get every byte as it came.
void SetConsoleTerminal(bool terminal, bool utf8);

// Formats onto the console alone, for the texts the transcript never holds.
void ConsolePrint(const char* format, ...) VEXMOR_PRINTF(1, 2);

// The body of both: SessionPrint onto the stream `console` in place of the
// console, with the arguments in `args`. A name of its own rather than an
// overload of SessionPrint: where va_list is a char pointer (mingw-w64), a
// call of SessionPrint with one char* argument would pick the overload.
void SessionPrintV(FILE* console, FILE* transcript, const char* format, va_list args)
    VEXMOR_PRINTF(3, 0);

// Has the transcript opened from the working folder and with the file mode
// mask that `state` took when vexmor started. Without it, those of the
// process as it is when the transcript is opened. `state` must outlive the
// transcript: a failed write is looked into where the file was opened.
void SetTranscriptOrigin(const ProcessState* state);

// Handles one "/o:File" argument: opens everything after its first colon as the
// new transcript. No colon, or nothing after it: does nothing. A file that cannot
// be opened leaves the program without a transcript and says so on the console.
void OpenTranscript(const char* option);

// Formats onto the transcript alone, when there is one, noting a failed write
// as every write into it does.
void TranscriptPrint(const char* format, ...) VEXMOR_PRINTF(1, 2);

// Copies a line just read from standard input into the transcript, as typed.
void EchoLine(const char* line);

// Writes out everything pending on the console, but not the transcript.
// Returns false once standard output can no longer be written, as FlushOutput
// does.
bool FlushConsole();

// Writes out what is pending in the transcript, if there is one, as
// FlushOutput does.
void FlushTranscript();

// Writes out everything pending on the console and in the transcript.
// Returns false once standard output can no longer be written, whether now or
// earlier: closed, full, or a pipe whose reader has gone; the first time says
// so on standard error, but for a reader gone. A transcript that
// cannot be written is named on standard error, once, and the session goes on
// without it.
bool FlushOutput();

// Closes the transcript, if there is one, reporting a failure to write it out
// as FlushOutput does.
void CloseTranscript();

#endif  // VEXMOR_INVOCATION_TRANSCRIPT_H_
