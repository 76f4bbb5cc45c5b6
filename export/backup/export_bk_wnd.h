#pragma once
// CExportBkWnd: the window in which the media of an export (199) or an
// e-mail (224) are gathered. The burn manager's folder tree in its export
// mode (5001) lists the tabs under a dated root ("Email" for the e-mail
// task: Picture and Video only); right of a collection split bar (first
// at x = 200, the panes at least 200 and 300 wide) the view of the tab
// shown: the collection's thumbnail view for pictures (its first list) and
// videos (its second list), the music list (5000) and the document list
// (5002). Selecting a tab switches the main window to the tab's module, so
// that the user drags media from that module's library view.
//
// UI thread only.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/collection/collection_container.h"
#include "export/backup/export_list_views.h"

class CCollectionList;
class CCollectionSplitWnd;
class CCollectionThumbnailView;
class CDirectoryTree;
class CGraphFocusManager;
class ICollectionHost;

constexpr UINT IDC_EXPORT_BK_WND = 1500;

class CExportBkWnd : public CCollectionContentPage {
 public:
  static constexpr int kTreeWidth = 200;
  static constexpr int kMinimumViewWidth = 300;
  enum Tab { kTabPictures = 1, kTabVideos = 2, kTabMusic = 3, kTabDocuments = 4 };

  explicit CExportBkWnd(ICollectionHost& host);
  ~CExportBkWnd() override;

  // The switch of the main window to a tab's module (tab 1-4 gives module
  // 0-3); set before the window is made.
  void SetModuleSwitch(std::function<void(int module)> switchTo) { m_switchModule = std::move(switchTo); }
  // The library's field texts of the list views.
  void SetFieldText(const ExportFieldText& text);
  // The clock of the export folder's name (unset: the local time).
  void SetClock(std::function<bool(std::tm*)> clock);

  // The task starts: a new split bar with the tree and the thumbnail view,
  // the tree rebuilt for the task's project type.
  void Relayout(int mode) override;
  // Selects the tab of the current module (modules 0-3).
  void ShowMediaTab() override { SelectModuleTab(); }
  void SelectModuleTab();
  // Library ids with the count first, to the view of the current tab.
  void AddItems(const std::vector<std::int32_t>& ids) override;
  void DeleteSelected() override;
  void ClearSelection();
  // The task's views close: the tree items and the music and document
  // lists are emptied, everything is hidden.
  void ClearAll() override;
  void RegisterFocus() override;
  void RegisterFocusPages(CGraphFocusManager& manager);

  CCollectionList* GetSelectedPictures() const;
  CCollectionList* GetSelectedVideos() const;
  CCollectionList* GetAudioItems() const;
  CCollectionList* GetDocItems() const;
  // The media of the four lists; the task's OK is enabled only above 0.
  int GetTotalCount() const;
  // "%02d%02d%02d_%02d%02d" of month, day, year, hour and minute for an
  // export, "Email" for the e-mail task.
  std::string GetFolderName() const;

  int GetCurrentTab() const { return m_tab; }
  CDirectoryTree* GetTree() const { return m_tree.get(); }
  CAudioExportView* GetAudioView() const { return m_audio.get(); }
  CDocExportView* GetDocView() const { return m_doc.get(); }
  CCollectionThumbnailView* GetThumbnailView() const { return m_thumbs.get(); }
  CCollectionSplitWnd* GetSplitter() const { return m_splitter.get(); }
  // The view shown right of the bar (null before a tab was shown).
  CWindow* GetShownView() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void ShowTab(int tab);
  CExportListView* ShownList() const;
  // The area right of the bar.
  RECT ViewArea() const;

  ICollectionHost& m_host;
  std::unique_ptr<CCollectionSplitWnd> m_splitter;
  std::unique_ptr<CDirectoryTree> m_tree;
  std::unique_ptr<CCollectionThumbnailView> m_thumbs;
  std::unique_ptr<CAudioExportView> m_audio;
  std::unique_ptr<CDocExportView> m_doc;
  int m_tab = kTabPictures;
  // The e-mail task just started with nothing gathered: the first picture
  // or video tab shown takes the library's selection.
  bool m_takeSelection = false;
  std::function<void(int)> m_switchModule;
  ExportFieldText m_fieldText;
  std::function<bool(std::tm*)> m_clock;
};
