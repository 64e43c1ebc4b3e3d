// What vexmor takes from how it was started. The runtime library shares the
// process and may change it while it starts: another working folder, another
// file mode mask, environment variables set, standard descriptors closed. All
// of it is taken here, first thing, before the library is loaded, and handed
// on to the loader, the transcript and the line editor; nothing else in vexmor
// reads the environment.
#ifndef VEXMOR_PROCESS_PROCESS_STATE_H_
#define VEXMOR_PROCESS_PROCESS_STATE_H_

#include <stddef.h>

// Room for an environment variable's value and its terminating zero.
constexpr size_t kStartVariableSize = 4096;

// An environment variable as it was at start.
struct StartVariable {
  bool set = false;  // whether the environment held it
  // Whether its value fit in `value` (on Windows, for the trace's file name:
  // also whether the ANSI code page holds it exactly); when not, `value` is
  // empty.
  bool fits = true;
  char value[kStartVariableSize] = "";
};

#ifdef _WIN32
// Room for the longest path Windows knows and its terminating zero.
constexpr size_t kStartFolderSize = 32768;
#else
// A folder descriptor that stands for the working folder as it is when a file
// is opened (AT_FDCWD): that of a state that was not taken at start.
constexpr int kFolderNow = -100;
#endif

struct ProcessState {
#ifdef _WIN32
  // The working folder, without a final backslash; empty when it was not taken.
  wchar_t folder[kStartFolderSize] = L"";
#else
  // A descriptor of the working folder, above 2 and closed on exec, that
  // relative names are opened from; kFolderNow when it could not be opened.
  int folder = kFolderNow;
  // The file mode mask: the permissions it leaves are those of a new file. -1
  // when not taken: the mask of the process then is the one used.
  int mask = -1;
  // The loader's own search path. Read only before the library is loaded, so
  // it is kept where the environment keeps it.
  const char* library_path = nullptr;
#endif
  // Whether standard input and standard output are terminals (POSIX: ttys;
  // Windows: consoles, whatever their modes), and whether the terminal takes
  // UTF-8: the user's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8 on
  // POSIX, the console's output code page is UTF-8 (65001) on Windows.
  bool input_terminal = false;
  bool output_terminal = false;
  bool terminal_utf8 = false;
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
