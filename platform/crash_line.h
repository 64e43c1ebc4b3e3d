// The one line a crash writes, put together without the C library, which a
// signal handler must not call.
#ifndef VEXMOR_PLATFORM_CRASH_LINE_H_
#define VEXMOR_PLATFORM_CRASH_LINE_H_

#include <stddef.h>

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
  // vexmor's own (`own_thread` false), which can only be the runtime's; while
  // the runtime library `loading` was being loaded; in the runtime entry point
  // `entry`; or, with none of these, in vexmor itself.
  CrashLine& Where(bool own_thread, const char* loading, const char* entry);
  // Appends `line_end` ("\n" or "\r\n"), also when the text filled the line.
  CrashLine& End(const char* line_end);

  const char* data() const { return text_; }
  size_t size() const { return size_; }

 private:
  char text_[kCapacity + 2];
  size_t size_ = 0;
};

#endif  // VEXMOR_PLATFORM_CRASH_LINE_H_
