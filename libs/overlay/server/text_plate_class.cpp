/*
 * Wraps one CTextPlate as a COM effect: properties, dispatch, storage, key frames, page and
 * preview all work on the same plate. The key track points at the plate's block, so evaluating
 * keys changes the values that the getters return and the renderer draws. A put stores its value
 * and then usually sends a notice, which carries the block to the key at the current position. The
 * first frame set-up places the title; from then on no default keys are made. Dispatch calls are
 * routed to the same getters and puts as direct ones.
 */
#include "libs/overlay/server/text_plate_class.h"

#include <iterator>
#include <memory>
#include <new>

#include "idl/orlenth.h"
#include "libs/overlay/contract/overlay_texts.h"
#include "libs/overlay/effects/title/text_key_track.h"
#include "libs/overlay/effects/title/text_plate.h"
#include "libs/overlay/pages/title/text_plate_page.h"
#include "libs/overlay/pages/title/text_plate_preview.h"
#include "libs/overlay/server/effect_class.h"
#include "libs/overlay/server/effect_class_support.h"
#include "libs/overlay/server/position_preview_effect.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace overlay {
namespace {

// The page's place in the host's window.

constexpr const char* kTextPlateBagNames[] = {
    "Color_1", "Color_2",   "Gradient_Direction", "Pos_X",         "Pos_Y", "Offset_X", "Offset_Y", "Alpha1",
    "Alpha2",  "Enable_Pos_Change", "TextInput",  "Enable_Shadow", "Width", "Height",   "Soft",     "Center"};

// The bases add the preview, the profiles and the common effect work around ITextPlate; this class
// supplies the plate, its track and the hooks the bases call. It has to remain the owner of both,
// since base, page and preview refer to them.
class CTextPlateEffect final : public CPositionPreviewEffect<CProfiledEffect<CEffectClass<ITextPlate>>> {
 public:
  // The base gets track_ before that member is constructed, so base constructors may keep the
  // reference but must not use the track yet.
  CTextPlateEffect() : CPositionPreviewEffect(CLSID_TextPlate, EffectInterfaces{false, true, true, true}, track_, 0) {
    // Links the other direction: the track already knows the plate's block, and now the plate
    // knows the track.
    plate_.AttachTrack(&track_);
    plate_.SetInitialText(FormatOverlayText(CTextPlate::kTitleTextId, {}));
    // The hooks let the plate look up texts, ask for the selected name and the current position,
    // and send notices without knowing COM. The position starts from the effect's own and is
    // replaced by the site's when one is bound. They capture this, which holds because the plate
    // is a member and goes with the object.
    plate_.SetHooks({[](int id) { return FormatOverlayText(id, {}); }, nullptr,
                     [this] { return SelectedName(); },
                     [this] {
                       int position = CurrentPosition();
                       if (Site()) Site()->GetPosition(&position);
                       return position;
                     },
                     [this] { PropertiesUpdated(0); }});
  }
  // The preview and the page go while the title they show is still here.
  ~CTextPlateEffect() override { DestroyPage(); }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override;

  // Every notice writes the block into the key at the position and shows
  // it again on the page and in the preview.
  HRESULT PropertiesUpdated(UINT) override {
    // Without a site there is no timeline to report to. The puts below ignore this failure, so a
    // value set before the site is bound is still stored and the put returns S_OK.
    if (!Site()) return E_FAIL;
    return COverlayEffect::PropertiesUpdated();
  }

