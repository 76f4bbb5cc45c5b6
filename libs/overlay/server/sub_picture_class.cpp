/*
 * Exposes the picture-in-picture pixel object as a COM effect. Property calls, streams, the
 * property bag and the position preview read or write one `CSubPicture`, and the key track is
 * built over that object's block, so a change by one route is seen by the others. `InitEffect`
 * fetches the surface factory and transforms, `SetupFrame` places the rectangle from the output's
 * size, and `RenderSurfaces` hands both surfaces to the pixel object. Calls by name or DISPID go
 * through one member table, with the single method handled apart from the properties.
 */
#include "libs/overlay/server/sub_picture_class.h"

#include <iterator>
#include <memory>
#include <new>

#include "idl/orlenth.h"
#include "libs/overlay/contract/rect_key_tracks.h"
#include "libs/overlay/contract/shared_transforms.h"
#include "libs/overlay/effects/picture/sub_picture.h"
#include "libs/overlay/pages/picture/sub_picture_page.h"
#include "libs/overlay/server/bag_by_dispid.h"
#include "libs/overlay/server/effect_class.h"
#include "libs/overlay/server/effect_class_support.h"
#include "libs/overlay/server/position_preview_effect.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"

namespace overlay {
namespace {

// `PropertiesUpdated` does not refresh the page for this id and the next one; other ids do refresh
// it.
constexpr UINT kSubPictureChangedOnPage = 15104;
constexpr UINT kSubPictureChangedInPreview = 15105;
// The only method id the dispatch code handles. The member table has no entry 4, so `Invoke` must
// test for it before the property lookup.
constexpr DISPID kDispidSubPicturePropertiesUpdated = 4;
// The page's place in the host's window (220 x 100 dialog units).
// Bound by DISPID: "Center" carries Shape (11) and "CenterY" Center (12);
// saving and loading agree, so a bag the effect wrote reads back unchanged.
constexpr BagEntry kSubPictureBag[] = {{"Pos_X", 1},  {"Pos_Y", 2}, {"Width", 5}, {"Height", 6},  {"Border", 7},
                                       {"Alpha", 8},  {"Color", 9}, {"Soft", 10}, {"Center", 11}, {"CenterY", 12}};

// The position preview of the sub-window: its rectangle in the frame; a
// drag writes size, then position, and reports 15105.
class CSubPicturePreview final : public CPositionPreview {
 public:
  // Keeps the picture by reference, so the preview must not outlive the effect that owns it.
  CSubPicturePreview(CSubPicture& picture, std::function<void(unsigned)> propertiesUpdated)
      : picture_(picture), propertiesUpdated_(std::move(propertiesUpdated)) {}
  // Right and bottom are position plus size: posX 10 with width 100 gives a right edge of 110.
  TrackRect GetTrackRect() override {
    const SubPictureBlock& b = picture_.block();
    return {b.posX, b.posY, b.posX + b.width, b.posY + b.height};
  }
  // The size goes through the picture's setters, the position straight into the block. The
  // callback runs after all four writes, so the host is not told halfway through a drag.
  void SetTrackRect(const TrackRect& rect) override {
    picture_.put_Width(rect.Width());
    picture_.put_Height(rect.Height());
    picture_.block().posX = rect.left;
    picture_.block().posY = rect.top;
    // Calling an empty `std::function` throws, hence the test.
    if (propertiesUpdated_) propertiesUpdated_(kSubPictureChangedInPreview);
  }

 private:
  CSubPicture& picture_;
  std::function<void(unsigned)> propertiesUpdated_;
};

class CSubPictureEffect final : public CPositionPreviewEffect<CProfiledEffect<CTimedEffectClass<ISubPicture>>> {
 public:
  // `track_` is not yet constructed when the base receives it, so the base's constructor may only
  // keep the reference and must not use the track.
  CSubPictureEffect() : CPositionPreviewEffect(CLSID_SubPicture, EffectInterfaces{false, true, true, true}, track_) {
    timing_.put_Duration(0.5f);
  }
  // The page was made with a pointer to this object. It goes here, while `pixels_` and the
  // overrides still exist; by the time a base destructor runs they are gone.
  ~CSubPictureEffect() override { DestroyPage(); }

  // The surface factory and the shared transforms; a failure fails the
  // effect's making.
  HRESULT InitEffect() {
    // The transform factory serves only to reach the surface factory, and its local pointer is
    // released on return. The first failing step ends the chain with its own HRESULT.
    CComPtr<IDXTransformFactory> transforms;
    if (HRESULT hr = CoCreateInstance(CLSID_DXTransformFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IDXTransformFactory,
                                      reinterpret_cast<void**>(&transforms.p));
        FAILED(hr))
      return hr;
    if (HRESULT hr = transforms->QueryInterface(IID_IDXSurfaceFactory, reinterpret_cast<void**>(&factory_.p));
        FAILED(hr))
      return hr;
    if (HRESULT hr = SharedTransforms().GetScaleTransform(&scale_.p); FAILED(hr)) return hr;
    return SharedTransforms().GetBlurTransform(&blur_.p);
  }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override;

