/*
 * Implements the scale effect as a COM object that warps each frame onto a quad computed from a
 * block of 32-bit settings. Property calls, streams, the page and the key track all work on that
 * one block, held by the pixel object. Script calls are looked up in a member table, and rendering
 * goes either to the host's surfaces or to the pixel object's own warp. Timeline changes and
 * loaded profiles need a site, and fail without one.
 */
#include "libs/overlay/server/scale_class.h"

#include <iterator>

#include "idl/orlenth.h"
#include "libs/overlay/effects/picture/scale_key_track.h"
#include "libs/overlay/effects/picture/wyv_filter_scale.h"
#include "libs/overlay/pages/picture/scale_page.h"
#include "libs/overlay/server/bag_by_dispid.h"
#include "libs/overlay/server/effect_class.h"
#include "libs/overlay/server/effect_class_support.h"
#include "platform/com/com_ptr.h"

namespace overlay {
namespace {

// The properties take DISPIDs 1 to 9, so the notice is 10 here; the shared value 2 would collide
// with ScaleH.
constexpr DISPID kDispidScalePropertiesUpdated = 10;
// The bag's only entry is tied to DISPID 1, which kScaleMembers gives to ScaleW.
constexpr BagEntry kScaleBag[] = {{"SCALE", 1}};
// The page's place in the host's window.
constexpr RECT kScalePageRect{0, 0, 340, 270};

class CScaleEffect final : public CProfiledEffect<CTimedEffectClass<IWyvFilterScale>> {
 public:
  CScaleEffect() : CProfiledEffect(CLSID_WyvFilterScale, EffectInterfaces{true, true, true, true}, track_) {
    timing_.put_Duration(4.0f);
  }
  // The page holds plain pointers to this object, so it goes first, while the settings and the
  // track still exist.
  ~CScaleEffect() override { DestroyPage(); }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override;

  HRESULT get_ScaleW(LONG* v) override { return GetLongField(pixels_.block().scaleW, v); }
  // ScaleW and ScaleH are stored through the pixel object's own setters; the other seven
  // properties are written to the block as given.
  HRESULT put_ScaleW(LONG v) override { return pixels_.put_ScaleW(v); }
  HRESULT get_ScaleH(LONG* v) override { return GetLongField(pixels_.block().scaleH, v); }
  HRESULT put_ScaleH(LONG v) override { return pixels_.put_ScaleH(v); }
  HRESULT get_MoveX(LONG* v) override { return GetLongField(pixels_.block().moveX, v); }
  HRESULT put_MoveX(LONG v) override { return PutLongField(pixels_.block().moveX, v); }
  HRESULT get_MoveY(LONG* v) override { return GetLongField(pixels_.block().moveY, v); }
  HRESULT put_MoveY(LONG v) override { return PutLongField(pixels_.block().moveY, v); }
  HRESULT get_FlipRot(LONG* v) override { return GetLongField(pixels_.block().flipRot, v); }
  HRESULT put_FlipRot(LONG v) override { return PutLongField(pixels_.block().flipRot, v); }
  HRESULT get_RotAngle(LONG* v) override { return GetLongField(pixels_.block().rotAngle, v); }
  HRESULT put_RotAngle(LONG v) override { return PutLongField(pixels_.block().rotAngle, v); }
  HRESULT get_Skew(LONG* v) override { return GetLongField(pixels_.block().skew, v); }
  HRESULT put_Skew(LONG v) override { return PutLongField(pixels_.block().skew, v); }
  HRESULT get_PerspH(LONG* v) override { return GetLongField(pixels_.block().perspH, v); }
  HRESULT put_PerspH(LONG v) override { return PutLongField(pixels_.block().perspH, v); }
  HRESULT get_PerspV(LONG* v) override { return GetLongField(pixels_.block().perspV, v); }
  HRESULT put_PerspV(LONG v) override { return PutLongField(pixels_.block().perspV, v); }
  HRESULT PropertiesUpdated() override { return COverlayEffect::PropertiesUpdated(); }

  using COverlayEffect::Load;
  using COverlayEffect::Save;
  // Declaring the bag overloads here would hide the base's other Load and Save, hence the using
  // lines above.
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
    return LoadBagByDispid(static_cast<IWyvFilterScale*>(this), bag, log, kScaleBag);
  }
  HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override {
    return SaveBagByDispid(static_cast<IWyvFilterScale*>(this), bag, kScaleBag);
  }

