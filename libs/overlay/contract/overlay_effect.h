#pragma once
// COverlayEffect: what every effect of the overlay server shares with its
// host. The timing of IDXEffect, IObjectSafety, IPersistStorage around the
// effect's own fields and its key frames, IEffectTimeline and
// IEffectKeyFrames over the effect's key frame track, IEffectPage over the
// page window the effect makes (MakePageWindow), and PropertiesUpdated.
// An effect class derives from it, adds its property interface and names
// its interfaces in one row (EffectInterfaces).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "idl/dxtransform.h"
#include "idl/orlenth.h"
#include "libs/overlay/contract/effect_page_window.h"
#include "libs/overlay/contract/key_frame_track.h"
#include "platform/com/object_safety.h"
#include "platform/com/persist_storage.h"
#include "platform/com/property_bag.h"

namespace overlay {

// The IDXEffect timing: periodic, progress 0-1, step resolution 0,
// duration above 0 (1.0 s unless the effect sets its own). Locked: hosts
// may read it from any thread.
class CEffectTiming {
 public:
  explicit CEffectTiming(float duration = 1.0f) : duration_(duration) {}
  HRESULT get_Capabilities(LONG* capabilities) const;
  HRESULT get_Progress(float* progress) const;
  HRESULT put_Progress(float progress);
  HRESULT get_StepResolution(float* step) const;
  HRESULT get_Duration(float* seconds) const;
  HRESULT put_Duration(float seconds);

 private:
  mutable std::mutex lock_;
  float progress_ = 0.0f;
  float duration_;
};

// The interfaces one effect class answers besides IUnknown and its own
// property interface (a row of the server's interface table).
struct EffectInterfaces {
  bool dxEffect = false;
  bool persistPropertyBag = false;
  bool privateInterfaces = false;  // IEffectTimeline, IEffectPage, IEffectKeyFrames
  bool profiles = false;
};

class COverlayEffect : public IEffectTimeline,
                       public IEffectKeyFrames,
                       public IEffectPage,
                       public IObjectSafety,
                       public IPersistStorage,
                       public IPersistPropertyBag {
 public:
  // `track` and the block it points at belong to the derived effect.
  COverlayEffect(const CLSID& clsid, const EffectInterfaces& interfaces, CKeyFrameTrack& track);
  COverlayEffect(const COverlayEffect&) = delete;
  COverlayEffect& operator=(const COverlayEffect&) = delete;

  // IUnknown: the row's interfaces and whatever QueryOwnInterface answers.
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IObjectSafety: safe for untrusted callers on IDispatch and the three
  // persistence interfaces; E_NOINTERFACE for others.
  HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) override;

  // IPersistStorage: the effect's stream (StreamName, fields through
  // LoadFields and SaveFields), then the key frame streams.
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT IsDirty() override { return E_FAIL; }
  HRESULT InitNew(IStorage*) override { return E_FAIL; }
  HRESULT Load(IStorage* storage) override;
  HRESULT Save(IStorage* storage, BOOL sameAsLoad) override;
  HRESULT SaveCompleted(IStorage*) override { return S_OK; }
  // IPersistPropertyBag (answered when the row says so): each of BagNames
  // as a VARIANT read or set through the effect's own IDispatch.
  HRESULT InitNew() override { return S_OK; }
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  HRESULT HandsOffStorage() override { return S_OK; }

  // IEffectTimeline. Calls that need the site fail with E_FAIL before
  // SetTimelineSite.
  HRESULT SetTimelineSite(IEffectTimelineSite* site) override;
  HRESULT OnTimelineChanged(int a, int b, int c, int fieldMode) override;
  HRESULT SetFrameInfo(int x, int y) override;
  HRESULT SetCurrentTime(int t) override;
  HRESULT CreateDefaultKeys(int width, int height) override;
  HRESULT GetTimelineCaps(DWORD* flags) override;
  HRESULT SetDefaultKeyMode(int mode) override;

  // IEffectKeyFrames, forwarded to the track.
  HRESULT GetKeyCount(int* count) override { return track_.GetKeyCount(count); }
  HRESULT GetFirstKey(void** record, int* time) override { return track_.GetFirstKey(record, time); }
  HRESULT GetNextKey(void** record, int* time) override { return track_.GetNextKey(record, time); }
  HRESULT BeginMoveKey(void* record) override { return track_.BeginMoveKey(record); }
  HRESULT MoveKey(void* record, int time) override { return track_.MoveKey(record, time); }
  HRESULT EndMoveKey(void* record) override { return track_.EndMoveKey(record); }
  HRESULT AddKey(int time) override;
  HRESULT DeleteKey(void* record) override;
  HRESULT SetUndoMode(int mode) override { return track_.SetUndoMode(mode); }
  HRESULT CommitUndo() override { return track_.CommitUndo(); }

