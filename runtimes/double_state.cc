#include "runtimes/double_state.h"

#include <stdlib.h>
#include <string.h>

namespace velmora_double {

// TEXT repeated and cut to exactly size bytes, built by doubling so that even
// a one-byte pattern fills hundreds of MiB quickly.
Text FillText(const std::string& pattern, size_t size) {
  Text t(new char[size + 1]);
  size_t filled = pattern.size() < size ? pattern.size() : size;
  memcpy(t.get(), pattern.data(), filled);
  while (filled < size) {
    size_t n = filled < size - filled ? filled : size - filled;
    memcpy(t.get() + filled, t.get(), n);
    filled += n;
  }
  t[size] = '\0';
  return t;
}

[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "velmora test double: %s\n", what.c_str());
  abort();
}

}  // namespace velmora_double
