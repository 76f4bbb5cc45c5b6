/*
 * Checks GUID values in the forms they take: text, struct fields, raw bytes and hash keys. One
 * sample value runs through nearly all of it, first in compile-time assertions on the literal
 * parser, then in tests of the formatter and the runtime parser. The two parsers differ: MakeGuid
 * takes text with or without braces, while ParseGuid insists on them and returns an empty optional
 * for bad text. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <unordered_set>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace {

// All sixteen bytes of the sample differ, so a swapped, lost or repeated byte changes the value
// and shows up in a comparison.
constexpr GUID kSample = MakeGuid("{01234567-89AB-CDEF-FEDC-BA9876543210}");

// Checked by the compiler: the literal parser runs at compile time.
static_assert(kSample.Data1 == 0x01234567u && kSample.Data2 == 0x89AB && kSample.Data3 == 0xCDEF);
// Data4 is filled in text order from the last two groups: FEDC gives its first two bytes, and the
// twelve digits after the last dash give the other six.
static_assert(kSample.Data4[0] == 0xFE && kSample.Data4[7] == 0x10);
static_assert(MakeGuid("01234567-89ab-cdef-fedc-ba9876543210") == kSample);
static_assert(IID_IUnknown == GUID{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}});
static_assert(IID_IClassFactory == GUID{1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}});

TEST(GuidTest, FormatsUpperCaseAndParsesBack) {
  EXPECT_EQ(FormatGuid(kSample), "{01234567-89AB-CDEF-FEDC-BA9876543210}");
  EXPECT_EQ(FormatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(FormatGuid(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");

  const GUID values[] = {kSample, GUID_NULL, IID_IClassFactory,
                         {0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  // Besides the sample, the round trip covers all zeros, which need leading zeros printed, and all
  // ones, the largest value of each field.
  for (const GUID& g : values) {
    const std::optional<GUID> back = ParseGuid(FormatGuid(g));
    ASSERT_TRUE(back.has_value()) << FormatGuid(g);
    EXPECT_EQ(*back, g);
  }
}

TEST(GuidTest, ParseAcceptsEitherCase) {
  EXPECT_EQ(ParseGuid("{01234567-89ab-cdef-fedc-ba9876543210}"), kSample);
  EXPECT_EQ(ParseGuid("{01234567-89Ab-cDeF-FeDc-bA9876543210}"), kSample);
}

// Most entries are the valid text with one change. The sign, prefix and inner blank keep the full
// length and are forms that number parsers such as strtoul accept, so each position has to be
// checked as a hex digit.
TEST(GuidTest, ParseRejectsMalformedText) {
  const char* const cases[] = {
      "",
      "{}",
      "01234567-89AB-CDEF-FEDC-BA9876543210",        // no braces
      "{01234567-89AB-CDEF-FEDC-BA9876543210",       // no closing brace
      "01234567-89AB-CDEF-FEDC-BA9876543210}",       // no opening brace
      "(01234567-89AB-CDEF-FEDC-BA9876543210)",      // wrong brackets
      "{01234567-89AB-CDEF-FEDC-BA987654321}",       // one digit short
      "{01234567-89AB-CDEF-FEDC-BA98765432100}",     // one digit long
      "{01234567-89AB-CDEF-FEDC-BA9876543210}x",     // trailing text
      " {01234567-89AB-CDEF-FEDC-BA9876543210}",     // leading blank
      "{0123456789AB-CDEF-FEDC-BA9876543210-}",      // dash moved
      "{01234567_89AB_CDEF_FEDC_BA9876543210}",      // wrong separators
      "{01234567-89AB-CDEF-FEDCBA-9876543210}",      // last group split wrongly
      "{0123456G-89AB-CDEF-FEDC-BA9876543210}",      // not hex
      "{01234567-89AB-CDEF-FEDC-BA987654321Z}",      // not hex at the end
      "{+1234567-89AB-CDEF-FEDC-BA9876543210}",      // sign
      "{0x234567-89AB-CDEF-FEDC-BA9876543210}",      // prefix
      "{ 1234567-89AB-CDEF-FEDC-BA9876543210}",      // blank inside
      "{01234567-89AB-CDEF-FEDC-BA98765432\xC3\xA9}",  // non-ASCII
  };
  for (const char* text : cases) {
    EXPECT_FALSE(ParseGuid(text).has_value()) << "accepted: \"" << text << "\"";
  }
  // An embedded NUL is not the end of the text.
  std::string withNul = FormatGuid(kSample);
  // The text has 38 characters, and index 35 is the last digit but one. The length stays right, so
  // the NUL itself has to be refused as a digit.
  withNul[35] = '\0';
  EXPECT_FALSE(ParseGuid(withNul).has_value());
}

// The first three fields are stored low byte first, so 0x01234567 becomes 67 45 23 01, while the
// bytes of Data4 keep their text order.
TEST(GuidTest, MemoryAndFileLayoutIsLittleEndian) {
  const std::uint8_t expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                     0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  const auto bytes = GuidToBytes(kSample);
  EXPECT_EQ(0, std::memcmp(bytes.data(), expected, 16));
  EXPECT_EQ(0, std::memcmp(&kSample, expected, 16));  // in memory as in files
  EXPECT_EQ(GuidFromBytes(expected), kSample);
}

TEST(GuidTest, ComparisonAndHashing) {
  GUID other = kSample;
  EXPECT_TRUE(IsEqualGUID(other, kSample));
  // Flips the lowest bit of the last byte, 0x10 to 0x11, so the comparison must reach the very end
  // to see a difference.
  other.Data4[7] ^= 1;
  EXPECT_FALSE(IsEqualGUID(other, kSample));
  EXPECT_NE(other, kSample);
  EXPECT_TRUE(GUID_NULL < kSample);

  // Five distinct values, two of them one bit apart, must all be kept. The lookup uses a freshly
  // parsed GUID, so it succeeds by value.
  std::unordered_set<GUID> set = {kSample, other, GUID_NULL, IID_IUnknown, IID_IClassFactory};
  EXPECT_EQ(set.size(), 5u);
  EXPECT_EQ(set.count(MakeGuid("{01234567-89AB-CDEF-FEDC-BA9876543210}")), 1u);
}

}  // namespace
