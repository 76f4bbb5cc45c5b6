#pragma once
// The collection in the program: the application object as the host of the
// collection container and its views (CMainAppCollectionHost: the task, the
// collection manager, the library's facts and views, the drag flags, the
// missing media reported to the main frame, the title bar's Delete), the
// stand-in pages of the task panel and the burn manager and export windows
// (ICollectionPages' defaults), and the container as the application's
// ICollectionContainer.
//
// UI thread only.

#include "app/browser_panes.h"
#include "browser/collection/collection_container.h"
#include "browser/collection/collection_host.h"
#include "browser/collection/library_collection_media.h"

class CMainApp;
class CMainFrame;

class CMainAppCollectionHost : public ICollectionHost {
 public:
  CMainAppCollectionHost(CMainApp& app, IBrowserHost& browser) : m_app(app), m_browser(browser), m_media(nullptr) {}
  void SetFrame(CMainFrame* frame) { m_frame = frame; }

  int GetProjectType() const override;
  int GetCurrentModule() const override;
  CCollectionManager& GetCollectionManager() override;
  ICollectionMedia& GetMedia() override;
  void ClearViewSelection() override;
  void UpdateToolbarForSelection(const std::vector<std::int32_t>& ids) override;
  // The media pane's selection (valid ids), while the media pane and the
  // left tree pane exist.
  std::vector<std::int32_t> GetLibrarySelection() override;
  bool HasLibrarySelection() override;
  // WM_LIBRARY_UPDATED with the ids to the main frame.
  void ReportMissingMedia(std::vector<std::int32_t> ids) override;
  bool IsDragFlagSet(BrowserDragKind kind) const override { return m_browser.IsDragFlagSet(kind); }
  void EnableCollectionDelete(bool enable) override;
  int OpenCollectionFile(const std::string& path) override;
  void RepaintFrame() override;

 private:
  CMainApp& m_app;
  IBrowserHost& m_browser;
  CMainFrame* m_frame = nullptr;
  CLibraryCollectionMedia m_media;
};

// The frame's collection container as the application sees it.
class CMainAppCollectionContainer : public ICollectionContainer {
 public:
  explicit CMainAppCollectionContainer(CCollectionCommonWnd& container) : m_container(container) {}
  void EnableAddFile(bool enable) override;
  void SelectAllBurnItems() override {}
  void SelectAllExportItems() override {}
  void ClearCollectionSelection() override;
  void RepaintBody() override;

 private:
  CCollectionCommonWnd& m_container;
};
