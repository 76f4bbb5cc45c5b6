// The server's effect classes driven as an outside program drives them:
// the module registered, each effect created by class id through the
// component runtime, bound to the test host's timeline, set up on surfaces
// of the program's own transform platform, and per frame SetCurrentTime
// and Execute; the output pixels against the effects' pixel work at the
// value the key frames give.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "idl/orlenth.h"
#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"
#include "libs/overlay/effects/wyv_filter_monochrome.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/persist_storage.h"
#include "platform/com/server.h"
#include "testing/build_paths.h"

namespace overlay {
namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 23;

// The module registered for the test's lifetime.
class OrlenthEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = dlopen(CORVALA_ORLENTH_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    auto reg = reinterpret_cast<PFN_DllRegisterServer>(dlsym(module_, "DllRegisterServer"));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
    ASSERT_EQ(RegisterDxTransformClasses(), S_OK);
    CComPtr<IDXTransformFactory> transforms;
    ASSERT_EQ(CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                               reinterpret_cast<void**>(&transforms.p)),
              S_OK);
    ASSERT_EQ(transforms->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&surfaces_.p)), S_OK);
    std::mt19937 random(9);
    picture_.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto& sample : picture_) {
      const std::uint32_t colour = random() & 0x00FFFFFFu;
      sample = 0xFF000000u | colour;
    }
    input_ = NewSurface();
    Fill(input_, picture_);
    output_ = NewSurface();
  }
  void TearDown() override {
    input_.Release();
    output_.Release();
    surfaces_.Release();
    if (module_) {
      auto unreg = reinterpret_cast<PFN_DllUnregisterServer>(dlsym(module_, "DllUnregisterServer"));
      if (unreg) unreg();
      dlclose(module_);
    }
  }

  CComPtr<IDXSurface> NewSurface() {
    CComPtr<IDXSurface> surface;
    const SIZE size{kWidth, kHeight};
    EXPECT_EQ(surfaces_->CreateSurface(&size, &DXFORMAT_PMARGB32, IID_IDXSurface, reinterpret_cast<void**>(&surface.p)),
              S_OK);
    return surface;
  }
  static void Fill(IDXSurface* surface, const std::vector<std::uint32_t>& samples) {
    CComPtr<IDXARGBReadWritePtr> out;
    ASSERT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READWRITE, IID_IDXARGBReadWritePtr,
                                   reinterpret_cast<void**>(&out.p), nullptr),
              S_OK);
    for (int y = 0; y < kHeight; ++y) {
      out->MoveToRow(static_cast<ULONG>(y));
      out->PackPremultAndMove(reinterpret_cast<const DXPMSAMPLE*>(samples.data()) + y * kWidth, kWidth);
    }
  }
  static std::vector<std::uint32_t> Samples(IDXSurface* surface) {
    std::vector<std::uint32_t> all(static_cast<std::size_t>(kWidth) * kHeight);
    CComPtr<IDXARGBReadPtr> in;
    EXPECT_EQ(surface->LockSurface(nullptr, 0, DXLOCKF_READ, IID_IDXARGBReadPtr, reinterpret_cast<void**>(&in.p),
                                   nullptr),
              S_OK);
    for (int y = 0; in && y < kHeight; ++y) {
      in->MoveToRow(static_cast<ULONG>(y));
      in->UnpackPremult(reinterpret_cast<DXPMSAMPLE*>(all.data()) + y * kWidth, kWidth, FALSE);
    }
    return all;
  }

 public:
  // The pixel work on the test picture.
  std::vector<std::uint32_t> Expected(const std::function<void(const ArgbView&, const ArgbTarget&)>& work) {
    std::vector<std::uint32_t> out(picture_.size());
    work(ArgbView{picture_.data(), kWidth, kHeight, kWidth}, ArgbTarget{out.data(), kWidth, kHeight, kWidth});
    return out;
  }

 protected:
  // Setup on the two surfaces, then per frame SetCurrentTime and Execute.
  HRESULT Frame(IUnknown* effect, int time) {
    CComPtr<IEffectTimeline> timeline;
    if (SUCCEEDED(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)))) {
      if (HRESULT hr = timeline->SetCurrentTime(time); FAILED(hr)) return hr;
    }
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = effect->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr)) {
      return hr;
    }
    return transform->Execute(nullptr, nullptr, nullptr);
  }
  HRESULT SetUpTransform(IUnknown* effect) {
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = effect->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr)) {
      return hr;
    }
    IUnknown* in[] = {input_.p};
    IUnknown* out[] = {output_.p};
    return transform->Setup(in, 1, out, 1, 0);
  }

  void* module_ = nullptr;
  CComPtr<IDXSurfaceFactory> surfaces_;
  std::vector<std::uint32_t> picture_;
  CComPtr<IDXSurface> input_;
  CComPtr<IDXSurface> output_;
  overlay_test::TestSite site_;
};

