/*
 * Pins down who owns what in VARIANT and CComVariant. The first tests use the plain functions, the
 * later ones the holder built on them. Strings are checked by comparing pointers as well as
 * content, since a copy must be a separate block, and objects by the reference count and destroyed
 * flag of CountedObject, which show an extra or a lost reference at once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "platform/com/tests/counted_object.h"
#include "platform/com/variant.h"

namespace {

TEST(VariantTest, InitAndClearOfPlainValues) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  v.vt = VT_I4;
  v.lVal = 7;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(VariantTest, CopyOfStringIsDeepAndClearFreesIt) {
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  // The NUL in the middle makes the length matter: a copy that stopped at a terminator would have
  // length 1 instead of 3.
  const char16_t text[] = {u'a', 0, u'b'};
  src.bstrVal = SysAllocStringLen(text, 3);

  VARIANT dest;
  VariantInit(&dest);
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_NE(dest.bstrVal, src.bstrVal);
  EXPECT_EQ(SysStringLen(dest.bstrVal), 3u);  // embedded NUL kept
  EXPECT_EQ(std::u16string(dest.bstrVal, 3), std::u16string(text, 3));

  // Clearing the copy leaves the source intact (no shared string).
  EXPECT_EQ(VariantClear(&dest), S_OK);
  EXPECT_EQ(dest.vt, VT_EMPTY);
  EXPECT_EQ(std::u16string(src.bstrVal, 3), std::u16string(text, 3));

  // A null string copies as a null string.
  VARIANT nullString;
  VariantInit(&nullString);
  nullString.vt = VT_BSTR;
  nullString.bstrVal = nullptr;
  ASSERT_EQ(VariantCopy(&dest, &nullString), S_OK);
  EXPECT_EQ(dest.vt, VT_BSTR);
  EXPECT_EQ(dest.bstrVal, nullptr);

  // Copying over a variant that holds a string frees the old one.
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  // The first copy replaced a null string; only this second one finds a real string in dest to
  // free.
  ASSERT_EQ(VariantCopy(&dest, &src), S_OK);
  EXPECT_EQ(VariantCopy(&src, &src), S_OK);  // onto itself: unchanged
  EXPECT_EQ(SysStringLen(src.bstrVal), 3u);
  VariantClear(&dest);
  VariantClear(&src);
}

TEST(VariantTest, CopyAndClearOfObjectCountReferences) {
  bool destroyed = false;
  auto* object = new CountedObject(&destroyed);

  VARIANT a;
  VariantInit(&a);
  a.vt = VT_UNKNOWN;
  // No AddRef here: the reference from new passes to the variant, so clearing it takes the place
  // of our own Release.
  a.punkVal = object;  // takes our reference
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(b.punkVal, a.punkVal);
  EXPECT_EQ(object->Refs(), 2u);
  // The count goes 2, 3, 2: the copy adds its reference before the old one is released, so the
  // object cannot die in between.
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);  // old reference released, new one added
  EXPECT_EQ(object->Refs(), 2u);

  EXPECT_EQ(VariantClear(&a), S_OK);
  EXPECT_EQ(object->Refs(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_TRUE(destroyed);

  // A null object is carried without counting.
  a.vt = VT_UNKNOWN;
  a.punkVal = nullptr;
  EXPECT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(VariantClear(&b), S_OK);
}

TEST(VariantTest, UnsupportedTypesAreRefusedAndLeftAlone) {
  // Flag bits count as part of the kind: VT_BSTR | VT_BYREF is 0x4008, which differs from VT_BSTR
  // and is refused.
  const VARTYPE refused[] = {VT_NULL, VT_I2, VT_DISPATCH, VT_VARIANT, VT_DECIMAL, VT_BSTR | VT_BYREF,
                             VT_I4 | VT_ARRAY, 0x7FFF};
  for (VARTYPE vt : refused) {
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = vt;
    // The payload is no valid pointer, so the kind must be refused before anything is freed or
    // released through it.
    odd.llVal = 0x1234;
    EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE) << vt;
    EXPECT_EQ(odd.vt, vt);

    CComVariant dest(u"kept");
    EXPECT_EQ(VariantCopy(&dest, &odd), DISP_E_BADVARTYPE) << vt;
    EXPECT_EQ(dest.vt, VT_BSTR);  // not cleared by a refused copy
    EXPECT_EQ(std::u16string(dest.bstrVal), u"kept");
    // A constructor has no HRESULT to return, so the refusal arrives as an exception.
    EXPECT_THROW(CComVariant{odd}, std::invalid_argument);
  }
}

TEST(VariantTest, HolderConstructorsGiveTheirKinds) {
  struct Case {
    CComVariant value;
    VARTYPE vt;
  };
  const Case cases[] = {
      {CComVariant(), VT_EMPTY},      {CComVariant(-5), VT_I4},       {CComVariant(5u), VT_UI4},
      {CComVariant(LONGLONG{1} << 40), VT_I8}, {CComVariant(2.5), VT_R8}, {CComVariant(true), VT_BOOL},
      {CComVariant(u"w"), VT_BSTR},  {CComVariant("n"), VT_BSTR},    {CComVariant(CComBSTR("b")), VT_BSTR},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.vt, c.vt);
  EXPECT_EQ(CComVariant(-5).lVal, -5);
  EXPECT_EQ(CComVariant(5u).ulVal, 5u);
  // 2^40 does not fit in 32 bits, so a value narrowed on the way would fail here.
  EXPECT_EQ(CComVariant(LONGLONG{1} << 40).llVal, LONGLONG{1} << 40);
  EXPECT_EQ(CComVariant(2.5).dblVal, 2.5);
  EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
  EXPECT_EQ(CComVariant(false).boolVal, VARIANT_FALSE);
  EXPECT_EQ(BstrToUtf8(CComVariant("€ sign").bstrVal), "€ sign");
  // The cast picks the overload, as a bare nullptr would fit several pointer constructors.
  EXPECT_EQ(CComVariant(static_cast<const OLECHAR*>(nullptr)).bstrVal, nullptr);
}

TEST(VariantTest, HolderOwnsItsObjectReference) {
  bool destroyed = false;
  auto* object = new CountedObject(&destroyed);
  {
    CComVariant v(static_cast<IUnknown*>(object));
    EXPECT_EQ(v.vt, VT_UNKNOWN);
    // One reference is the local one, the other belongs to v.
    EXPECT_EQ(object->Refs(), 2u);
    CComVariant copy(v);
    EXPECT_EQ(object->Refs(), 3u);
    CComVariant moved(std::move(copy));
    // The moved-from holder must be VT_EMPTY, or its destructor would release a reference that
    // moved now owns.
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(object->Refs(), 3u);
    EXPECT_TRUE(moved == v);
    moved = CComVariant(1);
    // Assigning the integer releases the reference held by moved, leaving those of v and the local
    // pointer.
    EXPECT_EQ(object->Refs(), 2u);
  }
  EXPECT_EQ(object->Refs(), 1u);
  object->Release();
  EXPECT_TRUE(destroyed);
}

TEST(VariantTest, HolderAttachDetachAndEquality) {
  CComVariant a("text");
  VARIANT raw;
  VariantInit(&raw);
  // Detach clears its target first, so raw had to be initialised above.
  ASSERT_EQ(a.Detach(&raw), S_OK);
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(raw.vt, VT_BSTR);

  CComVariant b(7);
  ASSERT_EQ(b.Attach(&raw), S_OK);
  // Ownership has passed to b, so raw needs no clearing.
  EXPECT_EQ(raw.vt, VT_EMPTY);
  EXPECT_EQ(BstrToUtf8(b.bstrVal), "text");

  EXPECT_TRUE(b == CComVariant("text"));
  EXPECT_FALSE(b == CComVariant("texT"));
  EXPECT_FALSE(CComVariant(1) == CComVariant(1u));  // kinds differ
  EXPECT_TRUE(CComVariant() == CComVariant());

  CComVariant c;
  c = b;
  // Copy assignment duplicates the string, so the pointers differ while the contents compare
  // equal.
  EXPECT_NE(c.bstrVal, b.bstrVal);
  EXPECT_TRUE(c == b);
  EXPECT_EQ(c.Clear(), S_OK);
  EXPECT_EQ(c.vt, VT_EMPTY);
}

}  // namespace
