/*
 * Builds and writes the trace of runtime calls. StartTrace opens the file, sets gTracing and
 * writes the header, and from then on TraceLine writes. Each TraceLine gathers text in its fixed
 * buffer through Put, which writes the buffer out whenever it fills; End adds the platform's line
 * end and writes the rest. Name walks the declared parameter list so that Argument, Returned and
 * Result can label each value and tell a status from other numbers, and count_ carries the last
 * int shown to the char** that follows it. Before a pointer the runtime handed back is read, the
 * line so far is written, and gMidLine records whether the file stops inside a line.
 */
#include "platform/trace.h"

#include <stdio.h>
#include <string.h>

#include <signal.h>

#include "platform/trace_file.h"
#include "platform/velmora.h"
#include "process/thread_id.h"
#include "process/warn.h"
#include "text/escape.h"

namespace velmora {

// False until the file opens; Write clears it after a failed write, and from then on every line is
// dropped.
bool gTracing = false;
int gTraceDepth = 0;

namespace {

// The trace file as VEXMOR_TRACE named it, for the line that says it failed.
char gPath[1024];

// Whether the file ends inside a line, whose rest a pointer that could not be
// read took: a crash line then begins with a line end. A crash handler reads
// it.
volatile sig_atomic_t gMidLine = 0;

}  // namespace

void StartTrace(const char* path, const char* version, int argc, char** argv) {
  if (path == nullptr || path[0] == '\0')
    return;
  // Kept for Write's warning; a longer path is cut to 1023 bytes.
  snprintf(gPath, sizeof gPath, "%s", path);
  char reason[512];
  if (!OpenTraceFile(path, reason, sizeof reason)) {
    Warn("cannot open the trace %s: %s; going on without it", gPath, reason);
    return;
  }
  // Set before the header lines, which Write would otherwise drop.
  gTracing = true;
  TraceLine line;
  line.Add("vexmor ").Add(version).Add(" trace, ").Add(kTracePlatform).End();
  line.Add("command line:");
  TraceCommandLine(argc, argv, &line);
  line.End();
  line.Add("process: ").Decimal(static_cast<long long>(TraceProcess())).End();
  char date[80];
  TraceDate(date);
  line.Add("started: ").Add(date).End();
}

void TraceLibrary(const void* entry, const char* error) {
  if (!gTracing)
    return;
  TraceLine line;
  if (entry == nullptr)
    line.Add("library: none loaded: ").Add(error).End();
  else
    TraceLibraryFile(entry, &line);
}

// When the last write stopped inside a line, a line end goes first, so the crash line starts a
// line of its own.
void TraceCrashLine(const char* data, size_t size) {
  if (gMidLine) {
    size_t end = 0;
    while (kTraceLineEnd[end] != '\0')
      ++end;
    WriteTraceFileInCrash(kTraceLineEnd, end);
  }
  WriteTraceFileInCrash(data, size);
}

// Produces, for example, "12:34:56.789012 [4242]     > name" at depth 2; the ordinal is added on
// Windows only, and only when it is above zero.
TraceLine& TraceLine::Begin(const char* mark, const char* name, int ordinal) {
  char stamp[24];
  TraceClock(stamp);
  Add(stamp).Add(" [").Decimal(static_cast<long long>(ThreadId())).Add("] ");
  for (int i = 0; i < gTraceDepth; ++i)
    Add("  ");
  Add(mark).Add(" ").Add(name);
#ifdef _WIN32
  if (ordinal > 0)
    Add("#").Decimal(ordinal);
#else
  (void)ordinal;
#endif
  return *this;
}

// Copies as much as fits; a full buffer is written out first, so 50 bytes with size_ at 1000 go as
// 24, a write, then 26.
TraceLine& TraceLine::Put(const char* data, size_t size) {
  while (size > 0) {
    if (size_ == sizeof text_)
      Write();
    size_t n = sizeof text_ - size_ < size ? sizeof text_ - size_ : size;
    memcpy(text_ + size_, data, n);
    size_ += n;
    data += n;
    size -= n;
  }
  return *this;
}

TraceLine& TraceLine::Add(const char* text) {
  return Put(text, strlen(text));
}

TraceLine& TraceLine::Decimal(long long value) {
  char digits[24];
  snprintf(digits, sizeof digits, "%lld", value);
  return Add(digits);
}

TraceLine& TraceLine::Address(uintptr_t address) {
  if (address == 0)
    return Add("null");
  char digits[24];
  snprintf(digits, sizeof digits, "0x%llx", static_cast<unsigned long long>(address));
  return Add(digits);
}

// Each byte becomes up to four escaped bytes; a `shown` of size_t(-1) shows every byte.
TraceLine& TraceLine::Quoted(const char* text, size_t length, size_t shown) {
  Add("\"");
  size_t n = length < shown ? length : shown;
  for (size_t i = 0; i < n; ++i) {
    char escaped[4];
    Put(escaped, EscapeByte(static_cast<unsigned char>(text[i]), escaped));
  }
  Add("\"");
  if (length > n)
    Add(" (").Decimal(static_cast<long long>(length)).Add(" bytes)");
  return *this;
}

// Scans no further than kShown bytes, so an unterminated buffer is not read past its 256th byte.
TraceLine& TraceLine::Filled(const char* text) {
  if (text == nullptr)
    return Add("null");
  size_t length = 0;
  while (length < kShown && text[length] != '\0')
    ++length;
  Quoted(text, length);
  if (length == kShown)
    Add(" (more than ").Decimal(kShown).Add(" bytes)");
  return *this;
}

namespace {

bool InName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// For "(VStatus status, char* text)", the first call finds type "VStatus" and name "status" and
// leaves *parameters at the ","; the next skips ", " and finds "char*" and "text".
void TraceLine::Name(const char** parameters, const char* before) {
  // One parameter: its type, then its name, up to the next "," or ")".
  const char* type = *parameters;
  while (*type == '(' || *type == ',' || *type == ' ')
    ++type;
  const char* end = type;
  while (*end != '\0' && *end != ',' && *end != ')')
    ++end;
  *parameters = end;
  while (end > type && end[-1] == ' ')
    --end;
  const char* name = end;
  while (name > type && InName(name[-1]))
    --name;
  const char* type_end = name;
  while (type_end > type && type_end[-1] == ' ')
    --type_end;
  // Set even when nothing is added, so Returned's skip of a by-value parameter still updates it.
  status_ = IsStatus(type, type_end);
  if (before == nullptr)
    return;
  Add(" ").Add(before).Put(name, static_cast<size_t>(end - name)).Add("=");
}

// Only the exact 7 bytes "VStatus" match; "const VStatus" does not.
bool TraceLine::IsStatus(const char* type, const char* end) {
  static constexpr char kStatus[] = "VStatus";
  return static_cast<size_t>(end - type) == sizeof kStatus - 1 &&
         memcmp(type, kStatus, sizeof kStatus - 1) == 0;
}

void TraceLine::WriteSoFar() {
  Write();
}

// The count must come before its vector in the parameter list.
TraceLine& TraceLine::Value(int value) {
  count_ = value;
  return Decimal(value);
}

// A status of 5 shows as "5 (0x0005)".
TraceLine& TraceLine::Value(uint16_t value) {
  if (!status_)
    return Decimal(value);
  char hex[16];
  snprintf(hex, sizeof hex, " (0x%04x)", static_cast<unsigned>(value));
  return Decimal(value).Add(hex);
}

TraceLine& TraceLine::Value(uint32_t value) {
  return Decimal(value);
}

TraceLine& TraceLine::Value(const char* text) {
  return text != nullptr ? Quoted(text, strlen(text)) : Add("null");
}

TraceLine& TraceLine::Value(char* text) {
  return Address(reinterpret_cast<uintptr_t>(text));
}

TraceLine& TraceLine::Value(char** vector) {
  return Vector(count_, vector, false);
}

TraceLine& TraceLine::Value(const void* pointer) {
  return Address(reinterpret_cast<uintptr_t>(pointer));
}

TraceLine& TraceLine::Value(VEntryPoint entry) {
  return Address(reinterpret_cast<uintptr_t>(entry));
}

// An int handed back also sets count_, for a char*** that follows.
TraceLine& TraceLine::Out(int* value) {
  if (value == nullptr)
    return Add("null");
  count_ = *value;
  return Decimal(*value);
}

TraceLine& TraceLine::Out(uint32_t* value) {
  return value != nullptr ? Decimal(*value) : Add("null");
}

TraceLine& TraceLine::Out(char*** vector) {
  return vector != nullptr ? Vector(count_, *vector, true) : Add("null");
}

TraceLine& TraceLine::Out(char* text) {
  return Filled(text);
}

// The text is read only after the line so far is written, so a fault while reading it costs only
// the rest of the line.
TraceLine& TraceLine::Reply(char* text) {
  Address(reinterpret_cast<uintptr_t>(text));
  if (text == nullptr)
    return *this;
  WriteSoFar();
  MarkReading(HandedBack::kReply);
  size_t length = strlen(text);
  Add(" length=").Decimal(static_cast<long long>(length)).Add(" ").Quoted(text, length);
  MarkReading(HandedBack::kNothing);
  return *this;
}

// Each element goes through Value(const char*): a null element shows "null", a long one is cut at
// 256 bytes.
TraceLine& TraceLine::Vector(int count, char** vector, bool handed_back) {
  Address(reinterpret_cast<uintptr_t>(vector));
  if (vector == nullptr)
    return *this;
  if (handed_back) {
    WriteSoFar();
    MarkReading(HandedBack::kArguments);
  }
  Add("[");
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      Add(" ");
    Value(static_cast<const char*>(vector[i]));
  }
  if (handed_back)
    MarkReading(HandedBack::kNothing);
  return Add("]");
}

void TraceLine::End(long long microseconds) {
  Add(" after ").Decimal(microseconds).Add(" us");
  End();
}

// count_ is reset so that the next line never uses this line's count.
void TraceLine::End() {
  Add(kTraceLineEnd);
  Write();
  count_ = 0;
}

void TraceLine::Write() {
  // size_ is reset before the tracing test, so Put's loop goes on even with no trace.
  size_t size = size_;
  size_ = 0;
  if (!gTracing || size == 0)
    return;
  // Both line ends, "\n" and "\r\n", end in '\n'.
  gMidLine = text_[size - 1] != '\n';
  char reason[512];
  // A failed write costs one warning; gTracing is then false, so no further line reaches this
  // call.
  if (!WriteTraceFile(text_, size, reason, sizeof reason)) {
    gTracing = false;
    Warn("cannot write the trace %s: %s; going on without it", gPath, reason);
  }
}

}  // namespace velmora
