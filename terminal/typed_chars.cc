/*
 * Converts between typed bytes and the wide characters a line editor works with, through mbrtowc
 * and wcrtomb with a fresh conversion state on each call, so no shift state carries over from one
 * character to the next.
 */
#include "terminal/typed_chars.h"

#include <limits.h>
#include <string.h>

static_assert(kTypedCharBytes >= MB_LEN_MAX, "room for any character of any locale");

size_t DecodeTypedChar(const char* bytes, size_t size, bool more, wchar_t* c) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  wchar_t decoded = 0;
  size_t taken = mbrtowc(&decoded, bytes, size, &state);
  if (taken == static_cast<size_t>(-2) && more)
    return 0;
  if (taken == static_cast<size_t>(-1) || taken == static_cast<size_t>(-2) ||
      (decoded >= kByteStandIn && decoded <= kByteStandIn + 0xFF)) {
    *c = kByteStandIn + static_cast<unsigned char>(bytes[0]);
    return 1;
  }
  *c = decoded;
  // The zero byte decodes to the zero character, and takes its one byte.
  return taken == 0 ? 1 : taken;
}

size_t EncodeTypedChar(wchar_t c, char* out) {
  if (c >= kByteStandIn && c <= kByteStandIn + 0xFF) {
    out[0] = static_cast<char>(c - kByteStandIn);
    return 1;
  }
  mbstate_t state;
  memset(&state, 0, sizeof state);
  size_t written = wcrtomb(out, c, &state);
  return written == static_cast<size_t>(-1) ? 0 : written;
}
