// The one line a crash writes, put together without the C library, which a
// signal handler must not call.
#ifndef VEXMOR_PLATFORM_CRASH_LINE_H_
#define VEXMOR_PLATFORM_CRASH_LINE_H_

#include <stddef.h>

class CrashLine {
 public:
  static constexpr size_t kCapacity = 256;

  // Appends `text`, as much of it as there is room for.
  CrashLine& Add(const char* text);
  // Appends `value` as 0x and eight upper-case hexadecimal digits.
  CrashLine& Hex(unsigned long value);
  // Appends "vexmor: ", then where the process failed: in the runtime entry
  // point `entry`, or, with none, in vexmor itself.
  CrashLine& Where(const char* entry);

  const char* data() const { return text_; }
  size_t size() const { return size_; }

 private:
  char text_[kCapacity];
  size_t size_ = 0;
};

#endif  // VEXMOR_PLATFORM_CRASH_LINE_H_
