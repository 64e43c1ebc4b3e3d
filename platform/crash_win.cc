#include "platform/crash.h"

#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <windows.h>

#include "platform/crash_line.h"
#include "platform/trace.h"
#include "platform/velmora.h"

namespace {

// Where the crash line goes besides standard error: the transcript's handle,
// or null.
HANDLE volatile gTranscript = nullptr;

// vexmor's one thread, the one that installed the handling. Any other is the
// runtime's.
DWORD volatile gMainThread = 0;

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
  WriteAll(gTranscript, line.data(), line.size());
  velmora::TraceCrashLine(line.data(), line.size());
}

// Where the fault happened: the thread it happened on, and what vexmor had
// running in the runtime.
CrashLine& Where(CrashLine& line) {
  return line.Where(GetCurrentThreadId() == gMainThread, velmora::LoadingLibrary(),
                    velmora::RunningEntry());
}

// Called by the system for an exception that no handler took, where it would
// otherwise show the error-reporting dialog or start a debugger.
LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info) {
  DWORD code = info->ExceptionRecord->ExceptionCode;
  CrashLine line;
  Where(line);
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
  Where(line).Add("aborted (SIGABRT)").End("\r\n");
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
}

void ReportCrashesInto(FILE* transcript) {
  if (transcript == nullptr) {
    gTranscript = nullptr;
    return;
  }
  // The C runtime gives the file's handle as an integer.
  intptr_t handle = _get_osfhandle(_fileno(transcript));
  gTranscript = reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}
