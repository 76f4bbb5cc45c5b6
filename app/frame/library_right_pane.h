#pragma once
// CLibraryRightPane: the library modules' right pane as the module
// container sees it: a module pane whose whole client is the library
// browser's media pane (CMediaPane). It hands the media pane to the
// application's view services (IMediaPane) and the loader's pictures to its
// thumbnail view (IThumbnailView), and routes the container's ShowLeft and
// focus requests to it.
//
// UI thread only.

#include <cstdint>
#include <memory>

#include "app/browser_panes.h"
#include "app/frame/pane_hooks.h"
#include "app/frame/placeholder_pane.h"
#include "viewers/audio/audio_bar_wnd.h"

class CMediaItemList;
class CMediaPane;
class IBrowserHost;

class CLibraryRightPane : public CPlaceholderPane,
                          public IMediaPane,
                          public IThumbnailView,
                          public IThumbnailToolBar,
                          public IMediaPaneMenu,
                          public IAudioBarHost {
 public:
  explicit CLibraryRightPane(IBrowserHost& host);
  ~CLibraryRightPane() override;

  // ---- IMediaPane ----------------------------------------------------------
  IThumbnailView* GetThumbnailView() override;
  IThumbnailToolBar* GetToolBar() override;
  void RefreshForLibraryView() override;
  void Navigate(int mode) override;
  void SelectMedia(std::int32_t media, bool redraw) override;
  void RefreshMediaCell(std::int32_t media) override;
  std::int32_t GetCurrentMediaId() const override;
  CMediaItemList* GetItemList() override;
  void FocusThumbnailView() override;
  std::int32_t GetFirstId() const override;
  std::int32_t GetFirstSelectedId() const override;
  void SetLayout(int n, int keepPosition, int recreate) override;
  void UseSpecialLayout(bool special) override;

  // ---- IThumbnailView ------------------------------------------------------------
  bool IsVisible() const override;
  void Redraw() override;
  void NotifySelectionChanged(int count) override;
  void OnThumbnailReady(std::int32_t media) override;

  // ---- IThumbnailToolBar ------------------------------------------------------------
  void EnableEdit(bool enable) override;
  void EnableDelete(bool enable) override;

  // ---- CModulePane ------------------------------------------------------------
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void SetPaneLayout(int layout) override;
  void FocusView() override { FocusThumbnailView(); }
  void EnableSearchByPicture(bool enable) override;
  void ToggleSearchPanel() override;
  void CloseSearchPanel() override;
  IMediaPaneMenu* GetMediaPaneMenu() override { return m_pane ? this : nullptr; }

  // ---- IMediaPaneMenu: the main menu's rules and commands ------------------------
  bool HasSelection() const override;
  bool HasValidSelection() const override;
  bool CanPreviewSelection() const override;
  bool CanMoveToNewAlbum() const override;
  int GetSelectionCount() const override;
  bool HasFirstItem() const override;
  int GetSortIndex() const override;
  int GetCurrentLayout() const override;
  void MoveSelectionToNewAlbum() override;
  void UpdateThumbnails() override;
  void OpenSelection() override;
  void ShowProperties() override;
  void SetViewMode(int mode) override;
  void SortBy(UINT command) override;
  void SendKeyToView(UINT vk) override;
  void RefreshIfDirty() override;
  // ---- the music bar (the Music module) --------------------------------------------
  // The bar is made along the media pane's bottom edge when the Music
  // module shows, and destroyed when another module shows.
  void OpenAudioBar() override;
  void CloseAudioBar() override;
  void StopAudioBar() override;
  bool SendAppCommandToAudioBar(WPARAM wParam, LPARAM lParam) override;
  // The library view opens a media in the bar (made when missing); with
  // `hold` a bar the user paused or stopped opens it without playing.
  void OpenInAudioBar(std::int32_t media, int index, bool hold);
  CAudioBarWnd* GetAudioBar() const { return m_audioBar.get(); }

  // ---- IAudioBarHost ------------------------------------------------------------------
  CMediaLibrary* GetMediaLibrary() override;
  CWindow* GetMainWindow() override;
  std::int32_t GetFirstValidSelectedId() override;

  CMediaPane* GetMediaPane() const { return m_pane.get(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;

 private:
  IBrowserHost& m_host;
  std::unique_ptr<CMediaPane> m_pane;
  std::unique_ptr<CAudioBarWnd> m_audioBar;
};
