/*
 * Implements the host-facing side of an effect: timing, persistence, timeline, key frames and
 * property page, with the specifics left to virtual hooks of the derived class. The property block
 * is the shared state: moving in time evaluates the track into it, and a property edit writes it
 * back into the track at the current position. SetTimelineSite comes first, since position, range
 * and change notices go through the site. Persistence takes either a storage, holding the fields
 * and then the keys, or a property bag filled through the effect's own IDispatch.
 */
#include "libs/overlay/contract/overlay_effect.h"

#include <dlfcn.h>

#include "libs/overlay/contract/overlay_paths.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/com/variant.h"

namespace overlay {

// ---- CEffectTiming

HRESULT CEffectTiming::get_Capabilities(LONG* capabilities) const {
  if (!capabilities) return E_POINTER;
  *capabilities = DXTET_PERIODIC;
  return S_OK;
}

HRESULT CEffectTiming::get_Progress(float* progress) const {
  if (!progress) return E_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  *progress = progress_;
  return S_OK;
}

HRESULT CEffectTiming::put_Progress(float progress) {
  // The range is tested before the lock is taken, so a rejected value leaves the old progress in
  // place.
  if (!(progress >= 0.0f && progress <= 1.0f)) return E_INVALIDARG;  // NaN too
  std::lock_guard<std::mutex> hold(lock_);
  progress_ = progress;
  return S_OK;
}

HRESULT CEffectTiming::get_StepResolution(float* step) const {
  if (!step) return E_POINTER;
  *step = 0.0f;
  return S_OK;
}

HRESULT CEffectTiming::get_Duration(float* seconds) const {
  if (!seconds) return E_POINTER;
  std::lock_guard<std::mutex> hold(lock_);
  *seconds = duration_;
  return S_OK;
}

HRESULT CEffectTiming::put_Duration(float seconds) {
  // Negating the comparison turns away NaN along with zero and negative durations; `seconds <=
  // 0.0f` would let NaN through.
  if (!(seconds > 0.0f)) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(lock_);
  duration_ = seconds;
  return S_OK;
}

// ---- COverlayEffect

namespace {

// The interfaces IObjectSafety speaks for, in the order of `safety_`.
const IID kSafeInterfaces[4] = {IID_IDispatch, IID_IPersistPropertyBag, IID_OF<IPersistStorage>(),
                                IID_IPersistStream};

// The index returned serves both kSafeInterfaces and safety_, so the two arrays must keep the same
// length and order.
int SafetySlot(REFIID riid) {
  for (int i = 0; i < 4; ++i)
    if (kSafeInterfaces[i] == riid) return i;
  return -1;
}

}  // namespace

COverlayEffect::COverlayEffect(const CLSID& clsid, const EffectInterfaces& interfaces, CKeyFrameTrack& track)
    : clsid_(clsid), interfaces_(interfaces), track_(track) {}

HRESULT COverlayEffect::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown goes through one fixed base, because COM identity needs the same pointer on each
  // query and the class has several IUnknown bases.
  if (riid == IID_IUnknown) {
    *object = static_cast<IEffectTimeline*>(this);
  } else if (riid == IID_IObjectSafety) {
    *object = static_cast<IObjectSafety*>(this);
  } else if (riid == IID_OF<IPersistStorage>()) {
    *object = static_cast<IPersistStorage*>(this);
  } else if (interfaces_.persistPropertyBag && riid == IID_OF<IPersistPropertyBag>()) {
    *object = static_cast<IPersistPropertyBag*>(this);
  } else if (interfaces_.privateInterfaces && riid == IID_IEffectTimeline) {
    *object = static_cast<IEffectTimeline*>(this);
  } else if (interfaces_.privateInterfaces && riid == IID_IEffectKeyFrames) {
    *object = static_cast<IEffectKeyFrames*>(this);
  } else if (interfaces_.privateInterfaces && riid == IID_IEffectPage) {
    *object = static_cast<IEffectPage*>(this);
  } else if (riid == IID_IDXEffect && !interfaces_.dxEffect) {
    // Refused here so that QueryOwnInterface cannot answer for IDXEffect when the row leaves it
    // out. The other switched-off interfaces do fall through to that hook.
    return E_NOINTERFACE;
  } else {
    *object = QueryOwnInterface(riid);
  }
  if (!*object) return E_NOINTERFACE;
  // The reference is added here for whichever pointer was chosen, as all the interfaces share one
  // counter.
  AddRef();
  return S_OK;
}