  HRESULT get_Color_1(LONG* v) override { return GetLongField(plate_.block().color1, v); }
  HRESULT put_Color_1(LONG v) override { return StoreAndNotify(plate_.block().color1, v); }
  HRESULT get_Color_2(LONG* v) override { return GetLongField(plate_.block().color2, v); }
  HRESULT put_Color_2(LONG v) override { return StoreAndNotify(plate_.block().color2, v); }
  HRESULT get_Gradient_Direction(LONG* v) override { return GetLongField(plate_.gradientDirection, v); }
  HRESULT put_Gradient_Direction(LONG v) override { return PutLongField(plate_.gradientDirection, v); }
  HRESULT get_Pos_X(LONG* v) override { return GetLongField(plate_.block().posX, v); }
  HRESULT put_Pos_X(LONG v) override { return PutLongField(plate_.block().posX, v); }
  HRESULT get_Pos_Y(LONG* v) override { return GetLongField(plate_.block().posY, v); }
  HRESULT put_Pos_Y(LONG v) override { return PutLongField(plate_.block().posY, v); }
  HRESULT get_Offset_X(LONG* v) override { return GetLongField(plate_.block().offsetX, v); }
  HRESULT put_Offset_X(LONG v) override { return PutLongField(plate_.block().offsetX, v); }
  HRESULT get_Offset_Y(LONG* v) override { return GetLongField(plate_.block().offsetY, v); }
  HRESULT put_Offset_Y(LONG v) override { return PutLongField(plate_.block().offsetY, v); }
  HRESULT get_Alpha1(LONG* v) override { return GetLongField(plate_.block().alpha1, v); }
  HRESULT put_Alpha1(LONG v) override { return StoreAndNotify(plate_.block().alpha1, v); }
  HRESULT get_Alpha2(LONG* v) override { return GetLongField(plate_.block().alpha2, v); }
  HRESULT put_Alpha2(LONG v) override { return StoreAndNotify(plate_.block().alpha2, v); }
  HRESULT get_Enable_Pos_Change(LONG* v) override { return GetLongField(plate_.enablePosChange, v); }
  HRESULT put_Enable_Pos_Change(LONG v) override { return PutLongField(plate_.enablePosChange, v); }
  HRESULT get_TextFont(LOGFONTA* font) override {
    if (!font) return E_POINTER;
    *font = plate_.GetFont();
    return S_OK;
  }
  HRESULT put_TextFont(LOGFONTA font) override {
    plate_.PutFont(font);
    PropertiesUpdated(0);
    return S_OK;
  }
  // Returns the text as entered, with macros such as {SP} unexpanded, though key records hold the
  // expanded form. The caller owns the new string and frees it.
  HRESULT get_TextInput(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = SysAllocStringFromUtf8(plate_.SourceText());
    return S_OK;
  }
  // PutText reports whether the text changed; putting the same text again returns S_OK without a
  // notice, so the key at the position is left alone.
  HRESULT put_TextInput(BSTR text) override {
    if (plate_.PutText(BstrToUtf8(text))) PropertiesUpdated(0);
    return S_OK;
  }
  HRESULT get_Enable_Shadow(LONG* v) override { return GetLongField(plate_.enableShadow, v); }
  HRESULT put_Enable_Shadow(LONG v) override { return PutLongField(plate_.enableShadow, v); }
  HRESULT get_Width(LONG* v) override { return GetLongField(plate_.block().width, v); }
  // The plate applies the rules for the box itself, for instance an even width, where 101 becomes
  // 100. No notice is sent from here; the plate has a hook for that.
  HRESULT put_Width(LONG v) override { return plate_.PutWidth(v); }
  HRESULT get_Height(LONG* v) override { return GetLongField(plate_.block().height, v); }
  HRESULT put_Height(LONG v) override { return plate_.PutHeight(v); }
  HRESULT get_Soft(LONG* v) override { return GetLongField(plate_.block().soft, v); }
  // The notice goes out even when the value is refused, and the caller still gets the plate's
  // error, so the page shows the kept value again.
  HRESULT put_Soft(LONG v) override {
    const HRESULT hr = plate_.PutSoft(v);
    PropertiesUpdated(0);
    return hr;
  }
  // The centre is worked out from the left edge and the width, not stored. A change of width
  // therefore moves the centre and leaves posX alone.
  HRESULT get_Center(LONG* v) override { return GetLongField(plate_.block().posX + plate_.block().width / 2, v); }
  // Moves the left edge and keeps the width. Getter and put halve the same way, so a value reads
  // back unchanged even for an odd size: with size 101, 100 gives an edge of 50, and 50 + 50 =
  // 100.
  HRESULT put_Center(LONG v) override { return PutLongField(plate_.block().posX, v - plate_.block().width / 2); }
  HRESULT get_CenterY(LONG* v) override { return GetLongField(plate_.block().posY + plate_.block().height / 2, v); }
  HRESULT put_CenterY(LONG v) override { return PutLongField(plate_.block().posY, v - plate_.block().height / 2); }
  HRESULT get_Quality(LONG* v) override { return GetLongField(plate_.Quality(), v); }
  // Unlike the other puts, this one calls for no notice.
  HRESULT put_Quality(LONG v) override {
    plate_.PutQuality(v);
    return S_OK;
  }
  HRESULT get_Align(LONG* v) override { return GetLongField(plate_.align, v); }
  HRESULT put_Align(LONG v) override { return PutLongField(plate_.align, v); }

