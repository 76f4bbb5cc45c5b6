#pragma once
// The collection container of task mode (CCollectionCommonWnd): the title
// bar at the top (CCollectionTitleBar: the task's name, Add File 510,
// Delete 511 and, in the DVD video task, Load Project 512), the body
// (CCollectionBodyWnd: the content window of the project type, switched on
// a 100 ms one-shot timer) and the task panel at the bottom (56 high).
//
// The task panel and the body's burn manager and export windows belong to
// later parts of the program: the container asks ICollectionPages for
// them, so that the library browser links none of them. Until they exist
// they are empty skinned pages of their sections (CCollectionContentPage).
// CCollectionSplitWnd is the small skinned splitter those windows place
// between their panes.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "skin/controls/graph_split_wnd.h"
#include "skin/pages/graph_wnd.h"
#include "browser/collection/project_types.h"

class CCollectionThumbnailView;
class CGraphButton;
class ICollectionHost;

// Commands of the title bar.
inline constexpr UINT ID_COLLECTION_ADD_FILE = 510;
inline constexpr UINT ID_COLLECTION_DELETE = 511;
inline constexpr UINT ID_COLLECTION_LOAD_PROJECT = 512;
// The body's layout timer (100 ms, once).
inline constexpr UINT_PTR kCollectionLayoutTimer = 100;
inline constexpr int kCollectionPanelHeight = 118;
inline constexpr UINT IDS_LOAD_PROJECT_TIP = 17016;
// Tool tips of Add File ("Add File") and Delete ("Delete").
inline constexpr UINT IDS_ADD_FILE_TIP = 17017;
inline constexpr UINT IDS_DELETE_TIP = 12410;
inline constexpr UINT IDS_OPEN_WORKSPACE_QUESTION = 17018;
// The Load Project button: 28 x 23, 38 pixels left of Add File.
inline constexpr int kLoadButtonWidth = 28;
inline constexpr int kLoadButtonHeight = 23;
inline constexpr int kLoadButtonOffset = 38;

// The string of the task's name; 0 for a type without a name.
UINT GetTaskTitleId(int type);

// A window of the container that a later part of the program provides:
// the task panel, the burn manager window, the export window. The base is
// an empty skinned page of its section (one group of the section's name)
// whose operations do nothing.
class CCollectionContentPage : public CGraphWnd {
 public:
  explicit CCollectionContentPage(const char* section);
  // A page of its own control table (the table must outlive the page).
  CCollectionContentPage(const char* section, const GraphControlRow* controlTable);
  ~CCollectionContentPage() override;

  // ---- the task panel ------------------------------------------------------------------
  virtual void Refresh() {}
  // The application's idle step: OK follows what the task has to work on.
  virtual void UpdateOkButton() {}
  // The last write page closed: the recorder and disc size chosen show again.
  virtual void SelectCurrentRecorder() {}
  virtual void RestoreDiscTypeChoice() {}
  // ---- the burn manager window -------------------------------------------------------
  virtual void SetProjectType(int /*type*/) {}
  virtual void Relayout(int /*mode*/) {}
  virtual void ClearViews() {}
  virtual void ShowViews(int /*flag*/) {}
  virtual void OnPasteItems(const std::vector<std::int32_t>& /*ids*/) {}
  virtual void OnDeleteItems() {}
  // ---- the export window -----------------------------------------------------------------
  virtual void AddItems(const std::vector<std::int32_t>& /*ids*/) {}
  virtual void DeleteSelected() {}
  virtual void ShowMediaTab() {}
  virtual void ClearAll() {}

  const std::string& GetSection() const { return m_section; }

 protected:
  void OnPaint(CDC& dc) override;

 private:
  std::string m_section;
};

enum class CollectionPageKind { kTaskPanel, kBurnManager, kExport };