// Blur, brightness and the colour key's tolerance: default keys 75 at the
// range start and 25 at its end; each frame renders the value the keys
// give at the site's position.
TEST_F(OrlenthEffects, ValueEffectsRenderTheKeyedValueAtTheSitesPosition) {
  struct Case {
    CLSID clsid;
    IID iid;
    std::function<std::vector<std::uint32_t>(OrlenthEffects&, std::int32_t)> expected;
    DWORD capsBit0;
  };
  const Case cases[] = {
      {CLSID_WyvFilterBlur, IID_IWyvFilterBlur,
       [](OrlenthEffects& t, std::int32_t v) {
         return t.Expected([v](const ArgbView& in, const ArgbTarget& out) {
           CWyvFilterBlur blur;
           blur.put_Blur(v);
           blur.Setup(in.width, in.height);
           blur.Work(in, out);
         });
       },
       0},
      {CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness,
       [](OrlenthEffects& t, std::int32_t v) {
         return t.Expected([v](const ArgbView& in, const ArgbTarget& out) {
           CWyvFilterBrightness brightness;
           brightness.put_BR(v);
           brightness.Setup(in.width, in.height);
           brightness.Work(in, out);
         });
       },
       0},
      {CLSID_ColorKey, IID_IColorKey,
       [](OrlenthEffects& t, std::int32_t v) {
         return t.Expected([v](const ArgbView& in, const ArgbTarget& out) {
           CColorKey key;
           key.put_BR(v);
           key.Setup(in.width, in.height);
           key.Work(in, out);
         });
       },
       1},
  };
  for (const Case& c : cases) {
    CComPtr<IDXEffect> effect;
    ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, reinterpret_cast<void**>(&effect.p)),
              S_OK);
    float duration = 0;
    EXPECT_EQ(effect->get_Duration(&duration), S_OK);
    EXPECT_EQ(duration, 4.0f);
    CComPtr<IEffectTimeline> timeline;
    ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    site_.rangeStart = 0;
    site_.rangeEnd = 100;
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    DWORD caps = 0xF0;
    EXPECT_EQ(timeline->GetTimelineCaps(&caps), S_OK);
    EXPECT_EQ(caps, 0xF0u | c.capsBit0);
    ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
    ASSERT_EQ(timeline->CreateDefaultKeys(kWidth, kHeight), S_OK);
    ASSERT_EQ(SetUpTransform(effect), S_OK);
    struct Step {
      int position;
      std::int32_t value;
    } const steps[] = {{0, 75}, {100, 25}, {50, 50}, {0, 75}};
    for (const Step& step : steps) {
      site_.position = step.position;
      ASSERT_EQ(Frame(effect, 999), S_OK);  // the site's position rules, not the argument
      EXPECT_EQ(Samples(output_), c.expected(*this, step.value)) << step.position;
    }
    // A property change at a key's position goes into the key and renders.
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(effect->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    site_.position = 100;
    ASSERT_EQ(Frame(effect, 0), S_OK);
    DISPID id = 0;
    const std::u16string name = c.clsid == CLSID_WyvFilterBlur ? u"Blur" : u"BR";
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
    VARIANT value{};
    value.vt = VT_I4;
    value.lVal = 101;
    DISPPARAMS put{&value, nullptr, 1, 0};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), E_INVALIDARG);
    value.lVal = 10;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    const int changes = site_.changes;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(dispatch->Invoke(2, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(site_.changes, changes + 1);
    site_.position = 0;
    ASSERT_EQ(Frame(effect, 0), S_OK);
    site_.position = 100;
    ASSERT_EQ(Frame(effect, 0), S_OK);
    EXPECT_EQ(Samples(output_), c.expected(*this, 10));
  }
}

