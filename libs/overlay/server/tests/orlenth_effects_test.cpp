// The server's effect classes driven as an outside program drives them:
// the module registered, each effect created by class id through the
// component runtime, bound to the test host's timeline, set up on surfaces
// of the program's own transform platform, and per frame SetCurrentTime
// and Execute; the output pixels against the effects' pixel work at the
// value the key frames give.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
#include "libs/overlay/server/tests/orlenth_fixture.h"
#include "libs/overlay/tests/host/test_surface.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/persist_storage.h"
#include "platform/com/server.h"
#include "platform/com/storage.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace overlay {
namespace {

// Both sizes are odd, so halving and quartering truncate: the colour plate test expects x at 37 /
// 4 = 9 and a width of 37 / 2 = 18.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// The module registered for the test's lifetime, a random opaque picture
// in the input surface.
class OrlenthEffects : public overlay_test::OrlenthSurfaceTest {
 protected:
  void SetUp() override {
    OrlenthSurfaceTest::SetUp();
    // A fatal assertion in the base's set-up only returns from that function. Without this test
    // the code below would go on to make surfaces after a failed start.
    if (HasFatalFailure()) return;
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 random(9);
    picture_.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (auto& sample : picture_) {
      // The low 24 bits carry the colour; the alpha byte is set to 255 below, which makes the
      // picture opaque.
      const std::uint32_t colour = random() & 0x00FFFFFFu;
      sample = 0xFF000000u | colour;
    }
    input_ = NewSurface();
    Fill(input_, picture_);
    output_ = NewSurface();
  }
  void TearDown() override {
    // Left to the fixture's destructor, the surfaces would be released only after the base's
    // `TearDown`. They have to go before it.
    input_.Release();
    output_.Release();
    OrlenthSurfaceTest::TearDown();
  }

  // This and the next two helpers hide the base's versions of the same name and fix the size at 37
  // x 23. Code that needs another size must qualify the call with the base's name.
  CComPtr<IDXSurface> NewSurface() { return OrlenthSurfaceTest::NewSurface(kWidth, kHeight); }
  static void Fill(IDXSurface* surface, const std::vector<std::uint32_t>& samples) {
    OrlenthSurfaceTest::Fill(surface, samples, kWidth, kHeight);
  }
  static std::vector<std::uint32_t> Samples(IDXSurface* surface) {
    return OrlenthSurfaceTest::Samples(surface, kWidth, kHeight);
  }

 public:
  // The pixel work on the test picture.
  std::vector<std::uint32_t> Expected(const std::function<void(const ArgbView&, const ArgbTarget&)>& work) {
    // The buffer starts as zeros, so a pixel the work leaves out shows up as transparent black.
    // The function is public because the case tables call it through an `OrlenthEffects&`, which
    // protected access would not allow from a derived test class.
    std::vector<std::uint32_t> out(picture_.size());
    work(ArgbView{picture_.data(), kWidth, kHeight, kWidth}, ArgbTarget{out.data(), kWidth, kHeight, kWidth});
    return out;
  }

 protected:
  // Setup on the two surfaces.
  HRESULT SetUpTransform(IUnknown* effect) {
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = effect->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr)) {
      return hr;
    }
    // The arrays only lend the pointers for the call; the fixture keeps its own references in
    // `input_` and `output_`.
    IUnknown* in[] = {input_.p};
    IUnknown* out[] = {output_.p};
    return transform->Setup(in, 1, out, 1, 0);
  }

  std::vector<std::uint32_t> picture_;
  CComPtr<IDXSurface> input_;
  CComPtr<IDXSurface> output_;
  // Effects are given the address of this object. It belongs to the fixture, so it outlives the
  // smart pointers a test body holds to its effects.
  overlay_test::TestSite site_;
};

