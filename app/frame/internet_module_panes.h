#pragma once
// The Internet module's right pane as the module container's pane: a page
// holding CInternetRightWnd (internet/panes) over its whole area. It gives
// that pane the program's services: the DownloadPath setting, the library
// for saved files, the history file of the data folder, the left pane's
// hiding and showing through the container. Shown again, the pane shows
// its address without reloading it.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/module_pane.h"
#include "internet/panes/internet_left_wnd.h"
#include "internet/panes/internet_right_wnd.h"

class CMainApp;
class CHistoryFile;
class CInternetModuleRightPane;

// The right pane while it exists, for the task area's grab command and
// the left pane's trees.
struct CInternetPaneLink {
  CInternetModuleRightPane* right = nullptr;
};

// The left pane: a page holding CInternetLeftWnd; its leaves open in the
// right pane, its hide button hides it through the container.
class CInternetModuleLeftPane : public CModulePane {
 public:
  CInternetModuleLeftPane(CHistoryFile* history, CInternetPaneLink* link, std::function<void()> hideLeft);
  ~CInternetModuleLeftPane() override;

  CInternetLeftWnd* GetInternetPane() const { return m_pane.get(); }
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  CHistoryFile* m_history;
  CInternetPaneLink* m_link;
  std::function<void()> m_hideLeft;
  std::unique_ptr<CInternetLeftWnd> m_pane;
};

class CInternetModuleRightPane : public CModulePane {
 public:
  // `showPictures`: the downloaded pictures in the picture preview page.
  CInternetModuleRightPane(CMainApp& app, CHistoryFile* history, CInternetPaneLink* link,
                           std::function<void(const std::vector<std::string>&)> showPictures = {});
  ~CInternetModuleRightPane() override;

  CInternetRightWnd* GetInternetPane() const { return m_pane.get(); }
  // The task area's grab of the page shown (command 2006).
  void GrabCurrentPage();

  void ShowLeftButton() override;
  void HideLeftButton() override;
  void OnModuleShownAgain() override;
  void RegisterFocus() override;

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  CMainApp& m_app;
  CHistoryFile* m_history;
  CInternetPaneLink* m_link;
  std::function<void(const std::vector<std::string>&)> m_showPictures;
  std::unique_ptr<CInternetRightWnd> m_pane;
};