ULONG COverlayEffect::AddRef() { return ++refs_; }

ULONG COverlayEffect::Release() {
  // The count is kept in a local because refs_ no longer exists once the object has deleted
  // itself. The counter starts at 0, so the first AddRef or QueryInterface gives the first
  // reference.
  const ULONG now = --refs_;
  if (now == 0) delete this;
  return now;
}

HRESULT COverlayEffect::GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  const int slot = SafetySlot(riid);
  if (slot < 0) return E_NOINTERFACE;
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  *enabled = safety_[slot];
  return S_OK;
}

HRESULT COverlayEffect::SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
  const int slot = SafetySlot(riid);
  if (slot < 0) return E_NOINTERFACE;
  safety_[slot] = enabled & mask;
  return S_OK;
}

HRESULT COverlayEffect::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

HRESULT COverlayEffect::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  // An effect without a stream name goes straight to its keys. Otherwise a failure here returns
  // before the keys are touched, and the stream is released at the end of this block, before the
  // track uses the storage.
  if (const char* name = StreamName()) {
    CComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &stream.p);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = LoadFields(stream))) return hr;
  }
  return track_.LoadKeys(storage, track_.RecordSize());
}

HRESULT COverlayEffect::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  if (const char* name = StreamName()) {
    CComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of the same name, so saving twice into one storage works.
    HRESULT hr = storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream.p);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = SaveFields(stream))) return hr;
  }
  return track_.SaveKeys(storage);
}

namespace {

// A property put must pass its new value as an argument named with this DISPID.
constexpr DISPID kDispidPropertyPut = -3;

std::u16string Wide(const char* ascii) {
  std::u16string out;
  // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (const char* p = ascii; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// The effect's own IDispatch and the DISPID of `name` on it.
HRESULT MemberId(IDispatch* dispatch, const std::u16string& name, DISPID* id) {
  LPOLESTR names[1] = {const_cast<LPOLESTR>(name.c_str())};
  return dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x409, id);
}

}  // namespace

HRESULT COverlayEffect::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  // The pointer is borrowed: QueryInterface adds its reference outside QueryOwnInterface, so there
  // is nothing to release here.
  auto* dispatch = static_cast<IDispatch*>(QueryOwnInterface(IID_IDispatch));
  if (!dispatch) return E_NOINTERFACE;
  for (const char* name : BagNames()) {
    const std::u16string wide = Wide(name);
    DISPID id = 0;
    HRESULT hr = MemberId(dispatch, wide, &id);
    if (FAILED(hr)) return hr;
    CComVariant value;
    // The first name that cannot be read or set ends the load, and properties set before it keep
    // their new values.
    if (FAILED(hr = bag->Read(wide.c_str(), &value, log))) return hr;
    DISPID named = kDispidPropertyPut;
    DISPPARAMS params{&value, &named, 1, 1};
    if (FAILED(hr = dispatch->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr)))
      return hr;
  }
  return S_OK;
}

HRESULT COverlayEffect::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  auto* dispatch = static_cast<IDispatch*>(QueryOwnInterface(IID_IDispatch));
  if (!dispatch) return E_NOINTERFACE;
  for (const char* name : BagNames()) {
    const std::u16string wide = Wide(name);
    DISPID id = 0;
    HRESULT hr = MemberId(dispatch, wide, &id);
    if (FAILED(hr)) return hr;
    CComVariant value;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(hr = dispatch->Invoke(id, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)))
      return hr;
    if (FAILED(hr = bag->Write(wide.c_str(), &value))) return hr;
  }
  return S_OK;
}

