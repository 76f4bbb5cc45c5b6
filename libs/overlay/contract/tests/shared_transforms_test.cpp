// The shared transforms: made once through the platform's factory, a
// reference per request, the factory's failure returned unchanged.
#include "libs/overlay/contract/shared_transforms.h"

#include <gtest/gtest.h>

#include "components/dxtransform/dx_transform_factory.h"
#include "platform/com/com_runtime.h"

namespace overlay {
namespace {

int g_factoriesMade = 0;
HRESULT g_factoryResult = S_OK;

// The count rises before the failure check, so failed attempts count too; the failure test relies
// on this to see that nothing was kept between requests.
HRESULT CountingCreator(REFCLSID clsid, REFIID riid, void** out) {
  ++g_factoriesMade;
  if (FAILED(g_factoryResult)) {
    *out = nullptr;
    return g_factoryResult;
  }
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, out);
}

// Release returns the count left after it, so pairing it with AddRef reads the current count
// without changing it.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(SharedTransforms, MadeOnFirstRequestAndHandedOutWithAReferenceEach) {
  ASSERT_EQ(RegisterDxTransformClasses(), S_OK);
  g_factoriesMade = 0;
  g_factoryResult = S_OK;
  CSharedTransforms shared(&CountingCreator);
  IDXTransform* first = nullptr;
  IDXTransform* second = nullptr;
  ASSERT_EQ(shared.GetScaleTransform(&first), S_OK);
  ASSERT_EQ(shared.GetScaleTransform(&second), S_OK);
  EXPECT_EQ(first, second);
  EXPECT_EQ(g_factoriesMade, 1);
  EXPECT_EQ(References(first), 3u);  // the kept one and two requests
  // A null out pointer is accepted and takes no reference, so the count stays at 3.
  EXPECT_EQ(shared.GetScaleTransform(nullptr), S_OK);
  EXPECT_EQ(References(first), 3u);
  // The two are different classes: only the scale answers IDXTScale.
  IDXTransform* blur = nullptr;
  ASSERT_EQ(shared.GetBlurTransform(&blur), S_OK);
  EXPECT_EQ(g_factoriesMade, 2);
  void* probe = nullptr;
  // A successful query adds a reference, which has to go back at once or the final counts below
  // would be one too high.
  EXPECT_EQ(first->QueryInterface(IID_IDXTScale, &probe), S_OK);
  static_cast<IUnknown*>(probe)->Release();
  EXPECT_EQ(blur->QueryInterface(IID_IDXTScale, &probe), E_NOINTERFACE);
  EXPECT_EQ(blur->QueryInterface(IID_IDXTBlur, &probe), S_OK);
  static_cast<IUnknown*>(probe)->Release();
  // Dropping the kept references takes the scale from 3 to 2 and the blur from 2 to 1. Both scale
  // pointers name one object, so their releases give 1 and then 0.
  shared.Release();
  EXPECT_EQ(first->Release(), 1u);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(blur->Release(), 0u);
}

TEST(SharedTransforms, TheFactorysFailureIsReturnedUnchangedAndTriedAgain) {
  g_factoriesMade = 0;
  g_factoryResult = static_cast<HRESULT>(0x80040154u);
  CSharedTransforms shared(&CountingCreator);
  IDXTransform* transform = reinterpret_cast<IDXTransform*>(1);
  EXPECT_EQ(shared.GetBlurTransform(&transform), static_cast<HRESULT>(0x80040154u));
  EXPECT_EQ(shared.GetBlurTransform(nullptr), static_cast<HRESULT>(0x80040154u));
  EXPECT_EQ(g_factoriesMade, 2);
  // From here the creator goes on to CoCreateInstance, so the classes must be registered whichever
  // test runs first.
  ASSERT_EQ(RegisterDxTransformClasses(), S_OK);
  g_factoryResult = S_OK;
  transform = nullptr;
  ASSERT_EQ(shared.GetBlurTransform(&transform), S_OK);
  ASSERT_NE(transform, nullptr);
  transform->Release();
}

}  // namespace
}  // namespace overlay
