/*
 * Tests the BSTR functions and their holder CComBSTR. The first tests pin down the memory layout:
 * a 4-byte count of bytes before the text, and a NUL character after it that is not counted. The
 * later ones cover reallocation and then the holder's conversions and ownership. Strings from the
 * plain functions are freed by hand, unless a holder has taken them over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/com/bstr.h"

namespace {

// The prefix lies just before the address that a BSTR points to, so it is read 4 bytes back;
// memcpy avoids reading it through a pointer of another type.
std::uint32_t PrefixOf(BSTR b) {
  std::uint32_t n = 0;
  std::memcpy(&n, reinterpret_cast<const char*>(b) - 4, 4);
  return n;
}

TEST(BstrTest, AllocationLayout) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  // Three characters of two bytes each: length 3, byte length and prefix 6.
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(PrefixOf(b), 6u);  // byte count just before the text
  EXPECT_EQ(b[3], u'\0');
  EXPECT_EQ(std::u16string(b), u"abc");
  SysFreeString(b);

  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
}

TEST(BstrTest, NullIsAnEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  EXPECT_EQ(BstrToUtf8(nullptr), "");
}

TEST(BstrTest, EmbeddedNulsAreKept) {
  const char16_t text[] = {u'a', 0, u'b', 0, u'c'};
  BSTR b = SysAllocStringLen(text, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  // The length must be passed on; a string built from the pointer alone would stop at the first
  // NUL, after "a".
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), std::u16string(text, 5));
  EXPECT_EQ(b[5], u'\0');

  CComBSTR copy;
  // Attach takes b over, so the test does not free it.
  copy.Attach(b);
  CComBSTR second(copy);
  EXPECT_EQ(second.Length(), 5u);
  EXPECT_EQ(second, copy);
  EXPECT_EQ(BstrToUtf8(second), std::string("a\0b\0c", 5));
}

TEST(BstrTest, LengthWithoutSourceIsZeroed) {
  BSTR b = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  // Index 4 is the terminator, so the loop covers five characters.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(b[i], u'\0');
  SysFreeString(b);
}

TEST(BstrTest, ByteLengthKeepsOddBytes) {
  BSTR b = SysAllocStringByteLen("xyz", 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  // 3 bytes hold one whole character, as 3 / 2 rounds down; the odd byte shows only in the byte
  // length.
  EXPECT_EQ(SysStringLen(b), 1u);
  EXPECT_EQ(0, std::memcmp(b, "xyz", 3));
  // A whole NUL character follows the odd byte.
  EXPECT_EQ(reinterpret_cast<const char*>(b)[3], '\0');
  EXPECT_EQ(b[2], u'\0');
  SysFreeString(b);

  BSTR zeroed = SysAllocStringByteLen(nullptr, 5);
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(reinterpret_cast<const char*>(zeroed)[i], 0);
  SysFreeString(zeroed);
}

TEST(BstrTest, LengthThatDoesNotFitThePrefixIsRefused) {
  // 0x80000000 characters would need 0x100000000 bytes, one more than 32 bits can hold.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(BstrTest, Reallocation) {
  BSTR b = SysAllocString(u"first");
  ASSERT_TRUE(SysReAllocString(&b, u"second value"));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"second value");

  // From inside the string itself.
  ASSERT_TRUE(SysReAllocString(&b, b + 7));
  // Index 7 of "second value" is where "value" starts. The source lies in the string being
  // replaced, so it must be copied before the old block goes.
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"value");
  // Three characters from index 1 of "value" are "alu", again from inside the old string.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 1, 3));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"alu");

  // Without a source: old characters kept up to the new length, rest zero.
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 5));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), std::u16string(u"alu\0\0", 5));
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"al");

  // A null source is no failure: the string is freed, b becomes null and the call returns true.
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  ASSERT_TRUE(SysReAllocStringLen(&b, u"xy", 2));  // from null
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"xy");

  // A refused length leaves the string as it was.
  EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0x80000000u));
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"xy");
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
  SysFreeString(b);
}

TEST(BstrTest, HolderConvertsUtf8) {
  CComBSTR text("Grüße \xF0\x9F\x98\x80");  // BMP and a surrogate pair
  // Six characters up to and with the space, plus two for the surrogate pair.
  EXPECT_EQ(text.Length(), 8u);
  EXPECT_EQ(text.View(), u"Grüße \U0001F600");
  EXPECT_EQ(text.ToUtf8(), "Grüße \xF0\x9F\x98\x80");

  CComBSTR empty("");
  // An empty text is still allocated, unlike a holder made without one, yet the two compare equal
  // below.
  EXPECT_NE(empty.m_str, nullptr);
  EXPECT_EQ(empty.Length(), 0u);
  CComBSTR null;
  EXPECT_EQ(null.m_str, nullptr);
  EXPECT_EQ(null, empty);  // both empty
  EXPECT_EQ(null.ToUtf8(), "");
}

TEST(BstrTest, HolderCopyMoveAttachDetach) {
  CComBSTR a(u"value");
  CComBSTR b(a);
  EXPECT_NE(a.m_str, b.m_str);  // a deep copy
  EXPECT_EQ(a, b);

  BSTR original = a.m_str;
  CComBSTR c(std::move(a));
  EXPECT_EQ(c.m_str, original);
  EXPECT_EQ(a.m_str, nullptr);

  a = c;
  EXPECT_EQ(a, c);
  EXPECT_NE(a.m_str, c.m_str);
  // The alias makes this a self-assignment, which must not free the text before copying it.
  const CComBSTR& same = a;
  a = same;
  EXPECT_EQ(a.View(), u"value");

  a = u"other";
  EXPECT_EQ(a.View(), u"other");
  a = std::string("utf8 text");
  EXPECT_EQ(a.View(), u"utf8 text");
  a = static_cast<const OLECHAR*>(a.m_str);  // from its own string
  EXPECT_EQ(a.View(), u"utf8 text");

  // Detach gives up ownership without freeing; until d attaches the string, nobody else would free
  // it.
  BSTR detached = c.Detach();
  EXPECT_EQ(c.m_str, nullptr);
  EXPECT_EQ(detached, original);
  CComBSTR d;
  d.Attach(detached);
  EXPECT_EQ(d.View(), u"value");

  BSTR out = nullptr;
  // CopyTo makes a string of its own for the caller, who frees it while d keeps its text.
  EXPECT_EQ(d.CopyTo(&out), S_OK);
  EXPECT_EQ(std::u16string(out, SysStringLen(out)), u"value");
  SysFreeString(out);

  // The out-parameter slot frees what was held first.
  CComBSTR filled(u"to be replaced");
  BSTR* slot = &filled;
  // Taking the address has already freed the old text, so a callee may write to the slot without a
  // leak.
  EXPECT_EQ(*slot, nullptr);
  *slot = SysAllocString(u"new");
  EXPECT_EQ(filled.View(), u"new");
}

}  // namespace
