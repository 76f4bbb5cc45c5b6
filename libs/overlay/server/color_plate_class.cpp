/*
 * Wraps the colour plate's pixel work as a COM effect with keys, profiles, a property page, a
 * position preview and undo. The accessors, the track, the page and the preview all work on the
 * one pixels_ object, so no values are copied between them. The page and the preview report
 * changes by id to PropertiesUpdated, which picks the route to the host. Undo units from the pixel
 * work are wrapped in a CColorPlateStep and given to the host's undo manager.
 */
#include "libs/overlay/server/color_plate_class.h"

#include <iterator>
#include <memory>
#include <new>

#include "idl/orlenth.h"
#include "libs/overlay/contract/rect_key_tracks.h"
#include "libs/overlay/contract/undo_unit.h"
#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/pages/color_plate_page.h"
#include "libs/overlay/server/effect_class.h"
#include "libs/overlay/server/effect_class_support.h"
#include "libs/overlay/server/position_preview_effect.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace overlay {
namespace {

constexpr UINT kPageChange = 15104;
constexpr UINT kPreviewChange = 15105;
// The page's place in the host's window.
constexpr RECT kColorPlatePageRect{0, 0, 260, 190};

// Declared ahead because the step holds a pointer to the effect. The step's members that call it
// are defined after the effect's class, where the type is complete.
class CColorPlateEffect;

// The host's undo step of a gradient mode change: the plate's own unit,
// done on the effect, which it keeps alive while the host holds the step.
class CColorPlateStep final : public CUndoUnit {
 public:
  CColorPlateStep(CColorPlateEffect* effect, std::unique_ptr<CColorPlateUndoUnit> unit);
  HRESULT Do(IOleUndoManager* manager) override;

 private:
  // Private, so a step cannot live on the stack or be deleted from outside; it ends through its
  // reference count.
  ~CColorPlateStep() override;

  // Counted by hand: the constructor adds the reference and the destructor releases it.
  CColorPlateEffect* effect_;
  std::unique_ptr<CColorPlateUndoUnit> unit_;
};

class CColorPlateEffect final : public CPositionPreviewEffect<CProfiledEffect<CEffectClass<IColorPlate>>> {
 public:
  CColorPlateEffect() : CPositionPreviewEffect(CLSID_ColorPlate, EffectInterfaces{false, true, true, true}, track_, 0) {
    // The sink captures this without a reference. A counted one would make the effect keep itself
    // alive through its own member.
    pixels_.SetUndoSink([this](std::unique_ptr<CColorPlateUndoUnit> unit) { RecordUndo(std::move(unit)); });
  }
  // The preview and the page go while the plate they show is still here.
  ~CColorPlateEffect() override { DestroyPage(); }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override;

  // Without a site this fails and nothing is reported. A change from the page (15104) or the
  // preview (15105) takes the base effect's route, while another id, such as the 0 an undo step
  // passes, goes straight to the site as PropertiesChanged.
  HRESULT PropertiesUpdated(UINT nID) override {
    if (!Site()) return E_FAIL;
    if (nID == kPageChange || nID == kPreviewChange) return COverlayEffect::PropertiesUpdated();
    return Site()->PropertiesChanged();
  }
  HRESULT get_Color_1(LONG* v) override { return Colour(&CColorPlate::get_Color_1, v); }
  HRESULT put_Color_1(LONG v) override { return pixels_.put_Color_1(static_cast<std::uint32_t>(v)); }
  HRESULT get_Color_2(LONG* v) override { return Colour(&CColorPlate::get_Color_2, v); }
  HRESULT put_Color_2(LONG v) override { return pixels_.put_Color_2(static_cast<std::uint32_t>(v)); }
  HRESULT get_Gradient_Direction(LONG* v) override { return Value(&CColorPlate::get_Gradient_Direction, v); }
  HRESULT put_Gradient_Direction(LONG v) override { return pixels_.put_Gradient_Direction(v); }
  HRESULT get_Pos_X(LONG* v) override { return Value(&CColorPlate::get_Pos_X, v); }
  HRESULT put_Pos_X(LONG v) override { return pixels_.put_Pos_X(v); }
  HRESULT get_Pos_Y(LONG* v) override { return Value(&CColorPlate::get_Pos_Y, v); }
  HRESULT put_Pos_Y(LONG v) override { return pixels_.put_Pos_Y(v); }
  HRESULT get_Width(LONG* v) override { return Value(&CColorPlate::get_Width, v); }
  HRESULT put_Width(LONG v) override { return pixels_.put_Width(v); }
  HRESULT get_Height(LONG* v) override { return Value(&CColorPlate::get_Height, v); }
  HRESULT put_Height(LONG v) override { return pixels_.put_Height(v); }
  HRESULT get_Alpha1(LONG* v) override { return Value(&CColorPlate::get_Alpha1, v); }
  HRESULT put_Alpha1(LONG v) override { return pixels_.put_Alpha1(v); }
  HRESULT get_Alpha2(LONG* v) override { return Value(&CColorPlate::get_Alpha2, v); }
  HRESULT put_Alpha2(LONG v) override { return pixels_.put_Alpha2(v); }
  HRESULT get_Enable_Pos_Change(LONG* v) override { return Value(&CColorPlate::get_Enable_Pos_Change, v); }
  HRESULT put_Enable_Pos_Change(LONG v) override { return pixels_.put_Enable_Pos_Change(v); }
  HRESULT get_Center(LONG* v) override { return Value(&CColorPlate::get_Center, v); }
  HRESULT put_Center(LONG v) override { return pixels_.put_Center(v); }
  HRESULT get_CenterY(LONG* v) override { return Value(&CColorPlate::get_CenterY, v); }
  HRESULT put_CenterY(LONG v) override { return pixels_.put_CenterY(v); }