// Blur, brightness and the colour key's tolerance: default keys 75 at the
// range start and 25 at its end; each frame renders the value the keys
// give at the site's position.
TEST_F(OrlenthEffects, ValueEffectsRenderTheKeyedValueAtTheSitesPosition) {
  // Each case goes through the same course: defaults and caps, default keys, four positions, then
  // a property put that must land in a key. The expected pixels come from the effect's own pixel
  // class, run directly at the value the keys should give.
  struct Case {
    CLSID clsid;
    IID iid;
    std::function<std::vector<std::uint32_t>(OrlenthEffects&, std::int32_t)> expected;
    // The lowest bit `GetTimelineCaps` should add: set for the colour key, clear for blur and
    // brightness.
    DWORD capsBit0;
  };
  const Case cases[] = {
      {CLSID_WyvFilterBlur, IID_IWyvFilterBlur,
       [](OrlenthEffects& t, std::int32_t v) {
         // A new object for each call, so the value is the only thing that differs between steps.
         // The value and then the size are set before `Work`.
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
    // With a range of 0 to 100 a position reads directly as a percentage of the way between the
    // two keys.
    site_.rangeStart = 0;
    site_.rangeEnd = 100;
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    // Starts with other bits set, to show that the call adds its own bit and keeps the rest: the
    // colour key must give 0xF1, the others 0xF0.
    DWORD caps = 0xF0;
    EXPECT_EQ(timeline->GetTimelineCaps(&caps), S_OK);
    EXPECT_EQ(caps, 0xF0u | c.capsBit0);
    // The site and its range are already in place here, because the default keys are laid at the
    // ends of that range.
    ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
    ASSERT_EQ(timeline->CreateDefaultKeys(kWidth, kHeight), S_OK);
    ASSERT_EQ(SetUpTransform(effect), S_OK);
    // Position 50 lies halfway, so the value is 75 + (25 - 75) * 50 / 100 = 50. Position 0 comes
    // again at the end to show that the result depends on the position and not on the frame
    // rendered before.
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
    // Renders once at 100 so that the effect stands on the second key before the property is put.
    ASSERT_EQ(Frame(effect, 0), S_OK);
    DISPID id = 0;
    // Brightness and the colour key both name their value BR; only blur differs.
    const std::u16string name = c.clsid == CLSID_WyvFilterBlur ? u"Blur" : u"BR";
    // `GetIDsOfNames` takes non-const strings, hence the cast. `name` must stay alive as long as
    // the array points into it.
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK);
    VARIANT value{};
    value.vt = VT_I4;
    // One above the accepted range, so the put must be refused.
    value.lVal = 101;
    DISPPARAMS put{&value, nullptr, 1, 0};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), E_INVALIDARG);
    // `put` points at `value`, so changing the number here is enough to reuse the same arguments.
    value.lVal = 10;
    ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    // Read after the put, so that the comparison below counts only what the method call adds.
    const int changes = site_.changes;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // DISPID 2 is called as a method without arguments and must notify the site exactly once.
    ASSERT_EQ(dispatch->Invoke(2, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(site_.changes, changes + 1);
    // Going to 0 loads the first key's value over the live one. If coming back to 100 still
    // renders 10, the value was stored in the key and not just in the property.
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
  // Both queries must fail, so no reference is handed out and nothing needs releasing.
  void* other = nullptr;
  EXPECT_EQ(effect->QueryInterface(IID_IEffectTimeline, &other), E_NOINTERFACE);
  EXPECT_EQ(effect->QueryInterface(IID_IEffectPage, &other), E_NOINTERFACE);
  CComPtr<IPersistStorage> persist;
  ASSERT_EQ(effect->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_WyvFilterMonochrome);
  // A null storage is an error in both directions, though this effect has no values to keep.
  EXPECT_EQ(persist->Save(nullptr, TRUE), E_FAIL);
  EXPECT_EQ(persist->Load(static_cast<IStorage*>(nullptr)), E_FAIL);
  // With no timeline there is no site to bind, so set-up follows creation directly.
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
  // The plate offers the timeline and the profiles but not `IDXEffect`, which is why this test
  // drives it through `IDXTransform`.
  EXPECT_EQ(plate->QueryInterface(IID_IDXEffect, &other), E_NOINTERFACE);
  CComPtr<IEffectProfiles> profiles;
  EXPECT_EQ(plate->QueryInterface(IID_OF<IEffectProfiles>(), reinterpret_cast<void**>(&profiles.p)), S_OK);
  CComPtr<IEffectTimeline> timeline;
  ASSERT_EQ(plate->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
  // The output gets the picture first, so that pixels outside the plate can be checked for being
  // left alone.
  Fill(output_, picture_);
  CComPtr<IDXTransform> transform;
  ASSERT_EQ(plate->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)), S_OK);
  IUnknown* out[] = {output_.p};
  // No input array and a count of zero are valid here. This set-up also gives the plate its first
  // rectangle, so the position can be read only afterwards.
  ASSERT_EQ(transform->Setup(nullptr, 0, out, 1, 0), S_OK);
  LONG x = 0, width = 0;
  plate->get_Pos_X(&x);
  plate->get_Width(&width);
  // A quarter in and half as wide: 9 and 18 for a surface 37 wide.
  EXPECT_EQ(x, kWidth / 4);
  EXPECT_EQ(width, kWidth / 2);
  EXPECT_EQ(plate->put_Alpha1(60), S_OK);
  // The refused width must leave the old one in force. The reference below never sees -1, so the
  // pixel comparison would reveal a change.
  EXPECT_EQ(plate->put_Width(-1), E_INVALIDARG);
  ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
  // Begins as a copy of the picture and not as zeros, because the plate paints over what is
  // already there.
  std::vector<std::uint32_t> expected = picture_;
  CColorPlate reference;
  reference.Setup(kWidth, kHeight);
  reference.put_Alpha1(60);
  reference.Work(ArgbTarget{expected.data(), kWidth, kHeight, kWidth});
  EXPECT_EQ(Samples(output_), expected);
}

TEST_F(OrlenthEffects, TheColourPlatesModeChangeIsTheHostsUndoStep) {
  overlay_test::TestUndoManager manager;
  // The site only borrows the manager, a local of this test, so the pointer is cleared again at
  // the end.
  site_.manager = &manager;
  {
    // The inner block ends the test's own references to the plate, which leaves the undo step
    // alone to keep it alive for the last undo.
    CComPtr<IColorPlate> plate;
    ASSERT_EQ(CoCreateInstance(CLSID_ColorPlate, nullptr, CLSCTX_INPROC_SERVER, IID_IColorPlate,
                               reinterpret_cast<void**>(&plate.p)),
              S_OK);
    // Sets the mode to 1 without recording it. This is the value the later undo must bring back.
    EXPECT_EQ(plate->put_Gradient_Direction(1), S_OK);  // no site yet: no step
    EXPECT_TRUE(manager.undo.empty());
    CComPtr<IEffectTimeline> timeline;
    ASSERT_EQ(plate->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
    ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    EXPECT_EQ(plate->put_Gradient_Direction(2), S_OK);
    EXPECT_EQ(plate->put_Gradient_Direction(2), S_OK);  // unchanged: no step
    // One step from two puts: the change from 1 to 2 counts, the repeated 2 does not.
    ASSERT_EQ(manager.undo.size(), 1u);
    EXPECT_EQ(manager.LastUndoText(), "Change Color Plate");
    LONG mode = -1;
    // A null target stands for the latest step. The effect returns to mode 1 and the step moves to
    // the redo list.
    ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
    plate->get_Gradient_Direction(&mode);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(manager.redo.size(), 1u);
    ASSERT_EQ(manager.RedoTo(nullptr), S_OK);
    plate->get_Gradient_Direction(&mode);
    EXPECT_EQ(mode, 2);
    // After the redo the step is back on the undo stack, ready for the undo that follows the
    // block.
    EXPECT_EQ(manager.undo.size(), 1u);
  }
  // The step in the host's stack keeps its effect; undoing it still works.
  ASSERT_EQ(manager.UndoTo(nullptr), S_OK);
  // `manager` ends with this function while `site_` lives on in the fixture, so no pointer to it
  // may remain.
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
  // Walks the keys through the interface and collects their times in order. It is called before
  // and after the change, so the record pointers are fetched anew each time.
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
  // The site already reports the new range when the notice is sent, so the effect can compare it
  // with the one it knew.
  EXPECT_EQ(timeline->OnTimelineChanged(0, 0, 0, -1), S_OK);
  const std::vector<int> after = times();
  ASSERT_EQ(after.size(), 2u);
  // The length goes from 100 to 200, so times double: a key at 100 belongs at 200, and one at 0
  // stays.
  EXPECT_EQ(after[0], before[0] * 2);
  EXPECT_EQ(after[1], before[1] * 2);
}

TEST_F(OrlenthEffects, TheModuleStaysWhileAnEffectLivesAndClassesNotBuiltAreNotAvailable) {
  // Takes the export from the loaded module itself, so that the answer is the module's own.
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(module_, "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  {
    // The block sets the effect's life: one living object must give S_FALSE, and its release at
    // the closing brace must bring S_OK.
    CComPtr<IUnknown> effect;
    ASSERT_EQ(CoCreateInstance(CLSID_WyvFilterBlur, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&effect.p)),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  EXPECT_EQ(canUnload(), S_OK);
  // A class the module does not make.
  constexpr CLSID kUnknownClass = MakeGuid("{0B5C1A52-7E0F-4D0B-9E55-3A1C2D3E4F50}");
  // Asks the module's class factory export directly, without the runtime's class lookup in
  // between.
  auto getClass = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(module_, "DllGetClassObject"));
  ASSERT_TRUE(getClass);
  void* factory = nullptr;
  EXPECT_EQ(getClass(kUnknownClass, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
}

// ---- the fast paths on the host's own surfaces ----

// A 4:2:0 picture and its samples: BT.601 studio range, each sample taking
// the chroma of its 2 x 2 block. Luma and chroma stay well inside their
// ranges, so the samples are not clipped.
struct Yuv420Frame {
  // Width and height must be even. The planes follow one another: luma, then two chroma planes of
  // a quarter its size, so 16 x 8 takes 128 + 32 + 32 = 192 bytes.
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> planes;

  Yuv420Frame(int w, int h, unsigned seed) : width(w), height(h) {
    std::mt19937 random(seed);
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    planes.resize(luma + 2 * (luma / 4));
    // Gives luma from 40 to 200; the next line gives chroma from 116 to 140.
    for (std::size_t i = 0; i < luma; ++i) planes[i] = static_cast<std::uint8_t>(40 + random() % 161);
    for (std::size_t i = luma; i < planes.size(); ++i) planes[i] = static_cast<std::uint8_t>(116 + random() % 25);
  }
  std::uint32_t Sample(int x, int y) const {
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    // Two neighbours in a row and two rows share one chroma entry: at width 16, samples (2, 2) and
    // (3, 3) both use entry 1 * 8 + 1 = 9.
    const std::size_t c = static_cast<std::size_t>(y / 2) * (width / 2) + x / 2;
    const int yy = planes[static_cast<std::size_t>(y) * width + x] - 16;
    const int u = planes[luma + c] - 128;
    const int v = planes[luma + luma / 4 + c] - 128;
    const auto clip = [](int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)); };
    // Fixed point with 8 fraction bits; the 128 rounds. Luma 16 with neutral chroma gives 0, and
    // luma 235 gives (298 * 219 + 128) >> 8 = 255. With the luma and chroma made above, blue stays
    // between 4 and 238, so the clip does not act.
    const std::uint32_t r = clip((298 * yy + 409 * v + 128) >> 8);
    const std::uint32_t g = clip((298 * yy - 100 * u - 208 * v + 128) >> 8);
    const std::uint32_t b = clip((298 * yy + 516 * u + 128) >> 8);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  std::vector<std::uint32_t> Samples() const {
    std::vector<std::uint32_t> all;
    // Row by row from the top, the order in which the surface helpers take samples.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) all.push_back(Sample(x, y));
    }
    return all;
  }
};

// The way back from a sample to studio-range luma: black gives 16, and white gives ((220 * 255 +
// 128) >> 8) + 16 = 235.
int LumaOf(std::uint32_t s) {
  const int r = static_cast<int>((s >> 16) & 0xFF);
  const int g = static_cast<int>((s >> 8) & 0xFF);
  const int b = static_cast<int>(s & 0xFF);
  return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}
// The three weights add up to 0, so a grey of whatever brightness gives exactly 128. The
// monochrome check relies on this.
int BlueDifferenceOf(std::uint32_t s) {
  const int r = static_cast<int>((s >> 16) & 0xFF);
  const int g = static_cast<int>((s >> 8) & 0xFF);
  const int b = static_cast<int>(s & 0xFF);
  return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
}

class OrlenthFastPaths : public OrlenthEffects {
 protected:
  // A surface of the test host: the platform's surface of `width` x
  // `height` inside, holding `samples` when given.
  CComPtr<IDXSurface> HostSurface(int width, int height, overlay_test::TestHostSurface** host,
                                  const std::vector<std::uint32_t>& samples = {}) {
    CComPtr<IDXSurface> inner = OrlenthSurfaceTest::NewSurface(width, height);
    // Without samples the surface stays as it was made; the tests later read it as zeros to prove
    // that nobody wrote to it.
    if (inner && !samples.empty()) OrlenthSurfaceTest::Fill(inner, samples, width, height);
    *host = new overlay_test::TestHostSurface(inner);
    CComPtr<IDXSurface> surface;
    // `Attach` takes over the new object's first reference without adding one. `*host` is
    // therefore a borrowed pointer, good only while the returned surface is held.
    surface.Attach(*host);
    return surface;
  }
  static std::vector<std::uint32_t> AllSamples(IDXSurface* surface, int width, int height) {
    return OrlenthSurfaceTest::Samples(surface, width, height);
  }
  // The effect bound to the site (no keys: the value put is the value
  // rendered) and set up on the two surfaces.
  CComPtr<IDXEffect> BoundEffect(const CLSID& clsid, const IID& iid, IDXSurface* input, IDXSurface* output) {
    CComPtr<IDXEffect> effect;
    // The fatal assertions cannot be used in a function that returns a value. A failed creation
    // therefore returns a null pointer, which the callers assert on.
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&effect.p)), S_OK);
    if (!effect) return effect;
    CComPtr<IEffectTimeline> timeline;
    // Monochrome has no timeline, so a failing query is skipped here and not counted as an error.
    if (SUCCEEDED(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)))) {
      EXPECT_EQ(timeline->SetTimelineSite(&site_), S_OK);
    }
    CComPtr<IDXTransform> transform;
    EXPECT_EQ(effect->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)), S_OK);
    IUnknown* in[] = {input};
    IUnknown* out[] = {output};
    EXPECT_EQ(transform->Setup(in, 1, out, 1, 0), S_OK);
    return effect;
  }
};

