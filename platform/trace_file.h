// The part of the trace that differs between platforms: its file, the clock,
// the thread and process, and what the header says of the platform and of the
// runtime library's file.
#ifndef VEXMOR_PLATFORM_TRACE_FILE_H_
#define VEXMOR_PLATFORM_TRACE_FILE_H_

#include <stddef.h>

#include "platform/trace.h"

namespace velmora {

// The line end of the trace: that of the platform's text files.
extern const char kTraceLineEnd[];
// The platform and architecture vexmor was built for.
extern const char kTracePlatform[];

// Opens or creates `path` to append to. A file it creates is readable and
// writable by its owner only: on POSIX by its mode; on Windows, where it takes
// its permissions from its folder, as the user's own folders are. On failure
// writes the system's reason into `reason`.
bool OpenTraceFile(const char* path, char* reason, size_t capacity);
// Writes `size` bytes at `data` whole. On failure writes the system's reason
// into `reason` and closes the file.
bool WriteTraceFile(const char* data, size_t size, char* reason, size_t capacity);
// Writes `size` bytes at `data` as far as it can, with calls that are safe in
// a signal handler; nothing without a file.
void WriteTraceFileInCrash(const char* data, size_t size);

unsigned long TraceProcess();
// The local time of day to the microsecond, as HH:MM:SS.uuuuuu.
void TraceClock(char (&stamp)[24]);
// The local date and time now, with the time zone.
void TraceDate(char (&date)[80]);
// Adds the command line `argc`/`argv` to the header's `line`, each argument
// quoted, as the user typed it.
void TraceCommandLine(int argc, char** argv, TraceLine* line);
// The header's lines of the library file that holds `entry`.
void TraceLibraryFile(const void* entry, TraceLine* line);

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_TRACE_FILE_H_