  // Default keys only for a plate not placed yet; the keys follow a new
  // frame size.
  HRESULT CreateDefaultKeys(int width, int height) override {
    // A default key mode of -1 suppresses the keys even for a plate not placed yet.
    // FollowFrameSize runs in either case, and after this line, so that it also meets keys just
    // created.
    if (!pixels_.Placed() && DefaultKeyMode() != -1) Track().CreateDefaultKeys(width, height);
    FollowFrameSize(width, height);
    return S_OK;
  }

  // The effect's undo step for the host's manager (none without one).
  void RecordUndo(std::unique_ptr<CColorPlateUndoUnit> unit) {
    // Without a site or a manager the unit is dropped on return: the change itself stands, but the
    // host gets no step to undo it.
    if (!Site()) return;
    CComPtr<IOleUndoManager> manager;
    if (FAILED(Site()->GetUndoManager(&manager.p)) || !manager) return;
    auto* step = new (std::nothrow) CColorPlateStep(this, std::move(unit));
    if (!step) return;
    // This reference holds the step across Add, so a manager that takes and drops its own during
    // the call cannot destroy it in the middle. Release then gives it back.
    step->AddRef();
    manager->Add(step);
    step->Release();
  }

 protected:
  void* QueryPropertyInterface(REFIID riid) override {
    // Each interface is a different base with its own address, so the cast must match the id asked
    // for; the caller gets only a void pointer.
    if (riid == IID_IColorPlate || riid == IID_IDispatch) return static_cast<IColorPlate*>(this);
    if (riid == IID_OF<IEffectProfiles>()) return static_cast<IEffectProfiles*>(this);
    return nullptr;
  }
  const char* StreamName() const override { return CColorPlate::kStreamName; }
  HRESULT LoadFields(IStream* stream) override { return pixels_.Load(stream); }
  HRESULT SaveFields(IStream* stream) override { return pixels_.Save(stream); }
  std::vector<const char*> BagNames() const override {
    return {std::begin(CColorPlate::kBagNames), std::end(CColorPlate::kBagNames)};
  }
  std::string TrackName() override { return RegisteredDescription(CLSID_ColorPlate); }
  void SetupFrame(int width, int height) override { pixels_.Setup(width, height); }
  bool PaintsOver() const override { return true; }
  // Work is given the output alone; the input view is not passed on.
  HRESULT RenderFrame(const ArgbView&, const ArgbTarget& output, ContinueFlag keepGoing) override {
    return pixels_.Work(output, keepGoing);
  }

  // The page works on the plate's block, reports its changes as 15104 and
  // opens the profile dialog on the effect's own profiles.
  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    return MakeProfiledPage(
        [this] { return std::make_unique<CColorPlatePage>(pixels_, [this](unsigned id) { PropertiesUpdated(id); }); },
        kColorPlatePageRect, CColorPlatePage::kPageId);
  }
  // The position preview: the plate's rectangle over the frame, a drag
  // reported as 15105.
  std::unique_ptr<CPositionPreview> NewPreview() override {
    return std::make_unique<CColorPlatePreview>(pixels_, [this](unsigned id) { PropertiesUpdated(id); },
                                                static_cast<IColorPlate*>(this));
  }