  // The field mode is kept for the profile store's after-load hook.
  HRESULT OnTimelineChanged(int, int, int, int fieldMode) override {
    if (!Site()) return E_FAIL;
    ReadRange();
    fieldMode_ = fieldMode;
    // A non-zero answer ends the call with S_OK and no refresh; on 0 the site is asked to draw
    // again. Key times are not remapped here, only in AfterLoad.
    if (Track().SetFieldMode(fieldMode) != 0) return S_OK;
    return Site()->RequestRefresh(-1);
  }
  // The page's controls are enabled only inside the clip's range where the
  // keys allow editing; the page stays shown.
  HRESULT RefreshPage(ULONG_PTR surface) override {
    const HRESULT hr = COverlayEffect::RefreshPage(surface);
    if (FAILED(hr)) return hr;
    if (CEffectPageWindow* page = Page()) {
      // Both ends count as inside: with a range of 0 to 30, position 30 can still be edited and 31
      // disables the page.
      const bool inside = RangeStart() <= CurrentPosition() && CurrentPosition() <= RangeEnd();
      page->Enable(inside && Track().IsEditable(CurrentPosition()) != 0);
    }
    // The answer is 1 rather than S_OK even when the page was updated.
    return 1;
  }

 protected:
  void* QueryPropertyInterface(REFIID riid) override {
    // The result is a void pointer, so each case must cast to the exact interface first; a bare
    // this would point at another base. IDispatch and IDXEffect are served by the property
    // interface, which derives from both.
    if (riid == IID_IWyvFilterScale || riid == IID_IDispatch || riid == IID_IDXEffect)
      return static_cast<IWyvFilterScale*>(this);
    if (riid == IID_OF<IEffectProfiles>()) return static_cast<IEffectProfiles*>(this);
    return nullptr;
  }
  const char* StreamName() const override { return CWyvFilterScale::kStreamName; }
  HRESULT LoadFields(IStream* stream) override { return pixels_.Load(stream); }
  HRESULT SaveFields(IStream* stream) override { return pixels_.Save(stream); }
  std::vector<const char*> BagNames() const override {
    return {std::begin(CWyvFilterScale::kBagNames), std::end(CWyvFilterScale::kBagNames)};
  }
  std::string TrackName() override { return RegisteredDescription(CLSID_WyvFilterScale); }
  // The frame's work is done in RenderSurfaces, so the view-based hooks stay empty.
  void SetupFrame(int, int) override {}
  HRESULT RenderFrame(const ArgbView&, const ArgbTarget&, ContinueFlag) override { return E_NOTIMPL; }
  bool WorksOnSurfaces() const override { return true; }

  // The whole frame in one call (the continue flag is not consulted).
  HRESULT RenderSurfaces(IDXSurface* input, IDXSurface* output, const dxtransform::CDXTWorkInfo&,
                         ContinueFlag) override {
    if (!input || !output) return DXTERR_UNINITIALIZED;
    CComPtr<IEffectSurface> hostIn;
    CComPtr<IEffectSurface> hostOut;
    // A surface without this interface leaves its pointer null, which leads to the pixel object's
    // warp at the end.
    input->QueryInterface(IID_IEffectSurface, reinterpret_cast<void**>(&hostIn.p));
    output->QueryInterface(IID_IEffectSurface, reinterpret_cast<void**>(&hostOut.p));
    RECT bounds{};
    if (HRESULT hr = input->GetBounds(&bounds); FAILED(hr)) return hr;
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const WarpQuad quad = pixels_.Corners(width, height);
    if (hostIn) hostIn->FastPathAvailable();
    if (hostOut) hostOut->FastPathAvailable();
    // Zero is the answer that selects the host's warp, and only this last call on the input
    // decides; the two answers above are dropped.
    if (hostIn && hostOut && hostIn->FastPathAvailable() == 0) {
      double points[8];
      for (int i = 0; i < 4; ++i) {
        // Corners are laid out as x, y pairs: corner 2 fills points[4] and points[5].
        points[2 * i] = quad.p[i].x;
        points[2 * i + 1] = quad.p[i].y;
      }
      // The source starts at 0,0 whatever the bounds' origin: bounds from 10 to 330 across give a
      // width of 320 and a source of 0 to 320.
      const RECT source{0, 0, width, height};
      hostOut->BeginWarp();
      hostOut->WarpFrom(hostIn, &source, points);
      hostOut->Commit();
      return S_OK;
    }
    return pixels_.WarpSurfaces(input, output, width, height);
  }

  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    return MakeProfiledPage([this] { return std::make_unique<CScalePage>(static_cast<IWyvFilterScale*>(this)); },
                            kScalePageRect, CScalePage::kPageId);
  }
  // The page shows the block again (posted: the block may change on the
  // host's rendering thread).
  void RefreshPageFromBlock() override { PostPageRefresh(Page()); }

