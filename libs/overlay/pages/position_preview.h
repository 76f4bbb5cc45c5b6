#pragma once
// CPositionPreview: the small picture of the output frame on an effect's
// page, with a tracker over the effect's rectangle that the user drags or
// resizes. The tracker shows the rectangle scaled from frame to client
// coordinates (MulDiv); a change made with the mouse goes back to frame
// coordinates keeping every edge that did not move (a pure move keeps the
// frame width and height exactly) and reaches SetTrackRect. Without a
// picture the preview is black; with one, the picture is stretched over
// the client area (HALFTONE) and the tracker drawn over it unless hidden.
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

#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/effect_frame.h"
#include "libs/overlay/pages/preview_track_geometry.h"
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
  // The picture to show (copied); null shows black.
  virtual void SetSurface(const ArgbView* picture);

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

 private:
  CPreviewTracker tracker_;
  TrackRect frameRect_;
  int frameWidth_ = 720;
  int frameHeight_ = 576;
  bool hidden_ = false;
  std::vector<std::uint32_t> picture_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
};

// The colour plate's preview: the plate's rectangle, hidden while its
// position may not be changed; a dragged rectangle becomes its size and
// position, followed by `propertiesUpdated` (15105, a change made in the
// preview).
class CColorPlatePreview : public CPositionPreview {
 public:
  static constexpr unsigned kChangedInPreview = 15105;

  CColorPlatePreview(CColorPlate& plate, std::function<void(unsigned)> propertiesUpdated);
  TrackRect GetTrackRect() override;
  void SetTrackRect(const TrackRect& rect) override;

 private:
  CColorPlate& plate_;
  std::function<void(unsigned)> propertiesUpdated_;
};

}  // namespace overlay