// Brightness and monochrome on the host's 4:2:0 pictures: the output
// planes as the luma formula gives them (brightness: toward 16 or 235 by
// 2 BR - 100 percent, the chroma copied; monochrome: the luma copied, the
// chroma 128), committed once, the samples left alone. On the same frame
// the software path (the host's test answering 1) agrees with the planes'
// luma within the rounding of the sample conversions.
TEST_F(OrlenthFastPaths, BrightnessAndMonochromeWorkOnTheHostsPlanes) {
  // Even sizes, as the 4:2:0 planes need them.
  constexpr int kW = 40;
  constexpr int kH = 24;
  const Yuv420Frame frame(kW, kH, 5);
  const std::size_t luma = static_cast<std::size_t>(kW) * kH;
  struct Case {
    CLSID clsid;
    IID iid;
    LONG br;  // -1: monochrome
  };
  const Case cases[] = {
      {CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness, 0},
      {CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness, 30},
      {CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness, 50},
      {CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness, 73},
      {CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness, 100},
      {CLSID_WyvFilterMonochrome, IID_IWyvFilterMonochrome, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.br);
    overlay_test::TestHostSurface* in = nullptr;
    overlay_test::TestHostSurface* out = nullptr;
    // The input holds the same frame twice, as samples and as planes, so both paths can be
    // measured against one expected result.
    CComPtr<IDXSurface> input = HostSurface(kW, kH, &in, frame.Samples());
    CComPtr<IDXSurface> output = HostSurface(kW, kH, &out);
    in->SetPlanar(kW, kH);
    in->planes = frame.planes;
    // Assigning the vector may move its storage, so the descriptor must be pointed at the bytes
    // again. The old address could be dangling.
    in->Descriptor().luma = in->planes.data();
    out->SetPlanar(kW, kH);
    CComPtr<IDXEffect> effect = BoundEffect(c.clsid, c.iid, input, output);
    ASSERT_TRUE(effect);
    if (c.br >= 0) {
      CComPtr<IWyvFilterBrightness> brightness;
      ASSERT_EQ(effect->QueryInterface(IID_IWyvFilterBrightness, reinterpret_cast<void**>(&brightness.p)), S_OK);
      ASSERT_EQ(brightness->put_BR(c.br), S_OK);
    }
    ASSERT_EQ(Frame(effect, 0), S_OK);

    std::vector<std::uint8_t> expected = frame.planes;
    // Runs from -100 to 100. BR 30 gives -40, so luma 100 becomes 100 + (84 * -40) / 100 = 67. BR
    // 73 gives 46, so luma 100 becomes 100 + (135 * 46) / 100 = 162. The division truncates toward
    // zero.
    const int h = 2 * c.br - 100;
    for (std::size_t i = 0; c.br >= 0 && i < luma; ++i) {
      const int y = frame.planes[i];
      expected[i] = static_cast<std::uint8_t>(h >= 0 ? y + ((235 - y) * h) / 100 : y + ((y - 16) * h) / 100);
    }
    // Monochrome leaves the luma as it is, and only the bytes behind it become neutral.
    if (c.br < 0) std::fill(expected.begin() + static_cast<std::ptrdiff_t>(luma), expected.end(), 128);
    if (c.br == 0) {
      // Checks the expected values themselves: at BR 0 the formula must bring each luma down to
      // 16, and at BR 100 up to 235.
      EXPECT_TRUE(std::all_of(expected.begin(), expected.begin() + 10, [](int y) { return y == 16; }));
    }
    if (c.br == 100) {
      EXPECT_TRUE(std::all_of(expected.begin(), expected.begin() + 10, [](int y) { return y == 235; }));
    }
    EXPECT_EQ(out->committedPlanes, expected);
    // The lists are compared whole and in order, so a repeated, missing or extra call on either
    // surface fails the case.
    EXPECT_EQ(in->calls, (std::vector<int>{31, 17}));
    EXPECT_EQ(out->calls, (std::vector<int>{17, 28}));
    EXPECT_EQ(AllSamples(output, kW, kH), std::vector<std::uint32_t>(luma, 0u));  // no software path

    // The same frame through the software path.
    in->available = 1;
    // Cleared so that the lists show only the second frame's calls.
    in->calls.clear();
    out->calls.clear();
    ASSERT_EQ(Frame(effect, 0), S_OK);
    // The input is still asked once. Its answer of 1 sends the effect to the samples, and the
    // output is not called at all.
    EXPECT_EQ(in->calls, (std::vector<int>{31}));
    EXPECT_TRUE(out->calls.empty());
    const std::vector<std::uint32_t> samples = AllSamples(output, kW, kH);
    int worstLuma = 0;
    int worstChroma = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t s = samples[static_cast<std::size_t>(y) * kW + x];
        // The expected planes still stand for the right answer. A difference comes from going to
        // RGB and back, where each step rounds.
        worstLuma = std::max(worstLuma, std::abs(LumaOf(s) - expected[static_cast<std::size_t>(y) * kW + x]));
        // Measured for monochrome only, where each sample must be grey and so come back as 128.
        if (c.br < 0) worstChroma = std::max(worstChroma, std::abs(BlueDifferenceOf(s) - 128));
      }
    }
    EXPECT_LE(worstLuma, 3);
    EXPECT_LE(worstChroma, 1);
  }
}

