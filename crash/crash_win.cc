#include "crash/crash.h"

#include <io.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "crash/crash_line.h"
#include "platform/library.h"
#if defined(__i386__)
#include "platform/stdcall_check.h"
#endif
#include "platform/trace.h"
#include "platform/velmora.h"

namespace {

// Where the crash line goes besides standard error: a handle of its own for
// the transcript's file, or null.
HANDLE volatile gTranscript = nullptr;
// Whether the transcript ends inside a line.
LONG volatile gMidLine = 0;
// Whether the runtime has been wound down.
LONG volatile gWoundDown = 0;

// vexmor's threads: the one that installed the handling, and the one that
// runs the program. Any other is the runtime's.
DWORD volatile gMainThread = 0;
DWORD volatile gProgramThread = 0;

struct Exception {
  DWORD code;
  const char* text;
};
constexpr Exception kExceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_IN_PAGE_ERROR, "page that could not be read in"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "non-continuable exception"},
    {STATUS_HEAP_CORRUPTION, "heap corruption"},
    {STATUS_STACK_BUFFER_OVERRUN, "stack buffer overrun"},
};

void WriteAll(HANDLE handle, const char* data, size_t size) {
  DWORD written;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr);
}

void Report(const CrashLine& line) {
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size());
  if (gMidLine)
    WriteAll(gTranscript, "\r\n", 2);
  WriteAll(gTranscript, line.data(), line.size());
  velmora::TraceCrashLine(line.data(), line.size());
}

// Where the fault at `address` (0: not known) happened: the thread it
// happened on, what vexmor had running in the runtime, and whose code it was.
CrashSite Site(uintptr_t address) {
  DWORD thread = GetCurrentThreadId();
  return {thread == gMainThread || thread == gProgramThread,
          velmora::LoadingLibrary(),
          velmora::RunningEntry(),
          velmora::RuntimeCodeAt(address),
          gWoundDown != 0,
          velmora::ReadingHandedBack()};
}

// Says an exit the runtime makes through the C runtime; vexmor's own, at the
// end of main, says nothing.
void OnExit() {
  CrashSite site = Site(0);
  if (!CrashLine::RuntimeExit(site))
    return;
  CrashLine line;
  line.Exited(site).End("\r\n");
  Report(line);
}

// Called by the system for an exception that no handler took, where it would
// otherwise show the error-reporting dialog or start a debugger.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  CrashLine line;
  line.Where(Site(reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress)));
  const char* text = "exception";
  for (const Exception& known : kExceptions) {
    if (known.code == code)
      text = known.text;
  }
  // Standard error and the transcript are text streams: "\r\n".
  line.Add(text).Add(" (exception ").Hex(code).Add(")").End("\r\n");
  Report(line);
  // Ends here, as a crash: the exception's code is the exit status, and
  // nothing the runtime or the C runtime would run at exit runs.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// abort in the C runtime the program shares with a runtime built by the same
// toolchain raises SIGABRT rather than an exception.
void OnAbort(int) {
  CrashLine line;
  line.Where(Site(0)).Add("aborted (SIGABRT)").End("\r\n");
  Report(line);
  // The exit status of abort.
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace

void ReportCrashes() {
  gMainThread = GetCurrentThreadId();
  // No dialog box for a fault, should one get past the filter.
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  // Stack kept back for the filter when the thread's stack overflows.
  ULONG guarantee = 32 * 1024;
  SetThreadStackGuarantee(&guarantee);
  SetUnhandledExceptionFilter(OnUnhandledException);
  signal(SIGABRT, OnAbort);
  atexit(OnExit);
}

void ReportCrashesInto(FILE* transcript) {
  HANDLE kept = gTranscript;
  gTranscript = nullptr;
  gMidLine = 0;
  if (kept != nullptr)
    CloseHandle(kept);
  if (transcript == nullptr)
    return;
  // The C runtime gives the file's handle as an integer.
  intptr_t handle = _get_osfhandle(_fileno(transcript));
  HANDLE own = nullptr;
  if (DuplicateHandle(GetCurrentProcess(),
                      reinterpret_cast<HANDLE>(handle),  // NOLINT(performance-no-int-to-ptr)
                      GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
    gTranscript = own;
}

void TranscriptMidLine(bool mid_line) {
  gMidLine = mid_line;
}

void MarkProgramThread() {
  gProgramThread = GetCurrentThreadId();
  if (gMainThread == 0 || gProgramThread == gMainThread)
    return;
  // Stack kept back for the filter when this thread's stack overflows too.
  ULONG guarantee = 32 * 1024;
  SetThreadStackGuarantee(&guarantee);
}

// A thread's stack guarantee cannot be made smaller again: it stays.
void EndProgramThread() {}

void MarkRuntimeWoundDown() {
  gWoundDown = 1;
}

#if defined(__i386__)
namespace velmora {

// What the program's streams still hold goes out first; then the line, where a
// crash line goes, and the process ends at once with status 1: nothing more of
// the runtime's or of vexmor's runs, since going on with the stack off could
// only fail later and elsewhere.
void StackMoved(Entry entry, int32_t moved) {
  CrashLine line;
  line.Add("vexmor: velmora.dll does not use the __stdcall calling convention (the stack moved by ")
      .Decimal(static_cast<unsigned long>(moved < 0 ? -static_cast<int64_t>(moved) : moved))
      .Add(" bytes in ")
      .Add(kEntryNames[entry].name)
      .Add(")")
      .End("\r\n");
  fflush(nullptr);
  Report(line);
  TerminateProcess(GetCurrentProcess(), 1);
  abort();
}

}  // namespace velmora
#endif