TEST_F(OrlenthEffects, MonochromeRendersAndKeepsNothing) {
  CComPtr<IDXEffect> effect;
  ASSERT_EQ(CoCreateInstance(CLSID_WyvFilterMonochrome, nullptr, CLSCTX_INPROC_SERVER, IID_IWyvFilterMonochrome,
                             reinterpret_cast<void**>(&effect.p)),
            S_OK);
  void* other = nullptr;
  EXPECT_EQ(effect->QueryInterface(IID_IEffectTimeline, &other), E_NOINTERFACE);
  EXPECT_EQ(effect->QueryInterface(IID_IEffectPage, &other), E_NOINTERFACE);
  CComPtr<IPersistStorage> persist;
  ASSERT_EQ(effect->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_WyvFilterMonochrome);
  EXPECT_EQ(persist->Save(nullptr, TRUE), E_FAIL);
  EXPECT_EQ(persist->Load(static_cast<IStorage*>(nullptr)), E_FAIL);
  ASSERT_EQ(SetUpTransform(effect), S_OK);
  ASSERT_EQ(Frame(effect, 0), S_OK);
  EXPECT_EQ(Samples(output_), Expected([](const ArgbView& in, const ArgbTarget& out) {
              CWyvFilterMonochrome mono;
              mono.Setup(in.width, in.height);
              mono.Work(in, out);
            }));
}

// The colour plate takes no input: it places itself at its first set-up
// and paints over the output, leaving the rest as it was.
TEST_F(OrlenthEffects, TheColourPlatePaintsOverItsOutputWithoutInput) {
  CComPtr<IColorPlate> plate;
  ASSERT_EQ(CoCreateInstance(CLSID_ColorPlate, nullptr, CLSCTX_INPROC_SERVER, IID_IColorPlate,
                             reinterpret_cast<void**>(&plate.p)),
            S_OK);
  void* other = nullptr;
  EXPECT_EQ(plate->QueryInterface(IID_IDXEffect, &other), E_NOINTERFACE);
  CComPtr<IEffectProfiles> profiles;
  EXPECT_EQ(plate->QueryInterface(IID_OF<IEffectProfiles>(), reinterpret_cast<void**>(&profiles.p)), S_OK);
  CComPtr<IEffectTimeline> timeline;
  ASSERT_EQ(plate->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
  Fill(output_, picture_);
  CComPtr<IDXTransform> transform;
  ASSERT_EQ(plate->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)), S_OK);
  IUnknown* out[] = {output_.p};
  ASSERT_EQ(transform->Setup(nullptr, 0, out, 1, 0), S_OK);
  LONG x = 0, width = 0;
  plate->get_Pos_X(&x);
  plate->get_Width(&width);
  EXPECT_EQ(x, kWidth / 4);
  EXPECT_EQ(width, kWidth / 2);
  EXPECT_EQ(plate->put_Alpha1(60), S_OK);
  EXPECT_EQ(plate->put_Width(-1), E_INVALIDARG);
  ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
  std::vector<std::uint32_t> expected = picture_;
  CColorPlate reference;
  reference.Setup(kWidth, kHeight);
  reference.put_Alpha1(60);
  reference.Work(ArgbTarget{expected.data(), kWidth, kHeight, kWidth});
  EXPECT_EQ(Samples(output_), expected);
}

