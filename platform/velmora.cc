#include "platform/velmora.h"

#include <signal.h>

#include <tuple>
#include <type_traits>

#include "platform/library.h"
#include "platform/trace.h"
#include "platform/velmora_entries.h"
#if defined(_WIN32) && !defined(_WIN64)
#include "platform/stdcall_check.h"
#endif

namespace velmora {
namespace {

GenericEntry gEntries[kEntryCount];

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit Windows: a call that checks that the entry point removed its
// arguments from the stack, as a __stdcall one does (stdcall_check.h).
template <typename Fn>
StdcallEntry<Fn> Bound(Entry entry) {
  return StdcallEntry<Fn>(entry, gEntries[entry]);
}
#else
template <typename Fn>
Fn Bound(Entry entry) {
  return reinterpret_cast<Fn>(gEntries[entry]);
}
#endif

// The entry point running now, kEntryCount for none. A crash handler reads it,
// hence volatile sig_atomic_t: written whole, and in program order around the
// call.
volatile sig_atomic_t gRunning = kEntryCount;

// The library file being loaded, or null. A crash handler reads it: a pointer
// is written whole.
const char* volatile gLoading = nullptr;

// What the program reads of what the runtime handed back, a HandedBack. A
// crash handler reads it, as it does gRunning.
volatile sig_atomic_t gReading = static_cast<sig_atomic_t>(HandedBack::kNothing);

// Makes `call`, a call of `entry`, with `entry` marked as running while it
// lasts, then marks again what ran before, in case the runtime calls back into
// the program and that calls the runtime. No object with a destructor does the
// marking: a call through a pointer to the runtime may throw as far as the
// compiler knows, and the unwinding an object needs then would link the C++
// library's exception handling into the portable Linux build (100 KiB of its
// 115 KiB of code; `size build-linux-portable/vexmor` shows it).
template <typename Call>
auto AsRunning(Entry entry, Call call) {
  sig_atomic_t outer = gRunning;
  gRunning = entry;
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    gRunning = outer;
  } else {
    auto result = call();
    gRunning = outer;
    return result;
  }
}

// A trace line sits around runtime calls: nothing to destroy, so that it needs
// no unwinding either.
static_assert(std::is_trivially_destructible_v<TraceLine>);

// The trace's line before a call of `entry` with `arguments`; the calls that
// follow until TraceAfter are nested in it.
template <typename Arguments>
void TraceBefore(const EntryName& entry, const Arguments& arguments) {
  TraceLine line;
  line.Begin(">", entry.name, entry.ordinal);
  const char* parameters = entry.parameters;
  std::apply([&](auto... argument) { (line.Argument(&parameters, argument), ...); }, arguments);
  line.End();
  ++gTraceDepth;
}

// The trace's line after the call: `result`, unless the call has none (a
// null pointer stands for it), what came back through `arguments` where the
// call says it `stored` it, and the time since `start`. The result is in the
// file before a pointer the call handed back is followed.
template <typename Result, typename Arguments>
void TraceAfter(const EntryName& entry, const Result* result, bool stored,
                const Arguments& arguments, long long start) {
  long long took = TraceMicroseconds() - start;
  --gTraceDepth;
  TraceLine line;
  line.Begin("<", entry.name, entry.ordinal);
  if (result != nullptr)
    line.Result(entry.result, *result);
  const char* parameters = entry.parameters;
  if (stored)
    std::apply([&](auto... argument) { (line.Returned(&parameters, argument), ...); }, arguments);
  line.End(took);
}

// Whether a call of `entry` that gave `result` says it stored what it hands
// back through its pointers: a status of 0 says so, a result of
// LoadStatusText's other than 0 that it wrote a text; StartupStatusText
// always writes one. A handle ConsoleCommand did not store is never shown.
template <typename Result>
bool Stored(Entry entry, const Result& result) {
  if constexpr (std::is_pointer_v<Result>)
    return true;  // LockResponse's reply, with nothing behind a pointer
  if (entry == kLoadStatusText)
    return result != 0;
  if (entry == kStartupStatusText)
    return true;
  return result == 0;
}

// Makes `call` as AsRunning does, with the trace's lines around it. The line
// before is written whole before the call, so that a crash or a hang inside
// it leaves it in the file. No object with a destructor here either.
template <typename Call, typename Arguments>
auto Traced(Entry entry, Call call, const Arguments& arguments) {
  const EntryName& e = kEntryNames[entry];
  TraceBefore(e, arguments);
  long long start = TraceMicroseconds();
  if constexpr (std::is_void_v<decltype(call())>) {
    AsRunning(entry, call);
    TraceAfter<int>(e, nullptr, true, arguments, start);
  } else {
    auto result = AsRunning(entry, call);
    TraceAfter(e, &result, Stored(entry, result), arguments, start);
    return result;
  }
}

bool Load(const ProcessState& state, char* error, size_t capacity) {
  if (!OpenRuntimeLibrary(state, error, capacity) || !BindRuntimeEntries(gEntries, error, capacity))
    return false;
  NoteRuntimeRange();
  return true;
}

}  // namespace

