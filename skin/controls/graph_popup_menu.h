#pragma once
// CGraphPopupMenu and TrackGraphPopupMenu: the small owner-drawn context
// menus of the pages, built from lists of item records with pictures.
//
// Items show their picture at the left (keyed on its corner colour, loaded
// on first use from the menu's picture folder), the text, the accelerator
// text right-aligned and, for the checked item, the check-mark picture at
// the right; separators are a two-pixel gradient band. Selected items are
// filled with the selection colour; disabled ones show their text
// embossed. Texts are in the system's menu font. A menu holds at most 1000
// items; an item's sub-menu of this kind is made along with the menu.
//
// UI thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/ui/controls/menu.h"

class CImageBuffer;
class CWindow;

constexpr int kGraphPopupMaxItems = 1000;
// Separator band colours.
constexpr COLORREF kPopupBandTop = RGB(143, 166, 191);
constexpr COLORREF kPopupBandBottom = RGB(237, 243, 246);

struct CGraphPopupMenuItem {
  UINT id = 0;
  std::string text;                        // up to 259 bytes
  std::unique_ptr<CImageBuffer> picture;   // loaded on first use
  BOOL transparentPicture = TRUE;          // the corner colour is keyed out
  BOOL separator = FALSE;
  BOOL checked = FALSE;
  BOOL enabled = TRUE;
  CMenu* subMenu = nullptr;                // not owned
  std::string accelerator;                 // up to 31 bytes
  std::string pictureName;                 // up to 259 bytes, without ".UI"

  CGraphPopupMenuItem();
  ~CGraphPopupMenuItem();
};

using GraphPopupItems = std::vector<std::unique_ptr<CGraphPopupMenuItem>>;

// The folder item pictures are read from when a menu has none of its own
// (empty: the skin folder).
void SetGraphPopupPictureFolder(std::string_view folder);

class CGraphPopupMenu : public CMenu {
 public:
  CGraphPopupMenu();
  ~CGraphPopupMenu() override;

  // Return the new item's index; -1 when the menu is full.
  int AppendItem(UINT id, std::string_view text, std::string_view pictureName = {});
  int AddSeparator();
  // Takes an item over; -1 when the menu is full.
  int AddItem(std::unique_ptr<CGraphPopupMenuItem> item);
  CGraphPopupMenuItem* GetMenuItem(int index) const;
  int GetItemCountOf() const { return static_cast<int>(m_items.size()); }
  void SetMinWidth(int width) { m_minWidth = std::max(m_minWidth, width); }
  int GetMinWidth() const { return m_minWidth; }
  void SetPictureFolder(std::string_view folder) { m_folder = std::string(folder); }
  // Owned; its height is shared by the items.
  void SetBackground(std::unique_ptr<CImageBuffer> picture);
  // The check-mark picture's name (loaded on first use).
  void SetCheckPictureName(std::string_view name) { m_checkName = std::string(name); }

  // Builds the menu from the items and tracks it at the screen point; the
  // chosen command reaches the owner as WM_COMMAND. FALSE (nothing shown)
  // for an empty menu or one past 1000 items.
  BOOL Track(CWindow* owner, int x, int y, int checkedIndex);
  // Hands the items back (the menu keeps none).
  GraphPopupItems TakeItems();

  void MeasureItem(MEASUREITEMSTRUCT& item) override;
  void DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  // Sub-menus nest at most this deep.
  static constexpr int kMaxSubMenuDepth = 16;

  // Makes the menu items from the records (and those of sub-menus of this
  // kind); Unbuild removes them again.
  void Build(int checkedIndex, int depth);
  void Unbuild(int depth);
  CImageBuffer* PictureOf(CGraphPopupMenuItem& item);
  CImageBuffer* CheckPicture();
  int IconColumn();

  GraphPopupItems m_items;
  std::unique_ptr<CImageBuffer> m_background;
  int m_minWidth = 0;
  int m_accelWidth = 0;
  std::string m_folder;
  std::string m_checkName;
  std::unique_ptr<CImageBuffer> m_checkPicture;
  bool m_checkLoaded = false;
};

// Builds a CGraphPopupMenu from the items and tracks it (see Track). With
// keepItems 0 the items are handed back to the caller's list afterwards;
// otherwise they are deleted with the menu and the list is left empty.
// FALSE, nothing shown and the list untouched, for more than 1000 items.
BOOL TrackGraphPopupMenu(CWindow* owner, int x, int y, GraphPopupItems& items, std::string_view pictureFolder,
                         int checkedIndex, int minimumWidth, BOOL keepItems, std::string_view checkPictureName);
