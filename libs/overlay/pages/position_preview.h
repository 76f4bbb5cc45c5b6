#pragma once
// CPositionPreview: the small picture of the output frame on an effect's
// page, with a tracker over the effect's rectangle that the user drags or
// resizes. The tracker shows the rectangle scaled from frame to client
// coordinates (MulDiv); a change made with the mouse goes back to frame
// coordinates keeping every edge that did not move (a pure move keeps the
// frame width and height exactly) and reaches SetTrackRect. Without a
// surface, or one whose bounds cannot be read, the preview is black; with
// one it shows the surface's picture over the client area: the host's own
// packed DIB when the surface offers one (IEffectSurface, copied when its
// size is the client's, else stretched HALFTONE), else the samples of its
// read pointer stretched HALFTONE. The tracker is drawn over the picture
// unless hidden.
//
// Variants override the virtual operations: the base shows the frame less
// 10 on each side and changes nothing; CColorPlatePreview shows and sets
// the colour plate's rectangle.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "idl/orlenth.h"
#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/effect_frame.h"
#include "libs/overlay/pages/preview_track_geometry.h"
#include "platform/com/com_ptr.h"
#include "platform/ui/controls/rect_tracker.h"
#include "platform/ui/window/window.h"

namespace overlay {

class CPositionPreview;

// From an in-place edit of the preview: lParam the entered text (a
// zero-terminated UTF-8 string, valid during the call); ends in
// OnTextEntered.
constexpr UINT WM_PREVIEW_TEXT_ENTERED = WM_USER + 100;

// The preview's tracker: dotted, 8-pixel handles inside the rectangle; it
// draws nothing while dragging and reports each change to its preview.
class CPreviewTracker : public CRectTracker {
 public:
  explicit CPreviewTracker(CPositionPreview& owner);
  void OnChangedRect(const RECT& oldRect) override;

 private:
  CPositionPreview& owner_;
};

class CPositionPreview : public CWindow {
 public:
  static constexpr UINT kControlId = 15103;

  CPositionPreview();
  ~CPositionPreview() override;

  // A visible child (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN) with id 15103.
  virtual BOOL CreatePreview(CWindow* parent, const RECT& rect);
  // The rectangle the tracker shows, in frame coordinates.
  virtual TrackRect GetTrackRect();
  // A rectangle the user made, in frame coordinates.
  virtual void SetTrackRect(const TrackRect& rect);
  virtual void Draw(CDC& dc);
  // Around a mouse drag (the effect's undo step).
  virtual void BeginTrack() {}
  virtual void EndTrack() {}
  virtual void OnDoubleClick(UINT flags, int x, int y);
  virtual void OnTextEntered(const std::string& text);
  virtual void SetFrameSize(int width, int height);
  virtual void MoveTo(const RECT& rect);
  // The surface to show (a reference held); null shows black. Drawn at once.
  virtual void SetSurface(IDXSurface* surface);

  // Re-reads GetTrackRect and scales it to the client area (also on
  // WM_EFFECT_REFRESH, which the effect posts from any thread).
  void UpdateTracker();
  // The tracker's change, with its client rectangle before it.
  void TrackerChanged(const RECT& oldClient);

  const TrackRect& FrameRect() const { return frameRect_; }
  const RECT& TrackerRect() const { return tracker_.m_rect; }
  bool TrackerHidden() const { return hidden_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnSize(UINT type, int cx, int cy) override;

  void SetHidden(bool hidden);
  // The surface's picture over `client`; false when there is none to show.
  bool DrawSurface(CDC& dc, const RECT& client);

 private:
  CPreviewTracker tracker_;
  TrackRect frameRect_;
  int frameWidth_ = 720;
  int frameHeight_ = 576;
  bool hidden_ = false;
  CComPtr<IDXSurface> surface_;
  std::vector<std::uint32_t> samples_;  // the read pointer's rows while drawing
};

// The colour plate's preview: the plate's rectangle, hidden while its
// position may not be changed; a dragged rectangle becomes its size and
// position, followed by `propertiesUpdated` (15105, a change made in the
// preview). A drag is one undo step of the effect's key frames: the
// effect (not counted; it owns the preview) is asked for
// IEffectKeyFrames, which groups the changes (SetUndoMode (1)) until the
// drag ends (CommitUndo).
class CColorPlatePreview : public CPositionPreview {
 public:
  static constexpr unsigned kChangedInPreview = 15105;

  CColorPlatePreview(CColorPlate& plate, std::function<void(unsigned)> propertiesUpdated, IUnknown* effect = nullptr);
  TrackRect GetTrackRect() override;
  void SetTrackRect(const TrackRect& rect) override;
  void BeginTrack() override;
  void EndTrack() override;

 private:
  CComPtr<IEffectKeyFrames> KeyFrames() const;

  CColorPlate& plate_;
  std::function<void(unsigned)> propertiesUpdated_;
  IUnknown* effect_;
};

}  // namespace overlay
