// A scriptable stand-in for the Velmora runtime. The tests load it in place of
// the real library: a script file sets what each entry point returns
// (double_script.h), and a log file records every call with its arguments, one
// line each (double_log.h).
//
// Two environment variables, read once, at the first call of any entry point:
//   VELMORA_DOUBLE_SCRIPT  the script; unset or empty: all results are defaults
//   VELMORA_DOUBLE_LOG     the call log, truncated; unset or empty: no log
//
// A test that runs the program inside its own process (the session fuzz target)
// calls the extra entry point
//   void VelmoraDoubleLoad(const char* script, size_t size, FILE* log)
// to start the double afresh from a script held in memory, logging into an open
// stream, or not at all when `log` is null. The environment is not read then;
// the stream stays the caller's.

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

#include <string>
#include <string_view>

#include "runtimes/double_log.h"
#include "runtimes/double_script.h"
#include "runtimes/double_state.h"
#include "runtimes/export.h"

using velmora_double::Command;
using velmora_double::CopyText;
using velmora_double::Double;
using velmora_double::Fail;
using velmora_double::LogLine;
using velmora_double::Responses;
using velmora_double::ScriptReader;
using velmora_double::Text;

namespace {

// Stored through the handle pointer of a failed ConsoleCommand, so that a
// program that goes on to use it shows up in the log.
constexpr VResponse kPoisonHandle = 0xDEADBEEF;

// LockResponse's answer for a handle it does not know: never null.
char g_empty_text[1] = "";

Double* Load() {
  Double* d = new Double;
  const char* script = getenv("VELMORA_DOUBLE_SCRIPT");
  if (script && *script)
    ScriptReader(script, d).Read();
  const char* log = getenv("VELMORA_DOUBLE_LOG");
  if (log && *log) {
    d->log_path = log;
    d->log = fopen(log, "wb");
    if (!d->log)
      Fail(d->log_path + ": cannot open log: " + strerror(errno));
  }
  return d;
}

// Built at the first call and never destroyed: the stored argument vector must
// stay valid to the end of the process, and calls made while the process exits
// must still find the log. Only VelmoraDoubleLoad replaces it, between runs.
Double* g_double;

Double& Get() {
  if (g_double == nullptr)
    g_double = Load();
  return *g_double;
}

// Writes at most capacity characters of s and a zero.
void CopyOut(const char* who, const std::string& s, char* text, size_t capacity) {
  if (!text)
    Fail(std::string(who) + ": null text buffer");
  size_t n = s.size() < capacity ? s.size() : capacity;
  memcpy(text, s.data(), n);
  text[n] = '\0';
}

// Calls the program's entry point, as a runtime that runs the program itself
// would: with the vector of enter-argument, or else the one it was given.
void Enter(Double& d, VEntryPoint entry, int argc, char** argv) {
  if (!entry)
    Fail("RuntimeBeginProgram: null entry point");
  if (!d.enter_argv.empty()) {
    argc = static_cast<int>(d.enter_arguments.size());
    argv = d.enter_argv.data();
  }
  if (d.log)
    LogLine("entry").Args(argc, argv).Write(d);
  int result = entry(argc, argv);
  if (d.log)
    LogLine("entry").Word("->").Int(result).Write(d);
}

// The calls of the entry point that RuntimeBeginProgram makes.
struct Entering {
  Double* d;
  VEntryPoint entry;
  int argc;
  char** argv;
};

void EnterAll(const Entering& e) {
  for (long long i = 0; i < e.d->enter_times; ++i)
    Enter(*e.d, e.entry, e.argc, e.argv);
}

#ifdef _WIN32
DWORD WINAPI EnterAllOnThread(void* e) {
  EnterAll(*static_cast<const Entering*>(e));
  return 0;
}
#else
// A stack for signal handlers, as a runtime with crash handling of its own
// gives its threads.
alignas(16) char g_signal_stack[64 * 1024];

// The thread has a signal stack of the double's own while it runs the
// program, which must find it there again when the program returns; then the
// one the thread had is put back.
void* EnterAllOnThread(void* e) {
  stack_t own = {};
  own.ss_sp = g_signal_stack;
  own.ss_size = sizeof g_signal_stack;
  stack_t before;
  if (sigaltstack(&own, &before) != 0)
    Fail("RuntimeBeginProgram: cannot set a signal stack");
  EnterAll(*static_cast<const Entering*>(e));
  stack_t after;
  if (sigaltstack(&before, &after) != 0 || after.ss_sp != g_signal_stack)
    Fail("RuntimeBeginProgram: the program left its own signal stack on the double's thread");
  return nullptr;
}
#endif

// Makes those calls on a thread of the double's own, and waits for it, as a
// runtime that runs the program on a thread of its own would.
void EnterOnThread(const Entering& e) {
  void* data = const_cast<Entering*>(&e);
#ifdef _WIN32
  HANDLE thread = CreateThread(nullptr, 0, EnterAllOnThread, data, 0, nullptr);
  if (thread == nullptr)
    Fail("RuntimeBeginProgram: cannot start a thread");
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
#else
  pthread_t thread;
  if (pthread_create(&thread, nullptr, EnterAllOnThread, data) != 0)
    Fail("RuntimeBeginProgram: cannot start a thread");
  pthread_join(thread, nullptr);
#endif
}

// A static object of the library's own, whose destructor runs as the process
// ends, and does what at-exit says.
struct AtExit {
  ~AtExit() {
    if (g_double != nullptr && g_double->at_exit)
      velmora_double::Commit(
          {velmora_double::kEntryCount, 0, g_double->at_exit_kind, std::string()});
  }
} g_at_exit;

// An address in the first page, which no process maps.
char* const kUnreadable =
    reinterpret_cast<char*>(uintptr_t{16});  // NOLINT(performance-no-int-to-ptr)

}  // namespace