void COverlayEffect::ReadRange() {
  if (!site_) return;
  int value = 0;
  // Each bound is replaced only when its own query succeeds; otherwise the last known value stays.
  if (SUCCEEDED(site_->GetRangeStart(&value))) rangeStart_ = value;
  if (SUCCEEDED(site_->GetRangeEnd(&value))) rangeEnd_ = value;
}

HRESULT COverlayEffect::SetTimelineSite(IEffectTimelineSite* site) {
  // Stored first because ReadRange asks through site_. No reference is taken, so the site must
  // outlive its use here or be replaced by null, after which calls that need it return E_FAIL.
  site_ = site;
  ReadRange();
  const std::string name = TrackName();
  track_.SetTimelineSite(site, this, name.empty() ? nullptr : name.c_str());
  return S_OK;
}

HRESULT COverlayEffect::OnTimelineChanged(int, int, int, int fieldMode) {
  if (!site_) return E_FAIL;
  ReadRange();
  if (track_.SetFieldMode(fieldMode) == 0) return site_->RequestRefresh(-1);
  return S_OK;
}

HRESULT COverlayEffect::SetFrameInfo(int, int) { return S_OK; }

HRESULT COverlayEffect::SetCurrentTime(int) {
  if (!site_) return E_FAIL;
  // The site's position rules, not the argument.
  int position = 0;
  // If the site cannot tell its position, the previous one is evaluated again.
  if (SUCCEEDED(site_->GetPosition(&position))) position_ = position;
  track_.Evaluate(position_, track_.Block());
  RefreshPageFromBlock();
  return S_OK;
}

HRESULT COverlayEffect::CreateDefaultKeys(int width, int height) {
  // Mode -1, the initial value, means no default keys are made; the call still succeeds.
  if (defaultKeyMode_ != -1) track_.CreateDefaultKeys(width, height);
  return S_OK;
}

HRESULT COverlayEffect::GetTimelineCaps(DWORD* flags) {
  if (!flags) return E_POINTER;
  // Only bit 0 is changed, so the caller must pass initialised flags: 6 becomes 7 when the bit is
  // set, and 7 becomes 6 when it is cleared.
  if (TimelineCapsBit0()) {
    *flags |= 1u;
  } else {
    *flags &= ~1u;
  }
  return S_OK;
}

HRESULT COverlayEffect::SetDefaultKeyMode(int mode) {
  defaultKeyMode_ = mode;
  return S_OK;
}

HRESULT COverlayEffect::AddKey(int time) {
  const HRESULT hr = track_.AddKey(time);
  // Runs even when the add failed; the caller gets the track's result, not that of the
  // notification.
  PropertiesUpdated();
  return hr;
}

HRESULT COverlayEffect::DeleteKey(void* record) {
  const HRESULT hr = track_.DeleteKey(record);
  // The block is evaluated anew before PropertiesUpdated, which writes it to the track. In the
  // other order the deleted key's values, still in the block, would be applied again.
  track_.Evaluate(position_, track_.Block());
  PropertiesUpdated();
  return hr;
}

HRESULT COverlayEffect::CreatePage(HWND parent) {
  if (!site_) return E_FAIL;
  HWND previewParent = nullptr;
  RECT previewRect{};
  site_->GetPreviewPlace(&previewParent, &previewRect);
  // A page that still exists is kept. If its window has gone while pageCreated_ is still set, the
  // flag is cleared and the same page object creates its window again.
  if (pageCreated_ && page_ && page_->Exists()) return S_OK;
  pageCreated_ = false;
  CreatePreview(previewParent, previewRect);
  if (!page_) page_ = MakePageWindow();
  if (!page_ || !page_->Create(parent)) return E_FAIL;
  pageParent_ = parent;
  // The page moves opposite to the scroll: an offset of 40 places it at x = -40.
  if (scrollOffset_ != 0) page_->MoveTo(-scrollOffset_, 0);
  pageCreated_ = true;
  return S_OK;
}