  // A loaded profile's keys follow the clip (the effect keeps no frame size).
  HRESULT AfterLoad() override {
    // The range is read before the keys are touched. An empty range returns S_FALSE and leaves
    // them as loaded, since there is no span to fit them to.
    if (!Site()) return E_FAIL;
    ReadRange();
    if (RangeStart() == RangeEnd()) return S_FALSE;
    // Passes the mode from the last timeline change, or -1 if there has been none.
    Track().SetFieldMode(fieldMode_);
    Track().RemapTimes(RangeStart(), RangeEnd(), 0, 0);
    Site()->RequestRefresh(-1);
    PropertiesUpdated();
    return S_OK;
  }

 private:
  CWyvFilterScale pixels_;
  // Sees the block as an array of 32-bit integers, so the block's field order and sizes matter to
  // the track. It must be declared after pixels_, whose block() is called to initialise it.
  CScaleKeyTrack track_{reinterpret_cast<std::int32_t*>(&pixels_.block())};
  int fieldMode_ = -1;
};

// Serves both name lookup and Invoke. Rows are found by name or DISPID, so their order is free,
// but an id must stay in step with kScaleBag and clear of 10.
constexpr LongProperty<IWyvFilterScale> kScaleMembers[] = {
    {"ScaleW", 1, &IWyvFilterScale::get_ScaleW, &IWyvFilterScale::put_ScaleW},
    {"ScaleH", 2, &IWyvFilterScale::get_ScaleH, &IWyvFilterScale::put_ScaleH},
    {"MoveX", 3, &IWyvFilterScale::get_MoveX, &IWyvFilterScale::put_MoveX},
    {"MoveY", 4, &IWyvFilterScale::get_MoveY, &IWyvFilterScale::put_MoveY},
    {"FlipRot", 5, &IWyvFilterScale::get_FlipRot, &IWyvFilterScale::put_FlipRot},
    {"RotAngle", 6, &IWyvFilterScale::get_RotAngle, &IWyvFilterScale::put_RotAngle},
    {"Skew", 7, &IWyvFilterScale::get_Skew, &IWyvFilterScale::put_Skew},
    {"PerspH", 8, &IWyvFilterScale::get_PerspH, &IWyvFilterScale::put_PerspH},
    {"PerspV", 9, &IWyvFilterScale::get_PerspV, &IWyvFilterScale::put_PerspV},
};

// Case is ignored: "scalew" gives 1 and "propertiesupdated" gives 10. Asking for more than one
// name returns DISP_E_UNKNOWNNAME, though the first id is still filled in.
HRESULT CScaleEffect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  return LongPropertyIds<IWyvFilterScale>(kScaleMembers, kDispidScalePropertiesUpdated, names, count, ids);
}

HRESULT CScaleEffect::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO*, UINT* argError) {
  // The notice takes no arguments. Member 10 called as a property falls through to the table,
  // which has no such row, and ends as DISP_E_MEMBERNOTFOUND.
  if (member == kDispidScalePropertiesUpdated && (flags & DISPATCH_METHOD)) {
    if ((params ? params->cArgs : 0) != 0) return DISP_E_BADPARAMCOUNT;
    return PropertiesUpdated();
  }
  return InvokeLongProperty<IWyvFilterScale>(this, kScaleMembers, member, flags, params, result, argError);
}

}  // namespace

// The new object is held by one reference during the query and released afterwards, so a refused
// riid destroys it and leaves out to the failed query.
HRESULT CreateWyvFilterScale(REFIID riid, void** out) { return CreateEffectObject<CScaleEffect>(riid, out); }

}  // namespace overlay
