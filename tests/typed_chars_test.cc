// The bytes typed at a terminal, as the line editor is given them and back.
#include "terminal/typed_chars.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <vector>

namespace {

// Runs the calling thread in `name`'s LC_CTYPE for as long as it lives.
class InCtype {
 public:
  explicit InCtype(const char* name)
      : locale_(newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) {
    if (locale_ != static_cast<locale_t>(nullptr))
      old_ = uselocale(locale_);
  }
  ~InCtype() {
    if (locale_ != static_cast<locale_t>(nullptr)) {
      uselocale(old_);
      freelocale(locale_);
    }
  }
  bool ok() const { return locale_ != static_cast<locale_t>(nullptr); }

 private:
  locale_t locale_;
  locale_t old_ = static_cast<locale_t>(nullptr);
};

// Decodes all of `bytes`, as they come when nothing more follows.
std::vector<wchar_t> Decode(const std::string& bytes) {
  std::vector<wchar_t> chars;
  for (size_t at = 0; at < bytes.size();) {
    wchar_t c = 0;
    size_t taken = DecodeTypedChar(bytes.data() + at, bytes.size() - at, false, &c);
    if (taken == 0)
      break;
    chars.push_back(c);
    at += taken;
  }
  return chars;
}

std::string Encode(const std::vector<wchar_t>& chars) {
  std::string bytes;
  for (wchar_t c : chars) {
    char out[kTypedCharBytes];
    bytes.append(out, EncodeTypedChar(c, out));
  }
  return bytes;
}

TEST(TypedChars, EachByteIsACharacterOfTheLocaleOrItsOwnStandIn) {
  const wchar_t kE9 = kByteStandIn + 0xE9;
  const wchar_t kC3 = kByteStandIn + 0xC3;
  const wchar_t kA9 = kByteStandIn + 0xA9;
  struct Case {
    const char* locale;
    std::string bytes;
    std::vector<wchar_t> chars;
  } cases[] = {
      {"C", "ab", {L'a', L'b'}},
      {"C", "\xc3\xa9", {kC3, kA9}},
      {"C", "\xe9", {kE9}},
      {"C.UTF-8", "a\xc3\xa9", {L'a', 0xE9}},
      {"C.UTF-8", "\xe9 x", {kE9, L' ', L'x'}},
      {"C.UTF-8", "x\xc3", {L'x', kC3}},
      {"C.UTF-8", "\xc3x", {kC3, L'x'}},
      {"C.UTF-8", "\xe2\x82\xac", {0x20AC}},
      // A surrogate's own encoding is no character: its bytes stand for
      // themselves, so that no character typed is taken for a stand-in.
      {"C.UTF-8", "\xed\xb3\xa9", {kByteStandIn + 0xED, kByteStandIn + 0xB3, kA9}},
      {"C.UTF-8", std::string(1, '\0'), {L'\0'}},
  };
  for (const Case& c : cases) {
    InCtype ctype(c.locale);
    ASSERT_TRUE(ctype.ok()) << c.locale;
    EXPECT_EQ(Decode(c.bytes), c.chars) << c.locale << " " << c.bytes;
    EXPECT_EQ(Encode(c.chars), c.bytes) << c.locale << " " << c.bytes;
  }
}

TEST(TypedChars, ACharacterCutShortWaitsForMoreWhenMoreMayCome) {
  InCtype ctype("C.UTF-8");
  ASSERT_TRUE(ctype.ok());
  wchar_t c = 0;
  EXPECT_EQ(DecodeTypedChar("\xe2\x82", 2, true, &c), 0u);
  EXPECT_EQ(DecodeTypedChar("\xe2\x82", 2, false, &c), 1u);
  EXPECT_EQ(c, kByteStandIn + 0xE2);
  EXPECT_EQ(DecodeTypedChar("\xe2\x82\xac", 3, true, &c), 3u);
  EXPECT_EQ(c, 0x20AC);
}

TEST(TypedChars, ACharacterTheLocaleCannotWriteHasNoBytes) {
  InCtype ctype("C");
  ASSERT_TRUE(ctype.ok());
  char out[kTypedCharBytes];
  EXPECT_EQ(EncodeTypedChar(0x20AC, out), 0u);
}

}  // namespace