  // The base evaluates the keys for t first, which may put new text in the block; expanding before
  // that would be overwritten. A failed evaluation leaves the text as it is.
  HRESULT SetCurrentTime(int t) override {
    const HRESULT hr = COverlayEffect::SetCurrentTime(t);
    if (SUCCEEDED(hr)) plate_.ExpandBlockTextInPlace();
    return hr;
  }
  // Default keys, laid out, only for a title neither loaded nor placed;
  // the keys follow a new frame size.
  HRESULT CreateDefaultKeys(int width, int height) override {
    // Mode -1 means no default keys. Placed() turns true at the first set-up, so the order of
    // calls from the host decides whether keys appear.
    if (!plate_.Placed() && DefaultKeyMode() != -1) {
      Track().CreateDefaultKeys(width, height);
      // New keys carry no fitted box yet; laying them out gives each the size of its own text.
      plate_.RelayoutKeys();
    }
    // Runs for placed titles too. The page is refreshed only when the frame size really led to a
    // change.
    if (FollowFrameSize(width, height)) RefreshPageFromBlock();
    return S_OK;
  }
  // Adds its bit to what the caller passed in, so flags collected earlier survive.
  HRESULT GetTimelineCaps(DWORD* flags) override {
    if (!flags) return E_POINTER;
    *flags |= 2u;
    return S_OK;
  }
  // Removing a key can change the evaluated block, so its text is expanded again afterwards. This
  // happens whatever the base returned, and the caller gets the base's result.
  HRESULT DeleteKey(void* record) override {
    const HRESULT hr = COverlayEffect::DeleteKey(record);
    plate_.ExpandBlockTextInPlace();
    return hr;
  }

  // The fields, then key frames of the record size the stream's version
  // stored (52 bytes without the text for old streams: every key then
  // holds the loaded text).
  HRESULT Load(IStorage* storage) override {
    if (!storage) return E_POINTER;
    CComPtr<IStream> stream;
    // Opened for exclusive use, so loading fails while another holder has this stream open. The
    // error is passed on and the plate stays untouched.
    HRESULT hr = storage->OpenStream(CTextPlate::kStreamName, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream.p);
    if (FAILED(hr)) return hr;
    // Has to come before the keys: reading the fields tells the plate the stream's version, and
    // LoadedKeyRecordSize depends on it. A wrong size would misread the records after the first.
    hr = plate_.Load(stream);
    stream.Release();
    if (FAILED(hr)) return hr;
    return Track().LoadKeys(storage, plate_.LoadedKeyRecordSize());
  }
  using COverlayEffect::Load;

  CTextPlate& Plate() { return plate_; }