class ICollectionPages {
 public:
  virtual ~ICollectionPages() = default;
  // A new page of the kind (its window not made yet).
  virtual std::unique_ptr<CCollectionContentPage> CreatePage(CollectionPageKind kind);
  // The library's clipboard copy of a disc task's Add File (modules 0-3:
  // the selected files; the Data module: its folder tree or file list).
  virtual void CopySelectionForDisc(int /*module*/) {}
  // The burn manager's disc-project-open flag: set while the project of a
  // disc task is set up.
  virtual bool IsDiscProjectOpen() const { return m_discProjectOpen; }
  virtual void SetDiscProjectOpen(bool open) { m_discProjectOpen = open; }

 private:
  bool m_discProjectOpen = false;
};

class CCollectionTitleBar : public CGraphWnd {
 public:
  explicit CCollectionTitleBar(ICollectionHost& host);
  ~CCollectionTitleBar() override;

  void EnableDelete(bool enable);
  // Only while a window of the program has the keyboard focus.
  void EnableAddFile(bool enable);
  // Creates or places the Load Project button in the DVD video task,
  // deletes it in every other task.
  void UpdateButtons();
  CGraphButton* GetLoadButton() const { return m_loadButton.get(); }
  const RECT& GetLoadDesignRect() const { return m_loadDesign; }
  const RECT& GetLoadRect() const { return m_loadRect; }
  // The task name drawn last (empty: none).
  const std::string& GetShownTitle() const { return m_shownTitle; }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OnAddFile();
  void OnDelete();
  void OnLoadProject();
  // The right edge of the task name's room: before the first button that
  // shows to the right of "Rect_Title" (its own right edge without one).
  int TitleRight(const RECT& title) const;

  ICollectionHost& m_host;
  std::unique_ptr<CGraphButton> m_loadButton;
  RECT m_loadDesign{};
  RECT m_loadRect{};
  std::string m_shownTitle;
};

class CCollectionBodyWnd : public CWindow {
 public:
  CCollectionBodyWnd(ICollectionHost& host, ICollectionPages& pages);
  ~CCollectionBodyWnd() override;

  void SwitchToProjectType();
  void ActivateViews();
  void RestartLayoutTimer();

  CWindow* GetContent() const { return m_content; }
  CCollectionThumbnailView* GetThumbnailView() const { return m_view.get(); }
  CCollectionContentPage* GetBurnManager() const { return m_burn.get(); }
  CCollectionContentPage* GetExportWindow() const { return m_export.get(); }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;

 private:
  ICollectionHost& m_host;
  ICollectionPages& m_pages;
  CWindow* m_content = nullptr;
  std::unique_ptr<CCollectionThumbnailView> m_view;
  std::unique_ptr<CCollectionContentPage> m_burn;
  std::unique_ptr<CCollectionContentPage> m_export;
};

class CCollectionCommonWnd : public CWindow {
 public:
  CCollectionCommonWnd(ICollectionHost& host, ICollectionPages& pages);
  ~CCollectionCommonWnd() override;

  void Refresh();
  void ActivateBodyViews();
  void ShowProjectView(int layoutMode);
  void RestartLayoutTimer();
  void CloseProjectViews();
  // The title bar, the body's visible content and the task panel join the
  // focus ring, in that order.
  void RegisterFocus();

  CCollectionTitleBar* GetTitleBar() const { return m_title.get(); }
  CCollectionBodyWnd* GetBody() const { return m_body.get(); }
  CCollectionContentPage* GetTaskPanel() const { return m_panel.get(); }
  ICollectionPages& GetPages() const { return m_pages; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  ICollectionHost& m_host;
  ICollectionPages& m_pages;
  std::unique_ptr<CCollectionContentPage> m_panel;
  std::unique_ptr<CCollectionBodyWnd> m_body;
  std::unique_ptr<CCollectionTitleBar> m_title;
};

// The splitter of the burn manager and export windows (section
// "CollectionSplit").
class CCollectionSplitWnd : public CGraphSplitWnd {
 public:
  explicit CCollectionSplitWnd(CWindow* owner);
};
