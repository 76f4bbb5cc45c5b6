#pragma once
// CWritePage: the last page of every disc task. From top to bottom: the
// title, the write mode (Write or Simulation) and options (method, speed,
// copies, Finalize) beside the tab buttons over the sub-pages' place
// "Rect_Info", the project's views in "StoryRect", and along the bottom the
// recorder, the disc type, the space bar with the free-space text, Back,
// Burn ("Output") and Cancel.
//
// The page is glue around the burn controllers (COutputDeviceCtrl,
// CWriteOptionCtrl and the sub-pages' CDateOptionCtrl and
// CFileSystemOptionCtrl), which own the settings and their rules. One
// class serves the nine disc kinds; a WritePageKind row says what differs
// (write_pages.h holds the nine classes).
//
// Creation fails (no window) when the section lacks one of the rectangles
// or buttons the page places its controls by. Cancel leaves the task
// through the host after the command has returned.
//
// UI thread only.

#include <memory>
#include <string>
#include <vector>

#include "burning/pages/write_page_kind.h"
#include "burning/pages/write_sub_page.h"
#include "skin/pages/graph_wnd.h"

class CBurnManagerWnd;
class CFileDatePage;
class CFileSystemPage;
class CFont;
class CGraphButton;
class CGraphCombo;
class COutputDeviceCtrl;
class CSpaceBar;
class CWriteOptionCtrl;
class IWritePageHost;

class CWritePage : public CGraphWnd, public IWriteSubPageParent {
 public:
  // `table` replaces the page's control table (tests leave rows out).
  CWritePage(const WritePageKind& kind, IWritePageHost& host, const GraphControlRow* table = nullptr);
  ~CWritePage() override;

  // The calls of the task panel once the frame has taken the page: the
  // views shown read-only, the disc types refilled, the summary, the file
  // list and file systems loaded, the speeds listed.
  void StartTask();

  // ---- IWriteSubPageParent ----
  CBurnProject* GetWriteProject() override;
  bool IsBluRayRecorder() override;

  void RegisterFocus() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  const WritePageKind& GetKind() const { return m_kind; }
  CBurnManagerWnd* GetBurnManagerWnd() const { return m_views.get(); }
  COutputDeviceCtrl* GetOutputDeviceCtrl() const { return m_output.get(); }
  CWriteOptionCtrl* GetWriteOptionCtrl() const { return m_writeOptions.get(); }
  // The sub-page of a tab (null when the page has none).
  CGraphWnd* GetSubPage(WriteTab tab) const;
  CFileDatePage* GetDatePage() const;
  CFileSystemPage* GetFileSystemPage() const;
  // 0 method, 1 speed, 2 recorder, 3 disc type.
  CGraphCombo* GetCombo(int index) const { return m_combos[index].get(); }
  CWritePageEdit* GetCopiesEdit() const { return m_copies.get(); }
  CSpaceBar* GetSpaceBar() const { return m_bar.get(); }
  CGraphButton* GetButton(const char* name) const;
  // The texts the last painting drew, in order.
  const std::vector<std::string>& GetPaintedTexts() const { return m_painted; }
  // Where the free-space text is drawn now.
  RECT GetFreeSpaceRect() const;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  struct SubPage {
    WriteTabSpec spec;
    std::unique_ptr<CGraphWnd> window;
  };

  bool CreateCombo(int index, const char* rectName, int id);
  bool CreateSubPages();
  bool CreateCopiesEdit();
  bool CreateWriteOptions();
  bool CreateSpaceBar();
  bool CreateViews();
  bool CreateOutputDevice();
  void MeasureComboOffsets();
  int OutputTop() const;
  SubPage* FindSubPage(WriteTab tab);
  const SubPage* FindSubPage(WriteTab tab) const;

  void SelectTab(WriteTab tab);
  void OnBurn();
  void OnCancel();
  void OnDelete();
  void OnFinalize();
  void OnMethodChanged();
  void OnRecorderChanged();
  void OnDiscTypeChanged();
  LRESULT OnDiscChanged();
  LRESULT OnItemsRemoved();
  LRESULT OnSelectionChanged(LPARAM count);
  void InvalidateFreeSpace();
  void UpdateSummary();
  void ReloadFileList();

  WritePageKind m_kind;
  IWritePageHost& m_host;
  std::unique_ptr<CGraphCombo> m_combos[4];
  std::unique_ptr<CFont> m_normalFont;
  std::unique_ptr<CFont> m_boldFont;
  std::unique_ptr<CFont> m_sizeFont;
  COLORREF m_captionColour;
  COLORREF m_titleColour;
  std::unique_ptr<CSpaceBar> m_bar;
  std::unique_ptr<CWritePageEdit> m_copies;
  int m_storyGap = 0;
  int m_sizeOffset = 0;
  int m_comboOffset = 0;
  int m_barOffset = 0;
  std::unique_ptr<CBurnManagerWnd> m_views;
  std::unique_ptr<COutputDeviceCtrl> m_output;
  std::unique_ptr<CWriteOptionCtrl> m_writeOptions;
  std::vector<SubPage> m_subPages;
  std::vector<std::string> m_painted;
};
