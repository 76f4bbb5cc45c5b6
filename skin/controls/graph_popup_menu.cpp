/*
 * Turns a list of item records into an owner-drawn pop-up menu, shows it and takes it apart again.
 * Track drives the cycle: Build makes one menu entry per record with the record's address as item
 * data, and while the menu is open MeasureItem and DrawItem cast that address back to size and
 * paint the row. The records must therefore stay alive until Unbuild has destroyed the menu.
 * Pictures are loaded when a row is first measured or drawn and stay with their record.
 * TrackGraphPopupMenu wraps the cycle for callers that hold only a list.
 */
#include "skin/controls/graph_popup_menu.h"

#include <algorithm>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/window.h"
#include "skin/controls/system_fonts.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/skin_resources.h"
#include "skin/package/wui_package.h"

namespace {

// Copied into each menu by its constructor, so a change reaches only menus created afterwards.
std::string g_pictureFolder;

// An empty folder sends the name to the skin's own path lookup. An empty name gives null without
// touching the disk.
std::unique_ptr<CImageBuffer> LoadMenuPicture(const std::string& folder, const std::string& name) {
  if (name.empty()) return nullptr;
  const std::string file = name + ".UI";
  const std::string path = folder.empty() ? ResolveSkinFilePath(file) : CombinePath(folder, file);
  return LoadBmpFile(path.c_str(), -1, nullptr);
}

// The picture with its corner colour shown as `behind` (keyed pictures) or
// as it is.
void DrawKeyed(CDC& dc, CImageBuffer& picture, int x, int y, bool keyed) {
  if (keyed) {
    DrawKeyedPicture(dc, picture, x, y);
    return;
  }
  // The bitmap is declared before the memory DC so that it is destroyed after it; a bitmap must
  // outlive the DC it is selected into.
  std::unique_ptr<CBitmap> bitmap = CreateBitmapFromImage(picture);
  std::unique_ptr<CDC> memory = CDC::CreateCompatibleDC(&dc);
  if (!bitmap || !memory) return;
  memory->SelectObject(bitmap.get());
  dc.BitBlt(x, y, picture.GetWidth(), picture.GetHeight(), memory.get(), 0, 0, SRCCOPY);
}

}  // namespace

void SetGraphPopupPictureFolder(std::string_view folder) { g_pictureFolder = std::string(folder); }

// Defined here because the header only forward-declares CImageBuffer, and unique_ptr needs the
// complete type to delete it.
CGraphPopupMenuItem::CGraphPopupMenuItem() = default;
CGraphPopupMenuItem::~CGraphPopupMenuItem() = default;

CGraphPopupMenu::CGraphPopupMenu() : m_folder(g_pictureFolder) {
}

CGraphPopupMenu::~CGraphPopupMenu() = default;

int CGraphPopupMenu::AddItem(std::unique_ptr<CGraphPopupMenuItem> item) {
  // The item was passed by value, so a refused one is deleted on return.
  if (!item || GetItemCountOf() >= kGraphPopupMaxItems) return -1;
  item->text = CutText(item->text, kSkinTextBytes);
  item->accelerator = CutText(item->accelerator, 31);
  item->pictureName = CutText(item->pictureName, kSkinTextBytes);
  m_items.push_back(std::move(item));
  return GetItemCountOf() - 1;
}

int CGraphPopupMenu::AppendItem(UINT id, std::string_view text, std::string_view pictureName) {
  auto item = std::make_unique<CGraphPopupMenuItem>();
  item->id = id;
  item->text = std::string(text);
  item->pictureName = std::string(pictureName);
  return AddItem(std::move(item));
}

int CGraphPopupMenu::AddSeparator() {
  auto item = std::make_unique<CGraphPopupMenuItem>();
  item->separator = TRUE;
  return AddItem(std::move(item));
}

