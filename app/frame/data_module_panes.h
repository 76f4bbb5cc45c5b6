#pragma once
// The Data module's panes as the module container's panes: each is a page
// that holds the Data module's own pane (import/datamodule/data_panes.h)
// filling it, and answers the container and the frame for it: the ShowLeft
// button of the right pane, the drive list of the left pane's tree after a
// device change, and the focus order.
//
// CAppDataPaneHost links the two (each registers its Data pane while it
// exists) and carries the frame's actions: the module view (hide or show
// the left pane) and the collection's Add File. In a disc task the Add
// File button takes the module's selection through the clipboard: the
// tree's selected item while the tree holds the selection
// (`DataTreeActive`), otherwise the file list's selected items.
//
// UI thread only.

#include <functional>
#include <memory>

#include "app/frame/module_pane.h"
#include "import/datamodule/data_panes.h"

class CAppDataPaneHost : public IDataPaneHost {
 public:
  CDataLeftWnd* GetDataLeftPane() override { return m_left; }
  CDataRightWnd* GetDataRightPane() override { return m_right; }
  void RefreshModuleView(int showLeft) override {
    if (m_refreshModuleView) m_refreshModuleView(showLeft);
  }
  bool EnableAddFile(bool enable) override { return m_enableAddFile ? m_enableAddFile(enable) : false; }

  void SetActions(std::function<void(int)> refreshModuleView, std::function<bool(bool)> enableAddFile) {
    m_refreshModuleView = std::move(refreshModuleView);
    m_enableAddFile = std::move(enableAddFile);
  }
  // Puts the module's selection on the clipboard as a file list (the
  // clipboard is emptied first); false when the pane that holds the
  // selection does not exist.
  bool CopySelectionForDisc();

  void SetLeft(CDataLeftWnd* left) { m_left = left; }
  void SetRight(CDataRightWnd* right) { m_right = right; }

 private:
  CDataLeftWnd* m_left = nullptr;
  CDataRightWnd* m_right = nullptr;
  std::function<void(int)> m_refreshModuleView;
  std::function<bool(bool)> m_enableAddFile;
};

class CDataModuleLeftPane : public CModulePane {
 public:
  // `section`: the Data pane's skin section (tests give another one).
  explicit CDataModuleLeftPane(CAppDataPaneHost& host, const char* section = "DataLeft");
  ~CDataModuleLeftPane() override;

  CDataLeftWnd* GetDataPane() const { return m_pane.get(); }
  void RefreshDriveList() override;
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  CAppDataPaneHost& m_host;
  const char* m_section;
  std::unique_ptr<CDataLeftWnd> m_pane;
};

class CDataModuleRightPane : public CModulePane {
 public:
  explicit CDataModuleRightPane(CAppDataPaneHost& host, const char* section = "DataRight");
  ~CDataModuleRightPane() override;

  CDataRightWnd* GetDataPane() const { return m_pane.get(); }
  void ShowLeftButton() override;
  void HideLeftButton() override;
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  CAppDataPaneHost& m_host;
  const char* m_section;
  std::unique_ptr<CDataRightWnd> m_pane;
};

class CModuleContainer;

// A data or bootable disc project is shown while the Data module is the
// current one: the module's right pane gets WM_DATAPANE_NOTIFY (wParam 0,
// lParam 1 while hidden files are shown) when both panes and the left
// pane's folder tree exist. False when nothing was sent.
bool NotifyDataPaneOfDiscProject(CModuleContainer* container, bool dataModuleCurrent);