VELMORA_EXPORT VStatus VELMORA_CALL RuntimeInitialize(int argc, char** argv) {
  Double& d = Get();
  d.Misbehave(velmora_double::kRuntimeInitialize);
  if (d.log)
    LogLine("RuntimeInitialize").Args(argc, argv).Write(d);
  return d.initialize;
}

VELMORA_EXPORT VStatus VELMORA_CALL RuntimeProcessArguments(int argc, char** argv, int* argcOut,
                                                            char*** argvOut) {
  Double& d = Get();
  d.Misbehave(velmora_double::kRuntimeProcessArguments);
  if (!d.argv.empty()) {
    if (!argcOut || !argvOut)
      Fail("RuntimeProcessArguments: null argument pointer");
    *argcOut = static_cast<int>(d.arguments.size());
    *argvOut = d.argv.data();
  }
  if (d.log)
    LogLine("RuntimeProcessArguments").Args(argc, argv).Write(d);
  return d.process_arguments;
}

VELMORA_EXPORT VStatus VELMORA_CALL RuntimeBeginProgram(VEntryPoint entry, int argc, char** argv,
                                                        void* zero1, void* zero2) {
  Double& d = Get();
  d.Misbehave(velmora_double::kRuntimeBeginProgram);
  if (d.log)
    LogLine("RuntimeBeginProgram")
        .Word(entry ? "entry" : "null")
        .Args(argc, argv)
        .Pointer(zero1)
        .Pointer(zero2)
        .Write(d);
  Entering entering = {&d, entry, argc, argv};
  if (d.enter_on_thread)
    EnterOnThread(entering);
  else
    EnterAll(entering);
  return d.begin;
}

VELMORA_EXPORT void VELMORA_CALL RuntimeEndProgram(int argc, char** argv) {
  Double& d = Get();
  d.Misbehave(velmora_double::kRuntimeEndProgram);
  if (d.log)
    LogLine("RuntimeEndProgram").Args(argc, argv).Write(d);
}

