#pragma once
// The Data module's two skinned panes, side by side in the module
// container:
// - CDataLeftWnd (section "DataLeft"): the folder tree on "TreeRect" (whose
//   value is the tree's background) under a band with "CloseLeftTree"
//   (1370), which hides the pane;
// - CDataRightWnd (section "DataRight"): the file list below a band with
//   "Backward" (1375), "Forward" (1376) and "Up" (1377), which go to the
//   tree, and, from the first time the left pane is hidden, "ShowLeft"
//   (1378) at (10, 0), which shows it again.
// The left pane is made first: its tree opens the Desktop and selects it;
// the right pane's list then shows My Computer and moves the tree there.
// Up starts enabled, Backward and Forward disabled.
//
// A section without "TreeRect" fails the pane's creation with EMyUIError.
// WM_DATAPANE_NOTIFY to the right pane (lParam: the selection has files)
// goes to the collection's Add File through the host.
//
// UI thread only.

#include <memory>

#include "import/datamodule/folder_tree.h"
#include "skin/pages/graph_wnd.h"

class CDataLeftWnd;
class CDataRightWnd;
class CGraphButton;
class CShellFileList;

// Command ids of the panes' buttons.
constexpr UINT ID_DATA_HIDE_LEFT = 1370;
constexpr UINT ID_DATA_SHOW_LEFT = 1378;

// What the panes ask of the module container and the main frame.
class IDataPaneHost {
 public:
  virtual ~IDataPaneHost() = default;
  // The container's panes, null while they do not exist.
  virtual CDataLeftWnd* GetDataLeftPane() = 0;
  virtual CDataRightWnd* GetDataRightPane() = 0;
  // The main frame's module view: 0 hides the left pane, 1 shows it.
  virtual void RefreshModuleView(int showLeft) = 0;
  // The collection's Add File button; false when the frame, the container
  // or the title bar is missing.
  virtual bool EnableAddFile(bool enable) = 0;
};

class CDataLeftWnd : public CGraphWnd {
 public:
  // The section (a skin folder name) holds the pane's page; tests give
  // another one.
  explicit CDataLeftWnd(IDataPaneHost* host, const char* section = "DataLeft");
  ~CDataLeftWnd() override;

  // Null before the window exists.
  CFolderTree* GetTree() const { return m_tree.get(); }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  IDataPaneHost* m_host;
  int m_designWidth = 0;
  int m_designHeight = 0;
  std::unique_ptr<CFolderTree> m_tree;
};

class CDataRightWnd : public CGraphWnd, public IFolderTreePane {
 public:
  explicit CDataRightWnd(IDataPaneHost* host, const char* section = "DataRight");
  ~CDataRightWnd() override;

  void ShowLeftButton();
  void HideLeftButton();
  void EnableUpButton(bool enable);
  void EnableBackwardButton(bool enable);
  void EnableForwardButton(bool enable);
  // Null before the window exists (the button: until the left pane is
  // first hidden).
  CShellFileList* GetFileList() override { return m_list.get(); }
  CGraphButton* GetShowLeftButton() const { return m_showLeft.get(); }
  void RegisterFocus() override;

  // IFolderTreePane.
  void EnablePaneButton(UINT command, bool enable) override;
  HWND GetPaneWindow() override { return GetSafeHwnd(); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void EnableNamedButton(const char* name, bool enable);
  CFolderTree* Tree() const;

  IDataPaneHost* m_host;
  int m_designWidth = 0;
  int m_designHeight = 0;
  std::unique_ptr<CGraphButton> m_showLeft;
  std::unique_ptr<CShellFileList> m_list;
};
