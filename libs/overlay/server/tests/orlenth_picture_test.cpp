// The scale and sub-picture classes driven as an outside program drives
// them: the module registered, each effect created by class id through
// the component runtime, bound to the test host's timeline, set up on
// surfaces of the program's own transform platform (or of a host surface
// offering its fast path), and per frame SetCurrentTime and Execute.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "components/dxtransform/dx_transform_factory.h"
#include "idl/orlenth.h"
#include "libs/overlay/effects/effect_stream.h"
#include "libs/overlay/effects/picture/sub_picture.h"
#include "libs/overlay/effects/picture/wyv_filter_scale.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/server/tests/orlenth_fixture.h"
#include "libs/overlay/tests/host/test_host.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/object_safety.h"
#include "platform/com/persist_storage.h"
#include "platform/com/property_bag.h"
#include "platform/com/server.h"
#include "platform/com/variant.h"
#include "platform/com/storage.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace overlay {
// Named: the test sources are compiled as one unit.
namespace picture_test {

// Drives the scale and sub-picture effects through their COM interfaces and checks pixels,
// properties, keys and saved state. The OrlenthPicture fixture supplies a random opaque picture
// and a plain background, and its helpers put them on surfaces and pass those to an effect's
// Setup. The rendering tests compare the output, sample by sample, with what a directly
// constructed object of the same class draws on an equal background. HostSurface replaces the
// plain surfaces where a test must see which route a warp takes, because its calls land in one
// ordered log. Setup has to come before Execute, and SetCurrentTime fails until a site is bound.
constexpr int kWidth = 48;
constexpr int kHeight = 30;

// A host's surface: the platform's surface inside, its fast path offered
// through IEffectSurface, every fast-path call written into a shared log.
class HostSurface final : public IDXSurface, public IEffectSurface {
 public:
  // Nothing is logged here. The inner surface is held by a counted pointer, so a caller may pass a
  // temporary, but the log is a bare pointer and has to outlive the surface.
  HostSurface(IDXSurface* inner, std::string name, std::vector<std::string>* log, HRESULT available)
      : inner_(inner), name_(std::move(name)), log_(log), available_(available) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    // Both bases derive from IUnknown, so the request for IUnknown must settle on one of them. It
    // takes the IDXSurface side every time, which keeps the object's identity pointer the same
    // whichever interface the question comes through.
    if (riid == IID_IUnknown || riid == IID_IDXSurface) {
      *object = static_cast<IDXSurface*>(this);
    } else if (riid == IID_IEffectSurface) {
      *object = static_cast<IEffectSurface*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is copied to a local because the member no longer exists once the object has
    // deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetPixelFormat(GUID* format) override { return inner_->GetPixelFormat(format); }
  HRESULT GetBounds(RECT* bounds) override { return inner_->GetBounds(bounds); }
  HRESULT LockSurface(const RECT* region, ULONG timeout, DWORD flags, REFIID riid, void** pointer,
                      ULONG* generation) override {
    // A lock entry in the log shows that an effect went to the pixels itself instead of calling
    // the host's warp. The format and bounds queries above are passed on without an entry, so they
    // never disturb an expected log.
    log_->push_back(name_ + ":lock");
    return inner_->LockSurface(region, timeout, flags, riid, pointer, generation);
  }
#define HOST_SLOT(n) \
  HRESULT HostSlot##n() override { return E_NOTIMPL; }
  // The numbers left out belong to the methods with real names below. Four of those write their
  // number to the log: 20 for WarpFrom, 22 for BeginWarp, 28 for Commit and 31 for
  // FastPathAvailable.
  HOST_SLOT(3) HOST_SLOT(4) HOST_SLOT(5) HOST_SLOT(6) HOST_SLOT(7) HOST_SLOT(8) HOST_SLOT(9) HOST_SLOT(10)
  HOST_SLOT(11) HOST_SLOT(12) HOST_SLOT(14) HOST_SLOT(15) HOST_SLOT(16) HOST_SLOT(18)
  HOST_SLOT(19) HOST_SLOT(21) HOST_SLOT(23) HOST_SLOT(24) HOST_SLOT(25) HOST_SLOT(26) HOST_SLOT(27) HOST_SLOT(29)
#undef HOST_SLOT
  HRESULT GetDib(const BITMAPINFO**, const void**) override { return E_NOTIMPL; }
  HRESULT GetPlanarPicture(EffectPlanarDescriptor**) override { return E_NOTIMPL; }
  HRESULT BlurFrom(IEffectSurface*, int) override { return E_NOTIMPL; }
  // Records the call instead of drawing, so the output's pixels stay as they were. The input may
  // be null and is logged as such, but source is read without a check and points must hold eight
  // doubles, an x and a y for each of four corners.
  HRESULT WarpFrom(IEffectSurface* input, const RECT* source, const double* points) override {
    std::string entry = name_ + ":20 " + (input == nullptr ? "null" : "input") + " " +
                        std::to_string(source->left) + "," + std::to_string(source->top) + "," +
                        std::to_string(source->right) + "," + std::to_string(source->bottom);
    // The cast drops the fraction, so a corner at 1.5 is logged as 1. Expected logs must therefore
    // be written with truncated values, not rounded ones.
    for (int i = 0; i < 8; ++i) entry += " " + std::to_string(static_cast<int>(points[i]));
    log_->push_back(entry);
    return S_OK;
  }
  HRESULT BeginWarp() override {
    log_->push_back(name_ + ":22");
    return S_OK;
  }
  HRESULT Commit() override {
    log_->push_back(name_ + ":28");
    return S_OK;
  }
  // Answers with the result given at construction, so a test can make one surface offer the fast
  // path and another decline it. Every question is logged, including repeated ones.
  HRESULT FastPathAvailable() override {
    log_->push_back(name_ + ":31");
    return available_;
  }

 private:
  // Private, so the object can be destroyed only by its own Release and cannot be placed on the
  // stack.
  ~HostSurface() = default;
  // Starts at 1 for the creator. A test that assigns a new HostSurface straight to a smart
  // pointer's p member hands over that reference without a further AddRef.
  std::atomic<ULONG> refs_{1};
  CComPtr<IDXSurface> inner_;
  std::string name_;
  std::vector<std::string>* log_;
  HRESULT available_;
};

// Shared ground for the tests: two sample buffers of 48 by 30, the helpers that turn them into
// surfaces, and a site that lives as long as the fixture and so outlasts the effects created
// inside a test body.
class OrlenthPicture : public overlay_test::OrlenthSurfaceTest {
 protected:
  void SetUp() override {
    OrlenthSurfaceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    // The fixed seed gives the same picture on every run. Noise makes a shifted or badly scaled
    // sample show up in a comparison where a flat colour would hide it.
    std::mt19937 random(4);
    picture_.resize(static_cast<std::size_t>(kWidth) * kHeight);
    // The random value fills only the low 24 bits; the top byte is forced to 0xFF so that every
    // picture sample is opaque.
    for (auto& s : picture_) s = 0xFF000000u | (random() & 0xFFFFFFu);
    background_.assign(picture_.size(), 0xFF204060u);
  }

