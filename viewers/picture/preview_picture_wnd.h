#pragma once
// CPreviewPictureWnd: the picture preview page ("PreviewPicture"). One
// picture large (CPictureViewWnd), the strip of its neighbours under it
// (CThumbnailStrip), the browsing bar and, in library mode, the slide-show
// bar and the slide-show window. The user zooms, drags, turns and steps
// through the pictures, deletes the current one, opens it in the editor,
// goes to full screen or runs a slide show in the page.
//
// Library mode (the default) holds the media ids of the current library
// tree node; file mode holds the files its creator hands over (no editing,
// deleting or slide show). The mode is fixed before the window exists.
// The main frame shows the page as its single page.
//
// UI thread only.

#include <cstdint>
#include <memory>

#include "skin/pages/graph_wnd.h"
#include "viewers/picture/slide_show_window.h"
#include "viewers/picture/strip_owner.h"

class CGraphButton;
class CGraphScrollBar;
class CPictureBrowseTool;
class CPictureEnjoyTool;
class CPictureViewWnd;
class CThumbnailStrip;
class IViewerHost;

// The page's commands and its scroll bar.
constexpr UINT kPreviewBack = 1000;
constexpr UINT kPreviewFullScreen = 1001;
constexpr UINT kPreviewEdit = 1002;
constexpr UINT kPreviewDelete = 1003;
constexpr UINT kPreviewSlideShow = 1005;
constexpr UINT kPreviewScrollBar = 1010;
// The captions of the SlideShow button.
constexpr UINT kSlideShowCaption = 12446;
constexpr UINT kStopCaption = 12447;
// The timer that shows the first picture, and its delay.
constexpr UINT_PTR kFirstPictureTimer = 1;
constexpr UINT kFirstPictureDelay = 10;

class CPreviewPictureWnd : public CGraphWnd, public IThumbnailStripOwner, public ISlideShowOwner {
 public:
  explicit CPreviewPictureWnd(IViewerHost& host);
  ~CPreviewPictureWnd() override;

  // Before the window exists: the mode, and in library mode the picture
  // shown first.
  void SetLibraryMode(bool library);
  void SetCurrentMediaId(std::int32_t media) { m_currentMediaId = media; }
  // File mode: appends the file; the one added with the flag is current.
  void AddFile(const char* path, bool selected);

  // A media id (library mode) or strip index (file mode); -1 shows nothing
  // and disables what needs a picture.
  void ShowMedia(std::int32_t item);
  void SetScrollPos(int position);
  void UpdateScrollBar();
  // 1 when the show started, 0 when it could not be built (or there is no
  // slide-show window).
  int StartSlideShow();
  void StopSlideShow();
  // WM_APPCOMMAND: 1 handled, 0 not.
  LRESULT OnAppCommand(WPARAM wParam, LPARAM lParam);
  void RegisterFocus() override;

  bool IsLibraryMode() const { return m_libraryMode; }
  bool IsBrowsing() const { return m_browsing; }
  std::int32_t GetCurrentMediaId() const { return m_currentMediaId; }
  CPictureViewWnd* GetView() const { return m_view.get(); }
  CThumbnailStrip* GetStrip() const { return m_strip.get(); }
  CPictureBrowseTool* GetBrowseTool() const { return m_browseTool.get(); }
  CPictureEnjoyTool* GetEnjoyTool() const { return m_enjoyTool.get(); }
  CGraphScrollBar* GetScrollBar() const { return m_scrollBar; }
  ISlideShowWindow* GetSlideShow() const { return m_slideShow.get(); }
  CGraphButton* GetButton(const char* name) const;
  bool IsButtonEnabled(const char* name) const;

  // ---- IThumbnailStripOwner ----
  StripOwnerKind GetStripOwnerKind() const override { return StripOwnerKind::kPane; }
  CMediaLibrary* GetStripLibrary() override;
  void SetStripScrollPos(int position) override { SetScrollPos(position); }
  void UpdateStripScrollBar() override { UpdateScrollBar(); }
  void ShowStripItem(std::int32_t item) override { ShowMedia(item); }
  bool IsStripSlideShowRunning() const override { return !m_browsing; }
  void SlideShowClicked(int index) override;
  void RestartSlideShowAt(int index) override;
  bool CanDeleteStripItem() const override { return m_browsing && m_libraryMode; }
  bool DeleteStripMedia(std::int32_t media, bool deleteFiles) override;
  CPictureViewWnd* GetBrowseView() override { return m_view.get(); }
  CThumbnailStrip* GetBrowseStrip() override { return m_strip.get(); }
  void RefreshBrowseState() override;
  ISlideShowWindow* GetSlideShowWindow() override { return m_slideShow.get(); }

  // ---- ISlideShowOwner ----
  void SlideShown(int index) override;
  void ShowToolBars() override {}
  void LeaveFullScreen() override {}

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnSetFocus(CWindow* oldFocus) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnBack();
  void OnFullScreen();
  void OnEdit();
  void OnSlideShow();
  void OnScroll(int code, int position);
  void OnFullScreenClosed(bool showRan, int index);
  void SetCaption(const char* button, UINT text);
  void EnableButton(const char* button, bool enabled);
  // Fails creation, naming the skin element that is missing.
  int CreationFails(const char* element);

  IViewerHost& m_host;
  std::int32_t m_currentMediaId = -1;
  CGraphScrollBar* m_scrollBar = nullptr;
  SIZE m_previewSize{};
  RECT m_thumbRect{};  // left, top, right, bottom
  POINT m_panelPos{};
  UINT_PTR m_startTimer = 0;
  bool m_browsing = true;
  bool m_libraryMode = true;
  std::unique_ptr<CPictureViewWnd> m_view;
  std::unique_ptr<CThumbnailStrip> m_strip;
  std::unique_ptr<CPictureBrowseTool> m_browseTool;
  std::unique_ptr<CPictureEnjoyTool> m_enjoyTool;
  std::unique_ptr<ISlideShowWindow> m_slideShow;
};
