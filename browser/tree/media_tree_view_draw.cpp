// The media tree view's drawing: every row is painted here through custom
// draw (button, picture, text, selection fill and the mark frame); no line
// of the tree control's own drawing remains.

#include <algorithm>
#include <memory>

#include "browser/tags/tag_icon_cache.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view.h"
#include "browser/tree/media_tree_view_private.h"
#include "browser/tree/node_thumbnail.h"
#include "imaging/display/color_key.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/storage/media_file_info.h"
#include "library/tree/media_tree.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/win/time.h"
#include "skin/pages/skin_resources.h"

namespace {

// Paints one tree row at a time and keeps the pictures it needs. DrawItem takes the row's layout
// from GetItemParts, moves it into the rectangle it is given, then paints background, text,
// button, picture and mark frame. Skin pictures and the missing-file badge are made on first use
// and kept in the view with the fill colour worked in, while a group's picture is kept on its
// library node by UpdateAlbumThumbnail. The item data decides which picture a row gets.
constexpr int kButtonStep = 10;
constexpr int kButtonWidth = 20;
constexpr int kIconWidth = 20;
constexpr int kIconGap = 1;
constexpr int kTextGap = 4;
constexpr int kIconMargin = 2;

// The values index both kPictureNames and m_pictures, so the order here, the order of the names
// and the five steps of the loop in Picture must change together.
enum Picture { kMinus = 0, kPlus, kSearch, kFolderClosed, kFolderOpen };
constexpr const char* kPictureNames[] = {kTreeMinusPicture, kTreePlusPicture, kTreeSearchPicture,
                                         kTreeFolderClosedPicture, kTreeFolderOpenPicture};

// A node's group picture, kept on the node with the media and file time
// it was made from.
class CNodeThumbnail : public CTreeNodeObject {
 public:
  std::unique_ptr<CImageBuffer> image;
  std::int32_t media = -1;
  FILETIME time{};
};

}  // namespace

CBaseImage* CMediaTreeView::Picture(int which) {
  if (!m_picturesLoaded) {
    // Set before loading, so a picture that fails to load stays null and is not tried again at
    // every paint.
    m_picturesLoaded = true;
    for (int i = 0; i < 5; ++i) {
      std::unique_ptr<CImageBuffer> picture = LoadSkinImage(kPictureNames[i]);
      if (!picture) continue;
      // A 32-bit copy whose background colour is the rows' fill colour.
      std::unique_ptr<CImageBuffer> copy = CreateImageOfDepth(*picture, 32);
      if (!copy) continue;
      // A COLORREF holds red in its low byte; the mask drops the top byte before red and blue
      // change places.
      MakeBackgroundTransparent(copy.get(), SwapRedBlue(m_fillColor & 0xFFFFFF));
      m_pictures[i] = std::move(copy);
    }
  }
  return which >= 0 && which < 5 ? m_pictures[which].get() : nullptr;
}

CBaseImage* CMediaTreeView::MissingBadge(CTagIconCache& icons) {
  if (!m_missingBadge) {
    CBaseImage* badge = icons.GetMissingBadge();
    std::unique_ptr<CImageBuffer> copy = badge != nullptr ? CreateImageOfDepth(*badge, 32) : nullptr;
    // Nothing is remembered on failure, so unlike Picture the next call tries again.
    if (!copy) return nullptr;
    // The colour is replaced in the copy; the badge held by the icon cache stays as it is for its
    // other users.
    MakeBackgroundTransparent(copy.get(), SwapRedBlue(m_fillColor & 0xFFFFFF));
    m_missingBadge = MakeNodeThumbnail(copy.get(), kNodeThumbnailSize, false);
  }
  return m_missingBadge.get();
}