HRESULT COverlayEffect::DestroyPage() {
  DestroyPreview();
  if (pageCreated_ && page_) page_->Destroy();
  pageCreated_ = false;
  return S_OK;
}

HRESULT COverlayEffect::MovePreview(RECT* rect) {
  if (rect) MovePreviewTo(*rect);
  return S_OK;
}

HRESULT COverlayEffect::GetPageSize(int* cx, int* cy) {
  if (!cx || !cy) return E_POINTER;
  // Without a live window the size is reported as 0 by 0, with success.
  const SIZE size = Page() && page_->Exists() ? page_->Size() : SIZE{0, 0};
  *cx = size.cx;
  *cy = size.cy;
  return S_OK;
}

HRESULT COverlayEffect::GetScrollOffset(int* x) {
  if (!x) return E_POINTER;
  *x = scrollOffset_;
  return S_OK;
}

HRESULT COverlayEffect::SetScrollOffset(int x) {
  if (Page()) {
    scrollOffset_ = x;
    page_->MoveTo(-x, 0);
  }
  return S_OK;
}

HRESULT COverlayEffect::SetScrollOffset2(int x, int y) {
  if (Page()) {
    scrollOffset_ = x;
    // Only x is remembered, so a page made anew starts at y = 0.
    page_->MoveTo(-x, -y);
  }
  return S_OK;
}

HRESULT COverlayEffect::HitTestTool(POINT* screenPoint, TOOLINFO* info, int* controlId) {
  if (!screenPoint || !controlId) return E_POINTER;
  *controlId = -1;
  if (!Page()) return S_OK;
  const PageHit hit = page_->HitTest(*screenPoint);
  // A miss is a success with id -1, and `info` is left untouched.
  if (!hit.control || hit.controlId == 0 || hit.controlId == 0xFFFF || hit.controlId < 0) return S_OK;
  *controlId = hit.controlId;
  if (info) {
    // With TTF_IDISHWND the tooltip reads uId as a window handle, so it must hold the control
    // itself. LPSTR_TEXTCALLBACK makes the tooltip request its text from hwnd, the page's parent.
    info->uFlags |= TTF_IDISHWND;
    info->hwnd = pageParent_;
    info->uId = reinterpret_cast<UINT_PTR>(hit.control);
    info->lpszText = LPSTR_TEXTCALLBACK;
    if (!hit.button) info->uFlags |= TTF_CENTERTIP | TTF_NOT_BUTTON;
  }
  return S_OK;
}

HRESULT COverlayEffect::GetHelpFile(BSTR* path) {
  if (!path) return E_POINTER;
  // A copy: the module's own string stays the module's.
  *path = CComBSTR(HelpFilePath(ThisModulePath())).Detach();
  return S_OK;
}

HINSTANCE COverlayEffect::ResourceInstance() const {
  Dl_info info{};
  // dladdr finds the loaded module containing this function's address, and its base serves as the
  // instance; null when the lookup fails.
  if (dladdr(reinterpret_cast<const void*>(&HelpFilePath), &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

HRESULT COverlayEffect::GetResourceInstance(HINSTANCE* instance) {
  if (!instance) return E_POINTER;
  *instance = ResourceInstance();
  return S_OK;
}

HRESULT COverlayEffect::RefreshPage(ULONG_PTR) {
  if (!site_) return E_FAIL;
  int value = 0;
  if (SUCCEEDED(site_->GetPosition(&value))) position_ = value;
  ReadRange();
  // Position and range are refreshed first, since whether the page is enabled depends on the track
  // being editable at the current position.
  if (Page()) page_->Enable(track_.IsEditable(position_) != 0);
  // A success code other than S_OK, so callers should test it with SUCCEEDED.
  return 1;
}

HRESULT COverlayEffect::PropertiesUpdated() {
  if (!site_) return E_FAIL;
  // The block must reach the track before the site is notified, so that a host reading the keys in
  // response finds the new values.
  track_.ApplyProperties(position_, track_.Block());
  RefreshPageFromBlock();
  return site_->PropertiesChanged();
}

}  // namespace overlay