CGraphPopupMenuItem* CGraphPopupMenu::GetMenuItem(int index) const {
  return index >= 0 && index < GetItemCountOf() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

void CGraphPopupMenu::SetBackground(std::unique_ptr<CImageBuffer> picture) { m_background = std::move(picture); }

GraphPopupItems CGraphPopupMenu::TakeItems() {
  // The menu entries point at the records, so they go before the records leave.
  DestroyMenu();
  return std::move(m_items);
}

CImageBuffer* CGraphPopupMenu::PictureOf(CGraphPopupMenuItem& item) {
  if (!item.picture && !item.pictureName.empty()) item.picture = LoadMenuPicture(m_folder, item.pictureName);
  return item.picture.get();
}

CImageBuffer* CGraphPopupMenu::CheckPicture() {
  // The flag is set before the load, so a missing picture is not searched for again at every
  // repaint. A name or folder set after the first call has no effect on the check mark.
  if (!m_checkLoaded) {
    m_checkLoaded = true;
    m_checkPicture = LoadMenuPicture(m_folder, m_checkName.empty() ? std::string(kCheckMarkPicture) : m_checkName);
    // A menu with its own folder falls back to the default skin lookup when that folder has no
    // check mark.
    if (!m_checkPicture && !m_folder.empty()) {
      m_checkPicture = LoadMenuPicture({}, m_checkName.empty() ? std::string(kCheckMarkPicture) : m_checkName);
    }
  }
  return m_checkPicture.get();
}

// The first picture that loads sets the column for every row, which keeps the texts aligned.
// Without one, the height of the menu font is used, or 16 when no DC or font can be had.
int CGraphPopupMenu::IconColumn() {
  for (auto& item : m_items) {
    if (CImageBuffer* picture = PictureOf(*item)) return picture->GetWidth();
  }
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CreateMenuFont();
  if (!screen || !font) return 16;
  screen->SelectObject(font.get());
  return screen->GetTextExtent("Ag").cy;
}

void CGraphPopupMenu::Build(int checkedIndex, int depth) {
  // Starting from an empty menu keeps a second Build from appending the entries twice.
  DestroyMenu();
  CreatePopupMenu();
  // The widest accelerator text sets the room kept at the right.
  m_accelWidth = 0;
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CreateMenuFont();
  if (screen && font) screen->SelectObject(font.get());
  for (int i = 0; i < GetItemCountOf(); ++i) {
    CGraphPopupMenuItem* item = m_items[static_cast<size_t>(i)].get();
    // Overwrites whatever the caller put in the record. An index of -1 checks nothing, which is
    // what sub-menus get.
    item->checked = i == checkedIndex ? TRUE : FALSE;
    if (screen && !item->accelerator.empty()) {
      m_accelWidth = std::max<int>(m_accelWidth, screen->GetTextExtent(item->accelerator).cx);
    }
    UINT flags = MF_OWNERDRAW;
    if (item->separator) flags |= MF_SEPARATOR;
    if (!item->enabled) flags |= MF_GRAYED;
    if (item->checked) flags |= MF_CHECKED;
    const ULONG_PTR data = reinterpret_cast<ULONG_PTR>(item);
    if (item->subMenu) {
      // A sub-menu of this kind holds item records only: its menu items are
      // made now, so that it shows them when it opens. A menu that lists
      // itself (or nests deeper than any real menu) is not made again.
      auto* sub = dynamic_cast<CGraphPopupMenu*>(item->subMenu);
      if (sub && sub != this && depth < kMaxSubMenuDepth) sub->Build(-1, depth + 1);
      AppendMenu(flags | MF_POPUP, reinterpret_cast<UINT_PTR>(item->subMenu), {}, data);
    } else {
      AppendMenu(flags, item->id, {}, data);
    }
  }
}

// Walks the sub-menus under the same conditions as Build, so each one made there is reached here.
// A null sub-menu casts to null and is skipped.
void CGraphPopupMenu::Unbuild(int depth) {
  for (auto& item : m_items) {
    auto* sub = dynamic_cast<CGraphPopupMenu*>(item->subMenu);
    if (sub && sub != this && depth < kMaxSubMenuDepth) sub->Unbuild(depth + 1);
  }
  DestroyMenu();
}

BOOL CGraphPopupMenu::Track(CWindow* owner, int x, int y, int checkedIndex) {
  const int count = GetItemCountOf();
  if (count == 0 || count > kGraphPopupMaxItems) return FALSE;
  Build(checkedIndex, 0);
  const BOOL shown = TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, x, y, owner);
  Unbuild(0);
  return shown;
}

void CGraphPopupMenu::MeasureItem(MEASUREITEMSTRUCT& measure) {
  auto* item = reinterpret_cast<CGraphPopupMenuItem*>(measure.itemData);
  if (!item) return;
  int width = 0;
  int height = 0;
  if (item->separator) {
    height = 4;
  } else {
    std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
    std::unique_ptr<CFont> font = CreateMenuFont();
    SIZE text{0, 14};
    if (screen && font) {
      screen->SelectObject(font.get());
      text = screen->GetTextExtent(item->text);
    }
    const int column = IconColumn();
    // With a 16 by 16 picture, a 16 pixel column and text 50 wide, the row is 16 + 16 + 50 + 4 =
    // 86 wide and 20 high. Without a picture and with text 14 high it is 50 + 32 + 9 = 91 wide and
    // 22 high.
    if (CImageBuffer* picture = PictureOf(*item)) {
      height = picture->GetHeight() + 4;
      width = column + picture->GetWidth() + text.cx + 4;
    } else {
      height = text.cy + 8;
      width = text.cx + 2 * column + 9;
    }
    // Uses the widest accelerator found by Build, not this item's own, so Build must have run
    // first.
    if (!item->accelerator.empty()) width += m_accelWidth + 8;
  }
  // A background picture overrides the sizes above, for separators too: 200 pixels high over 8
  // items gives rows of 25. The test for items also guards the division.
  if (m_background && !m_items.empty()) {
    width = m_background->GetWidth() - 12;
    height = m_background->GetHeight() / GetItemCountOf();
  }
  width = std::max(width, m_minWidth);
  // The system adds the check-mark width to owner-drawn items.
  width += 1 - GetSystemMetrics(SM_CXMENUCHECK);
  // A separator has no width of its own, so the subtraction can go below zero (0 + 1 - 15 = -14),
  // which would become a huge unsigned value without the clamp.
  measure.itemWidth = static_cast<UINT>(std::max(width, 0));
  measure.itemHeight = static_cast<UINT>(std::max(height, 0));
}

