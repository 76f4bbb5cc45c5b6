/*
 * Wraps three pixel filters as COM effect classes. Blur and brightness share one template that
 * takes its differences from a traits struct. Their value exists twice: in value_, which the key
 * track points at and the page shows, and inside pixels_, which draws and streams it. A property
 * put goes to pixels_ first and reaches value_ only on success, whereas the key track knows value_
 * alone, so Sync has to run before pixels_ draws or saves. Frames are made either in ARGB views
 * through RenderFrame or on the host's own surfaces through HostFastPath. Monochrome has no value
 * and refuses persistence.
 */
#include "libs/overlay/server/wyv_filter_classes.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <string>

#include "components/dxtransform/dx_surface.h"
#include "idl/orlenth.h"
#include "libs/overlay/server/effect_class.h"
#include "libs/overlay/server/effect_class_support.h"
#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"
#include "libs/overlay/effects/wyv_filter_monochrome.h"
#include "libs/overlay/pages/value_page.h"
#include "platform/com/variant.h"

namespace overlay {
namespace {

// Blur and brightness can share this id because each class exposes a single value property.
constexpr DISPID kDispidValue = 1;
// The value pages' place in the host's window.
constexpr RECT kValuePageRect{0, 0, 180, 32};

// What differs between blur and brightness: the interface, the pixel work
// and its value's accessors, the names.
struct BlurTraits {
  using Interface = IWyvFilterBlur;
  using Pixels = CWyvFilterBlur;
  // Serves both as the automation name in GetIDsOfNames and as the property bag name, so changing
  // it changes both.
  static constexpr const char* kName = "Blur";
  static constexpr CLSID kClsid = CLSID_WyvFilterBlur;
  static constexpr const ValuePageSpec& kPage = kBlurPageSpec;
  static HRESULT Get(const Pixels& p, std::int32_t* v) { return p.get_Blur(v); }
  static HRESULT Put(Pixels& p, std::int32_t v) { return p.put_Blur(v); }
};

struct BrightnessTraits {
  using Interface = IWyvFilterBrightness;
  using Pixels = CWyvFilterBrightness;
  // StreamName compares against exactly these characters; with any other text here the brightness
  // effect would name its stream "Blur".
  static constexpr const char* kName = "BR";
  static constexpr CLSID kClsid = CLSID_WyvFilterBrightness;
  static constexpr const ValuePageSpec& kPage = kBrightnessPageSpec;
  static HRESULT Get(const Pixels& p, std::int32_t* v) { return p.get_BR(v); }
  static HRESULT Put(Pixels& p, std::int32_t v) { return p.put_BR(v); }
};

// The value effects. The block is the keyed value; the pixel work is told
// it before each frame.
template <class Traits>
class CValueEffect : public CTimedEffectClass<typename Traits::Interface> {
 public:
  // The base is constructed before track_ is, so its constructor may keep the reference but must
  // not use the track yet.
  CValueEffect()
      : CTimedEffectClass<typename Traits::Interface>(Traits::kClsid, EffectInterfaces{true, true, true, false},
                                                      track_) {
    this->timing_.put_Duration(4.0f);
    // The starting value is the pixel work's own default, so both copies agree from the first
    // frame and Sync has nothing to do.
    Traits::Get(pixels_, &value_);
  }
  // The page goes while the value it shows is still here.
  ~CValueEffect() override { this->DestroyPage(); }