 private:
  // Reads through a local because LONG and std::int32_t are distinct types on Windows, so the
  // caller's pointer cannot be passed on. A null pointer gives E_POINTER. If the getter fails
  // without writing, the caller gets 0 along with the failure code.
  HRESULT Value(HRESULT (CColorPlate::*get)(std::int32_t*) const, LONG* value) const {
    if (!value) return E_POINTER;
    std::int32_t v = 0;
    const HRESULT hr = (pixels_.*get)(&v);
    *value = v;
    return hr;
  }
  // The same path for unsigned colours. The bits are kept, not the sign: 0x80FF0000 is returned as
  // -2130771968, and the setters' cast turns it back into 0x80FF0000.
  HRESULT Colour(HRESULT (CColorPlate::*get)(std::uint32_t*) const, LONG* value) const {
    if (!value) return E_POINTER;
    std::uint32_t v = 0;
    const HRESULT hr = (pixels_.*get)(&v);
    *value = static_cast<LONG>(v);
    return hr;
  }

  // Must stay declared before track_, which takes a pointer into its block while being
  // constructed.
  CColorPlate pixels_;
  // The track sees the block as a plain run of 32-bit integers, so the order and size of the
  // block's fields are part of the contract with it. Moving a field would make the keys drive a
  // different one.
  CColorPlateKeyTrack track_{reinterpret_cast<std::int32_t*>(&pixels_.block())};
};

CColorPlateStep::CColorPlateStep(CColorPlateEffect* effect, std::unique_ptr<CColorPlateUndoUnit> unit)
    : effect_(effect), unit_(std::move(unit)) {
  SetDescription(CColorPlateUndoUnit::kDescription);
  effect_->AddRef();
}

CColorPlateStep::~CColorPlateStep() { effect_->Release(); }

// The unit changes the plate first, so the host is told only once the new state is in place.
// Adding the step again during Do is how an OLE undo manager gets the opposite action: on undo it
// lands on the redo stack, and on redo it goes back to the undo stack. One object serves both
// ways, which relies on unit_->Do reversing itself when run again. With a null manager no opposite
// step is registered.
HRESULT CColorPlateStep::Do(IOleUndoManager* manager) {
  unit_->Do();
  effect_->PropertiesUpdated(0);
  if (manager) manager->Add(this);
  return S_OK;
}

// Ids run from 2 to 13, because 1 belongs to PropertiesUpdated. They are what late-bound callers
// pass to Invoke, so a new property needs a new id, not a renumbering.
constexpr LongProperty<IColorPlate> kPlateMembers[] = {
    {"Color_1", 2, &IColorPlate::get_Color_1, &IColorPlate::put_Color_1},
    {"Color_2", 3, &IColorPlate::get_Color_2, &IColorPlate::put_Color_2},
    {"Gradient_Direction", 4, &IColorPlate::get_Gradient_Direction, &IColorPlate::put_Gradient_Direction},
    {"Pos_X", 5, &IColorPlate::get_Pos_X, &IColorPlate::put_Pos_X},
    {"Pos_Y", 6, &IColorPlate::get_Pos_Y, &IColorPlate::put_Pos_Y},
    {"Width", 7, &IColorPlate::get_Width, &IColorPlate::put_Width},
    {"Height", 8, &IColorPlate::get_Height, &IColorPlate::put_Height},
    {"Alpha1", 9, &IColorPlate::get_Alpha1, &IColorPlate::put_Alpha1},
    {"Alpha2", 10, &IColorPlate::get_Alpha2, &IColorPlate::put_Alpha2},
    {"Enable_Pos_Change", 11, &IColorPlate::get_Enable_Pos_Change, &IColorPlate::put_Enable_Pos_Change},
    {"Center", 12, &IColorPlate::get_Center, &IColorPlate::put_Center},
    {"CenterY", 13, &IColorPlate::get_CenterY, &IColorPlate::put_CenterY},
};
constexpr DISPID kDispidPlatePropertiesUpdated = 1;

// PropertiesUpdated is passed separately because it is a method and has no row in the table.
HRESULT CColorPlateEffect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return LongPropertyIds<IColorPlate>(kPlateMembers, kDispidPlatePropertiesUpdated, names, count, ids);
}

HRESULT CColorPlateEffect::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO*, UINT* argError) {
  // Only a method call is taken here. Id 1 with other flags falls through to the property lookup,
  // whose table has no row for it.
  if (member == kDispidPlatePropertiesUpdated && (flags & DISPATCH_METHOD)) {
    return InvokeWithId(params, argError, false, [this](UINT id) { return PropertiesUpdated(id); });
  }
  return InvokeLongProperty<IColorPlate>(this, kPlateMembers, member, flags, params, result, argError);
}

}  // namespace

HRESULT CreateColorPlate(REFIID riid, void** out) { return CreateEffectObject<CColorPlateEffect>(riid, out); }

}  // namespace overlay
