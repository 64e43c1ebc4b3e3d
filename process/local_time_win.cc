#include "process/local_time.h"

// 32-bit mingw-w64 makes time_t 32 bits unless told otherwise (the build does),
// and such a clock stops in 2038.
static_assert(sizeof(time_t) == 8, "time_t must be 64 bits");

bool LocalTime(time_t when, struct tm* out) {
  return localtime_s(out, &when) == 0;
}