VELMORA_EXPORT void VELMORA_CALL RuntimeTerminate(void) {
  Double& d = Get();
  d.Misbehave(velmora_double::kRuntimeTerminate);
  if (d.log)
    LogLine("RuntimeTerminate").Write(d);
}

VELMORA_EXPORT int VELMORA_CALL StartupStatusText(VStatus status, char* text, int capacity) {
  Double& d = Get();
  d.Misbehave(velmora_double::kStartupStatusText);
  if (capacity >= 0)
    CopyOut("StartupStatusText", d.startup_text, text, static_cast<size_t>(capacity));
  if (d.log)
    LogLine("StartupStatusText").Status(status).Int(capacity).Write(d);
  return d.startup_result;
}

VELMORA_EXPORT VStatus VELMORA_CALL ConsoleCommand(const char* server, const char* command,
                                                   VResponse* response) {
  Double& d = Get();
  d.Misbehave(velmora_double::kConsoleCommand);
  if (!response)
    Fail("ConsoleCommand: null response pointer");
  VStatus status;
  Text reply;
  if (d.next_command < d.commands.size()) {
    Command& c = d.commands[d.next_command++];
    status = c.status;
    reply = std::move(c.reply);
  } else {
    status = d.default_status;
    if (status == 0)
      reply = CopyText(d.default_reply);
  }
  if (status != 0) {
    *response = kPoisonHandle;
  } else {
    *response = ++d.last_handle;
    d.Hold(*response, std::move(reply));
  }
  if (d.log) {
    LogLine line("ConsoleCommand");
    line.Str(server).Str(command).Word("->");
    if (status != 0)
      line.Status(status);
    else
      line.Int(*response);
    line.Write(d);
  }
  return status;
}

VELMORA_EXPORT char* VELMORA_CALL LockResponse(VResponse response) {
  Double& d = Get();
  d.Misbehave(velmora_double::kLockResponse);
  Responses::iterator it = d.responses.find(response);
  bool known = it != d.responses.end();
  if (d.log) {
    LogLine line("LockResponse");
    line.Int(response);
    if (!known)
      line.Word("unknown");
    line.Write(d);
  }
  if (d.unreadable_reply != 0 && ++d.lock_calls == d.unreadable_reply)
    return kUnreadable;
  return known ? it->second.get() : g_empty_text;
}

VELMORA_EXPORT void VELMORA_CALL UnlockResponse(VResponse response) {
  Double& d = Get();
  d.Misbehave(velmora_double::kUnlockResponse);
  bool known = d.responses.find(response) != d.responses.end();
  if (d.log) {
    LogLine line("UnlockResponse");
    line.Int(response);
    if (!known)
      line.Word("unknown");
    line.Write(d);
  }
}

VELMORA_EXPORT void VELMORA_CALL FreeResponse(VResponse response) {
  Double& d = Get();
  d.Misbehave(velmora_double::kFreeResponse);
  Responses::iterator it = d.responses.find(response);
  bool known = it != d.responses.end();
  if (known)
    d.Release(it);
  if (d.log) {
    LogLine line("FreeResponse");
    line.Int(response);
    if (!known)
      line.Word("unknown");
    line.Write(d);
  }
}

VELMORA_EXPORT uint16_t VELMORA_CALL LoadStatusText(void* module, uint16_t code, char* text,
                                                    uint16_t capacity) {
  Double& d = Get();
  d.Misbehave(velmora_double::kLoadStatusText);
  auto it = d.status_texts.find(code);
  bool known = it != d.status_texts.end();
  if (known)
    CopyOut("LoadStatusText", it->second, text, capacity);
  if (d.log)
    LogLine("LoadStatusText").Pointer(module).Int(code).Int(capacity).Write(d);
  return known ? 1 : 0;
}

VELMORA_EXPORT void VelmoraDoubleLoad(const char* script, size_t size, FILE* log) {
  delete g_double;
  g_double = new Double;
  ScriptReader("script in memory", g_double).Parse(std::string_view(script, size));
  g_double->log = log;
  g_double->log_path = "log stream";
}
