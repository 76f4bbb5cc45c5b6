#pragma once
// The left pane's trees. CMyFavoritesTree shows the Favorites folder (its
// folders and Internet shortcuts), CIEHistoryTree the history file grouped
// by period and host. Each is filled once, by a one-shot timer (170 and
// 199, 100 ms) so that the pane shows before the walk; selecting a leaf
// opens its address through the opener (the right pane's OpenUrl). Tab
// moves the skin's focus ring.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/controls/tree_ctrl.h"

class CHistoryFile;
struct FavoriteItem;

inline constexpr UINT_PTR kFavoritesFillTimer = 170;
inline constexpr UINT_PTR kHistoryFillTimer = 199;
inline constexpr UINT kTreeFillDelayMs = 100;

using UrlOpener = std::function<void(const std::string& address)>;

class CInternetTreeBase : public CTreeCtrl {
 public:
  void SetOpener(UrlOpener opener) { m_open = std::move(opener); }
  BOOL IsFilled() const { return m_filled; }

 protected:
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  BOOL OnNotifyReflect(NMHDR* header, LRESULT* result) override;
  // The address of a leaf's item data (index + 2), or false.
  virtual bool AddressOf(LPARAM data, std::string* address) = 0;

  UrlOpener m_open;
  BOOL m_filled = FALSE;
};

class CMyFavoritesTree : public CInternetTreeBase {
 public:
  // The folder walked (FavoritesFolderPath).
  explicit CMyFavoritesTree(std::string folder) : m_folder(std::move(folder)) {}
  // Names the root by the folder and starts the fill timer.
  void Fill();
  const std::vector<std::string>& GetUrls() const { return m_urls; }

 protected:
  void OnTimer(UINT_PTR id) override;
  bool AddressOf(LPARAM data, std::string* address) override;

 private:
  void Insert(const FavoriteItem& item, HTREEITEM parent);
  std::string m_folder;
  HTREEITEM m_root = nullptr;
  std::vector<std::string> m_urls;
};

class CIEHistoryTree : public CInternetTreeBase {
 public:
  // `now` gives the time the history is grouped at (tests set it).
  CIEHistoryTree(CHistoryFile* history, std::function<std::int64_t()> now = {});
  void Fill();
  const std::vector<std::string>& GetNames() const { return m_names; }

 protected:
  void OnTimer(UINT_PTR id) override;
  bool AddressOf(LPARAM data, std::string* address) override;

 private:
  CHistoryFile* m_history;
  std::function<std::int64_t()> m_now;
  std::vector<std::string> m_names;
  std::map<std::string, std::string> m_urlByTitle;
};
