#pragma once
// The rows of the media item list's context menus and the decoding of their
// commands, apart from any window, so that each rule is checked as a table:
// the picture and other-media menus, the scene menu, the Attach Tag and
// Remove Tag submenus, and the CF_HDROP block of the selection.
//
// Plain C++ over the library's tables; UI thread (the library's owner).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"

class CMediaTable;
class CTagTable;

// Commands of the item menus.
constexpr UINT kItemFullScreen = 2028;
constexpr UINT kItemLocateOnDisk = 2029;
constexpr UINT kItemPreview = 2030;
constexpr UINT kItemEditPhoto = 2031;
constexpr UINT kItemRotateRight = 2032;
constexpr UINT kItemRotateLeft = 2033;
constexpr UINT kItemCopyTo = 2036;
constexpr UINT kItemWallpaper = 2037;
constexpr UINT kItemUpdateThumbnails = 2039;
constexpr UINT kItemSceneManager = 2040;
constexpr UINT kItemProperties = 2041;
constexpr UINT kItemDelete = 2025;
constexpr UINT kItemCombineScenes = 2027;
constexpr UINT kItemHide = 2046;
constexpr UINT kItemShow = 2047;
constexpr UINT kItemMoveToNewAlbum = 2050;
constexpr UINT kItemBackToMovie = 2079;
constexpr UINT kTagMenuCaption = 2994;
constexpr UINT kAttachTagFirst = 3024;
constexpr UINT kRemoveTagFirst = 4024;
constexpr UINT kTagCommandLast = 5023;
constexpr int kAttachTagMaxFields = 20;
constexpr int kAttachTagValuesPerField = 50;
constexpr int kRemoveTagMaxItems = 1000;
// The tag flag of user fields offered by the tag menus.
constexpr std::uint32_t kTagFieldFlag = 0x20;

// One row of a menu; a separator has id 0 and `separator` set.
struct ItemMenuRow {
  UINT id = 0;
  UINT textId = 0;
  std::string picture;
  std::string accelerator;
  bool separator = false;
  bool enabled = true;
};

// What the rules of the picture and other-media menus look at.
struct ItemMenuState {
  int menuKind = 0;          // 0 picture menu, 1 other media
  int selectedCount = 1;
  bool itemMade = true;      // the first selected media's item could be made
  int mediaKind = 0;         // 0 picture, 1 video, 2 audio, 3 scene, 4 document
  int imageType = 0;         // 16 GIF, 18 TIFF
  int thumbnailState = 1;    // the item's thumbnail state value
  bool hidden = false;
  bool scanRunning = false;
  bool canMoveToNewAlbum = false;
  bool canOpenSceneManager = false;
};

std::vector<ItemMenuRow> BuildItemMenuRows(const ItemMenuState& state);
// Mode 3 and 4 disable Combine Scene.
std::vector<ItemMenuRow> BuildSceneMenuRows(int mode);
// More than one id, the first a scene, each next a scene whose number
// exceeds the previous one's by at most 1.
bool CanCombineScenes(const std::vector<std::int32_t>& selectedIds);

// The Attach Tag submenu: one submenu per tag field (not Film Roll) that has
// values, at most 20; items for the value indexes 0-49 that exist.
struct TagValueItem {
  UINT id = 0;
  std::string text;
};
struct AttachTagField {
  int field = -1;
  std::string name;
  std::vector<TagValueItem> values;
};
std::vector<AttachTagField> BuildAttachTagFields(const CTagTable& tags);

// The Remove Tag submenu: one item per distinct (field, value) the selected
// media carry, in order of appearance, at most 1000; keys (field << 16) |
// value.
struct RemoveTagItem {
  UINT id = 0;
  std::int32_t key = 0;
  std::string text;
};
std::vector<RemoveTagItem> BuildRemoveTagItems(const CTagTable& tags, const CMediaTable& media,
                                               const std::vector<std::int32_t>& selectedIndexes);

// A tag command decoded: attach (field, value) or remove (field, value);
// kind none for ids outside the lists.
struct TagCommand {
  enum Kind { kNone, kAttach, kRemove } kind = kNone;
  int field = -1;
  int value = -1;
};
TagCommand DecodeTagCommand(UINT id, const std::vector<int>& attachFields, const std::vector<std::int32_t>& removeKeys);

// The CF_HDROP block of the selection: a zero-filled block of 260 bytes per
// path plus 21 at least, larger when the paths need it; the header (list
// offset 20, the point, not non-client, 8-bit names), each path ended by a
// NUL, one more NUL.
std::vector<BYTE> BuildSelectionDropFiles(const std::vector<std::string>& paths, POINT point);
