#pragma once
// CInternetLeftWnd: the Internet module's left pane (skin section
// "InternetLeft"): the tabs Favorite and History over the favourites tree
// and the history tree, and the button that hides the pane. The
// favourites fill at creation; the history fills the first time its tab
// shows in a run of the program, and never again.
//
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "internet/panes/internet_trees.h"
#include "skin/pages/graph_wnd.h"

inline constexpr UINT kInternetFavoriteCommand = 4200;
inline constexpr UINT kInternetHistoryCommand = 4201;
inline constexpr UINT kInternetHideLeftCommand = 5512;
inline constexpr UINT kFavoritesTreeId = 5510;
inline constexpr UINT kHistoryTreeId = 5511;

struct InternetLeftServices {
  std::string favoritesFolder;
  CHistoryFile* history = nullptr;
  UrlOpener open;
  // 0: hide the left pane.
  std::function<void(int showLeft)> refreshModuleView;
  std::function<std::int64_t()> now;  // the history's clock (tests)
};

class CInternetLeftWnd : public CGraphWnd {
 public:
  static constexpr const char* kSection = "InternetLeft";

  explicit CInternetLeftWnd(InternetLeftServices services);
  ~CInternetLeftWnd() override;

  CMyFavoritesTree* GetFavoritesTree() const { return m_favorites.get(); }
  CIEHistoryTree* GetHistoryTree() const { return m_history.get(); }
  void RegisterFocus() override;
  // Whether the history has not been filled in this run yet.
  static bool IsHistoryPending();
  static void ResetHistoryPendingForTests();

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;

 private:
  void ShowTab(bool history);

  InternetLeftServices m_services;
  std::unique_ptr<CMyFavoritesTree> m_favorites;
  std::unique_ptr<CIEHistoryTree> m_history;
};
