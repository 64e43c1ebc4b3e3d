// The time stamp of a command record, "[HH:MM:SS] COMMAND SENT: ", as the tests
// and the benchmark recognise it in what the program wrote. Free of the test
// framework, so that the benchmark can use it too.
#ifndef VEXMOR_TESTS_TIME_STAMP_H_
#define VEXMOR_TESTS_TIME_STAMP_H_

#include <stddef.h>

#include <string_view>

// What stands in a record in place of its stamp, where the tests expect one.
inline constexpr std::string_view kStampPlaceholder = "HH:MM:SS";
inline constexpr size_t kStampSize = kStampPlaceholder.size();
// What follows the stamp in a record.
inline constexpr std::string_view kAfterStamp = "] COMMAND SENT: ";

// Whether `text` is shaped as a stamp: three pairs of digits between colons.
inline bool IsStampShaped(std::string_view text) {
  if (text.size() != kStampSize)
    return false;
  for (size_t i = 0; i < kStampSize; ++i) {
    char c = text[i];
    if (i % 3 == 2 ? c != ':' : (c < '0' || c > '9'))
      return false;
  }
  return true;
}

// Whether `stamp` is a time of day: shaped as a stamp, with hours below 24 and
// minutes and seconds below 60.
inline bool IsTimeOfDay(std::string_view stamp) {
  auto number = [&](size_t at) { return (stamp[at] - '0') * 10 + (stamp[at + 1] - '0'); };
  return IsStampShaped(stamp) && number(0) < 24 && number(3) < 60 && number(6) < 60;
}

// Whether the stamp of a record starts at `at` in `text`: shaped as a stamp,
// with "[" before it and the rest of the record's head after it.
inline bool IsRecordStampAt(std::string_view text, size_t at) {
  return at >= 1 && at <= text.size() && text[at - 1] == '[' &&
         text.size() - at >= kStampSize + kAfterStamp.size() &&
         IsStampShaped(text.substr(at, kStampSize)) &&
         text.substr(at + kStampSize, kAfterStamp.size()) == kAfterStamp;
}

#endif  // VEXMOR_TESTS_TIME_STAMP_H_