// The software path runs when a host surface lacks what the fast path
// needs: no IEffectSurface on one side, no planar picture, planes of
// another size (the input would be read past its end).
TEST_F(OrlenthFastPaths, WithoutBothPlanarPicturesTheSoftwarePathRuns) {
  constexpr int kW = 16;
  constexpr int kH = 8;
  const Yuv420Frame frame(kW, kH, 11);
  // Each value takes away one condition and leaves the others in place, so a missing check for any
  // of them shows up alone.
  enum class Lack { kOutputSurface, kInputPlanes, kOutputPlanes, kOtherSize };
  for (Lack lack : {Lack::kOutputSurface, Lack::kInputPlanes, Lack::kOutputPlanes, Lack::kOtherSize}) {
    SCOPED_TRACE(static_cast<int>(lack));
    overlay_test::TestHostSurface* in = nullptr;
    overlay_test::TestHostSurface* out = nullptr;
    CComPtr<IDXSurface> input = HostSurface(kW, kH, &in, frame.Samples());
    CComPtr<IDXSurface> output = HostSurface(kW, kH, &out);
    if (lack != Lack::kInputPlanes) in->SetPlanar(kW, kH);
    // For the size case the output's planes are 32 wide against the input's 16, with the same
    // height.
    if (lack != Lack::kOutputPlanes) out->SetPlanar(lack == Lack::kOtherSize ? kW * 2 : kW, kH);
    // Set before the effect is bound, so it holds from the effect's first look at the surface.
    out->offersEffectSurface = lack != Lack::kOutputSurface;
    CComPtr<IDXEffect> effect = BoundEffect(CLSID_WyvFilterMonochrome, IID_IWyvFilterMonochrome, input, output);
    ASSERT_TRUE(effect);
    ASSERT_EQ(Frame(effect, 0), S_OK);
    // Neither a committed picture nor a commit call may appear, whichever condition is missing.
    EXPECT_TRUE(out->committedPlanes.empty());
    EXPECT_EQ(std::count(out->calls.begin(), out->calls.end(), 28), 0);
    const std::vector<std::uint32_t> samples = AllSamples(output, kW, kH);
    // Equal blue and green alone would also pass on an untouched output of zeros; the alpha test
    // on the next line rules that out.
    EXPECT_EQ(samples.front() & 0xFF, (samples.front() >> 8) & 0xFF);
    EXPECT_EQ(samples.front() >> 24, 0xFFu);  // grey, opaque: the software path's
  }
}

