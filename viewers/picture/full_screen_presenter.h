#pragma once
// Full-screen picture viewing. CFullScreenPresenter is a short-lived
// object made on the caller's stack: it makes a picture view over the whole
// screen (and, when a slide show can be made, a screen-sized slide-show
// window) and the tool window CPreviewPictureFullScreenWnd along the
// screen's bottom, tells the application that a presentation runs, and
// runs a modal loop on the main window until the tool window's Back (or
// Esc, or the browser-back command) ends it with Restore. The caller then
// destroys the presenter, which destroys every window it made.
//
// The tool window carries its own thumbnail strip and the two picture tool
// bars, and slides down out of sight when the mouse leaves it.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "skin/pages/graph_wnd.h"
#include "viewers/picture/slide_show_window.h"
#include "viewers/picture/strip_owner.h"

class CFullScreenPresenter;
class CGraphButton;
class CGraphToolTipScope;
class CToolTipCtrl;
class CGraphScrollBar;
class CPictureBrowseTool;
class CPictureEnjoyTool;
class CPictureViewWnd;
class CThumbnailStrip;
class IViewerHost;

constexpr UINT kFullScreenBack = 3500;
constexpr UINT kFullScreenSlideShow = 3501;
constexpr UINT kFullScreenScrollBar = 3503;
// The auto-hide timer and its period.
constexpr UINT_PTR kAutoHideTimer = 280;
constexpr UINT kAutoHidePeriod = 2000;

class CPreviewPictureFullScreenWnd : public CGraphWnd, public IThumbnailStripOwner {
 public:
  CPreviewPictureFullScreenWnd(IViewerHost& host, CFullScreenPresenter& presenter);
  ~CPreviewPictureFullScreenWnd() override;

  // Before the window exists.
  void SetLibraryMode(bool library);
  void SetSlideShowRunning(bool running) { m_slideShowRunning = running; }
  void SetStartItem(std::int32_t item) { m_startItem = item; }

  void OnBack();
  void OnSlideShow();
  void StartSlideShow();
  void StopSlideShow();
  LRESULT OnAppCommand(WPARAM wParam, LPARAM lParam);
  void UpdateScrollBar();
  void SetScrollPos(int position);
  // The auto-hide: one try (the timer's work).
  void AutoHide();
  void RegisterFocus() override;

  // Where the mouse pointer is (screen coordinates); tests hand in their
  // own.
  void SetCursorSource(std::function<POINT()> source) { m_cursor = std::move(source); }
  // Called at each step of the slide (its index), before the step's
  // messages are handled; tests move the mouse from here.
  void SetSlideStepHook(std::function<void(int)> hook) { m_slideStep = std::move(hook); }
  // The pause per pixel of the slide in ms (1); tests set 0.
  void SetSlidePause(int ms) { m_slidePause = ms; }
  // The period the auto-hide timer was last started with, 0 when stopped.
  UINT GetAutoHidePeriod() const { return m_autoHidePeriod; }
  bool IsSliding() const { return m_sliding; }

  bool IsSlideShowRunning() const { return m_slideShowRunning; }
  bool IsLibraryMode() const { return m_libraryMode; }
  CThumbnailStrip* GetStrip() const { return m_strip.get(); }
  CPictureBrowseTool* GetBrowseTool() const { return m_browseTool.get(); }
  CPictureEnjoyTool* GetEnjoyTool() const { return m_enjoyTool.get(); }
  CGraphScrollBar* GetScrollBar() const { return m_scrollBar; }
  CGraphButton* GetButton(const char* name) const;
  int GetDesignWidth() const;
  int GetDesignHeight() const;

  // ---- IThumbnailStripOwner ----
  StripOwnerKind GetStripOwnerKind() const override { return StripOwnerKind::kFullScreen; }
  CMediaLibrary* GetStripLibrary() override;
  void SetStripScrollPos(int position) override { SetScrollPos(position); }
  void UpdateStripScrollBar() override { UpdateScrollBar(); }
  void ShowStripItem(std::int32_t item) override;
  bool IsStripSlideShowRunning() const override { return m_slideShowRunning; }
  void SlideShowClicked(int index) override;
  void RestartSlideShowAt(int index) override;
  bool CanDeleteStripItem() const override { return false; }
  bool DeleteStripMedia(std::int32_t, bool) override { return false; }
  CPictureViewWnd* GetBrowseView() override;
  CThumbnailStrip* GetBrowseStrip() override { return m_strip.get(); }
  void RefreshBrowseState() override;
  ISlideShowWindow* GetSlideShowWindow() override;
  void SuspendAutoHide(bool suspend) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnMouseMove(UINT flags, POINT point) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void StartAutoHide(UINT period);
  void StopAutoHide();
  void SetCaption(UINT text);
  int CreationFails(const char* element);