BOOL CMediaTreeView::GetItemParts(HTREEITEM item, ItemParts* parts) const {
  if (!parts || !GetItemRect(item, &parts->row, FALSE)) return FALSE;
  RECT label{};
  // On this failure parts->row is already filled, so callers must not use the parts after FALSE.
  if (!GetItemRect(item, &label, TRUE)) return FALSE;
  const int scroll = GetScrollPos(SB_HORZ);
  parts->row.left -= scroll;
  parts->row.right -= scroll;
  parts->depth = std::max(GetItemDepth(item), 0);
  // With a row starting at 0 and depth 2, the button spans 20 to 40, the icon 41 to 61, and the
  // text starts at 65.
  parts->button = RECT{parts->row.left + kButtonStep * parts->depth, parts->row.top, 0, parts->row.bottom};
  parts->button.right = parts->button.left + kButtonWidth;
  parts->icon = RECT{parts->button.right + kIconGap, label.top, parts->button.right + kIconGap + kIconWidth, label.bottom};
  parts->text = label;
  // Only the label's top, bottom and right are kept; its left edge comes from the control's own
  // layout, which has no room for this icon column.
  parts->text.left = parts->icon.right + kTextGap;
  return TRUE;
}

void CMediaTreeView::RedrawItem(HTREEITEM item) {
  if (item) InvalidateItem(item);
}

void CMediaTreeView::SetMarkedItem(HTREEITEM item) {
  const HTREEITEM old = m_marked;
  // The new mark is stored before either row is invalidated, so the old row repaints without the
  // frame. Either item may be null.
  m_marked = item;
  RedrawItem(old);
  RedrawItem(item);
}

void CMediaTreeView::UpdateAlbumThumbnail(int node) {
  CMediaLibrary* library = Library();
  CMediaTree* tree = GetLibraryTree();
  CTreeNode* n = tree ? tree->GetNode(node) : nullptr;
  if (!n || !library) return;
  const std::int32_t media = tree->FirstMediaShowingHidden(node, m_host.ShowsHiddenMedia());
  if (media < 0) return;
  const CMediaFileInfo* info = library->GetFileInfo(media);
  // Media without file information get a zero time, which compares equal to the zero time kept
  // from an earlier call.
  const FILETIME time = info ? info->m_modified : FILETIME{};
  auto* cached = dynamic_cast<CNodeThumbnail*>(n->m_object.get());
  // A kept object without an image never counts as a hit, so a picture that could not be made is
  // tried again at the next call.
  if (cached && cached->image && cached->media == media && CompareFileTime(&cached->time, &time) == 0) return;
  auto thumbnail = std::make_unique<CNodeThumbnail>();
  thumbnail->media = media;
  thumbnail->time = time;
  if (std::unique_ptr<CMediaItem> item = library->CreateItem(media)) {
    m_host.LoadItemThumbnail(*item);
    if (CBaseImage* image = item->GetThumbnail()) thumbnail->image = MakeNodeThumbnail(image, kNodeThumbnailSize, false);
  }
  // Destroys the node's previous object, even when the new one has no image; pointers into the old
  // one end here.
  n->m_object = std::move(thumbnail);
}

