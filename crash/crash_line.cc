/*
 * Builds one crash or exit line in a fixed buffer without calling the C library. Hex and Decimal
 * format numbers into local arrays and pass them to Add, which copies bytes until kCapacity is
 * reached. Where and Exited test the CrashSite fields in a fixed order and append the first
 * matching phrase. End appends the line end into the two bytes kept beyond kCapacity.
 */
#include "crash/crash_line.h"

// Out of line, so that the few calls share one copy of each loop.

CrashLine& CrashLine::Add(const char* text) {
  for (; *text != '\0' && size_ < kCapacity; ++text)
    text_[size_++] = *text;
  return *this;
}

CrashLine& CrashLine::Hex(unsigned long value) {
  char digits[11] = "0x";
  // Digits are filled from index 9 down to 2, so only the low 32 bits appear; for example, 0x1F
  // becomes "0x0000001F".
  for (int i = 9; i >= 2; --i, value >>= 4)
    digits[i] = "0123456789ABCDEF"[value & 0xF];
  digits[10] = '\0';
  return Add(digits);
}

CrashLine& CrashLine::Decimal(unsigned long value) {
  char digits[24];  // the 20 digits of the largest 64-bit value, and a zero
  char* first = digits + sizeof digits - 1;
  *first = '\0';
  // A do-while loop, so a zero still produces "0".
  do {
    *--first = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return Add(first);
}

CrashLine& CrashLine::Where(const CrashSite& site) {
  Add("vexmor: ");
  // The order of these checks decides which phrase wins when several fields are set.
  if (!site.own_thread)
    return Add("the Velmora runtime failed on a thread of its own: ");
  if (site.loading != nullptr)
    return Add("the Velmora runtime failed while ").Add(site.loading).Add(" was loaded: ");
  if (site.entry != nullptr)
    return Add("the Velmora runtime failed in ").Add(site.entry).Add(": ");
  if (site.runtime_code && site.wound_down)
    return Add("the Velmora runtime failed as the process ended: ");
  if (site.runtime_code)
    return Add("the Velmora runtime failed in a handler of its own: ");
  if (site.reading != nullptr)
    return Add("the Velmora runtime's ").Add(site.reading).Add(" could not be read: ");
  return Add("vexmor itself failed: ");
}

bool CrashLine::RuntimeExit(const CrashSite& site) {
  // Exited relies on this: when RuntimeExit is true and neither earlier case holds, entry is
  // non-null.
  return !site.own_thread || site.loading != nullptr || site.entry != nullptr;
}

CrashLine& CrashLine::Exited(const CrashSite& site) {
  Add("vexmor: the Velmora runtime ended the process ");
  if (!site.own_thread)
    return Add("on a thread of its own");
  if (site.loading != nullptr)
    return Add("while ").Add(site.loading).Add(" was loaded");
  return Add("in ").Add(site.entry);
}

CrashLine& CrashLine::End(const char* line_end) {
  if (size_ > kCapacity)
    size_ = kCapacity;
  for (; *line_end != '\0' && size_ < sizeof text_; ++line_end)
    text_[size_++] = *line_end;
  return *this;
}
