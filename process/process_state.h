// What vexmor takes from how it was started. The runtime library shares the
// process and may change it while it starts: another working folder, another
// file mode mask, environment variables set, standard descriptors closed. All
// of it is taken here, first thing, before the library is loaded, and handed
// on to the loader, the transcript, the line editor and the history; nothing
// else in vexmor reads the environment.
#ifndef VEXMOR_PROCESS_PROCESS_STATE_H_
#define VEXMOR_PROCESS_PROCESS_STATE_H_

#include <stddef.h>

// Room for an environment variable's value and its terminating zero.
constexpr size_t kStartVariableSize = 4096;

// An environment variable as it was at start.
struct StartVariable {
  bool set;  // whether the environment held it
  // Whether its value fit in `value` (on Windows, for the trace's file name:
  // also whether the ANSI code page holds it exactly); when not, `value` is
  // empty. True when the environment did not hold it.
  bool fits;
  char value[kStartVariableSize];
};

#ifdef _WIN32
// Room for the longest path Windows knows and its terminating zero.
constexpr size_t kStartFolderSize = 32768;
// Room for the longest value an environment variable can have and its
// terminating zero.
constexpr size_t kLibraryPathSize = 32768;
#else
// A folder descriptor that stands for the working folder as it is when a file
// is opened (AT_FDCWD): that of a state whose working folder could not be
// opened at start.
constexpr int kFolderNow = -100;
#endif

// TakeProcessState sets every member. None has a default of its own (checked
// in process_state.cc), so that the one copy, main's, a static, is zero-filled
// memory rather than bytes of the program file (some 24 KiB; on Windows 150
// KiB).
struct ProcessState {
#ifdef _WIN32
  // The working folder, without a final backslash; empty when it could not be
  // learnt.
  wchar_t folder[kStartFolderSize];
  // PATH, the last folders of LoadLibrary's search; empty when it was unset,
  // empty or too long, and then not searched.
  wchar_t library_path[kLibraryPathSize];
#else
  // A descriptor of the working folder, above 2 and closed on exec, that
  // relative names are opened from; kFolderNow when it could not be opened.
  int folder;
  // The working folder's path, which a relative name of the history file is
  // shown joined to in its messages; empty when it could not be learnt.
  char folder_path[kStartVariableSize];
  // The file mode mask: the permissions it leaves are those of a new file.
  int mask;
  // The loader's own search path, LD_LIBRARY_PATH, or null. Read only before
  // the library is loaded, so it is kept where the environment keeps it.
  const char* library_path;
#endif
  // Whether standard input and standard output are terminals (POSIX: ttys;
  // Windows: consoles, whatever their modes), and whether the terminal takes
  // UTF-8: the user's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8 on
  // POSIX, the console's output code page is UTF-8 (65001) on Windows.
  bool input_terminal;
  bool output_terminal;
  bool terminal_utf8;
  StartVariable home;     // HOME
  StartVariable history;  // VEXMOR_HISTORY
  StartVariable term;     // TERM
  StartVariable editrc;   // EDITRC: the line editor's settings file
  StartVariable trace;    // VEXMOR_TRACE: the file the runtime's calls are traced into
};

// Takes the state of the process into `state`, and the C library's time zone
// from TZ, for good: the time stamps stay in the zone vexmor was started in
// even if the runtime sets TZ (unless it has the C library read TZ again
// itself). Called after PrepareStandardStreams, so that the folder's
// descriptor is not one of 0 to 2.
void TakeProcessState(ProcessState* state);

// The part of TakeProcessState that is the same on every platform: the
// environment variables vexmor reads itself.
void TakeStartVariables(ProcessState* state);

#endif  // VEXMOR_PROCESS_PROCESS_STATE_H_