  // IEffectPage. CreatePage asks the site's slot 3 first (E_FAIL without a
  // site) and E_FAIL when the effect makes no page or it cannot be made;
  // the scroll offset is taken only while a page exists and applied again
  // to a page made anew. HitTestTool: -1 for no control or ids 0 and
  // 0xFFFF; the tip flags TTF_IDISHWND, and TTF_CENTERTIP | 0x80000000 for
  // controls that are not buttons. GetHelpFile hands out a copy.
  HRESULT CreatePage(HWND parent) override;
  HRESULT DestroyPage() override;
  HRESULT GetPageSize(int* cx, int* cy) override;
  HRESULT GetScrollOffset(int* x) override;
  HRESULT SetScrollOffset(int x) override;
  HRESULT HitTestTool(POINT* screenPoint, TOOLINFO* info, int* controlId) override;
  HRESULT GetHelpFile(BSTR* path) override;
  HRESULT GetResourceInstance(HINSTANCE* instance) override;
  // Moves the effect's position preview (where it has one); S_OK.
  HRESULT MovePreview(RECT* rect) override;
  HRESULT RefreshPage(ULONG_PTR surface) override;
  HRESULT SetScrollOffset2(int x, int y) override;

  // E_FAIL without a site; else the block goes into the key at the
  // current position, the page refreshes and the site's change
  // notification gives the result.
  HRESULT PropertiesUpdated();

  CEffectTiming& Timing() { return timing_; }
  IEffectTimelineSite* Site() const { return site_; }
  int RangeStart() const { return rangeStart_; }
  int RangeEnd() const { return rangeEnd_; }
  CKeyFrameTrack& Track() { return track_; }
  int CurrentPosition() const { return position_; }
  int DefaultKeyMode() const { return defaultKeyMode_; }

 protected:
  virtual ~COverlayEffect() = default;
  // Range start and end again from the site (nothing without one).
  void ReadRange();
  // The own property interface (and IDispatch); null when not asked for it.
  virtual void* QueryOwnInterface(REFIID riid) = 0;
  // The stream of the effect's fields; null for an effect with none.
  virtual const char* StreamName() const = 0;
  virtual HRESULT LoadFields(IStream* stream) = 0;
  virtual HRESULT SaveFields(IStream* stream) = 0;
  // The property bag's names, in load and save order.
  virtual std::vector<const char*> BagNames() const { return {}; }
  // The name undo texts carry (null: "Filter X").
  virtual std::string TrackName() { return {}; }
  // Bit 0 of the timeline caps: set (true) or cleared (false).
  virtual bool TimelineCapsBit0() const { return false; }
  // Called after the block changed from the track; the page shows it.
  virtual void RefreshPageFromBlock() {}
  // The effect's page window (not yet made); null for an effect without one.
  virtual std::unique_ptr<CEffectPageWindow> MakePageWindow() { return nullptr; }
  // The effect's position preview, made before its page in the window and
  // place the site's slot 3 gives, destroyed before the page and moved by
  // MovePreview; nothing for an effect without one.
  virtual void CreatePreview(HWND, const RECT&) {}
  virtual void DestroyPreview() {}
  virtual void MovePreviewTo(const RECT&) {}
  // The instance the page's texts come from; the server module by default.
  virtual HINSTANCE ResourceInstance() const;
  // The page while it exists, else null.
  CEffectPageWindow* Page() const { return pageCreated_ ? page_.get() : nullptr; }

  CEffectTiming timing_;

 private:

  std::atomic<ULONG> refs_{0};
  CLSID clsid_;
  EffectInterfaces interfaces_;
  CKeyFrameTrack& track_;
  IEffectTimelineSite* site_ = nullptr;  // not reference-counted
  int rangeStart_ = 0;
  int rangeEnd_ = 0;
  int position_ = 0;
  int defaultKeyMode_ = -1;
  DWORD safety_[4] = {};
  std::unique_ptr<CEffectPageWindow> page_;
  bool pageCreated_ = false;
  HWND pageParent_ = nullptr;
  int scrollOffset_ = 0;
};

}  // namespace overlay
