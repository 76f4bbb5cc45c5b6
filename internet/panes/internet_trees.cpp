/*
 * Fills the two trees of the left pane and turns a selected leaf into an address for the opener.
 * Each Fill only starts a timer, and the tree's OnTimer does the slow reading once, guarded by
 * m_filled. Leaves carry their position in a list plus 2 as item data while folders carry 0; the
 * shared base class reads that number on a selection change and asks the derived AddressOf for the
 * address.
 */
#include "internet/panes/internet_trees.h"

#include <chrono>

#include "internet/panes/favorites_folder.h"
#include "internet/panes/history_file.h"
#include "internet/panes/history_tree.h"
#include "platform/ui/window/messages.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"

void CInternetTreeBase::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_TAB) {
    // Tells the focus owner which tree Tab was pressed in, so that it can move the focus on; the
    // base class still receives the key.
    if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
      ::SendMessage(owner, WM_FOCUS_RING, VK_TAB, reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
  }
  CTreeCtrl::OnKeyDown(vk, repeat, flags);
}

BOOL CInternetTreeBase::OnNotifyReflect(NMHDR* header, LRESULT* result) {
  if (header->code != TVN_SELCHANGED) return CTreeCtrl::OnNotifyReflect(header, result);
  *result = 0;
  const HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(header)->itemNew.hItem;
  // A folder with children stops here. An empty one has no children to give it away, so its data
  // of 0 is caught by the test below.
  if (!item || ItemHasChildren(item)) return TRUE;
  const LPARAM data = GetItemData(item);
  std::string address;
  if (data < 2 || !AddressOf(data, &address)) return TRUE;  // folders open nothing
  if (m_open) m_open(address);
  return TRUE;
}

// ---- favourites -----------------------------------------------------------------------------

void CMyFavoritesTree::Fill() {
  // Trailing separators are dropped so that the last part of the path can name the root:
  // "D:/Links/" gives "Links".
  std::string path = m_folder;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const std::size_t slash = path.find_last_of("/\\");
  m_root = InsertItem(slash == std::string::npos ? path : path.substr(slash + 1), 0, TVI_ROOT, TVI_LAST);
  SetTimer(kFavoritesFillTimer, kTreeFillDelayMs);
}

void CMyFavoritesTree::OnTimer(UINT_PTR id) {
  if (id != kFavoritesFillTimer) {
    CTreeCtrl::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed, and one tick is enough for the fill.
  KillTimer(id);
  if (!m_filled) {
    const FavoriteItem root = ReadFavorites(m_folder);
    for (const FavoriteItem& child : root.children) Insert(child, m_root);
    if (ItemHasChildren(m_root)) Expand(m_root, TVE_EXPAND);
  }
  m_filled = TRUE;
}

void CMyFavoritesTree::Insert(const FavoriteItem& item, HTREEITEM parent) {
  if (item.folder) {
    const HTREEITEM node = InsertItem(item.name, 0, parent, TVI_LAST);
    for (const FavoriteItem& child : item.children) Insert(child, node);
    return;
  }
  m_urls.push_back(item.address);
  // The size is taken after the push, so the first address gets 2 and the second 3; AddressOf
  // subtracts 2 to return to the index.
  InsertItem(item.name, static_cast<LPARAM>(m_urls.size() + 1), parent, TVI_LAST);
}

bool CMyFavoritesTree::AddressOf(LPARAM data, std::string* address) {
  // Data below 2 turns into a huge unsigned index, which the range test refuses.
  const std::size_t index = static_cast<std::size_t>(data - 2);
  if (index >= m_urls.size()) return false;
  *address = m_urls[index];
  return true;
}

// ---- history ---------------------------------------------------------------------------------

CIEHistoryTree::CIEHistoryTree(CHistoryFile* history, std::function<std::int64_t()> now)
    : m_history(history), m_now(std::move(now)) {
  if (!m_now) {
    m_now = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

void CIEHistoryTree::Fill() { SetTimer(kHistoryFillTimer, kTreeFillDelayMs); }

void CIEHistoryTree::OnTimer(UINT_PTR id) {
  if (id != kHistoryFillTimer) {
    CTreeCtrl::OnTimer(id);
    return;
  }
  KillTimer(id);
  if (m_filled || !m_history) {
    m_filled = TRUE;
    return;
  }
  const std::int64_t now = m_now();
  // One reading of the clock serves both the load and the grouping, so the two can't disagree
  // about the present moment.
  const HistoryTree tree = BuildHistoryTree(m_history->Load(now), now);
  m_urlByTitle = tree.urlByTitle;
  for (const HistoryPeriod& period : tree.periods) {
    const HTREEITEM periodItem = InsertItem(period.name, 0, TVI_ROOT, TVI_LAST);
    for (const HistoryHost& host : period.hosts) {
      const HTREEITEM hostItem = InsertItem(host.name, 0, periodItem, TVI_LAST);
      for (const HistoryPage& page : host.pages) {
        // Names are stored in the order the leaves are inserted, since a leaf's data is its place
        // in this list plus 2.
        m_names.push_back(page.name);
        InsertItem(page.name, static_cast<LPARAM>(m_names.size() + 1), hostItem, TVI_LAST);
      }
    }
  }
  m_filled = TRUE;
}

bool CIEHistoryTree::AddressOf(LPARAM data, std::string* address) {
  const std::size_t index = static_cast<std::size_t>(data - 2);
  if (index >= m_names.size()) return false;
  // A name without an address in the map opens an empty address.
  *address = m_urlByTitle[m_names[index]];
  return true;
}
