#pragma once
// CVideoFramePresenter: shows the video framework's pictures in the window
// and rectangle it was given. Any thread offers the latest picture; the
// drawing runs on the UI thread (a hidden window of the presenter receives
// the request): the picture is fitted into the rectangle keeping the
// proportions it is shown at (its display aspect), with black around it, and drawn into the window's screen
// pixels, over what the window paints itself. Requests coalesce: however
// many pictures came, the latest is drawn once.
//
// Made, set up and destroyed on the UI thread; without a UI (no
// application object) nothing is drawn.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/types.h"

// One decoded picture: top-down 32-bit BGRX rows of width x height, the
// size it is shown at (its display aspect: displayWidth x displayHeight),
// and its time (100 ns).
struct CVideoPicture {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
  int displayWidth = 0;
  int displayHeight = 0;
  std::int64_t time = 0;

  // The shown size; the stored size when no display size was given.
  int ShownWidth() const { return displayWidth > 0 ? displayWidth : width; }
  int ShownHeight() const { return displayHeight > 0 ? displayHeight : height; }
};

class CWindow;

class CVideoFramePresenter {
 public:
  CVideoFramePresenter();
  ~CVideoFramePresenter();
  CVideoFramePresenter(const CVideoFramePresenter&) = delete;
  CVideoFramePresenter& operator=(const CVideoFramePresenter&) = delete;

  void SetOutputWindow(HWND window);
  // The rectangle in the window's client area; an empty one means the
  // whole client area.
  void SetOutputRect(const RECT& rect);

  // Any thread: the picture to show next.
  void Offer(std::shared_ptr<const CVideoPicture> picture);
  // UI thread: draws the latest picture now.
  void PresentNow();
  // How many times a picture was drawn.
  int PresentedCount() const;

  // What the presenter shares with its hidden window (internal).
  struct Shared;

 private:
  std::shared_ptr<Shared> m_shared;
  std::unique_ptr<CWindow> m_window;
};
