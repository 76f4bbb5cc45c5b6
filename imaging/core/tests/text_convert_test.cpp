// Conversions between 8-bit (UTF-8) text and UTF-16 buffers: sizes, the
// path buffer's cut at a whole character, and buffers that are too small.

#include <gtest/gtest.h>

#include <string>

#include "imaging/core/text_convert.h"
#include "platform/win/last_error.h"

namespace {

std::u16string Wide(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

TEST(TextConvert, AnsiToWide260CutsAtAWholeCharacterAndTerminates) {
  WCHAR buffer[kWidePathChars + 8];
  struct Case {
    const char* name;
    std::string ansi;
    std::u16string expected;
  } cases[] = {
      {"short", "C:\\Bilder\\sch\xC3\xB6n.jpg", u"C:\\Bilder\\sch\u00F6n.jpg"},
      {"null", "", u""},
      {"exactly 259", std::string(259, 'a'), std::u16string(259, u'a')},
      {"too long", std::string(300, 'b'), std::u16string(259, u'b')},
      // 258 letters and a character outside the basic plane (a surrogate
      // pair): the pair does not fit whole and is left out.
      {"pair at the cut", std::string(258, 'c') + "\xF0\x9F\x98\x80",
       std::u16string(258, u'c')},
      {"pair that fits", std::string(257, 'd') + "\xF0\x9F\x98\x80",
       std::u16string(257, u'd') + u"\U0001F600"},
      {"ill-formed byte", "a\xFFz", u"a\uFFFDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (WCHAR& w : buffer) w = u'#';
    const char* ansi = std::string(c.name) == "null" ? nullptr : c.ansi.c_str();
    EXPECT_EQ(AnsiToWide260(ansi, buffer), buffer);
    EXPECT_EQ(Wide(buffer), c.expected);
    EXPECT_EQ(buffer[kWidePathChars], u'#');  // nothing past the 260 characters
  }
  EXPECT_EQ(AnsiToWide260("x", nullptr), nullptr);
}

TEST(TextConvert, IntoCallerBuffersLikeTheSystemConversions) {
  // "Gr\u00FC\u00DFe" is 5 UTF-16 units and 7 UTF-8 bytes.
  const char* ansi = "Gr\xC3\xBC\xC3\x9F" "e";
  const WCHAR* wide = u"Gr\u00FC\u00DFe";

  EXPECT_EQ(AnsiToWide(ansi, nullptr, 0), 6);  // size query
  WCHAR w[6];
  EXPECT_EQ(AnsiToWide(ansi, w, 6), 6);
  EXPECT_EQ(Wide(w), u"Gr\u00FC\u00DFe");
  EXPECT_EQ(WideToAnsi(wide, nullptr, 0), 8);
  char a[8];
  EXPECT_EQ(WideToAnsi(wide, a, 8), 8);
  EXPECT_STREQ(a, ansi);

  // Too small: 0, the last error says why, and the buffer holds "".
  SetLastError(0);
  WCHAR shortWide[5] = {u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(AnsiToWide(ansi, shortWide, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(shortWide[0], 0);
  SetLastError(0);
  char shortAnsi[7] = "xxxxxx";
  EXPECT_EQ(WideToAnsi(wide, shortAnsi, 7), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(shortAnsi[0], 0);

  // Bad arguments.
  for (int result : {AnsiToWide(nullptr, w, 6), AnsiToWide(ansi, nullptr, 6), AnsiToWide(ansi, w, -1),
                     WideToAnsi(nullptr, a, 8), WideToAnsi(wide, nullptr, 8)}) {
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The empty string converts to its terminator alone.
  EXPECT_EQ(AnsiToWide("", w, 1), 1);
  EXPECT_EQ(w[0], 0);
}

TEST(TextConvert, AllocatedCopies) {
  auto wide = AnsiToWideAlloc("caf\xC3\xA9 \xF0\x9F\x98\x80");
  ASSERT_TRUE(wide);
  EXPECT_EQ(Wide(wide.get()), u"caf\u00E9 \U0001F600");
  auto back = WideToAnsiAlloc(wide.get());
  ASSERT_TRUE(back);
  EXPECT_STREQ(back.get(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  // An unpaired surrogate comes out as U+FFFD.
  const WCHAR lone[] = {u'a', 0xD800, u'b', 0};
  EXPECT_STREQ(WideToAnsiAlloc(lone).get(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(AnsiToWideAlloc(nullptr), nullptr);
  EXPECT_EQ(WideToAnsiAlloc(nullptr), nullptr);
  auto empty = AnsiToWideAlloc("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty[0], 0);
}

}  // namespace
