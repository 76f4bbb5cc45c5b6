#pragma once
// The media tree's two popup menus as rows, apart from any window, so that
// their contents and enable states are checked as tables: the node menu of
// a right click (quick group-by entries, the "Categorize by" submenu, the
// album commands) and the view menu behind the album strip's Browse button
// (normal, calendar views, folder, categorize the whole tree, user
// collections). CMediaTreeView gathers the state from the library and
// tracks the menus (media_tree_view_menus.cpp).
//
// Plain C++ over the tag table.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/types.h"

class CTagTable;

// Command ids of the menus.
constexpr UINT ID_GROUP_BY_FIRST = 200;  // + field id, to 469
constexpr UINT ID_GROUP_BY_LAST = 469;
constexpr UINT ID_COLLAPSE_ALBUMS = 8000;
constexpr UINT ID_DELETE_ALBUM_CMD = 8001;
constexpr UINT ID_HIDE_ALBUM = 8002;
constexpr UINT ID_SHOW_ALBUM = 8003;
constexpr UINT ID_RENAME_ALBUM = 8004;
constexpr UINT ID_VIEW_NORMAL = 8200;
constexpr UINT ID_VIEW_LIST = 8207;
constexpr UINT ID_VIEW_FOLDER = 8209;
constexpr UINT ID_CATEGORIZE_FIRST = 8211;  // + field id, to 8480
constexpr UINT ID_CATEGORIZE_LAST = 8480;
constexpr UINT ID_VIEW_AGE = 8600;
constexpr UINT ID_AGE_PERSON_FIRST = 8601;  // + person, to 8801
constexpr UINT ID_AGE_PERSON_LAST = 8801;
// User collections get ids of their own: 8200 + index would fall on List,
// Folder and the Categorize range.
constexpr UINT ID_USER_COLLECTION_FIRST = 8900;
constexpr int kMaxMenuCollections = 1000;
constexpr UINT ID_USER_COLLECTION_LAST = ID_USER_COLLECTION_FIRST + kMaxMenuCollections - 1;

// Field flags the menus read.
constexpr std::uint32_t kFieldRenamable = 0x02;
constexpr std::uint32_t kFieldGroups = 0x04;
constexpr std::uint32_t kFieldTag = 0x20;
constexpr std::uint32_t kFieldMenu40 = 0x40;
constexpr std::uint32_t kFieldMenu80 = 0x80;
constexpr std::uint32_t kFieldMenu100 = 0x100;
// The view filter of music.
constexpr int kMusicFilter = 3;
constexpr int kViewMenuMinWidth = 144;

struct TreeMenuRow {
  UINT id = 0;
  std::string text;
  std::string picture;
  bool enabled = true;
  bool separator = false;
  std::vector<TreeMenuRow> sub;  // a submenu when not empty
};

// What the node menu's rules look at.
struct NodeMenuState {
  const CTagTable* tags = nullptr;
  int filter = 0;
  int node = 0;                    // 0 the root
  std::vector<int> fieldPath;      // fields used along the node's ancestry
  std::array<int, 3> quickFields{-1, -1, -1};  // the expand-field list's three
  bool hasChildItems = false;
  bool scanRunning = false;
  int nodeField = -1;
  bool nodeHasValue = false;
  int shownCount = 0;
  int hiddenCount = 0;
};

struct ViewMenuState {
  const CTagTable* tags = nullptr;
  int filter = 0;
  int folderField = -1;
  // (index in the collection list, name) of the user collections.
  std::vector<std::pair<int, std::string>> userCollections;
};

std::vector<TreeMenuRow> BuildNodeMenuRows(const NodeMenuState& state);
std::vector<TreeMenuRow> BuildViewMenuRows(const ViewMenuState& state);