  IViewerHost& m_host;
  CFullScreenPresenter& m_presenter;
  // The window's own tool tips for its skin buttons while it lives.
  std::unique_ptr<CToolTipCtrl> m_toolTip;
  std::unique_ptr<CGraphToolTipScope> m_toolTipScope;
  std::int32_t m_startItem = -1;
  bool m_mouseMoved = false;
  int m_barTop = 0;
  int m_barRightOffset = 0;
  int m_stripRightMargin = 0;
  std::unique_ptr<CPictureBrowseTool> m_browseTool;
  std::unique_ptr<CPictureEnjoyTool> m_enjoyTool;
  CGraphScrollBar* m_scrollBar = nullptr;
  bool m_slideShowRunning = false;
  bool m_libraryMode = true;
  std::unique_ptr<CThumbnailStrip> m_strip;
  // The slide: never entered twice; it stops when the window is gone (the
  // token is cleared by the destructor) or the presentation ended.
  bool m_sliding = false;
  bool m_ended = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::function<POINT()> m_cursor;
  std::function<void(int)> m_slideStep;
  int m_slidePause = 1;
  UINT m_autoHidePeriod = 0;
};

class CFullScreenPresenter : public ISlideShowOwner {
 public:
  explicit CFullScreenPresenter(IViewerHost& host);
  ~CFullScreenPresenter() override;
  CFullScreenPresenter(const CFullScreenPresenter&) = delete;
  CFullScreenPresenter& operator=(const CFullScreenPresenter&) = delete;

  void SetLibraryMode(bool library) { m_libraryMode = library; }
  bool IsLibraryMode() const { return m_libraryMode; }
  void CreatePictureToolBar();
  // File mode, before ShowPictures.
  void AddFileToStrip(const char* path, bool selected);
  // Returns when full screen ends. `item` is a media id (library mode) or
  // a strip index (file mode); with `slideShow` the show starts at once
  // (taken as false when no slide-show window can be made). False when the
  // windows could not be made (nothing shows).
  bool ShowPictures(CWindow* owner, CWindow* source, std::int32_t item, bool slideShow);
  // Ends full screen.
  void Restore();
  // A presentation whose windows another viewer makes (the video's): the
  // owner of the modal loop and the window told when it ends, then the
  // loop itself (returns when Restore ends it). `toolBars` brings that
  // viewer's tool window back when the mouse moves over the picture.
  void BeginPresentation(CWindow* owner, CWindow* source, std::function<void()> toolBars);
  void RunPresentation();
  // DVD playback full screen: does nothing when either window is null.
  // Keeps both, saves the playback window's rectangle, sizes it to the whole
  // screen and shows it, makes the DVD bar through `makeBar` (the DVD side
  // makes it as a popup owned by `owner` at the bottom of the screen and
  // hands it the playback window; null: no bar), marks full screen active
  // and runs the owner's modal loop until Restore ends it, which also puts
  // the playback window back.
  using DvdBarMaker = std::function<std::unique_ptr<CWindow>(CWindow* owner, CWindow* playback)>;
  void ShowDvd(CWindow* owner, CWindow* playback, const DvdBarMaker& makeBar);
  CWindow* GetDvdBar() const { return m_dvdBar.get(); }
  void ShowItem(std::int32_t item);
  void StartSlideShowAt(int index);
  void StopSlideShow(bool rewind);
  void SyncIndex(int index);

  // ---- ISlideShowOwner ----
  void SlideShown(int index) override { SyncIndex(index); }
  void ShowToolBars() override;
  void LeaveFullScreen() override;

  CPictureViewWnd* GetView() const { return m_view.get(); }
  ISlideShowWindow* GetSlideShow() const { return m_slideShow.get(); }
  CPreviewPictureFullScreenWnd* GetPictureTool() const { return m_pictureTool.get(); }
  CWindow* GetSource() const { return m_source; }
  // Runs once the windows are up, inside the modal loop (tests drive the
  // presentation from here).
  void SetOnShown(std::function<void()> onShown) { m_onShown = std::move(onShown); }

 private:
  void PlaceToolWindow();

  IViewerHost& m_host;
  CWindow* m_owner = nullptr;
  CWindow* m_source = nullptr;
  bool m_libraryMode = true;
  std::unique_ptr<CPreviewPictureFullScreenWnd> m_pictureTool;
  std::unique_ptr<CPictureViewWnd> m_view;
  std::unique_ptr<ISlideShowWindow> m_slideShow;
  std::function<void()> m_onShown;
  std::function<void()> m_otherToolBars;
  CWindow* m_dvdPlayback = nullptr;
  RECT m_dvdSavedRect{};
  std::unique_ptr<CWindow> m_dvdBar;
};
