// The local time of day as the tests work it out, apart from the program's own
// way of doing it.
#ifndef VEXMOR_TESTS_TIME_ZONE_H_
#define VEXMOR_TESTS_TIME_ZONE_H_

#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

// Sets the time zone of this process, and of the programs it starts, for the
// life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = getenv("TZ");
    had_old_ = old != nullptr;
    if (had_old_)
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_old_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

// The local times of day, HH:MM:SS, of every second from `from` to `to`.
inline std::vector<std::string> TimesOfDay(time_t from, time_t to) {
  std::vector<std::string> times;
  for (time_t t = from; t <= to; ++t) {
    char stamp[16];
    struct tm local;
    localtime_r(&t, &local);
    strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    times.push_back(stamp);
  }
  return times;
}

#endif  // VEXMOR_TESTS_TIME_ZONE_H_