  // Makes a new surface on each call, so drawing on one never changes another made from the same
  // samples. If the surface can't be created, the result is null and the fill is skipped.
  CComPtr<IDXSurface> Surface(const std::vector<std::uint32_t>& samples) {
    CComPtr<IDXSurface> surface = NewSurface(kWidth, kHeight);
    if (surface) Fill(surface, samples, kWidth, kHeight);
    return surface;
  }
  static std::vector<std::uint32_t> Samples(IDXSurface* surface) {
    return OrlenthSurfaceTest::Samples(surface, kWidth, kHeight);
  }
  template <class I>
  CComPtr<I> Create(const CLSID& clsid) {
    // ASSERT macros can't be used in a function that returns a value, so a failed creation is
    // recorded with EXPECT and the caller receives a null pointer.
    CComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_OF<I>(), reinterpret_cast<void**>(&object.p)),
              S_OK);
    return object;
  }
  // Passes one input and one output to Setup, or returns the query's error if the effect has no
  // IDXTransform. The transform pointer is released on return, while the effect keeps the
  // surfaces: tests query for the interface again and call Execute without naming them.
  static HRESULT SetUpTransform(IUnknown* effect, IDXSurface* input, IDXSurface* output) {
    CComPtr<IDXTransform> transform;
    if (HRESULT hr = effect->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)); FAILED(hr))
      return hr;
    IUnknown* in[] = {input};
    IUnknown* out[] = {output};
    return transform->Setup(in, 1, out, 1, 0);
  }

  std::vector<std::uint32_t> picture_;
  std::vector<std::uint32_t> background_;
  overlay_test::TestSite site_;
};