 protected:
  // The casts pick the right base before the pointer becomes a void*, which matters with several
  // bases. IDispatch is answered with the ITextPlate pointer, as that interface carries the
  // dispatch methods. Null means the interface is not one of this class's own.
  void* QueryPropertyInterface(REFIID riid) override {
    if (riid == IID_ITextPlate || riid == IID_IDispatch) return static_cast<ITextPlate*>(this);
    if (riid == IID_OF<IEffectProfiles>()) return static_cast<IEffectProfiles*>(this);
    return nullptr;
  }
  const char* StreamName() const override { return CTextPlate::kStreamName; }
  HRESULT LoadFields(IStream* stream) override { return plate_.Load(stream); }
  HRESULT SaveFields(IStream* stream) override { return plate_.Save(stream); }
  // Names are written to the bag in this order. The vector holds pointers to string literals,
  // which stay valid after it is gone.
  std::vector<const char*> BagNames() const override {
    return {std::begin(kTextPlateBagNames), std::end(kTextPlateBagNames)};
  }
  std::string TrackName() override { return RegisteredDescription(CLSID_TextPlate); }
  // A new title is placed at its first set-up; the page and the preview
  // show it.
  void SetupFrame(int width, int height) override {
    // Read before Setup, because Setup itself places a new title and the difference would be lost.
    const bool wasPlaced = plate_.Placed();
    plate_.Setup(width, height);
    if (!wasPlaced) RefreshPageFromBlock();
  }
  // The title is blended onto the samples already in the output, which is why RenderFrame ignores
  // its input view.
  bool PaintsOver() const override { return true; }
  HRESULT RenderFrame(const ArgbView&, const ArgbTarget& output, ContinueFlag) override { return plate_.Work(output); }

  // The page talks to the effect through ITextPlate only.
  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    // The page keeps a plain pointer to this object, without a counted reference as far as this
    // cast goes; the destructor takes the page down before the plate is destroyed.
    return MakeProfiledPage([this] { return std::make_unique<CTextPlatePage>(static_cast<ITextPlate*>(this)); },
                            CTextPlatePage::PageRect(), CTextPlatePage::kPageId);
  }
  std::unique_ptr<CPositionPreview> NewPreview() override {
    return std::make_unique<CTextPlatePreview>(static_cast<ITextPlate*>(this));
  }
  // The profile's font gives way to the default one; the loaded keys'
  // text is laid out again.
  HRESULT AfterLoad() override {
    // Done before the base hook, so whatever that hook lays out or shows already uses the default
    // font.
    plate_.ResetFontToDefault();
    return CPositionPreviewEffect::AfterLoad();
  }
  // Lays the text out again once the loaded keys have been adapted, as their boxes may no longer
  // fit it.
  void LoadedKeysFollowed() override { plate_.RenderText(); }

 private:
  // For fields without limits: the value is stored unchecked, and the result is S_OK even if the
  // notice fails for want of a site.
  HRESULT StoreAndNotify(std::int32_t& field, LONG value) {
    field = value;
    PropertiesUpdated(0);
    return S_OK;
  }

  // Must stay declared before track_: members are built in this order and destroyed in reverse, so
  // the block exists for as long as the track points at it.
  CTextPlate plate_;
  CTextPlateKeyTrack track_{&plate_.block()};
};