void CGraphPopupMenu::DrawItem(const DRAWITEMSTRUCT& draw) {
  auto* item = reinterpret_cast<CGraphPopupMenuItem*>(draw.itemData);
  if (!item || !draw.hDC) return;
  CDC& dc = *draw.hDC;
  const RECT& r = draw.rcItem;
  const COLORREF background = GetSysColor(COLOR_MENU);
  const COLORREF selection = GetSysColor(COLOR_HIGHLIGHT);
  const bool selected = (draw.itemState & ODS_SELECTED) != 0;
  const bool disabled = (draw.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  auto fillBackground = [&] {
    if (m_background) {
      // The row shows the part of the picture at its own menu coordinates, so the rows together
      // form one image. The solid fill covers what lies beyond the picture, and a row wholly past
      // its edge gets an empty source and no picture.
      const RECT source{r.left, r.top, std::min<LONG>(r.right, m_background->GetWidth()),
                        std::min<LONG>(r.bottom, m_background->GetHeight())};
      dc.FillSolidRect(r, background);
      if (!source.IsEmpty()) DrawImageToDC(m_background.get(), dc, r.left, r.top, &source);
    } else {
      dc.FillSolidRect(r, background);
    }
  };
  if (item->separator) {
    fillBackground();
    // In a 4 pixel row from 100 to 104 the band starts at 101, leaving one pixel free above and
    // below.
    DrawGradientBand(dc, r.left + 2, (r.top + r.bottom) / 2 - 1, r.Width() - 4, 2, kPopupBandTop, kPopupBandBottom);
    return;
  }
  if (selected) {
    dc.FillSolidRect(r, selection);
  } else {
    fillBackground();
  }
  const int column = IconColumn();
  if (CImageBuffer* picture = PictureOf(*item)) {
    const int y = r.top + (r.Height() - picture->GetHeight()) / 2;
    DrawKeyed(dc, *picture, r.left + 2, y, item->transparentPicture != FALSE);
  }
  std::unique_ptr<CFont> font = CreateMenuFont();
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  // Starts at the shared column even for rows without a picture.
  RECT text{r.left + column + 6, r.top, r.right - 8, r.bottom};
  auto drawTexts = [&](const RECT& at, COLORREF colour) {
    dc.SetTextColor(colour);
    RECT place = at;
    dc.DrawText(item->text, &place, DT_SINGLELINE | DT_VCENTER);
    if (!item->accelerator.empty()) {
      place = at;
      // DT_NOPREFIX prints an ampersand in the accelerator as it is, while in the item text it
      // underlines the next letter.
      dc.DrawText(item->accelerator, &place, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
  };
  if (disabled) {
    // The light copy, one pixel down and right, must come first so that the grey text lies on top
    // of it.
    drawTexts(RECT{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
    drawTexts(text, GetSysColor(COLOR_GRAYTEXT));
  } else {
    drawTexts(text, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT));
  }
  dc.SetBkMode(oldMode);
  // The menu font is deleted when this function returns, so it must not stay selected in the
  // caller's DC.
  if (oldFont) dc.SelectObject(oldFont);
  if (item->checked) {
    if (CImageBuffer* mark = CheckPicture()) {
      const int y = r.top + (r.Height() - mark->GetHeight()) / 2;
      DrawKeyed(dc, *mark, r.right - mark->GetWidth() - 4, y, true);
    }
  }
}

BOOL TrackGraphPopupMenu(CWindow* owner, int x, int y, GraphPopupItems& items, std::string_view pictureFolder,
                         int checkedIndex, int minimumWidth, BOOL keepItems, std::string_view checkPictureName) {
  // Checked before any record is moved, so a refused list keeps its contents.
  if (items.empty() || items.size() > static_cast<size_t>(kGraphPopupMaxItems)) return FALSE;
  CGraphPopupMenu menu;
  // An empty folder leaves the default one the constructor copied.
  if (!pictureFolder.empty()) menu.SetPictureFolder(pictureFolder);
  menu.SetCheckPictureName(checkPictureName);
  menu.SetMinWidth(minimumWidth);
  for (auto& item : items) menu.AddItem(std::move(item));
  items.clear();
  const BOOL shown = menu.Track(owner, x, y, checkedIndex);
  // Runs even when nothing was shown. Records handed back keep the pictures they loaded, so the
  // next call with the same list need not read them again.
  if (!keepItems) items = menu.TakeItems();
  return shown;
}