  // Only names[0] can be a member; the further names would be argument names, and no member here
  // has any. Asking for "Blur" with a count of 2 on the blur effect therefore fills in 1 and
  // DISPID_UNKNOWN and still answers DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    ids[0] = DispatchNameIs(names[0], Traits::kName)              ? kDispidValue
             : DispatchNameIs(names[0], "PropertiesUpdated") ? kDispidPropertiesUpdated
                                                          : DISPID_UNKNOWN;
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return ids[0] == DISPID_UNKNOWN || count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override {
    // A null params counts as no arguments, so the put branch below touches params only after args
    // == 1 has shown it to be non-null.
    const UINT args = params ? params->cArgs : 0;
    if (member == kDispidPropertiesUpdated && (flags & DISPATCH_METHOD)) {
      if (args != 0) return DISP_E_BADPARAMCOUNT;
      return PropertiesUpdated();
    }
    if (member != kDispidValue) return DISP_E_MEMBERNOTFOUND;
    // The get is tested before the put, so a call carrying both flags reads the value.
    if (flags & DISPATCH_PROPERTYGET) {
      if (args != 0) return DISP_E_BADPARAMCOUNT;
      if (!result) return E_POINTER;
      VariantClear(result);
      result->vt = VT_I4;
      result->lVal = value_;
      return S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
      if (args != 1) return DISP_E_BADPARAMCOUNT;
      // No coercion is tried: a VT_I2 or a string is refused, and argError names argument 0, the
      // only one there is.
      if (params->rgvarg[0].vt != VT_I4) {
        if (argError) *argError = 0;
        return DISP_E_TYPEMISMATCH;
      }
      // The put stores the value but does not call PropertiesUpdated; a script does that as a
      // separate step.
      return PutValue(params->rgvarg[0].lVal);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // The qualified call runs the base's implementation directly; an unqualified one would call this
  // override again without end.
  HRESULT PropertiesUpdated() override { return COverlayEffect::PropertiesUpdated(); }

 protected:
  HRESULT GetValue(LONG* value) const { return GetLongField(value_, value); }
  // The pixel work decides whether the value is acceptable. If it refuses, value_ keeps its old
  // content and the error goes back to the caller, be it the property interface, Invoke or the
  // page.
  HRESULT PutValue(LONG value) {
    const HRESULT hr = Traits::Put(pixels_, value);
    if (SUCCEEDED(hr)) value_ = value;
    return hr;
  }

  void* QueryPropertyInterface(REFIID riid) override {
    if (riid == IID_OF<typename Traits::Interface>() || riid == IID_IDispatch || riid == IID_IDXEffect) {
      return static_cast<typename Traits::Interface*>(this);
    }
    return nullptr;
  }
  // The string_view makes this a comparison of characters rather than of pointers. The stream name
  // of brightness differs from its bag name "BR".
  const char* StreamName() const override { return Traits::kName == std::string_view("BR") ? "Brightness" : "Blur"; }
  HRESULT LoadFields(IStream* stream) override {
    const HRESULT hr = pixels_.Load(stream);
    // Read back even when the load failed, so that value_ follows whatever the pixel work now
    // holds.
    Traits::Get(pixels_, &value_);
    return hr;
  }
  HRESULT SaveFields(IStream* stream) override {
    // The stream is written from pixels_, which may still hold an older value if the key track has
    // moved value_ since the last frame.
    Sync();
    return pixels_.Save(stream);
  }
  std::vector<const char*> BagNames() const override { return {Traits::kName}; }
  std::string TrackName() override { return RegisteredDescription(Traits::kClsid); }
  void SetupFrame(int width, int height) override { pixels_.Setup(width, height); }
  HRESULT RenderFrame(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) override {
    Sync();
    return pixels_.Work(input, output, keepGoing);
  }
  // Blur: the host blurs the input into the output with a radius from the
  // value (a loaded value outside 0-100 by its nearest bound, as the box)
  // and the input's width; S_OK whatever it answers. Brightness: the luma
  // moved on the host's planar pictures, the chroma copied.
  HRESULT HostFastPath() override {
    CComPtr<IEffectSurface> input;
    CComPtr<IEffectSurface> output;
    if (!this->HostSurfaces(input, output)) return S_FALSE;
    Sync();
    // Being a constexpr test in a template, it leaves the other branch uninstantiated, so each
    // pixel class needs only the calls of its own branch.
    if constexpr (std::is_same_v<Traits, BlurTraits>) {
      int width = 0;
      int height = 0;
      if (!dxtransform::SurfaceSize(this->Input(0), &width, &height)) return S_FALSE;
      // This path passes value_ on directly instead of going through pixels_, hence the clamp
      // here: a loaded 130 is blurred with the radius for 100.
      output->BlurFrom(input, CWyvFilterBlur::FastRadius(std::clamp(value_, 0, 100), width));
      return S_OK;
    } else {
      return this->PlanarFastPath(*input, *output, [this](const PlanarPicture& in, const PlanarPicture& out) {
        return pixels_.WorkPlanar(in, out);
      });
    }
  }
  // The value page over the keyed value: what it applies is put as through
  // the property interface and followed by PropertiesUpdated.
  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    // The callbacks capture this and read value_ at the time of the call, so the page must not
    // outlive the effect; the destructor destroys it before the members go.
    return MakeModulePage(
        [this] {
          return std::make_unique<CValuePage>(
              Traits::kPage, [this] { return value_; }, [this](std::int32_t v) { return PutValue(v); },
              [this] { PropertiesUpdated(); });
        },
        kValuePageRect, Traits::kPage.dialogId);
  }
  // Posted: the block may change on the host's rendering thread.
  void RefreshPageFromBlock() override { PostPageRefresh(this->Page()); }

 private:
  // The keyed value into the pixel work (a value loaded outside the range
  // stays with the pixel work, which sizes by the nearest bound).
  void Sync() {
    // Put runs only when the two copies differ. Its result is ignored, so a value it refuses stays
    // in value_ and is offered again at the next Sync.
    std::int32_t current = 0;
    Traits::Get(pixels_, &current);
    if (current != value_) Traits::Put(pixels_, value_);
  }

  std::int32_t value_ = 0;
  typename Traits::Pixels pixels_;
  // Holds the address of value_, which is declared earlier and so is destroyed after the track.
  CValueKeyTrack track_{&value_};
};

// The typed accessors and Invoke end in the same GetValue and PutValue, so both routes apply the
// same checks.
class CBlurEffect final : public CValueEffect<BlurTraits> {
 public:
  HRESULT get_Blur(LONG* value) override { return GetValue(value); }
  HRESULT put_Blur(LONG value) override { return PutValue(value); }
};

class CBrightnessEffect final : public CValueEffect<BrightnessTraits> {
 public:
  HRESULT get_BR(LONG* value) override { return GetValue(value); }
  HRESULT put_BR(LONG value) override { return PutValue(value); }
};

// The interface has no properties of its own, so automation finds no names and no members, and no
// Sync is needed before drawing.
class CMonochromeEffect final : public CTimedEffectClass<IWyvFilterMonochrome> {
 public:
  CMonochromeEffect()
      : CTimedEffectClass(CLSID_WyvFilterMonochrome, EffectInterfaces{true, false, false, false}, track_) {
    timing_.put_Duration(4.0f);
  }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  // Nothing to persist.
  using COverlayEffect::Load;
  using COverlayEffect::Save;
  // These overloads would hide the base's other Load and Save; the using declarations above keep
  // those callable.
  HRESULT Load(IStorage*) override { return E_FAIL; }
  HRESULT Save(IStorage*, BOOL) override { return E_FAIL; }
  HRESULT SaveCompleted(IStorage*) override { return E_FAIL; }
  HRESULT HandsOffStorage() override { return E_FAIL; }