  // Position, colour and shape are written to their fields through `PutLongField`. The other
  // properties go through setters of `CSubPicture`.
  HRESULT get_Pos_X(LONG* v) override { return GetLongField(pixels_.block().posX, v); }
  HRESULT put_Pos_X(LONG v) override { return PutLongField(pixels_.block().posX, v); }
  HRESULT get_Pos_Y(LONG* v) override { return GetLongField(pixels_.block().posY, v); }
  HRESULT put_Pos_Y(LONG v) override { return PutLongField(pixels_.block().posY, v); }
  // Without a site there is nobody to notify, so the call fails. For an id other than the two
  // above the page is reloaded from the block before the site hears of the change.
  HRESULT PropertiesUpdated(UINT nID) override {
    if (!Site()) return E_FAIL;
    // The qualified name is needed: the override taking an id hides the base's version without
    // one.
    if (nID == kSubPictureChangedOnPage || nID == kSubPictureChangedInPreview) return COverlayEffect::PropertiesUpdated();
    RefreshPageFromBlock();
    return Site()->PropertiesChanged();
  }
  HRESULT get_Width(LONG* v) override { return GetLongField(pixels_.block().width, v); }
  HRESULT put_Width(LONG v) override { return pixels_.put_Width(v); }
  HRESULT get_Height(LONG* v) override { return GetLongField(pixels_.block().height, v); }
  HRESULT put_Height(LONG v) override { return pixels_.put_Height(v); }
  HRESULT get_Border(LONG* v) override { return GetLongField(pixels_.block().border, v); }
  HRESULT put_Border(LONG v) override { return pixels_.put_Border(v); }
  HRESULT get_Alpha(LONG* v) override { return GetLongField(pixels_.block().alpha, v); }
  HRESULT put_Alpha(LONG v) override { return pixels_.put_Alpha(v); }
  HRESULT get_Color(LONG* v) override { return GetLongField(pixels_.block().color, v); }
  HRESULT put_Color(LONG v) override { return PutLongField(pixels_.block().color, v); }
  HRESULT get_Soft(LONG* v) override { return GetLongField(pixels_.block().soft, v); }
  HRESULT put_Soft(LONG v) override { return pixels_.put_Soft(v); }
  // Shape lies beside the block, and the track is given only the block's address.
  HRESULT get_Shape(LONG* v) override { return GetLongField(pixels_.shape, v); }
  HRESULT put_Shape(LONG v) override { return PutLongField(pixels_.shape, v); }
  HRESULT get_Center(LONG* v) override { return GetLongField(pixels_.Center(), v); }
  HRESULT put_Center(LONG v) override {
    pixels_.put_Center(v);
    return S_OK;
  }
  HRESULT get_CenterY(LONG* v) override { return GetLongField(pixels_.CenterY(), v); }
  HRESULT put_CenterY(LONG v) override {
    pixels_.put_CenterY(v);
    return S_OK;
  }

  using COverlayEffect::Load;
  using COverlayEffect::Save;
  // The first format's keys are 16-byte records (the rectangle alone).
  HRESULT Load(IStorage* storage) override {
    // The stream must be read before the keys: `KeyRecordSize` is asked after `pixels_.Load`, when
    // the stored format is known.
    if (!storage) return E_POINTER;
    CComPtr<IStream> stream;
    if (HRESULT hr = storage->OpenStream(CSubPicture::kStreamName, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream.p);
        FAILED(hr))
      return hr;
    if (HRESULT hr = pixels_.Load(stream); FAILED(hr)) return hr;
    // The stream was opened for exclusive use, so it is let go before the track reads from the
    // same storage.
    stream.Release();
    return Track().LoadKeys(storage, pixels_.KeyRecordSize());
  }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
    return LoadBagByDispid(static_cast<ISubPicture*>(this), bag, log, kSubPictureBag);
  }
  HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override {
    return SaveBagByDispid(static_cast<ISubPicture*>(this), bag, kSubPictureBag);
  }

  HRESULT CreateDefaultKeys(int width, int height) override {
    // Keys that came with a loaded project are not replaced by defaults, and mode -1 asks for
    // none. The frame size is followed in either case.
    if (!pixels_.Loaded() && DefaultKeyMode() != -1) Track().CreateDefaultKeys(width, height);
    FollowFrameSize(width, height);
    return S_OK;
  }

