// The one line a crash writes, put together without the C library, which a
// signal handler must not call.
#ifndef VEXMOR_CRASH_CRASH_LINE_H_
#define VEXMOR_CRASH_CRASH_LINE_H_

#include <stddef.h>

// Where a fault, or an exit, happened.
struct CrashSite {
  // On the thread that started vexmor or the one that runs the program; any
  // other is the runtime's.
  bool own_thread;
  // The runtime library being loaded, or null.
  const char* loading;
  // The runtime entry point running, or null.
  const char* entry;
  // Whether the faulting instruction lies in the runtime library's code.
  bool runtime_code;
  // Whether the program has ended and the runtime has been wound down.
  bool wound_down;
  // What the program was reading of what the runtime handed back, in words
  // ("reply (LockResponse)"), or null.
  const char* reading;
};

class CrashLine {
 public:
  // Room for the text; a line end always fits after it. Enough for the
  // longest path of a runtime library and the fault.
  static constexpr size_t kCapacity = 4096 + 256;

  // Appends `text`, as much of it as there is room for.
  CrashLine& Add(const char* text);
  // Appends `value` as 0x and eight upper-case hexadecimal digits.
  CrashLine& Hex(unsigned long value);
  // Appends `value` in decimal digits.
  CrashLine& Decimal(unsigned long value);
  // Appends "vexmor: ", then where the process failed: on a thread that is not
  // vexmor's own, which can only be the runtime's; while the runtime library
  // was being loaded; in the runtime entry point that was running; in the
  // runtime's code outside its calls (a handler of its own, or its exit
  // handlers and destructors once the runtime was wound down); while vexmor
  // read what the runtime handed back, which is then the runtime's fault; or,
  // with none of these, in vexmor itself.
  CrashLine& Where(const CrashSite& site);
  // Whether an exit at `site` is the runtime's doing: on a thread of its own,
  // while it was loaded, or inside one of its calls.
  static bool RuntimeExit(const CrashSite& site);
  // Appends the line of such an exit, "vexmor: the Velmora runtime ended the
  // process" and where.
  CrashLine& Exited(const CrashSite& site);
  // Appends `line_end` ("\n" or "\r\n"), also when the text filled the line.
  CrashLine& End(const char* line_end);

  const char* data() const { return text_; }
  size_t size() const { return size_; }

 private:
  char text_[kCapacity + 2];
  size_t size_ = 0;
};

#endif  // VEXMOR_CRASH_CRASH_LINE_H_
