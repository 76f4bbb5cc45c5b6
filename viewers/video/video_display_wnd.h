#pragma once
// CVideoDisplayWnd: the window a video plays in. The video player draws the
// picture into it through the display; the window itself is black where
// the picture is not. In the video page it is a child over "PreviewRect";
// in full screen a pop-up over the whole screen. A double click goes to
// full screen (page) or back (full screen); keys go to the page's or the
// tool window's key handler; in full screen a mouse move of more than 5
// pixels brings the tool window back.
//
// UI thread only.

#include "platform/ui/window/window.h"

class CMediaPlayer;

// What the display asks of the window that owns its player.
class IVideoDisplayOwner {
 public:
  virtual ~IVideoDisplayOwner() = default;
  // A double click on the picture.
  virtual void DisplayDoubleClicked() = 0;
  // A key the display hands on (Enter, Space, paging, End, arrows, Delete,
  // and Esc in full screen).
  virtual void DisplayKey(UINT vk) = 0;
  // Full screen: the mouse moved over the picture.
  virtual void DisplayMouseMoved() {}
};

// The least distance in pixels a mouse move over the full-screen picture
// must exceed to bring the tool window back.
constexpr int kVideoDisplayMoveSlack = 5;

class CVideoDisplayWnd : public CWindow {
 public:
  CVideoDisplayWnd();
  ~CVideoDisplayWnd() override;

  void SetOwner(IVideoDisplayOwner* owner) { m_owner = owner; }
  void SetFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
  bool IsFullScreen() const { return m_fullScreen; }
  // The player painting into the window (not owned); null clears it.
  void SetPlayer(CMediaPlayer* player);
  CMediaPlayer* GetPlayer() const { return m_player; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  BOOL OnEraseBkgnd(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;
  void OnMouseMove(UINT flags, POINT point) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;

 private:
  IVideoDisplayOwner* m_owner = nullptr;
  CMediaPlayer* m_player = nullptr;
  bool m_fullScreen = false;
  bool m_hasLastMouse = false;
  POINT m_lastMouse{};
};