void CMediaTreeView::DrawItem(CDC& dc, HTREEITEM item, const RECT& row) {
  if (!item) return;
  ItemParts parts;
  if (!GetItemParts(item, &parts)) return;
  // The parts stand in the row given (custom draw's rectangle, or any other
  // place the caller draws the item into).
  const int dy = row.top - parts.row.top;
  // Only the vertical place changes: a row laid out at top 60 and drawn at top 0 moves its parts
  // by -60.
  for (RECT* part : {&parts.button, &parts.icon, &parts.text}) {
    part->top += dy;
    part->bottom += dy;
  }
  parts.row = row;

  // The row's background, leaving the picture's place alone.
  const RECT& r = parts.row;
  const RECT keep{parts.icon.left - kIconMargin, parts.icon.top - kIconMargin, parts.icon.right + kIconMargin,
                  parts.icon.bottom + kIconMargin};
  // Four strips surround the kept square, so the picture is not wiped before it is redrawn. The
  // max and min calls stop a strip from turning inside out when the square reaches past the row.
  dc.FillSolidRect(RECT{r.left, r.top, std::max(r.left, keep.left), r.bottom}, m_fillColor);
  dc.FillSolidRect(RECT{std::max(r.left, keep.right), r.top, r.right, r.bottom}, m_fillColor);
  dc.FillSolidRect(RECT{keep.left, r.top, keep.right, std::max(r.top, keep.top)}, m_fillColor);
  dc.FillSolidRect(RECT{keep.left, std::min(r.bottom, keep.bottom), keep.right, r.bottom}, m_fillColor);

  const UINT state = GetItemState(item, TVIS_SELECTED | TVIS_EXPANDED);
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* previousFont = font ? dc.SelectObject(font.get()) : nullptr;
  const std::string text = GetItemText(item);
  RECT measured = parts.text;
  dc.DrawText(text, &measured, DT_CALCRECT | DT_NOPREFIX);
  // DT_VCENTER works only with DT_SINGLELINE, so this shift does the centring: text 16 high in a
  // box of 24 moves down by 4.
  const int shift = (parts.text.Height() - measured.Height()) / 2;
  measured.top += shift;
  measured.bottom += shift;
  dc.SetBkMode(TRANSPARENT);
  if ((state & TVIS_SELECTED) || item == m_hover) {
    dc.FillSolidRect(measured, kTreeSelectionFill);
    dc.SetTextColor(kTreeSelectedTextColor);
  } else {
    dc.SetTextColor(kTreeTextColor);
  }
  RECT textBox = measured;
  dc.DrawText(text, &textBox, DT_NOPREFIX | DT_VCENTER);
  // The local font must leave the DC before it is destroyed at the end of the function.
  if (previousFont) dc.SelectObject(previousFont);

  if (ItemHasChildren(item)) {
    DrawImageCenteredInRect(Picture((state & TVIS_EXPANDED) ? kMinus : kPlus), dc, parts.button);
  }

  const LPARAM data = GetItemData(item);
  bool drawn = true;
  // Tested before the general negative case, because the search result's -1 is negative just like
  // the data of video items.
  if (data == kSearchResultData) {
    DrawImageCenteredInRect(Picture(kSearch), dc, parts.icon);
  } else if (data < 0) {
    DrawImageCenteredInRect(GetVideoItemImage(data), dc, parts.icon);
  } else {
    CMediaTree* tree = GetLibraryTree();
    const CTreeNode* node = tree ? tree->GetNode(static_cast<int>(data)) : nullptr;
    if (!node) {
      drawn = false;
    } else if (state & TVIS_EXPANDED) {
      DrawImageCenteredInRect(Picture(kFolderOpen), dc, parts.icon);
    } else {
      const CMediaLibrary* library = Library();
      const int folder =
          library && library->GetTagTable() ? library->GetTagTable()->GetFieldIndexBySlot(kSlotFolder) : kSlotFolder;
      CBaseImage* picture = nullptr;
      // A group here is a childless node below the root that holds media and is not grouped by
      // folder.
      const bool group =
          node->m_parent != kNoNode && node->m_field != folder && node->m_count > 0 && node->m_childCount == 0;
      if (group) {
        UpdateAlbumThumbnail(static_cast<int>(data));
        // Fetched again because UpdateAlbumThumbnail may have replaced the object that owns the
        // image.
        const CTreeNode* fresh = tree->GetNode(static_cast<int>(data));
        if (const auto* cached = fresh ? dynamic_cast<const CNodeThumbnail*>(fresh->m_object.get()) : nullptr) {
          picture = cached->image.get();
        }
      }
      // Birthday groups of the age view show the birthday picture; a group
      // whose first media gives no picture shows the missing-file badge.
      // Other nodes (the root, folders, groups holding groups) show a folder.
      CTagIconCache* icons = m_host.GetTagIconCache();
      if (group) {
        if (icons != nullptr && tree->IsBirthdayNode(static_cast<int>(data))) {
          if (CBaseImage* birthday = icons->GetBirthdayIcon()) picture = birthday;
        }
        if (picture == nullptr && icons != nullptr) picture = MissingBadge(*icons);
      }
      DrawImageCenteredInRect(picture ? picture : Picture(kFolderClosed), dc, parts.icon);
    }
  }
  if (!drawn) return;

  if (item == m_marked) {
    CPen pen(PS_SOLID, 1, kTreeMarkFrame);
    CPen* previousPen = dc.SelectObject(&pen);
    // The frame runs one pixel outside the fill at the left, right and bottom, and on its first
    // line at the top.
    dc.MoveTo(measured.left - 1, measured.top);
    dc.LineTo(measured.right, measured.top);
    dc.LineTo(measured.right, measured.bottom);
    dc.LineTo(measured.left - 1, measured.bottom);
    dc.LineTo(measured.left - 1, measured.top);
    if (previousPen) dc.SelectObject(previousPen);
  }
}