TEST_F(OrlenthEffects, TheColourPlatesModeChangeIsTheHostsUndoStep) {
  overlay_test::TestUndoManager manager;
  site_.manager = &manager;
  {
    CComPtr<IColorPlate> plate;
    ASSERT_EQ(CoCreateInstance(CLSID_ColorPlate, nullptr, CLSCTX_INPROC_SERVER, IID_IColorPlate,
                               reinterpret_cast<void**>(&plate.p)),
              S_OK);
    EXPECT_EQ(plate->put_Gradient_Direction(1), S_OK);  // no site yet: no step
    EXPECT_TRUE(manager.undo.empty());
    CComPtr<IEffectTimeline> timeline;
    ASSERT_EQ(plate->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    EXPECT_EQ(plate->put_Gradient_Direction(2), S_OK);
    EXPECT_EQ(plate->put_Gradient_Direction(2), S_OK);  // unchanged: no step
    ASSERT_EQ(manager.undo.size(), 1u);
    EXPECT_EQ(manager.LastUndoText(), "Change Color Plate");
    LONG mode = -1;
    ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
    plate->get_Gradient_Direction(&mode);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(manager.redo.size(), 1u);
    ASSERT_EQ(manager.RedoTo(nullptr), S_OK);
    plate->get_Gradient_Direction(&mode);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(manager.undo.size(), 1u);
  }
  // The step in the host's stack keeps its effect; undoing it still works.
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  site_.manager = nullptr;
}

TEST_F(OrlenthEffects, TheColourPlatesKeysFollowAMovedClip) {
  CComPtr<IColorPlate> plate;
  ASSERT_EQ(CoCreateInstance(CLSID_ColorPlate, nullptr, CLSCTX_INPROC_SERVER, IID_IColorPlate,
                             reinterpret_cast<void**>(&plate.p)),
            S_OK);
  CComPtr<IEffectTimeline> timeline;
  CComPtr<IEffectKeyFrames> keys;
  ASSERT_EQ(plate->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  ASSERT_EQ(plate->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
  site_.rangeStart = 0;
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
  ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
  ASSERT_EQ(timeline->CreateDefaultKeys(kWidth * 10, kHeight * 10), S_OK);
  const auto times = [&] {
    std::vector<int> all;
    void* record = nullptr;
    int time = 0;
    // A null record ends the list; the bound keeps a broken list finite.
    for (HRESULT hr = keys->GetFirstKey(&record, &time); hr == S_OK && record && all.size() < 16;
         hr = keys->GetNextKey(&record, &time)) {
      all.push_back(time);
    }
    return all;
  };
  const std::vector<int> before = times();
  ASSERT_EQ(before.size(), 2u);
  // The clip stretched to twice its length, the field mode as it was.
  site_.rangeEnd = 200;
  EXPECT_EQ(timeline->OnTimelineChanged(0, 0, 0, -1), S_OK);
  const std::vector<int> after = times();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0] * 2);
  EXPECT_EQ(after[1], before[1] * 2);
}

TEST_F(OrlenthEffects, TheModuleStaysWhileAnEffectLivesAndClassesNotBuiltAreNotAvailable) {
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module_, "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  {
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(CLSID_WyvFilterBlur, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  EXPECT_EQ(canUnload(), S_OK);
  // A class the module does not make.
  constexpr CLSID kUnknownClass = MakeGuid("{0B5C1A52-7E0F-4D0B-9E55-3A1C2D3E4F50}");
  auto getClass = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(module_, "DllGetClassObject"));
  ASSERT_TRUE(getClass);
  void* factory = nullptr;
  EXPECT_EQ(getClass(kUnknownClass, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace overlay
