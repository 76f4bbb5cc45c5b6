#pragma once
// CCommonArea: the common task panel at the bottom of the collection
// container (its task panel page) while a task runs (skin section "CollectionCommon", group
// "CommonArea"): Next (500) and Cancel (501) for every task and, for the
// disc tasks, the recorder list (5500), the disc size list (5501) and the
// disc space bar (5502) with the free-space text in "Rect_Size".
//
// OK opens the next step of the task (the write page, the storyboard
// editor, the print window or the web page view, pushed as a task page),
// or ends the task (export, e-mail, photo sharing, others); the print task
// without a printer says "No printer detected" and stays. Cancel abandons
// the task. The application's idle step enables OK only when the task has
// something to work on (UpdateOkButton).
//
// The panel keeps its current task page by window handle, and only a page
// that the frame took: a page the frame refused, replaced or destroyed is
// never touched.
//
// The disc target (common_area_disc.cpp): the recorders and sizes listed,
// the disc in the chosen recorder read to preselect the size, the size
// chosen shared with the write pages (DiscTypeChoice), and the space the
// project uses shown on the bar and as "Free space : ..." text.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "browser/collection/collection_container.h"
#include "burning/pages/write_pages.h"

class CGraphCombo;
class CSpaceBar;
class IBurnDeviceManager;
class IBurnProject;
class ITaskPanelHost;

inline constexpr UINT ID_TASK_PANEL_OK = 500;
inline constexpr UINT ID_TASK_PANEL_CANCEL = 501;
inline constexpr UINT kRecorderComboId = 5500;
inline constexpr UINT kDiscTypeComboId = 5501;
inline constexpr UINT_PTR kPanelRecorderTimer = 121;
inline constexpr UINT_PTR kPanelFillTimer = 122;
inline constexpr UINT kPanelTimerPeriod = 100;
inline constexpr char kTaskPanelSection[] = "CollectionCommon";
inline constexpr UINT IDS_NO_PRINTER = 14015;
inline constexpr UINT IDS_IMAGE_RECORDER = 17056;


class CCommonArea : public CCollectionContentPage {
 public:
  // `handle`, when given, receives the panel's window handle when the
  // window is made.
  explicit CCommonArea(ITaskPanelHost& host, HWND* handle = nullptr);
  ~CCommonArea() override;

  // ---- the task ---------------------------------------------------------------------------
  // The container refreshed for a task: the disc controls made or shown
  // (hidden outside disc tasks); after a device change the lists are read
  // again.
  void Refresh() override;
  void OnOK();
  void OnCancel();
  // OK of the DVD video task: the editor pushed in replace mode (or the
  // hidden one shown again) and its strip reloaded.
  void OpenStoryboardEditor(std::unique_ptr<CWindow> editor);
  // Pushes the write page of a disc task and makes the task panel's calls
  // on it.
  void OpenWritePage(std::unique_ptr<CWritePage> writePage);
  // Idle: OK enabled when the task has something to work on.
  void UpdateOkButton() override;
  void RegisterFocus() override;
  // The page pushed by the last OK while its window lives, else null.
  HWND GetCurrentTaskPage() const;
  // The frame destroyed the task pages.
  void ForgetTaskPage() { m_currentPage = nullptr; }

  // ---- the disc target (common_area_disc.cpp) ----------------------------------------------
  void CreateControls();
  void FillDeviceCombo();
  void ReadDiscInfo();
  void FillDiscTypeCombo();
  void OnDeviceSelChange();
  void OnDiscTypeSelChange();
  void RestoreDiscTypeChoice() override;
  void SelectCurrentRecorder() override;
  void ShowSizeBar();
  // The number of discs a data project needs at `perDisc` MB; `freeMb`
  // may change.

  CGraphCombo* GetRecorderCombo() const { return m_recorders.get(); }
  CGraphCombo* GetDiscTypeCombo() const { return m_types.get(); }
  CSpaceBar* GetSizeBar() const { return m_bar.get(); }
  int GetDiscType() const { return m_type; }
  std::uint32_t GetCapacity() const { return m_capacity; }
  const std::string& GetSizeText() const { return m_sizeText; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnDestroy() override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  // Collection emptied, task mode off.
  void EndTask();
  void PlaceCombos(int height);
  void ShowDiscControls(bool show);
  IBurnDeviceManager* Devices() const;
  IBurnProject* Project() const;
  int ProjectKind() const;

  ITaskPanelHost& m_host;
  HWND* m_handleOut = nullptr;
  std::unique_ptr<CGraphCombo> m_recorders;
  std::unique_ptr<CGraphCombo> m_types;
  int m_type = 3;
  std::uint32_t m_capacity = 703;
  std::string m_sizeText;
  // The task page of the last OK, by handle.
  HWND m_currentPage = nullptr;
  std::unique_ptr<CSpaceBar> m_bar;
};