 protected:
  void* QueryPropertyInterface(REFIID riid) override {
    // `ISubPicture` is a dual interface and derives from `IDispatch`, so one pointer answers both
    // ids.
    if (riid == IID_ISubPicture || riid == IID_IDispatch) return static_cast<ISubPicture*>(this);
    if (riid == IID_OF<IEffectProfiles>()) return static_cast<IEffectProfiles*>(this);
    return nullptr;
  }
  const char* StreamName() const override { return CSubPicture::kStreamName; }
  HRESULT LoadFields(IStream* stream) override { return pixels_.Load(stream); }
  HRESULT SaveFields(IStream* stream) override { return pixels_.Save(stream); }
  std::string TrackName() override { return RegisteredDescription(CLSID_SubPicture); }
  bool TimelineCapsBit0() const override { return true; }

  // The first placement, from the output's size.
  void SetupFrame(int width, int height) override {
    // The output surface's own size wins over the arguments, which serve only when no output is
    // set. The page is refreshed only if `Place` reports that it placed the rectangle.
    int w = width;
    int h = height;
    if (Output()) dxtransform::SurfaceSize(Output(), &w, &h);
    if (pixels_.Place(w, h)) RefreshPageFromBlock();
  }
  // Frames come through `RenderSurfaces`, as `WorksOnSurfaces` answers true.
  HRESULT RenderFrame(const ArgbView&, const ArgbTarget&, ContinueFlag) override { return E_NOTIMPL; }
  bool WorksOnSurfaces() const override { return true; }
  HRESULT RenderSurfaces(IDXSurface* input, IDXSurface* output, const dxtransform::CDXTWorkInfo&,
                         ContinueFlag) override {
    if (!input || !output) return DXTERR_UNINITIALIZED;
    return pixels_.Render(input, output, factory_, SharedTransforms());
  }

  std::unique_ptr<CEffectPageWindow> MakePageWindow() override {
    return MakeProfiledPage([this] { return std::make_unique<CSubPicturePage>(static_cast<ISubPicture*>(this)); },
                            CSubPicturePage::PageRect(), CSubPicturePage::kPageId);
  }
  // The position preview of the sub-window, a drag reported as 15105.
  std::unique_ptr<CPositionPreview> NewPreview() override {
    // The callback captures this object and drops the HRESULT, so a drag without a site goes
    // unreported.
    return std::make_unique<CSubPicturePreview>(pixels_, [this](unsigned id) { PropertiesUpdated(id); });
  }

 private:
  CSubPicture pixels_;
  // Must stay declared after `pixels_`, whose block it points into. The cast views the block as a
  // run of 32-bit values, so reordering the block's fields would change what stored keys mean.
  CSubPictureKeyTrack track_{reinterpret_cast<std::int32_t*>(&pixels_.block())};
  CComPtr<IDXSurfaceFactory> factory_;
  // These two keep references for the effect's life; rendering passes `SharedTransforms()` itself.
  CComPtr<IDXTransform> scale_;
  CComPtr<IDXTransform> blur_;
};

// Serves both the name lookup and `Invoke`, so the two cannot disagree on an id. Ids are not array
// positions: Width is entry 2 but DISPID 5.
constexpr LongProperty<ISubPicture> kSubPictureMembers[] = {
    {"Pos_X", 1, &ISubPicture::get_Pos_X, &ISubPicture::put_Pos_X},
    {"Pos_Y", 2, &ISubPicture::get_Pos_Y, &ISubPicture::put_Pos_Y},
    {"Width", 5, &ISubPicture::get_Width, &ISubPicture::put_Width},
    {"Height", 6, &ISubPicture::get_Height, &ISubPicture::put_Height},
    {"Border", 7, &ISubPicture::get_Border, &ISubPicture::put_Border},
    {"Alpha", 8, &ISubPicture::get_Alpha, &ISubPicture::put_Alpha},
    {"Color", 9, &ISubPicture::get_Color, &ISubPicture::put_Color},
    {"Soft", 10, &ISubPicture::get_Soft, &ISubPicture::put_Soft},
    {"Shape", 11, &ISubPicture::get_Shape, &ISubPicture::put_Shape},
    {"Center", 12, &ISubPicture::get_Center, &ISubPicture::put_Center},
    {"CenterY", 13, &ISubPicture::get_CenterY, &ISubPicture::put_CenterY},
};

HRESULT CSubPictureEffect::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  // `PropertiesUpdated` has no getter or setter and so no table entry; its id is handed over
  // separately.
  return LongPropertyIds<ISubPicture>(kSubPictureMembers, kDispidSubPicturePropertiesUpdated, names, count, ids);
}

HRESULT CSubPictureEffect::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO*, UINT* argError) {
  // The flag is tested as a bit, so a caller that combines method and property-get still reaches
  // the method.
  if (member == kDispidSubPicturePropertiesUpdated && (flags & DISPATCH_METHOD)) {
    return InvokeWithId(params, argError, true, [this](UINT id) { return PropertiesUpdated(id); });
  }
  return InvokeLongProperty<ISubPicture>(this, kSubPictureMembers, member, flags, params, result, argError);
}

}  // namespace

HRESULT CreateSubPicture(REFIID riid, void** out) { return CreateEffectObject<CSubPictureEffect>(riid, out); }

}  // namespace overlay