bool LoadRuntime(const ProcessState& state, char* error, size_t capacity) {
  bool loaded = Load(state, error, capacity);
  if (Tracing())
    TraceLibrary(loaded ? reinterpret_cast<const void*>(gEntries[0]) : nullptr, error);
  return loaded;
}

const char* RunningEntry() {
  sig_atomic_t running = gRunning;
  return running >= 0 && running < kEntryCount ? kEntryNames[running].name : nullptr;
}

void MarkReading(HandedBack what) {
  gReading = static_cast<sig_atomic_t>(what);
}

const char* ReadingHandedBack() {
  switch (static_cast<HandedBack>(gReading)) {
    case HandedBack::kArguments:
      return "argument vector (RuntimeProcessArguments)";
    case HandedBack::kReply:
      return "reply (LockResponse)";
    case HandedBack::kNothing:
      break;
  }
  return nullptr;
}

const char* LoadingLibrary() {
  return gLoading;
}

void MarkLoading(const char* path) {
  gLoading = path;
}

VStatus AsProgram(VStatus (*routine)(int, char**), int argc, char** argv) {
  // Called from inside a runtime call, the routine is the runtime's call of
  // the entry point, which the trace shows nested in that call.
  bool traced = Tracing() && gTraceDepth > 0;
  static constexpr EntryName kEntry = {"entry", 0, "VStatus", "(int argc, char** argv)"};
  long long start = 0;
  if (traced) {
    TraceBefore(kEntry, std::make_tuple(argc, argv));
    start = TraceMicroseconds();
  }
  sig_atomic_t outer = gRunning;
  gRunning = kEntryCount;
  VStatus status = routine(argc, argv);
  gRunning = outer;
  if (traced)
    TraceAfter(kEntry, &status, true, std::make_tuple(argc, argv), start);
  return status;
}

// Each wrapper calls through the bound entry point; `return` passes a void
// result on as well. The arguments come in their own parentheses. With a
// trace, the wrapper hands its arguments on to TracedX, its traced twin out
// of line, which the trace takes them from as a tuple and their names and
// types from the entry point's parameter list: a call without a trace costs
// one test and a jump. First, the wrapper declared by name in velmora.h is
// checked against the list: a definition with other parameters would not
// define it but add an overload.
#define VELMORA_WRAPPER(result, name, ordinal, parameters, arguments)                          \
  static_assert(std::is_same_v<decltype(&(name)),                                              \
                               result(*) parameters>, /* NOLINT(bugprone-macro-parentheses) */ \
                #name " is not declared in velmora.h as the list gives it");                   \
  namespace {                                                                                  \
  [[gnu::noinline, gnu::cold]] result Traced##name parameters {                                \
    auto call = [&] {                                                                          \
      return Bound<name##Fn>(k##name) arguments; /* NOLINT(bugprone-macro-parentheses) */      \
    };                                                                                         \
    return Traced(k##name, call, std::make_tuple arguments);                                   \
  }                                                                                            \
  }                                                                                            \
  result name parameters {                                                                     \
    if (Tracing())                                                                             \
      return Traced##name arguments;                                                           \
    return AsRunning(k##name, [&] {                                                            \
      return Bound<name##Fn>(k##name) arguments; /* NOLINT(bugprone-macro-parentheses) */      \
    });                                                                                        \
  }
VELMORA_ENTRY_POINTS(VELMORA_WRAPPER)
#undef VELMORA_WRAPPER

}  // namespace velmora