// Default keys: ScaleW 20 at the range end (the block held the defaults),
// the defaults at its start; each frame warps the keyed values over the
// output's own pixels.
TEST_F(OrlenthPicture, ScaleRendersTheKeyedQuadOverTheOutput) {
  CComPtr<IWyvFilterScale> scale = Create<IWyvFilterScale>(CLSID_WyvFilterScale);
  ASSERT_TRUE(scale);
  float duration = 0;
  EXPECT_EQ(scale->get_Duration(&duration), S_OK);
  EXPECT_EQ(duration, 4.0f);
  CComPtr<IEffectTimeline> timeline;
  ASSERT_EQ(scale->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  site_.rangeStart = 0;
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
  // Starting from 0xF1 and expecting 0xF0 shows that the call clears bit 0 and leaves the caller's
  // other bits alone. The sub-picture sets that same bit.
  DWORD caps = 0xF1;
  EXPECT_EQ(timeline->GetTimelineCaps(&caps), S_OK);
  EXPECT_EQ(caps, 0xF0u);
  ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
  ASSERT_EQ(timeline->CreateDefaultKeys(kWidth, kHeight), S_OK);
  LONG value = 0;
  EXPECT_EQ(scale->get_ScaleW(&value), S_OK);
  EXPECT_EQ(value, 20);

  CComPtr<IDXSurface> input = Surface(picture_);
  struct Step {
    int position;
    std::int32_t scaleW;
  };
  // The keys hold 100 at time 0 and 20 at time 100, so position 50 gives 100 + (20 - 100) * 50 /
  // 100 = 60. Going from the end to the start and then to the middle shows that a frame's value
  // doesn't depend on the frame before it.
  for (const Step& step : {Step{100, 20}, Step{0, 100}, Step{50, 60}}) {
    // Each step needs a new output, because the warp draws over what is already there and would
    // otherwise keep pixels of the previous step.
    CComPtr<IDXSurface> output = Surface(background_);
    ASSERT_EQ(SetUpTransform(scale, input, output), S_OK);
    site_.position = step.position;
    ASSERT_EQ(Frame(scale, step.position), S_OK);
    EXPECT_EQ(scale->get_ScaleW(&value), S_OK);
    EXPECT_EQ(value, step.scaleW);

    // The reference object has no site and no keys. Only scaleW is set in its block, so the
    // comparison checks that the keyed value reached the same warp with the other fields at their
    // defaults.
    CWyvFilterScale own;
    own.block().scaleW = step.scaleW;
    CComPtr<IDXSurface> expected = Surface(background_);
    ASSERT_EQ(own.WarpSurfaces(input, expected, kWidth, kHeight), S_OK);
    EXPECT_EQ(Samples(output), Samples(expected)) << "at " << step.position;
  }

  // A degenerate quad (ScaleW 0), put into the key at the range end,
  // leaves the output as it was.
  site_.position = 100;
  // The time is set first so that the change goes to the key at 100. PropertiesUpdated then stores
  // the put value in that key; without it the next frame would load 20 from the key again and
  // draw.
  ASSERT_EQ(timeline->SetCurrentTime(100), S_OK);
  ASSERT_EQ(scale->put_ScaleW(0), S_OK);
  ASSERT_EQ(scale->PropertiesUpdated(), S_OK);
  CComPtr<IDXSurface> output = Surface(background_);
  ASSERT_EQ(SetUpTransform(scale, input, output), S_OK);
  ASSERT_EQ(Frame(scale, 100), S_OK);
  EXPECT_EQ(Samples(output), background_);
}

// Compares the ordered log of one Execute with the expected calls, so an added, missing or
// reordered call fails the test even if the picture would look the same.
TEST_F(OrlenthPicture, ScaleUsesTheHostsWarpWhenItsInputOffersIt) {
  struct Case {
    HRESULT inputAvailable;
    std::vector<std::string> log;
  };
  // With S_OK from the input, the output receives begin, warp and commit, and nothing is locked.
  // ScaleW 50 on a width of 48 puts the sides at 12 and 36, and PerspV 3 makes the left side run
  // from 1 to 29 and the right one from 4 to 26. S_FALSE is a success code too, yet it must lead
  // to the locked route, so the effect has to test for S_OK exactly.
  const Case cases[] = {
      {S_OK,
       {"in:31", "out:31", "in:31", "out:22", "out:20 input 0,0,48,30 12 1 36 4 36 26 12 29", "out:28"}},
      {S_FALSE, {"in:31", "out:31", "in:31", "in:lock", "out:lock"}},
  };
  for (const Case& c : cases) {
    // Declared before the surfaces so that it is destroyed after them; they write to it through a
    // bare pointer.
    std::vector<std::string> log;
    CComPtr<IDXSurface> in;
    in.p = new HostSurface(Surface(picture_), "in", &log, c.inputAvailable);
    CComPtr<IDXSurface> out;
    out.p = new HostSurface(Surface(background_), "out", &log, S_OK);
    CComPtr<IWyvFilterScale> scale = Create<IWyvFilterScale>(CLSID_WyvFilterScale);
    ASSERT_EQ(scale->put_ScaleW(50), S_OK);
    ASSERT_EQ(scale->put_ScaleH(90), S_OK);
    ASSERT_EQ(scale->put_PerspV(3), S_OK);
    ASSERT_EQ(SetUpTransform(scale, in, out), S_OK);
    // Drops whatever the set-up logged, so the expected lists describe Execute alone.
    log.clear();
    CComPtr<IDXTransform> transform;
    ASSERT_EQ(scale->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)), S_OK);
    ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(log, c.log);
  }
}

