// Fuzzes the bytes typed at a terminal through DecodeTypedChar and back through
// EncodeTypedChar, in the C locale and in C.UTF-8: whatever the bytes, they
// must come back exactly, each character must take at least one byte and no
// more than were there, and a character must decode the same whether its
// bytes came at once or one at a time.
#include <locale.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_check.h"
#include "terminal/typed_chars.h"

namespace {

void RoundTrip(const std::string& typed) {
  std::string back;
  size_t at = 0;
  while (at < typed.size()) {
    size_t left = typed.size() - at;
    wchar_t c = 0;
    size_t taken = DecodeTypedChar(typed.data() + at, left, false, &c);
    Check(taken >= 1 && taken <= left, "a character takes no byte, or more than there are");
    // As a terminal gives them, one byte at a time, with more to come.
    wchar_t one_by_one = 0;
    size_t seen = 1;
    size_t waited = 0;
    while ((waited = DecodeTypedChar(typed.data() + at, seen, seen < left, &one_by_one)) == 0)
      ++seen;
    Check(waited == taken && one_by_one == c, "bytes one at a time decode differently");
    char bytes[kTypedCharBytes];
    size_t written = EncodeTypedChar(c, bytes);
    back.append(bytes, written);
    at += taken;
  }
  if (back != typed)
    Fail("the bytes do not come back as typed", typed + "\n" + back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const locale_t kLocales[] = {
      newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr)),
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr)),
  };
  std::string typed(reinterpret_cast<const char*>(data), size);
  for (locale_t locale : kLocales) {
    Check(locale != static_cast<locale_t>(nullptr), "the locale is missing");
    locale_t old = uselocale(locale);
    RoundTrip(typed);
    uselocale(old);
  }
  return 0;
}
