/*
 * Wraps the colour key's pixel work as a COM effect whose tolerance can be keyed over time. The
 * tolerance is held twice: in br_, which the track is bound to, and in pixels_, which rendering,
 * saving and the page use. Sync carries br_ into pixels_ before a frame, a save or a page refresh;
 * loading and a change on the page carry it back. The other pixel fields live in pixels_ alone.
 * Late-bound callers reach the same accessors through Invoke and kKeyMembers.
 */
#include "libs/overlay/server/color_key_class.h"

#include <iterator>
#include <new>

#include "idl/orlenth.h"
#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/pages/color_key_page.h"
#include "libs/overlay/server/effect_class.h"
#include "libs/overlay/server/effect_class_support.h"
#include "platform/com/variant.h"

namespace overlay {
namespace {

// The page's place in the host's window.
constexpr RECT kColorKeyPageRect{0, 0, 260, 130};

class CColorKeyEffect final : public CTimedEffectClass<IColorKey> {
 public:
  // The base is built before the members, so track_ is handed over before its own constructor has
  // run; the base constructor may bind it but not use it.
  CColorKeyEffect() : CTimedEffectClass(CLSID_ColorKey, EffectInterfaces{true, true, true, false}, track_) {
    timing_.put_Duration(4.0f);
    // Starting from the pixel work's own tolerance keeps the two copies equal until one is
    // changed.
    pixels_.get_BR(&br_);
  }
  // The page goes while the fields it shows are still here.
  ~CColorKeyEffect() override { DestroyPage(); }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override;

  HRESULT get_BR(LONG* value) override { return GetLongField(br_, value); }
  HRESULT put_BR(LONG value) override {
    // The pixel work decides first. br_ follows only on success, otherwise the next Sync would
    // push the refused value again.
    const HRESULT hr = pixels_.put_BR(value);
    if (SUCCEEDED(hr)) br_ = value;
    return hr;
  }
  HRESULT PropertiesUpdated() override { return COverlayEffect::PropertiesUpdated(); }
  HRESULT get_Erode(LONG* value) override { return GetLongField(pixels_.Erode(), value); }
  HRESULT put_Erode(LONG value) override { return Take(&CColorKey::put_Erode, value); }
  HRESULT get_Shape(LONG* value) override { return GetLongField(pixels_.Shape(), value); }
  HRESULT put_Shape(LONG value) override { return Take(&CColorKey::put_Shape, value); }
  HRESULT get_Blur(LONG* value) override { return GetLongField(pixels_.Blur(), value); }
  HRESULT put_Blur(LONG value) override { return Take(&CColorKey::put_Blur, value); }
  HRESULT get_Dilate(LONG* value) override { return GetLongField(pixels_.Dilate(), value); }
  HRESULT put_Dilate(LONG value) override { return Take(&CColorKey::put_Dilate, value); }
  HRESULT get_Default(LONG* value) override { return GetLongField(pixels_.Default(), value); }
  HRESULT put_Default(LONG value) override { return Take(&CColorKey::put_Default, value); }
  HRESULT get_Color(LONG* value) override {
    if (!value) return E_POINTER;
    std::uint32_t color = 0;
    // The unsigned colour is handed out as a signed LONG: 0xFF000000 comes back as -16777216, and
    // put_Color casts it back to the same bits.
    pixels_.get_Color(&color);
    *value = static_cast<LONG>(color);
    return S_OK;
  }
  HRESULT put_Color(LONG value) override { return pixels_.put_Color(static_cast<std::uint32_t>(value)); }