// Blur: the host blurs the input into the output with radius
// ((Blur / 2) (W / 10)) / 100, at least 1; the frame is S_OK whatever the
// host answers, and the samples are left to the host. With the host's test
// answering 1 the box blur runs instead. The colour key has no fast path
// and asks the host nothing.
TEST_F(OrlenthFastPaths, BlurHandsTheHostItsRadiusAndTheColourKeyAsksNothing) {
  struct Case {
    int width;
    LONG blur;
    int radius;
    HRESULT hostAnswer;
  };
  // 720 with blur 50 gives (25 * 72) / 100 = 18, and blur 0 is raised to 1. 723 / 10 truncates to
  // 72, so blur 100 gives 36. A width of 9 gives 9 / 10 = 0, which is raised to 1. The third case
  // has the host fail, and the frame must still succeed.
  const Case cases[] = {{720, 50, 18, S_OK}, {720, 0, 1, S_OK}, {723, 100, 36, E_FAIL}, {9, 100, 1, S_OK}};
  for (const Case& c : cases) {
    // Joins both numbers into one label: width 720 with blur 50 shows as 720050.
    SCOPED_TRACE(c.width * 1000 + c.blur);
    const std::vector<std::uint32_t> picture(static_cast<std::size_t>(c.width) * 4, 0xFF204080u);
    overlay_test::TestHostSurface* in = nullptr;
    overlay_test::TestHostSurface* out = nullptr;
    CComPtr<IDXSurface> input = HostSurface(c.width, 4, &in, picture);
    CComPtr<IDXSurface> output = HostSurface(c.width, 4, &out);
    out->blurResult = c.hostAnswer;
    CComPtr<IDXEffect> effect = BoundEffect(CLSID_WyvFilterBlur, IID_IWyvFilterBlur, input, output);
    ASSERT_TRUE(effect);
    CComPtr<IWyvFilterBlur> blur;
    ASSERT_EQ(effect->QueryInterface(IID_IWyvFilterBlur, reinterpret_cast<void**>(&blur.p)), S_OK);
    ASSERT_EQ(blur->put_Blur(c.blur), S_OK);
    ASSERT_EQ(Frame(effect, 0), S_OK);
    EXPECT_EQ(in->calls, (std::vector<int>{31}));
    EXPECT_EQ(out->calls, (std::vector<int>{30}));
    // The cast turns the test class's pointer into the interface pointer the effect passed, so
    // that like is compared with like.
    EXPECT_EQ(out->blurInput, static_cast<IEffectSurface*>(in));
    EXPECT_EQ(out->blurRadius, c.radius);
    // Zeros mean that the effect wrote no samples of its own, even in the case where the host's
    // blur failed.
    EXPECT_EQ(AllSamples(output, c.width, 4), std::vector<std::uint32_t>(picture.size(), 0u));

    in->available = 1;
    // Only the output's list is cleared, since only that one is compared after the second frame.
    out->calls.clear();
    ASSERT_EQ(Frame(effect, 0), S_OK);
    EXPECT_TRUE(out->calls.empty());
    std::vector<std::uint32_t> boxed(picture.size());
    // The box blur run directly at the same value and size gives the pixels the fallback must
    // match.
    CWyvFilterBlur reference;
    reference.put_Blur(c.blur);
    reference.Setup(c.width, 4);
    reference.Work(ArgbView{picture.data(), c.width, 4, c.width}, ArgbTarget{boxed.data(), c.width, 4, c.width});
    EXPECT_EQ(AllSamples(output, c.width, 4), boxed);
  }

  // A value loaded from outside 0-100 gives the radius of its nearest
  // bound (10^9 would ask the host for a radius of 360 million).
  {
    overlay_test::TestHostSurface* in = nullptr;
    overlay_test::TestHostSurface* out = nullptr;
    CComPtr<IDXSurface> input = HostSurface(720, 2, &in);
    CComPtr<IDXSurface> output = HostSurface(720, 2, &out);
    const auto file = corvala::testing::MakeTempDir("blur") / "project.stg";
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(file.string(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
    CComPtr<IDXEffect> saved = BoundEffect(CLSID_WyvFilterBlur, IID_IWyvFilterBlur, input, output);
    CComPtr<IPersistStorage> persist;
    ASSERT_EQ(saved->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
    // Saving a whole effect first gives the storage everything a load expects; then just the value
    // stream is replaced.
    ASSERT_EQ(persist->Save(storage, TRUE), S_OK);
    {
      // The block releases the exclusively opened stream before `Load` needs to open it.
      CComPtr<IStream> stream;
      ASSERT_EQ(storage->CreateStream("Blur", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p), S_OK);
      const std::int32_t huge = 1000000000;
      ASSERT_EQ(stream->Write(&huge, 4, nullptr), S_OK);
    }
    CComPtr<IDXEffect> loaded = BoundEffect(CLSID_WyvFilterBlur, IID_IWyvFilterBlur, input, output);
    // The query below writes a raw pointer into the smart pointer. Without this release the first
    // effect's reference would be lost and never given back.
    persist.Release();
    ASSERT_EQ(loaded->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
    ASSERT_EQ(persist->Load(storage), S_OK);
    ASSERT_EQ(Frame(loaded, 0), S_OK);
    // The out-of-range value must act like 100: (50 * (720 / 10)) / 100 = 36. The literal on the
    // next line keeps the test from relying on `FastRadius` alone.
    EXPECT_EQ(out->blurRadius, CWyvFilterBlur::FastRadius(100, 720));
    EXPECT_EQ(out->blurRadius, 36);
  }

  overlay_test::TestHostSurface* in = nullptr;
  overlay_test::TestHostSurface* out = nullptr;
  CComPtr<IDXSurface> input = HostSurface(kWidth, kHeight, &in, picture_);
  CComPtr<IDXSurface> output = HostSurface(kWidth, kHeight, &out);
  // Both surfaces get planar pictures of equal size, so the empty call lists below show that the
  // effect did not ask, and not that something was lacking.
  in->SetPlanar(kWidth, kHeight);
  out->SetPlanar(kWidth, kHeight);
  CComPtr<IDXEffect> key = BoundEffect(CLSID_ColorKey, IID_IColorKey, input, output);
  ASSERT_TRUE(key);
  ASSERT_EQ(Frame(key, 0), S_OK);
  EXPECT_TRUE(in->calls.empty());
  EXPECT_TRUE(out->calls.empty());
  // No value was put and there are no keys, so the reference too is left at its default tolerance.
  EXPECT_EQ(AllSamples(output, kWidth, kHeight), Expected([](const ArgbView& view, const ArgbTarget& target) {
              CColorKey reference;
              reference.Setup(view.width, view.height);
              reference.Work(view, target);
            }));
}

}  // namespace
}  // namespace overlay
