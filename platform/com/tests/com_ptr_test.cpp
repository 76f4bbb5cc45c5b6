/*
 * Tests when CComPtr adds and releases references. The tests watch the count of a CountedObject
 * and a flag that it sets when destroyed. A new object starts with one reference: some tests keep
 * it themselves, so that the object outlives the pointers, and others give it to a pointer with
 * Attach.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/tests/counted_object.h"

namespace {

TEST(ComPtrTest, CopyAddsAndDestructionReleases) {
  bool destroyed = false;
  auto* object = new CountedObject(&destroyed);  // one reference, ours
  {
    CComPtr<ITestAdder> a(object);
    EXPECT_EQ(object->Refs(), 2u);
    {
      CComPtr<ITestAdder> b(a);
      EXPECT_EQ(object->Refs(), 3u);
      CComPtr<ITestAdder> c;
      // Counts so far: the test's own, a and b make 3, and c makes 4.
      c = b;
      EXPECT_EQ(object->Refs(), 4u);
      c = a;  // the same object again: no change
      EXPECT_EQ(object->Refs(), 4u);
    }
    // b and c went with the inner scope, leaving the test's reference and a's.
    EXPECT_EQ(object->Refs(), 2u);
  }
  EXPECT_EQ(object->Refs(), 1u);
  object->Release();
  EXPECT_TRUE(destroyed);
}

TEST(ComPtrTest, MoveHandsTheReferenceOver) {
  bool destroyed = false;
  CComPtr<ITestAdder> a;
  a.Attach(new CountedObject(&destroyed));
  // Only a plain pointer for reading the count; it holds no reference and must not be used once
  // the object is destroyed.
  auto* object = static_cast<CountedObject*>(a.Get());
  CComPtr<ITestAdder> b(std::move(a));
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(object->Refs(), 1u);
  CComPtr<ITestAdder> c;
  c = std::move(b);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(object->Refs(), 1u);
  CComPtr<ITestAdder>& same = c;
  c = std::move(same);  // self-move keeps the object
  EXPECT_FALSE(destroyed);
  // The moves left c with the sole reference, so this release destroys the object.
  c.Release();
  EXPECT_EQ(c.Get(), nullptr);
  EXPECT_TRUE(destroyed);
}

TEST(ComPtrTest, SelfAssignmentKeepsTheLastReference) {
  bool destroyed = false;
  CComPtr<ITestAdder> a;
  a.Attach(new CountedObject(&destroyed));
  ITestAdder* raw = a;
  // The pointer holds the only reference; releasing first would destroy the object that is about
  // to be assigned.
  a = raw;  // must AddRef before it releases
  EXPECT_FALSE(destroyed);
  const CComPtr<ITestAdder>& same = a;
  a = same;
  EXPECT_FALSE(destroyed);
  a = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST(ComPtrTest, AttachAndDetachDoNotCount) {
  bool destroyedA = false;
  bool destroyedB = false;
  auto* first = new CountedObject(&destroyedA);
  auto* second = new CountedObject(&destroyedB);
  {
    CComPtr<ITestAdder> p;
    p.Attach(first);
    EXPECT_EQ(first->Refs(), 1u);
    p.Attach(second);  // the first one's reference is released
    EXPECT_TRUE(destroyedA);
    // Detach empties p without a release, so the end of the scope does not touch the second object
    // and the test must release it.
    ITestAdder* detached = p.Detach();
    EXPECT_EQ(detached, second);
    EXPECT_EQ(second->Refs(), 1u);
  }
  EXPECT_FALSE(destroyedB);
  second->Release();
  EXPECT_TRUE(destroyedB);
}

// An out-parameter filler in the usual form.
HRESULT FillOut(CountedObject* source, ITestAdder** out) {
  *out = source;
  // The out-parameter carries a reference of its own, which p owns afterwards.
  source->AddRef();
  return S_OK;
}

TEST(ComPtrTest, AddressOfReleasesWhatWasHeld) {
  bool destroyedA = false;
  bool destroyedB = false;
  CComPtr<ITestAdder> p;
  p.Attach(new CountedObject(&destroyedA));
  auto* second = new CountedObject(&destroyedB);
  ASSERT_EQ(FillOut(second, &p), S_OK);
  EXPECT_TRUE(destroyedA);  // not leaked by the refill
  EXPECT_EQ(p.Get(), second);
  // One reference is the test's own and one came through FillOut.
  EXPECT_EQ(second->Refs(), 2u);
  second->Release();
  p.Release();
  EXPECT_TRUE(destroyedB);
}

TEST(ComPtrTest, QueryInterfaceToAnotherPointer) {
  bool destroyed = false;
  CComPtr<ITestAdder> adder;
  adder.Attach(new CountedObject(&destroyed));
  auto* object = static_cast<CountedObject*>(adder.Get());

  CComPtr<IUnknown> unknown;
  ASSERT_EQ(adder.QueryInterface(unknown), S_OK);
  // A successful query adds a reference: adder and unknown make 2, and back makes 3 below.
  EXPECT_EQ(object->Refs(), 2u);

  CComPtr<ITestAdder> back;
  ASSERT_EQ(unknown.QueryInterface(&back), S_OK);
  EXPECT_EQ(back, adder);
  LONG sum = 0;
  EXPECT_EQ(back->Add(40, 2, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  CComPtr<ITestMissing> missing;
  EXPECT_EQ(adder.QueryInterface(missing), E_NOINTERFACE);
  EXPECT_FALSE(missing);
  // The failed query left the count at 3.
  EXPECT_EQ(object->Refs(), 3u);

  CComPtr<ITestAdder> empty;
  EXPECT_EQ(empty.QueryInterface(unknown), E_POINTER);
  EXPECT_FALSE(unknown);  // emptied, previous reference released
  // Only adder and back still hold the object.
  EXPECT_EQ(object->Refs(), 2u);

  ITestAdder* copy = nullptr;
  EXPECT_EQ(adder.CopyTo(&copy), S_OK);
  EXPECT_EQ(object->Refs(), 3u);
  copy->Release();
  // After copy's release two references are left, adder's and back's; the second of these releases
  // destroys the object.
  adder.Release();
  back.Release();
  EXPECT_TRUE(destroyed);
}

}  // namespace