 protected:
  void* QueryPropertyInterface(REFIID riid) override {
    // The cast matters because the result is a void pointer: it must name the IColorKey base, not
    // the start of the whole object.
    if (riid == IID_IColorKey || riid == IID_IDispatch || riid == IID_IDXEffect) return static_cast<IColorKey*>(this);
    return nullptr;
  }
  const char* StreamName() const override { return CColorKey::kStreamName; }
  HRESULT LoadFields(IStream* stream) override {
    const HRESULT hr = pixels_.Load(stream);
    // Read back even when Load fails, so br_ matches whatever the load left in the pixel work.
    pixels_.get_BR(&br_);
    return hr;
  }
  HRESULT SaveFields(IStream* stream) override {
    // Without this the stream could get an older tolerance than the one get_BR reports.
    Sync();
    return pixels_.Save(stream);
  }
  std::vector<const char*> BagNames() const override {
    return {std::begin(CColorKey::kBagNames), std::end(CColorKey::kBagNames)};
  }
  bool TimelineCapsBit0() const override { return true; }
  void SetupFrame(int width, int height) override { pixels_.Setup(width, height); }
  HRESULT RenderFrame(const ArgbView& input, const ArgbTarget& output, ContinueFlag keepGoing) override {
    Sync();
    return pixels_.Work(input, output, keepGoing);
  }
  // The page works on the pixel work's fields; the tolerance it applies
  // becomes the keyed one before PropertiesUpdated keys it.
  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    return MakeModulePage(
        [this] {
          return std::make_unique<CColorKeyPage>(pixels_, [this] {
            // If br_ kept its old value, the next Sync would overwrite what the user just applied
            // on the page.
            pixels_.get_BR(&br_);
            PropertiesUpdated();
          });
        },
        kColorKeyPageRect, kColorKeyPageSpec.dialogId);
  }
  // The keyed tolerance into the pixel work, which the page shows (posted:
  // the block may change on the host's rendering thread).
  void RefreshPageFromBlock() override {
    Sync();
    PostPageRefresh(Page());
  }

 private:
  // The setters passed here return void, so S_OK says that the call was made, not that the value
  // was kept as given.
  HRESULT Take(void (CColorKey::*put)(std::int32_t), LONG value) {
    (pixels_.*put)(value);
    return S_OK;
  }
  // The keyed tolerance into the pixel work.
  void Sync() {
    std::int32_t current = 0;
    pixels_.get_BR(&current);
    if (current != br_) pixels_.put_BR(br_);
  }

  // The order of these members matters: track_ takes the address of br_, and destruction in
  // reverse order removes the track first.
  std::int32_t br_ = 0;
  CColorKey pixels_;
  CValueKeyTrack track_{&br_};
};

// Late-bound callers pass these ids to Invoke, so renumbering a row would send their calls to
// another property.
constexpr LongProperty<IColorKey> kKeyMembers[] = {
    {"BR", 1, &IColorKey::get_BR, &IColorKey::put_BR},
    {"Erode", 3, &IColorKey::get_Erode, &IColorKey::put_Erode},
    {"Shape", 4, &IColorKey::get_Shape, &IColorKey::put_Shape},
    {"Blur", 5, &IColorKey::get_Blur, &IColorKey::put_Blur},
    {"Dilate", 6, &IColorKey::get_Dilate, &IColorKey::put_Dilate},
    {"Default", 7, &IColorKey::get_Default, &IColorKey::put_Default},
    {"Color", 8, &IColorKey::get_Color, &IColorKey::put_Color},
};


HRESULT CColorKeyEffect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return LongPropertyIds<IColorKey>(kKeyMembers, kDispidPropertiesUpdated, names, count, ids);
}

HRESULT CColorKeyEffect::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO*, UINT* argError) {
  const UINT args = params ? params->cArgs : 0;
  // Handled before the property table, and only as a method call. Null params count as no
  // arguments; one argument gives DISP_E_BADPARAMCOUNT.
  if (member == kDispidPropertiesUpdated && (flags & DISPATCH_METHOD)) {
    return args == 0 ? PropertiesUpdated() : DISP_E_BADPARAMCOUNT;
  }
  return InvokeLongProperty<IColorKey>(this, kKeyMembers, member, flags, params, result, argError);
}

}  // namespace

HRESULT CreateColorKey(REFIID riid, void** out) { return CreateEffectObject<CColorKeyEffect>(riid, out); }

}  // namespace overlay