// Timeline, page and update calls need a site and fail without one, while the property accessors,
// the name lookup and the property bag work on a bare object.
TEST_F(OrlenthPicture, ScaleWithoutASiteAndItsPropertiesAndBag) {
  CComPtr<IWyvFilterScale> scale = Create<IWyvFilterScale>(CLSID_WyvFilterScale);
  CComPtr<IEffectTimeline> timeline;
  ASSERT_EQ(scale->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  CComPtr<IEffectPage> page;
  ASSERT_EQ(scale->QueryInterface(IID_IEffectPage, reinterpret_cast<void**>(&page.p)), S_OK);
  EXPECT_EQ(timeline->OnTimelineChanged(0, 0, 0, 1), E_FAIL);
  EXPECT_EQ(timeline->SetCurrentTime(3), E_FAIL);
  EXPECT_EQ(page->CreatePage(nullptr), E_FAIL);
  EXPECT_EQ(page->RefreshPage(0), E_FAIL);
  EXPECT_EQ(scale->PropertiesUpdated(), E_FAIL);

  // An out-of-range value is refused with an error, not clamped. Offsets differ from scales here:
  // MoveX accepts -7 below, while ScaleH refuses -1.
  EXPECT_EQ(scale->put_ScaleW(10001), E_INVALIDARG);
  EXPECT_EQ(scale->put_ScaleH(-1), E_INVALIDARG);
  EXPECT_EQ(scale->get_ScaleW(nullptr), E_POINTER);
  EXPECT_EQ(scale->put_ScaleW(250), S_OK);
  EXPECT_EQ(scale->put_MoveX(-7), S_OK);

  // The dispatch side: DISPIDs 1-9 and PropertiesUpdated 10.
  const char16_t* names[] = {u"ScaleW", u"ScaleH", u"MoveX", u"MoveY", u"FlipRot", u"RotAngle",
                             u"Skew",   u"PerspH", u"PerspV", u"PropertiesUpdated"};
  // The position in the list fixes the id, so index 0, ScaleW, must answer 1. The casts only
  // change the pointer type and rely on OLECHAR being as wide as char16_t.
  for (int i = 0; i < 10; ++i) {
    LPOLESTR name = const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(names[i]));
    DISPID id = 0;
    EXPECT_EQ(scale->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, i + 1);
  }

  // The bag holds ScaleW alone, as "SCALE".
  CComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(scale->QueryInterface(IID_OF<IPersistPropertyBag>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  overlay_test::MemoryBag bag;
  ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
  ASSERT_EQ(bag.values.size(), 1u);
  EXPECT_EQ(bag.values[u"SCALE"].lVal, 250);
  // The saved 250 is replaced by 40, so reading 40 afterwards proves that the value came from the
  // bag. MoveX isn't in the bag and must keep its -7 through the load.
  bag.values[u"SCALE"] = CComVariant(40);
  ASSERT_EQ(persist->Load(&bag, nullptr), S_OK);
  LONG value = 0;
  scale->get_ScaleW(&value);
  EXPECT_EQ(value, 40);
  scale->get_MoveX(&value);
  EXPECT_EQ(value, -7);
}

// The sub-picture: placed at its first set-up, and a frame's sub-window
// composed over the cleared output as the effect's own work composes it.
TEST_F(OrlenthPicture, SubPictureIsPlacedAtItsFirstSetUpAndComposesItsSubWindow) {
  CComPtr<ISubPicture> sub = Create<ISubPicture>(CLSID_SubPicture);
  ASSERT_TRUE(sub);
  CComPtr<IDXEffect> effect;
  EXPECT_EQ(sub->QueryInterface(IID_IDXEffect, reinterpret_cast<void**>(&effect.p)), E_NOINTERFACE);
  float duration = 0;
  EXPECT_EQ(sub->get_Duration(&duration), S_OK);
  EXPECT_EQ(duration, 0.5f);
  CComPtr<IEffectTimeline> timeline;
  ASSERT_EQ(sub->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  DWORD caps = 0;
  EXPECT_EQ(timeline->GetTimelineCaps(&caps), S_OK);
  EXPECT_EQ(caps, 1u);

  // The first set-up places the sub-window in the middle quarter.
  CComPtr<IDXSurface> input = Surface(picture_);
  CComPtr<IDXSurface> output = Surface(background_);
  ASSERT_EQ(SetUpTransform(sub, input, output), S_OK);
  LONG v = 0;
  // For a surface of 48 by 30 the window starts at x = 12 and measures 24 by 15. These values come
  // from the set-up, since nothing has been put yet.
  sub->get_Pos_X(&v);
  EXPECT_EQ(v, kWidth / 4);
  sub->get_Width(&v);
  EXPECT_EQ(v, kWidth / 2);
  sub->get_Height(&v);
  EXPECT_EQ(v, kHeight / 2);

  // Put after the set-up, so these values join the rectangle it has just chosen.
  ASSERT_EQ(sub->put_Border(2), S_OK);
  ASSERT_EQ(sub->put_Soft(1), S_OK);
  ASSERT_EQ(sub->put_Color(0x0000FF), S_OK);
  ASSERT_EQ(sub->put_Shape(2), S_OK);
  ASSERT_EQ(Frame(sub, 0), E_FAIL);  // no site yet: SetCurrentTime fails
  CComPtr<IDXTransform> transform;
  ASSERT_EQ(sub->QueryInterface(IID_IDXTransform, reinterpret_cast<void**>(&transform.p)), S_OK);
  // Execute is called directly because it needs no site. It draws with the values as they were
  // put, with no keys involved.
  ASSERT_EQ(transform->Execute(nullptr, nullptr, nullptr), S_OK);

  CSubPicture own;
  // Repeats the state the effect should now have. Integer division gives the rectangle 12, 7, 24,
  // 15, followed by border 2, softness 1, alpha 100 and the colour. Alpha was never put on the
  // effect, so the 100 stands for its default.
  own.block() = SubPictureBlock{kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2, 2, 1, 100, 0x0000FF};
  own.shape = 2;
  CSharedTransforms transforms;
  CComPtr<IDXSurface> expected = Surface(background_);
  ASSERT_EQ(own.Render(input, expected, surfaces_, transforms), S_OK);
  const auto got = Samples(output);
  EXPECT_EQ(got, Samples(expected));
  // Two fully transparent results would also compare equal, so at least one sample must have a
  // non-zero alpha.
  int drawn = 0;
  for (std::uint32_t sample : got) drawn += (sample >> 24) != 0;
  EXPECT_GT(drawn, 0);
}

TEST_F(OrlenthPicture, SubPicturePutsBagAndStorage) {
  CComPtr<ISubPicture> sub = Create<ISubPicture>(CLSID_SubPicture);
  // The position goes first because putting the width moves the left edge. A new object has width
  // 0, so its centre is at 10; the odd 41 becomes 40, and half of that to the left of the centre
  // gives -10.
  ASSERT_EQ(sub->put_Pos_X(10), S_OK);
  ASSERT_EQ(sub->put_Width(41), S_OK);  // even, centre kept: 10 + 0 - 20
  LONG v = 0;
  sub->get_Width(&v);
  EXPECT_EQ(v, 40);
  sub->get_Pos_X(&v);
  EXPECT_EQ(v, -10);
  EXPECT_EQ(sub->put_Border(-1), E_INVALIDARG);
  EXPECT_EQ(sub->put_Soft(-1), E_INVALIDARG);
  EXPECT_EQ(sub->put_Alpha(-1), E_INVALIDARG);
  EXPECT_EQ(sub->get_Alpha(nullptr), E_POINTER);
  EXPECT_EQ(sub->PropertiesUpdated(15104), E_FAIL);
  ASSERT_EQ(sub->put_Shape(3), S_OK);
  ASSERT_EQ(sub->put_Alpha(70), S_OK);

  // "Center" carries Shape and "CenterY" carries Center; a bag the effect
  // wrote reads back unchanged.
  CComPtr<IPersistPropertyBag> persist;
  ASSERT_EQ(sub->QueryInterface(IID_OF<IPersistPropertyBag>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  overlay_test::MemoryBag bag;
  ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
  EXPECT_EQ(bag.values.size(), 10u);
  EXPECT_EQ(bag.values[u"Center"].lVal, 3);
  EXPECT_EQ(bag.values[u"CenterY"].lVal, 10);
  EXPECT_EQ(bag.values[u"Alpha"].lVal, 70);
  // A new object loads the bag and saves it again, so equal values can't simply be left over from
  // the first object.
  CComPtr<ISubPicture> other = Create<ISubPicture>(CLSID_SubPicture);
  CComPtr<IPersistPropertyBag> otherPersist;
  ASSERT_EQ(other->QueryInterface(IID_OF<IPersistPropertyBag>(), reinterpret_cast<void**>(&otherPersist.p)), S_OK);
  ASSERT_EQ(otherPersist->Load(&bag, nullptr), S_OK);
  overlay_test::MemoryBag again;
  ASSERT_EQ(otherPersist->Save(&again, TRUE, TRUE), S_OK);
  for (const auto& [name, value] : bag.values) EXPECT_EQ(again.values[name].lVal, value.lVal);
  // Swapped names could survive a save and a load unnoticed as long as both sides swap alike.
  // Reading Shape through its own getter shows that the value ended up in the right property.
  other->get_Shape(&v);
  EXPECT_EQ(v, 3);
}

// Both classes saved into a project's storage (their stream, then the key
// streams) and loaded into new objects of their class.
TEST_F(OrlenthPicture, ScaleAndSubPictureComeBackFromTheProjectsStorage) {
  // Each case gets its own file in this directory, named after the stream the class writes.
  const auto dir = corvala::testing::MakeTempDir("picture_storage");
  struct Case {
    CLSID clsid;
    const char* stream;
    const char* property;
    LONG value;
  };
  const Case cases[] = {{CLSID_WyvFilterScale, "Scale", "PerspV", 17}, {CLSID_SubPicture, "OverLay", "Soft", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    const std::string file = (dir / (std::string(c.stream) + ".stg")).string();
    {
      CComPtr<IDispatch> effect = Create<IDispatch>(c.clsid);
      CComPtr<IEffectTimeline> timeline;
      ASSERT_EQ(effect->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
      ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
      ASSERT_EQ(timeline->SetDefaultKeyMode(0), S_OK);
      ASSERT_EQ(timeline->CreateDefaultKeys(kWidth, kHeight), S_OK);
      // Widens the name one char at a time, which is correct for ASCII names such as these.
      std::u16string wide(c.property, c.property + std::char_traits<char>::length(c.property));
      LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
      DISPID id = 0;
      ASSERT_EQ(effect->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
      CComVariant value(static_cast<int>(c.value));
      // A property put through Invoke must label its value with the named argument
      // DISPID_PROPERTYPUT, which is -3. Hence one argument in all, and one of them named.
      DISPID named = -3;
      DISPPARAMS put{&value, &named, 1, 1};
      ASSERT_EQ(effect->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
      CComPtr<IPersistStorage> persist;
      ASSERT_EQ(effect->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
      CComPtr<IStorage> storage;
      ASSERT_EQ(StgCreateDocfile(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
      ASSERT_EQ(persist->Save(storage, TRUE), S_OK);
      // Detaches the site before the effect goes. The end of this block then releases the storage,
      // which was opened for exclusive use and must be closed before the file is opened again
      // below.
      timeline->SetTimelineSite(nullptr);
    }
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgOpenStorage(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
    CComPtr<IStream> stream;
    EXPECT_EQ(storage->OpenStream(c.stream, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream.p), S_OK);
    // The stream was opened only to show that it exists under this name. It is open exclusively,
    // so it must be released before Load opens it for itself.
    stream.Release();
    CComPtr<IDispatch> loaded = Create<IDispatch>(c.clsid);
    CComPtr<IPersistStorage> persist;
    ASSERT_EQ(loaded->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
    ASSERT_EQ(persist->Load(storage), S_OK);
    std::u16string wide(c.property, c.property + std::char_traits<char>::length(c.property));
    LPOLESTR names[] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(wide.c_str()))};
    DISPID id = 0;
    ASSERT_EQ(loaded->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant got;
    ASSERT_EQ(loaded->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr), S_OK);
    EXPECT_EQ(got.lVal, c.value);
    // Two keys, one for each end of the range, show that the key streams were loaded as well as
    // the class's own stream.
    CComPtr<IEffectKeyFrames> keys;
    ASSERT_EQ(loaded->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
    int count = 0;
    ASSERT_EQ(keys->GetKeyCount(&count), S_OK);
    EXPECT_EQ(count, 2);
  }
  std::filesystem::remove_all(dir);
}

// A project of the sub-picture's first format: the rectangle and border
// in "OverLay", 16-byte key records (the rectangle alone) completed from
// the loaded block.
TEST_F(OrlenthPicture, AFirstFormatSubPictureLoadsItsRectangleKeys) {
  const auto dir = corvala::testing::MakeTempDir("first-format");
  const std::string file = (dir / "old.stg").string();
  {
    CComPtr<IStorage> storage;
    ASSERT_EQ(StgCreateDocfile(file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
    // Writes one stream as consecutive 32-bit values. An ASSERT in the lambda leaves only the
    // lambda, and the stream closes when the call returns.
    const auto write = [&](const char* name, std::initializer_list<std::int32_t> values) {
      CComPtr<IStream> stream;
      ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p), S_OK);
      for (std::int32_t v : values) ASSERT_EQ(WriteInt32(stream, v), S_OK);
    };
    // Header: magic, size 12, version 1 and sub-version 0 in one word.
    write("OverLay", {0x1F8D324F, 12, 1, 8, 9, 100, 50, 3});
    // Holds a single key: time 10 and the rectangle 1, 2, 30, 40, both checked at the end of the
    // test.
    write("KeyInfo", {1, 10, 1, 2, 30, 40, -1});
    write("KeyInfo2", {0, 100, 320, 240});
  }
  CComPtr<IStorage> storage;
  ASSERT_EQ(StgOpenStorage(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &storage.p), S_OK);
  CComPtr<ISubPicture> sub = Create<ISubPicture>(CLSID_SubPicture);
  CComPtr<IPersistStorage> persist;
  ASSERT_EQ(sub->QueryInterface(IID_OF<IPersistStorage>(), reinterpret_cast<void**>(&persist.p)), S_OK);
  ASSERT_EQ(persist->Load(storage), S_OK);
  LONG v = 0;
  // Position 8 and border 3 come from the "OverLay" values written above. Alpha isn't part of that
  // format, so the 100 is the value the object already had.
  sub->get_Pos_X(&v);
  EXPECT_EQ(v, 8);
  sub->get_Border(&v);
  EXPECT_EQ(v, 3);
  sub->get_Alpha(&v);
  EXPECT_EQ(v, 100);
  CComPtr<IEffectKeyFrames> keys;
  ASSERT_EQ(sub->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p)), S_OK);
  void* record = nullptr;
  int time = 0;
  ASSERT_EQ(keys->GetFirstKey(&record, &time), S_OK);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(time, 10);
  const auto* words = static_cast<const std::int32_t*>(record);
  // The first four words are the key's own rectangle. The other four are filled in from the block:
  // border 3 from the stream, then softness 0, alpha 100 and colour 0xFF0000, which this format
  // doesn't store.
  EXPECT_EQ((std::vector<std::int32_t>(words, words + 8)), (std::vector<std::int32_t>{1, 2, 30, 40, 3, 0, 100, 0xFF0000}));
  storage.Release();
  std::filesystem::remove_all(dir);
}

// A scale profile saved and loaded back: its values return and the
// after-load hook has the host refresh the whole clip.
TEST_F(OrlenthPicture, AScaleProfileLoadsBackThroughTheAfterLoadHook) {
  const auto data = corvala::testing::MakeTempDir("scale-profiles");
  // Points the user data directory at the temporary one before the effect is created, so the
  // profile is kept apart from the user's own data.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  CComPtr<IWyvFilterScale> scale = Create<IWyvFilterScale>(CLSID_WyvFilterScale);
  CComPtr<IEffectTimeline> timeline;
  ASSERT_EQ(scale->QueryInterface(IID_IEffectTimeline, reinterpret_cast<void**>(&timeline.p)), S_OK);
  site_.rangeStart = 0;
  site_.rangeEnd = 100;
  ASSERT_EQ(timeline->SetTimelineSite(&site_), S_OK);
  ASSERT_EQ(scale->put_PerspV(9), S_OK);
  ASSERT_EQ(scale->put_ScaleW(300), S_OK);
  CComPtr<IEffectProfiles> profiles;
  ASSERT_EQ(scale->QueryInterface(IID_OF<IEffectProfiles>(), reinterpret_cast<void**>(&profiles.p)), S_OK);
  ASSERT_EQ(profiles->SaveProfile("Tilted", FALSE), S_OK);
  int id = 0;
  ASSERT_EQ(profiles->GetProfileId("Tilted", &id), S_OK);
  // Both values are changed after saving, so 9 and 300 can only return through the load.
  ASSERT_EQ(scale->put_PerspV(0), S_OK);
  ASSERT_EQ(scale->put_ScaleW(100), S_OK);
  // Clears the list so that it holds only refreshes caused by the load. The change counter keeps
  // running, so its present value is noted and must have grown afterwards.
  site_.refreshes.clear();
  const int changes = site_.changes;
  EXPECT_EQ(profiles->LoadProfile(id), S_OK);
  LONG v = 0;
  scale->get_PerspV(&v);
  EXPECT_EQ(v, 9);
  scale->get_ScaleW(&v);
  EXPECT_EQ(v, 300);
  // Exactly one refresh is expected, with -1 for the whole clip; a second one would fail the
  // comparison.
  EXPECT_EQ(site_.refreshes, (std::vector<int>{-1}));
  EXPECT_GT(site_.changes, changes);
  timeline->SetTimelineSite(nullptr);
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(data);
}

// Which interfaces each class answers, by class id through the runtime.
TEST_F(OrlenthPicture, EveryClassAnswersItsRowOfInterfaces) {
  // One row per class. The flag privateInterfaces covers three columns at once, the timeline, page
  // and key-frame interfaces, so a class must offer all three or none.
  struct Row {
    const char* name;
    CLSID clsid;
    IID own;
    bool dxEffect, bag, privateInterfaces, profiles;
  };
  const Row rows[] = {
      {"SubPicture", CLSID_SubPicture, IID_ISubPicture, false, true, true, true},
      {"Blur", CLSID_WyvFilterBlur, IID_IWyvFilterBlur, true, true, true, false},
      {"Brightness", CLSID_WyvFilterBrightness, IID_IWyvFilterBrightness, true, true, true, false},
      {"Monochrome", CLSID_WyvFilterMonochrome, IID_IWyvFilterMonochrome, true, false, false, false},
      {"Scale", CLSID_WyvFilterScale, IID_IWyvFilterScale, true, true, true, true},
      {"ColorPlate", CLSID_ColorPlate, IID_IColorPlate, false, true, true, true},
      {"TextPlate", CLSID_TextPlate, IID_ITextPlate, false, true, true, true},
      {"ColorKey", CLSID_ColorKey, IID_IColorKey, true, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(r.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object.p)),
              S_OK);
    // The interfaces expected as plain true are required of every class; the others follow the
    // row's flags. The order matters only for reading a failure, where the column counts from 0,
    // so column 6 is IDXEffect.
    const struct {
      IID iid;
      bool expected;
    } columns[] = {
        {r.own, true},
        {IID_IDispatch, true},
        {IID_IObjectSafety, true},
        {IID_OF<IPersistStorage>(), true},
        {IID_IDXTransform, true},
        {IID_IDXBaseObject, true},
        {IID_IDXEffect, r.dxEffect},
        {IID_OF<IPersistPropertyBag>(), r.bag},
        {IID_IEffectTimeline, r.privateInterfaces},
        {IID_IEffectPage, r.privateInterfaces},
        {IID_IEffectKeyFrames, r.privateInterfaces},
        {IID_OF<IEffectProfiles>(), r.profiles},
    };
    int column = 0;
    for (const auto& c : columns) {
      void* out = nullptr;
      const HRESULT hr = object->QueryInterface(c.iid, &out);
      EXPECT_EQ(hr, c.expected ? S_OK : E_NOINTERFACE) << "column " << column;
      // A refused query must also set the pointer to null, so the result code alone isn't enough.
      EXPECT_EQ(out != nullptr, c.expected) << "column " << column;
      // Every COM interface begins with the methods of IUnknown, so the reference can be released
      // without knowing which interface was returned.
      if (out) static_cast<IUnknown*>(out)->Release();
      ++column;
    }
    // The same object's identity from any interface.
    CComPtr<IUnknown> viaOwn;
    CComPtr<IUnknown> identity;
    ASSERT_EQ(object->QueryInterface(r.own, reinterpret_cast<void**>(&viaOwn.p)), S_OK);
    ASSERT_EQ(viaOwn->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity.p)), S_OK);
    // COM requires a query for IUnknown to return the same pointer from any interface of an
    // object, and callers compare these pointers to tell objects apart.
    EXPECT_EQ(identity.p, object.p);
  }
}

}  // namespace picture_test
}  // namespace overlay
