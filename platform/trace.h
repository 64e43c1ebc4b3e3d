// The trace of the runtime's calls (VEXMOR_TRACE): for every call into the
// runtime library one line before it, written before the call is made, and one
// after it, with what the call was given and what it gave back, so that an
// administrator can show what a runtime nobody here has seen did. It records
// and changes nothing: without a trace a call costs one test of Tracing().
//
// A line: the local time to the microsecond, the thread, two spaces for each
// call it is made from inside, ">" before the call or "<" after it, the entry
// point's name (with "#" and its ordinal on Windows), then its arguments as
// name=value, or after it "= result", what came back through pointers and
// "after N us". Numbers are decimal, statuses also hexadecimal; strings are
// quoted as EscapeByte writes their bytes, cut at 256 bytes with their full
// length given; a pointer is its address, or null. What came back through a
// pointer is shown only where the call says it stored it, and the line up to
// a pointer the call handed back is in the file before that is followed: a
// pointer that cannot be read costs the rest of its line, and the crash line
// then begins a line of its own.
#ifndef VEXMOR_PLATFORM_TRACE_H_
#define VEXMOR_PLATFORM_TRACE_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/velmora_abi.h"
#include "platform/velmora_entries.h"

namespace velmora {

// Opens the file `path` for the trace, when `path` is set and not empty, and
// appends to it; since it holds every command typed, a file it creates is
// readable and writable by its owner only (OpenTraceFile). Writes the header:
// vexmor's `version`, platform and architecture, the command line
// `argc`/`argv`, the process id and the start's date, time and time zone. A
// file that cannot be opened costs one line on standard error, and the run
// goes on without a trace. Called once, before the runtime library is loaded.
void StartTrace(const char* path, const char* version, int argc, char** argv);

// Adds the library to the header: the file holding `entry`, an entry point the
// loader found, with its full path, size and modification time and, on
// Windows, its file version; or, with `entry` null, why none was loaded.
void TraceLibrary(const void* entry, const char* error);

// Whether there is a trace to write.
extern bool gTracing;
inline bool Tracing() {
  return gTracing;
}

// Writes `size` bytes of a crash line into the trace, if there is one. Safe in
// a signal handler.
void TraceCrashLine(const char* data, size_t size);

// The argument types through which a call gives something back, shown after
// it; of them, the text buffers (char*), whose text is shown.
template <typename T>
inline constexpr bool kTraceOut = false;
template <>
inline constexpr bool kTraceOut<int*> = true;
template <>
inline constexpr bool kTraceOut<uint32_t*> = true;
template <>
inline constexpr bool kTraceOut<char***> = true;
template <>
inline constexpr bool kTraceOut<char*> = true;
template <typename T>
inline constexpr bool kTraceText = false;
template <>
inline constexpr bool kTraceText<char*> = true;

// One line of the trace, built in a buffer of its own: no heap, no destructor,
// so that it can sit around a runtime call. A line longer than the buffer is
// written in pieces as it fills.
class TraceLine {
 public:
  static constexpr size_t kCapacity = 1024;
  // The bytes of a string shown at most; its full length is given after it.
  static constexpr size_t kShown = 256;

  // Begins the line of a call of `name` (ordinal `ordinal`): the time, the
  // thread, the nesting, then `mark` (">" or "<") and the name.
  TraceLine& Begin(const char* mark, const char* name, int ordinal);

  TraceLine& Add(const char* text);
  TraceLine& Decimal(long long value);
  // A pointer's address in hexadecimal, or null.
  TraceLine& Address(uintptr_t address);
  // The `length` bytes at `text` in quotes, the first `shown` of them at most,
  // then the full length when some were left out.
  TraceLine& Quoted(const char* text, size_t length, size_t shown = kShown);
  // A zero-terminated string as Quoted shows it, its length found up to
  // kShown bytes only (more: "(more than 256 bytes)"): a buffer the runtime
  // filled may lack its end.
  TraceLine& Filled(const char* text);

  // " name=value" for an argument `value` declared by the next parameter in
  // the list `*parameters` ("(VStatus status, char* text, int capacity)"),
  // which it moves past. A char** shows the vector whole, with the count last
  // shown; a VStatus is shown in hexadecimal too.
  template <typename T>
  TraceLine& Argument(const char** parameters, T value) {
    Name(parameters, "");
    return Value(value);
  }
  // The same after the call, for what came back through a pointer: nothing
  // for an argument given by value.
  template <typename T>
  TraceLine& Returned(const char** parameters, T value) {
    if constexpr (kTraceOut<T>) {
      Name(parameters, kTraceText<T> ? "" : "*");
      return Out(value);
    } else {
      Name(parameters, nullptr);
      return *this;
    }
  }
  // " = result", of the type written `type`; for a reply (LockResponse), its
  // address, then its length and its text.
  template <typename T>
  TraceLine& Result(const char* type, T value) {
    status_ = IsStatus(type, type + strlen(type));
    Add(" = ");
    if constexpr (kTraceText<T>)
      return Reply(value);
    else
      return Value(value);
  }
  // " after N us", the end of the line, and writes it.
  void End(long long microseconds);
  // The end of the line, and writes it.
  void End();

 private:
  // Moves `*parameters` past the next parameter in it, notes whether it is a
  // status and, unless `before` is null, adds " ", `before`, its name and "=".
  void Name(const char** parameters, const char* before);
  // Whether the type written from `type` to `end` is VStatus.
  static bool IsStatus(const char* type, const char* end);
  // Writes the line so far, before a pointer the runtime handed back is
  // followed.
  void WriteSoFar();
  TraceLine& Value(int value);
  TraceLine& Value(uint16_t value);  // a status, or a code, a capacity, a length
  TraceLine& Value(uint32_t value);
  TraceLine& Value(const char* text);
  TraceLine& Value(char* text);  // a buffer the runtime fills
  TraceLine& Value(VEntryPoint entry);
  TraceLine& Value(char** vector);
  TraceLine& Value(const void* pointer);
  TraceLine& Out(int* value);
  TraceLine& Out(uint32_t* value);
  TraceLine& Out(char*** vector);
  TraceLine& Out(char* text);
  TraceLine& Reply(char* text);
  // `handed_back`: a vector the runtime stored, read under the mark that
  // makes a fault in the reading the runtime's.
  TraceLine& Vector(int count, char** vector, bool handed_back);
  TraceLine& Put(const char* data, size_t size);
  void Write();

  char text_[kCapacity];
  size_t size_ = 0;
  int count_ = 0;        // the last int shown: the length of a vector that follows
  bool status_ = false;  // whether the value now shown is a status
};

// The calls nested now: those of the runtime made from inside another, and the
// program's entry routine the runtime calls.
extern int gTraceDepth;

// Microseconds on a clock that only goes forward.
long long TraceMicroseconds();

}  // namespace velmora

#endif  // VEXMOR_PLATFORM_TRACE_H_
