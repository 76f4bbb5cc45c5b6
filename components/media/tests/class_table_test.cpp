// The activation entry of the media players over its class table: tests'
// classes cover the built-in ones for their own time, the newest wins, and
// what the table does not hold goes to the component runtime.

#include "components/media/class_table.h"

#include <gtest/gtest.h>

#include "platform/com/local_object.h"

namespace {

constexpr CLSID kTableTestClass = MakeGuid("{5B0C3F0E-41D2-4C6A-9E55-7A0D6C1B2E01}");

// An object that only tells which registration made it.
struct ITableTestThing : IUnknown {
  virtual int Maker() = 0;
};
constexpr IID IID_ITableTestThing = MakeGuid("{5B0C3F0E-41D2-4C6A-9E55-7A0D6C1B2E02}");

}  // namespace

CORVALA_DECLARE_IID(ITableTestThing, IID_ITableTestThing);

namespace {

class CTableTestThing final : public CLocalComObject<CTableTestThing, ITableTestThing> {
 public:
  explicit CTableTestThing(int maker) : m_maker(maker) {}
  int Maker() override { return m_maker; }

 private:
  int m_maker;
};

MediaClassCreator MakeTableTestClass(int maker) {
  return [maker](REFIID riid, void** out) {
    auto* thing = new CTableTestThing(maker);  // owned by its reference count from here
    thing->AddRef();
    const HRESULT hr = thing->QueryInterface(riid, out);
    thing->Release();
    return hr;
  };
}

int MakerOfNew() {
  void* out = nullptr;
  const HRESULT hr = MediaCoCreateInstance(kTableTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_ITableTestThing, &out);
  if (FAILED(hr)) {
    EXPECT_EQ(out, nullptr);
    return static_cast<int>(hr);
  }
  auto* thing = static_cast<ITableTestThing*>(out);
  const int maker = thing->Maker();
  thing->Release();
  return maker;
}

TEST(MediaClassTableTest, NewestRegistrationWinsAndRevokingUncoversTheOlder) {
  EXPECT_EQ(MakerOfNew(), static_cast<int>(REGDB_E_CLASSNOTREG));
  {
    CScopedMediaClass first(kTableTestClass, MakeTableTestClass(1));
    EXPECT_EQ(MakerOfNew(), 1);
    {
      CScopedMediaClass second(kTableTestClass, MakeTableTestClass(2));
      EXPECT_EQ(MakerOfNew(), 2);
      {
        CScopedMediaClass broken(kTableTestClass, FailingMediaClass(E_OUTOFMEMORY));
        EXPECT_EQ(MakerOfNew(), static_cast<int>(E_OUTOFMEMORY));
      }
      EXPECT_EQ(MakerOfNew(), 2);
    }
    EXPECT_EQ(MakerOfNew(), 1);
  }
  EXPECT_EQ(MakerOfNew(), static_cast<int>(REGDB_E_CLASSNOTREG));
  EXPECT_FALSE(RevokeMediaClass(0));
}

TEST(MediaClassTableTest, RefusesWhatTheTableClassesCannotServe) {
  CScopedMediaClass thing(kTableTestClass, MakeTableTestClass(1));
  EXPECT_EQ(MediaCoCreateInstance(kTableTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_ITableTestThing, nullptr),
            E_POINTER);
  void* out = reinterpret_cast<void*>(1);
  CTableTestThing outer(9);
  EXPECT_EQ(MediaCoCreateInstance(kTableTestClass, &outer, CLSCTX_INPROC_SERVER, IID_ITableTestThing, &out),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(MediaCoCreateInstance(kTableTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_ITableTestThing, &out),
            REGDB_E_CLASSNOTREG);
  // An interface the object lacks: no object is handed out.
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(MediaCoCreateInstance(kTableTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &out),
            E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