 protected:
  void* QueryPropertyInterface(REFIID riid) override {
    if (riid == IID_IWyvFilterMonochrome || riid == IID_IDispatch || riid == IID_IDXEffect) {
      return static_cast<IWyvFilterMonochrome*>(this);
    }
    return nullptr;
  }
  const char* StreamName() const override { return nullptr; }
  HRESULT LoadFields(IStream*) override { return E_FAIL; }
  HRESULT SaveFields(IStream*) override { return E_FAIL; }
  void SetupFrame(int width, int height) override { pixels_.Setup(width, height); }
  HRESULT RenderFrame(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) override {
    return pixels_.Work(input, output, keepGoing);
  }
  // The host's planar pictures: the luma copied, the chroma grey.
  HRESULT HostFastPath() override {
    CComPtr<IEffectSurface> input;
    CComPtr<IEffectSurface> output;
    if (!HostSurfaces(input, output)) return S_FALSE;
    return PlanarFastPath(*input, *output, [this](const PlanarPicture& in, const PlanarPicture& out) {
      return pixels_.WorkPlanar(in, out);
    });
  }

 private:
  // The base constructor takes a key track, so it gets one over a value that no frame of this
  // class reads.
  std::int32_t unused_ = 0;
  CValueKeyTrack track_{&unused_};
  CWyvFilterMonochrome pixels_;
};

}  // namespace

// The classes above sit in an unnamed namespace, so other files create them through these three
// functions.
HRESULT CreateWyvFilterBlur(REFIID riid, void** out) { return CreateEffectObject<CBlurEffect>(riid, out); }
HRESULT CreateWyvFilterBrightness(REFIID riid, void** out) { return CreateEffectObject<CBrightnessEffect>(riid, out); }
HRESULT CreateWyvFilterMonochrome(REFIID riid, void** out) { return CreateEffectObject<CMonochromeEffect>(riid, out); }

}  // namespace overlay