// Ties each LONG property to its id, getter and put. The gaps are deliberate: 1 is a method, while
// 12 and 13 are not LONGs, and Invoke handles these three itself. Clients may keep ids, so a new
// entry should take a new number.
constexpr LongProperty<ITextPlate> kTextPlateMembers[] = {
    {"Color_1", 2, &ITextPlate::get_Color_1, &ITextPlate::put_Color_1},
    {"Color_2", 3, &ITextPlate::get_Color_2, &ITextPlate::put_Color_2},
    {"Gradient_Direction", 4, &ITextPlate::get_Gradient_Direction, &ITextPlate::put_Gradient_Direction},
    {"Pos_X", 5, &ITextPlate::get_Pos_X, &ITextPlate::put_Pos_X},
    {"Pos_Y", 6, &ITextPlate::get_Pos_Y, &ITextPlate::put_Pos_Y},
    {"Offset_X", 7, &ITextPlate::get_Offset_X, &ITextPlate::put_Offset_X},
    {"Offset_Y", 8, &ITextPlate::get_Offset_Y, &ITextPlate::put_Offset_Y},
    {"Alpha1", 9, &ITextPlate::get_Alpha1, &ITextPlate::put_Alpha1},
    {"Alpha2", 10, &ITextPlate::get_Alpha2, &ITextPlate::put_Alpha2},
    {"Enable_Pos_Change", 11, &ITextPlate::get_Enable_Pos_Change, &ITextPlate::put_Enable_Pos_Change},
    {"Enable_Shadow", 14, &ITextPlate::get_Enable_Shadow, &ITextPlate::put_Enable_Shadow},
    {"Width", 15, &ITextPlate::get_Width, &ITextPlate::put_Width},
    {"Height", 16, &ITextPlate::get_Height, &ITextPlate::put_Height},
    {"Soft", 17, &ITextPlate::get_Soft, &ITextPlate::put_Soft},
    {"Center", 18, &ITextPlate::get_Center, &ITextPlate::put_Center},
    {"CenterY", 19, &ITextPlate::get_CenterY, &ITextPlate::put_CenterY},
    {"Quality", 20, &ITextPlate::get_Quality, &ITextPlate::put_Quality},
    {"Align", 21, &ITextPlate::get_Align, &ITextPlate::put_Align},
};
constexpr DISPID kDispidTextPropertiesUpdated = 1;
constexpr DISPID kDispidTextFont = 12;
constexpr DISPID kDispidTextInput = 13;

// The two names that are not in the table are matched first, and only for a single name. Other
// requests, including longer lists, go to the table lookup along with the id of the notice method.
HRESULT CTextPlateEffect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names && ids && count == 1) {
    if (DispatchNameIs(names[0], "TextFont")) return ids[0] = kDispidTextFont, S_OK;
    if (DispatchNameIs(names[0], "TextInput")) return ids[0] = kDispidTextInput, S_OK;
  }
  return LongPropertyIds<ITextPlate>(kTextPlateMembers, kDispidTextPropertiesUpdated, names, count, ids);
}

HRESULT CTextPlateEffect::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                 EXCEPINFO*, UINT* argError) {
  // A null params counts as no arguments, so the checks on args below also guard the access to
  // rgvarg.
  const UINT args = params ? params->cArgs : 0;
  if (member == kDispidTextPropertiesUpdated && (flags & DISPATCH_METHOD)) {
    return InvokeWithId(params, argError, false, [this](UINT id) { return PropertiesUpdated(id); });
  }
  // A structure does not travel in a VARIANT: the font goes in the stream.
  if (member == kDispidTextFont) return DISP_E_BADVARTYPE;
  if (member == kDispidTextInput) {
    // Tested before the put flag, so a call with both flags set reads the text.
    if (flags & DISPATCH_PROPERTYGET) {
      if (args != 0) return DISP_E_BADPARAMCOUNT;
      if (!result) return E_POINTER;
      // The text is fetched before the result is cleared, so a failure leaves the caller's VARIANT
      // as it was. On success the string passes to that VARIANT, and the caller frees it by
      // clearing.
      BSTR text = nullptr;
      if (HRESULT hr = get_TextInput(&text); FAILED(hr)) return hr;
      VariantClear(result);
      result->vt = VT_BSTR;
      result->bstrVal = text;
      return S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
      if (args != 1) return DISP_E_BADPARAMCOUNT;
      // No conversion is tried: a number, or a string passed by reference, is a type mismatch. The
      // reported argument index is 0, the single argument.
      if (params->rgvarg[0].vt != VT_BSTR) {
        if (argError) *argError = 0;
        return DISP_E_TYPEMISMATCH;
      }
      // The string still belongs to the caller; put_TextInput works on a UTF-8 copy.
      return put_TextInput(params->rgvarg[0].bstrVal);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  // Whatever is left goes to the table, including ids that belong to no property.
  return InvokeLongProperty<ITextPlate>(this, kTextPlateMembers, member, flags, params, result, argError);
}

}  // namespace

// The one way in from outside this file, as the class itself sits in an unnamed namespace.
HRESULT CreateTextPlate(REFIID riid, void** out) { return CreateEffectObject<CTextPlateEffect>(riid, out); }

}  // namespace overlay
