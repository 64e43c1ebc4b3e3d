#include "session/exchange.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/time_zone.h"

namespace {

TEST(TimeOfDayTest, IsLocalTimeWithLeadingZeros) {
  struct Case {
    const char* zone;
    time_t when;
    const char* stamp;
  } cases[] = {
      {"UTC0", 9 * 3600 + 5 * 60 + 3, "09:05:03"},
      {"UTC0", 0, "00:00:00"},
      {"UTC0", 86399, "23:59:59"},
      // Five and a half hours east of UTC: 09:05:03 UTC is 14:35:03 there.
      {"XST-5:30", 9 * 3600 + 5 * 60 + 3, "14:35:03"},
      // Three hours west: the day before, 21:00:00.
      {"YST3", 0, "21:00:00"},
      // Past any year the platform can tell.
      {"UTC0", std::numeric_limits<time_t>::max(), "??:??:??"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    char stamp[kTimeStampSize];
    FormatTimeOfDay(c.when, stamp);
    EXPECT_STREQ(stamp, c.stamp) << c.zone << " " << c.when;
  }
}

}  // namespace
