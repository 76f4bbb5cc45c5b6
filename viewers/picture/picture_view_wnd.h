#pragma once
// CPictureViewWnd: one picture file shown large. It fits the picture to the
// window or shows it at one of eleven zoom levels, lets the user drag a
// picture larger than the window, and turns it a quarter turn (a library
// picture whose file is sound is rewritten and its thumbnails rebuilt).
// It is the large picture of the picture preview pane (a child window) and
// of full-screen viewing (a pop-up over the whole screen).
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/window/window.h"
#include "viewers/picture/picture_view_layout.h"

class CBaseImage;
class IViewerHost;

// The view's background and the dark end of the picture's shadow (0x00BBGGRR).
inline constexpr COLORREF kPictureViewBackground = RGB(236, 239, 244);
inline constexpr COLORREF kPictureViewShadow = RGB(60, 60, 60);
inline constexpr int kPictureShadowWidth = 6;

class CPictureViewWnd : public CWindow {
 public:
  explicit CPictureViewWnd(IViewerHost* host = nullptr);
  ~CPictureViewWnd() override;

  using CWindow::Create;
  // Full screen: a frameless pop-up over the whole screen of the parent,
  // owned by it; otherwise a child in the rectangle.
  BOOL Create(CWindow* parent, const RECT& rect);

  // Loads the file (null: `path` again). 0 when it cannot be read: the
  // previous picture, path and media id stay. Neither lays out nor paints.
  int LoadFile(const char* path);
  // No picture; the background alone is painted.
  void Clear();
  void SetFitMode(bool fit);
  void Zoom(bool in);
  // A quarter turn: 1 to the left (counter-clockwise), 0 to the right.
  void Rotate(bool left);
  PictureToolState GetToolState() const;
  void Relayout();
  void Recentre();
  void PlaceAtCentre(double fx, double fy);
  void ComputeFitRect();
  void RedrawFitted();
  bool CanRotate() const;

  void SetFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
  bool IsFullScreen() const { return m_fullScreen; }
  // In full screen: a mouse move of more than 5 pixels in x or y from the
  // last reported point calls this (the tool bars come back).
  void SetToolBarShower(std::function<void()> show) { m_showToolBars = std::move(show); }
  // In full screen: Esc calls this (full screen ends).
  void SetEscapeHandler(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
  // Page Up, Page Down, the arrows and Delete go to this window's key
  // handler (the pane's strip, the full-screen tool window).
  void SetKeyTarget(CWindow* target) { m_keyTarget = target; }

  bool HasPicture() const { return m_image != nullptr; }
  // What the view draws: a large JPEG is decoded only as far as the fitted
  // view needs (its pixels come at a DCT scale) until a zoom or a larger
  // window needs more, when the whole picture is decoded.
  const CBaseImage* GetImage() const { return m_image.get(); }
  // The picture's own size (after the quarter turns made in the view).
  int GetPictureWidth() const { return m_pictureWidth; }
  int GetPictureHeight() const { return m_pictureHeight; }
  const std::string& GetPath() const { return m_path; }
  std::int32_t GetMediaId() const { return m_mediaId; }
  bool IsFitMode() const { return m_fitMode; }
  int GetZoomLevel() const { return m_zoomLevel; }
  const RECT& GetDisplayRect() const { return m_displayRect; }
  bool IsDragging() const { return m_dragStart.x >= 0; }

  // The last point of a mouse move over a full-screen view, kept across
  // calls and views; (0, 0) at first.
  static POINT& LastReportedPoint();

 protected:
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  void ClientSize(int* cw, int* ch) const;
  void LayoutAt(double fx, double fy);
  // Decodes the whole picture when the display rectangle needs more pixels
  // than the reduced decode has, applying the turns the file did not take.
  void EnsurePixelsFor(const RECT& display);
  // Writes the turned picture over its file when the library holds it with
  // a sound link; true when the file was turned.
  bool SaveRotated(bool left);
  bool ClientHoldsDisplay() const;

  IViewerHost* m_host;
  bool m_fullScreen = false;
  bool m_fitMode = true;
  std::int32_t m_mediaId = -1;
  int m_zoomLevel = 0;
  POINT m_dragStart{-1, -1};
  std::string m_path;
  std::unique_ptr<CBaseImage> m_image;
  int m_pictureWidth = 0;
  int m_pictureHeight = 0;
  // The image holds fewer pixels than the picture (a reduced decode).
  bool m_reduced = false;
  // Quarter turns to the right made in the view but not in the file.
  int m_pendingTurns = 0;
  RECT m_displayRect{};
  RECT m_dragRect{};
  std::function<void()> m_showToolBars;
  std::function<void()> m_onEscape;
  CWindow* m_keyTarget = nullptr;
};

// Paints a picture stretched into `display` inside a client of (cw, ch):
// the background around it and a gradient frame of `frameWidth` below and
// to the right, from `frame` to `background`.
void PaintFramedPicture(CDC& dc, CBaseImage& picture, const RECT& display, int cw, int ch, int frameWidth,
                        COLORREF frame, COLORREF background);
