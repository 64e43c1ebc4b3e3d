// The one line a crash writes, put together without the C library, which a
// signal handler must not call.
#ifndef VEXMOR_PLATFORM_CRASH_LINE_H_
#define VEXMOR_PLATFORM_CRASH_LINE_H_

#include <stddef.h>

class CrashLine {
 public:
  static constexpr size_t kCapacity = 256;

  CrashLine& Add(const char* text) {
    for (; *text != '\0' && size_ < kCapacity; ++text)
      text_[size_++] = *text;
    return *this;
  }
  // `value` as 0x and eight upper-case hexadecimal digits.
  CrashLine& Hex(unsigned long value) {
    char digits[11] = "0x";
    for (int i = 9; i >= 2; --i, value >>= 4)
      digits[i] = "0123456789ABCDEF"[value & 0xF];
    digits[10] = '\0';
    return Add(digits);
  }
  // "vexmor: ", then where the process failed: in the runtime entry point
  // `entry`, or, with none, in vexmor itself.
  CrashLine& Where(const char* entry) {
    Add("vexmor: ");
    if (entry == nullptr)
      return Add("vexmor itself failed: ");
    return Add("the Velmora runtime failed in ").Add(entry).Add(": ");
  }

  const char* data() const { return text_; }
  size_t size() const { return size_; }

 private:
  char text_[kCapacity];
  size_t size_ = 0;
};

#endif  // VEXMOR_PLATFORM_CRASH_LINE_H_
