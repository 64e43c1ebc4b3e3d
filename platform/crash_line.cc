#include "platform/crash_line.h"

// Out of line, so that the few calls share one copy of each loop.

CrashLine& CrashLine::Add(const char* text) {
  for (; *text != '\0' && size_ < kCapacity; ++text)
    text_[size_++] = *text;
  return *this;
}

CrashLine& CrashLine::Hex(unsigned long value) {
  char digits[11] = "0x";
  for (int i = 9; i >= 2; --i, value >>= 4)
    digits[i] = "0123456789ABCDEF"[value & 0xF];
  digits[10] = '\0';
  return Add(digits);
}

CrashLine& CrashLine::Where(const char* entry) {
  Add("vexmor: ");
  if (entry == nullptr)
    return Add("vexmor itself failed: ");
  return Add("the Velmora runtime failed in ").Add(entry).Add(": ");
}
