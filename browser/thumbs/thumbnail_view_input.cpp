// The thumbnail view's selection, mouse, keys, opening and commands.
//
// The selection is the library's marks of the listed media, read and
// written through the item list; the anchor is the item that keyboard
// moves and Shift ranges start from (-1 none; -1 during a press on empty
// space also means "rubber band"). A press on an item that is selected
// already keeps the selection until release, so that it can be dragged,
// and leaves only that item selected when no drag followed.

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "browser/dialogs/delete_media_dlg.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/media_item_menus.h"
#include "browser/thumbs/thumbnail_cell.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"
#include "library/items/media_item.h"
#include "library/media_library.h"
#include "library/scenes/scene_id.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drop_files.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/types.h"
#include "skin/controls/graph_popup_menu.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr UINT kDeleteScenesText = 12068;
constexpr UINT kDeleteMediaText = 24467;
constexpr UINT kDeleteOneMediaText = 24483;
constexpr UINT kNoApplicationText = 12752;
constexpr UINT kSelectAllText = 12149;
constexpr UINT kShowTagIconsText = 12151;
constexpr UINT kHideTagIconsText = 12152;
constexpr UINT kBackToMovieText = 12148;
constexpr int kModuleMusic = 2;
constexpr UINT kKeyF2 = VK_F1 + 1;
// The application's message that lets the pane start the next audio item.

enum MediaKindCode { kKindPicture = 0, kKindVideo = 1, kKindAudio = 2, kKindScene = 3, kKindDocument = 4 };

// GetKeyState sets the high bit while a key is down, which makes the result negative; the toggle
// state sits in the low bit and does not change the sign.
bool KeyHeld(int vk) { return GetKeyState(vk) < 0; }

// Cuts at the last slash of either kind, so "C:\media\a.doc" gives "C:\media". A bare file name
// has no slash and gives an empty string.
std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// ShellExecute "open" of a document; a result below 32 tells the user.
void OpenWithShellProgram(const std::string& path, bool tell) {
  // The document's own folder goes along as the second argument. Open() asks for the message on
  // failure; EditPicture() passes false, so a failed start there stays silent.
  if (GetShellLauncher().Open(path, FolderOfPath(path)) < 32 && tell) {
    MessageBox(nullptr, LoadSkinText(kNoApplicationText), {}, MB_OK);
  }
}

// Orders the corners, since a band can be dragged up or to the left: (50,80) and (20,30) give left
// 20, top 30, right 50, bottom 80.
RECT Normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

// ---- selection ----------------------------------------------------------------------------------

int CThumbnailView::HitTest(int x, int y) {
  // The visible cells stand in list order from the first visible item, so a cell's slot plus that
  // index is its list index: first 12 and slot 3 give item 15. Empty space gives -1.
  const int first = GetFirstVisibleIndex();
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i]->ContainsPoint(x, y)) return first + static_cast<int>(i);
  }
  return -1;
}

// The inverse of HitTest(): list index to cell, null when the item is scrolled out of view. The
// slot is checked against the vector too, so a visible count larger than the vector cannot index
// past its end.
CMediaThumbnailCell* CThumbnailView::VisibleCellOf(int index) const {
  const int at = index - GetFirstVisibleIndex();
  if (at < 0 || at >= m_visibleCount) return nullptr;
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  return static_cast<std::size_t>(at) < cells.size() ? cells[static_cast<std::size_t>(at)] : nullptr;
}

int CThumbnailView::NotifySelectionChanged(int flag) {
  if (m_list == nullptr) return 0;
  if (m_merge) {
    const std::vector<std::int32_t> ids = m_list->GetSelectedIds(nullptr, nullptr);
    // Merging needs at least two selected scenes that the combine check accepts. The emptiness
    // test must come first, because front() on an empty vector is undefined.
    const bool enable = !ids.empty() && IsSceneId(ids.front()) && ids.size() > 1 && CanCombineScenes(ids);
    m_merge->EnableWindow(enable ? TRUE : FALSE);
  }
  (void)flag;
  m_list->NotifySelection(m_host);
  return 1;
}

void CThumbnailView::SelectFirst() {
  if (m_list == nullptr || m_list->GetCount() == 0) return;
  // A selection the list still holds (marks outlive the view) is kept;
  // adding item 0 to it would select media the user never chose.
  if (m_list->GetFirstSelectedIndex() >= 0) return;
  m_list->SetMark(m_list->GetAt(0), true);
  m_anchor = 0;
}

// Puts the anchor on the first item still marked, or on -1 when there is no list or no mark.
void CThumbnailView::ResetAnchor() { m_anchor = m_list != nullptr ? m_list->GetFirstSelectedIndex() : -1; }

int CThumbnailView::GetBottomPosition() {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
  // The highest position at which the last page still fills the view: with nMax 999 and a page of
  // 300 it is 700. Content shorter than a page would give a negative number, hence the floor of 0.
  return std::max(info.nMax - static_cast<int>(info.nPage) + 1, 0);
}

int CThumbnailView::SelectMedia(std::int32_t id, int notify) {
  if (m_list == nullptr) return 0;
  const int index = m_list->IndexOf(id);
  // An id that is not listed returns before the marks are touched, so a failed call keeps the
  // user's selection.
  if (index < 0) return 0;
  m_list->ClearMarks();
  m_list->SetMark(id, true);
  // Puts the item's row at the top of the view where the range allows it; a row near the end stops
  // at the bottom position instead of scrolling past the content.
  const int y = std::max(std::min(GetRowTop(index, false, nullptr), GetBottomPosition()), 0);
  SetScrollPos(kScrollBarVert, y, TRUE);
  Redraw();
  m_anchor = index;
  if (notify != 0) NotifySelectionChanged(1);
  return 1;
}

// Scrolls the item's row into view unless it is fully visible, and redraws.
void CThumbnailView::ShowAnchor(int index) {
  if (IsItemFullyVisible(index) == 0) {
    const int y = std::max(std::min(GetRowTop(index, false, nullptr), GetBottomPosition()), 0);
    SetScrollPos(kScrollBarVert, y, TRUE);
  }
  Redraw();
}

// ---- mouse --------------------------------------------------------------------------------------

void CThumbnailView::OnLButtonDown(UINT flags, POINT point) {
  // With the capture, moves and the release still arrive after the pointer has left the window;
  // the rubber band's scrolling outside the view depends on that.
  SetCapture();
  m_dragMayStart = false;
  const int i = HitTest(point.x, point.y);
  m_buttonDown = true;
  m_clickPending = false;
  m_host.RefreshTaskPanel();
  if (i < 0) {
    // On empty space the press is kept in content coordinates, scroll position included, so that
    // the band's start stays with the content while the view scrolls. MakeBand() takes the
    // position off again. A press on an item is kept in client coordinates, as OnMouseMove()
    // compares it with client points.
    m_press = POINT{point.x, point.y + GetVerticalPosition()};
  } else {
    CMediaThumbnailCell* cell = VisibleCellOf(i);
    const RECT box = cell != nullptr ? cell->GetThumbnailRect(true) : RECT{};
    const int page = GetPage(kScrollBarVert);
    if (cell != nullptr && (box.top < 0 || box.bottom > page) && m_clickAutoScroll) {
      // A half-visible item comes into view first; the press is then
      // handled again where the item now is.
      const int overhang = box.top < 0 ? box.top : box.bottom - page;
      // With a page of 300 and a thumbnail ending at 340, the overhang is 40: position 200 becomes
      // 240, and a press at y 290 is repeated at y 250, over the same spot of the item.
      const int position = GetVerticalPosition();
      const int target = std::max(std::min(position + overhang, GetBottomPosition()), 0);
      // Cleared before the nested call, so the repeated press cannot scroll again; an item taller
      // than the page would otherwise keep recursing. The nested call, or this one when nothing
      // scrolled, sets it back to true further down.
      m_clickAutoScroll = false;
      if (target != position) {
        SetScrollPos(kScrollBarVert, target, TRUE);
        m_lastPosition = target;
        Redraw();
        OnLButtonDown(flags, POINT{point.x, point.y - (target - position)});
        return;
      }
    }
    m_press = point;
  }
  m_clickAutoScroll = true;
  if (m_list == nullptr) return;
  const bool shift = (flags & MK_SHIFT) != 0;
  const bool ctrl = (flags & MK_CONTROL) != 0;
  if (i < 0) {
    PauseDetection();
    // With Shift or Ctrl held, a press on empty space keeps the marks and the anchor, so a
    // selection being built up survives a missed click.
    if (shift || ctrl) return;
    m_list->ClearMarks();
    Redraw();
    // The band draws over a copy of the view as it is now.
    ReleaseBand();
    // The marks are cleared and the view redrawn before this copy is taken; otherwise the old
    // selection would show up again in each frame of the band.
    if (CBaseImage* back = GetBackSurface()) {
      m_bandCopy = std::make_unique<CImageBuffer>(back->GetWidth(), back->GetHeight(), 32);
      BlitImage(*m_bandCopy, nullptr, *back, nullptr);
    }
    // Together with m_buttonDown, this value sends OnMouseMove() and OnLButtonUp() down the rubber
    // band path.
    m_anchor = -1;
    NotifySelectionChanged(0);
    return;
  }
  if (shift || ctrl) {
    RecheckVisibleFiles();
    PauseDetection();
    // Shift replaces the selection with the range from the anchor, both ends included, and leaves
    // the anchor in place: with anchor 4, Shift-click on 9 marks 4 to 9, and a further one on 2
    // marks 2 to 4. Shift wins when Ctrl is held as well.
    if (shift) {
      if (m_anchor < 0) {
        m_list->SetMark(m_list->GetAt(i), true);
        m_anchor = i;
      } else {
        m_list->ClearMarks();
        m_list->MarkRange(std::min(m_anchor, i), std::max(m_anchor, i));
      }
    } else if (m_list->IsSelectedAt(i)) {
      // Taking an item out of the selection leaves the anchor where it was; adding one moves the
      // anchor to it.
      m_list->SetMark(m_list->GetAt(i), false);
    } else {
      m_list->SetMark(m_list->GetAt(i), true);
      m_anchor = i;
    }
    Redraw();
    NotifySelectionChanged(0);
    return;
  }
  RecheckVisibleFiles();
  m_dragAllowed = true;
  if (!m_list->IsSelectedAt(i)) {
    m_list->ClearMarks();
    m_list->SetMark(m_list->GetAt(i), true);
    Redraw();
    NotifySelectionChanged(0);
  }
  m_anchor = i;
  // While this is set, a plain release calls SelectOnly() on the anchor and so drops the other
  // marks that the press had kept for a possible drag.
  m_clickPending = true;
  m_dragMayStart = true;
}

void CThumbnailView::OnMouseMove(UINT flags, POINT point) {
  m_lastCursor = point;
  // A move with the button held counts only when the press was made in this view; a button pressed
  // elsewhere and dragged in leaves m_buttonDown false.
  if ((flags & MK_LBUTTON) == 0 || !m_buttonDown || m_list == nullptr) return;
  if (m_anchor == -1) {
    UpdateRubberBand(point.x, point.y);
    return;
  }
  // Presses with Shift or Ctrl leave m_dragMayStart false, so they cannot turn into a drag. The
  // list is asked as well, as the anchor's item may have no id by now.
  if (!m_dragMayStart || m_list->GetAt(m_anchor) == -1) return;
  // Movement up to and including the threshold on both axes still counts as a click, so a slightly
  // unsteady hand does not start a drag.
  if (std::abs(point.x - m_press.x) > kDragThreshold || std::abs(point.y - m_press.y) > kDragThreshold) {
    // Only grouped views take their own drops (a list without groups
    // counts as ungrouped); scene lists never do.
    m_dragAllowed = IsUngrouped() == 0 && m_list->GetGroupCount() > 0 && !IsSceneId(m_list->GetAt(m_anchor));
    BeginDrag(point.x, point.y);
    m_dragAllowed = false;
  } else {
    m_clickPending = true;
  }
}

RECT CThumbnailView::MakeBand(int x, int y) {
  // A press at client y 120 with the view at 200 was stored as 320. After scrolling to 300 the
  // band starts at y 20; at 400 it would start at -80 and is clamped to the top edge, 0.
  const int py = std::clamp(static_cast<int>(m_press.y) - GetVerticalPosition(), 0, m_clientHeight);
  return Normalised(POINT{m_press.x, py}, POINT{x, y});
}

void CThumbnailView::UpdateRubberBand(int x, int y) {
  // The timer starts once when the pointer leaves the view and is killed when it returns;
  // m_bandTimer keeps further moves outside from starting it again. If SetTimer fails, the flag
  // stays false and the next move outside tries again.
  const bool inside = x >= 0 && y >= 0 && x < m_clientWidth && y < m_clientHeight;
  if (inside) {
    if (m_bandTimer) KillTimer(kBandScrollTimer);
    m_bandTimer = false;
  } else if (!m_bandTimer) {
    m_bandTimer = SetTimer(kBandScrollTimer, kBandScrollPeriodMs) != 0;
  }
  // Outside the view the content scrolls a row at a time.
  const int position = GetVerticalPosition();
  // Leaving by the left or right side does not scroll; y alone decides. With rows of 120 and the
  // view at 50, a pointer above the view stops at 0 and not at -70.
  int target = position;
  if (y < 0) target = std::max(0, position - m_rowHeight);
  if (y > m_clientHeight) target = std::min(position + m_rowHeight, GetBottomPosition());
  if (target != position) {
    SetScrollPos(kScrollBarVert, target, TRUE);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollBars().GetScrollInfo(kScrollBarVert, &info);
    ScrollState bar{info.nMin, info.nMax, static_cast<int>(info.nPage), target, target};
    // The band copy has to be renewed after a scroll. With the old copy, the restore below would
    // put the picture of the previous position back under the band.
    if (LayoutVisible(target, kScrollThumbTrack, &bar)) DrawAll(GetBackSurface());
    if (m_bandCopy && GetBackSurface() != nullptr) BlitImage(*m_bandCopy, nullptr, *GetBackSurface(), nullptr);
    m_lastPosition = target;
  }
  m_band = MakeBand(x, y);
  CBaseImage* back = GetBackSurface();
  if (!m_bandCopy || back == nullptr) return;
  // Each frame starts from the untouched copy; drawing straight over the last frame would leave
  // the old band and old frames behind and deepen the blend with every move.
  BlitImage(*back, nullptr, *m_bandCopy, nullptr);
  CMediaLibrary* library = GetLibrary();
  for (CMediaThumbnailCell* cell : GetVisibleCells()) {
    // The library's marks are just read here. The highlight is a preview held in the cell state,
    // so an item the band leaves again loses it; marks are set on release by SelectInBand().
    const bool marked = library != nullptr && library->IsMediaMarked(cell->GetMediaId());
    const int state = marked || cell->IntersectsRect(m_band, true) ? 1 : 0;
    cell->SetState(state);
    if (state != 0) DrawImageFrame(back, cell->GetThumbnailRect(false), 3, kBandFrameColor);
  }
  // The pointer may be outside the view, so the band is cut to the back surface before blending. A
  // band without width or height, or one wholly outside, draws nothing.
  const RECT clip{std::max<LONG>(m_band.left, 0), std::max<LONG>(m_band.top, 0),
                  std::min<LONG>(m_band.right, back->GetWidth()), std::min<LONG>(m_band.bottom, back->GetHeight())};
  if (clip.right > clip.left && clip.bottom > clip.top) {
    BlendColorRect(*back, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, kBandBlendColor,
                   kBandBlendAlpha);
  }
  PresentBack();
}

// Adds marks and removes none. The cells currently visible are tested, and the anchor ends on the
// last one hit; EndRubberBand() then moves it to the first selected item.
void CThumbnailView::SelectInBand(const RECT& band) {
  if (m_list == nullptr) return;
  const int first = GetFirstVisibleIndex();
  const std::vector<CMediaThumbnailCell*> cells = GetVisibleCells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i]->IntersectsRect(band, true)) continue;
    m_list->SetMark(cells[i]->GetMediaId(), true);
    m_anchor = first + static_cast<int>(i);
  }
}

// Also called when a new band begins, so that a copy or timer left from an earlier one does not
// carry over. Without the copy, UpdateRubberBand() stops before drawing.
void CThumbnailView::ReleaseBand() {
  m_bandCopy.reset();
  m_band = RECT{};
  if (m_bandTimer) KillTimer(kBandScrollTimer);
  m_bandTimer = false;
}

// Needs a non-null list, which OnLButtonUp() checks. If the band caught nothing, the anchor stays
// -1, so m_buttonDown must be cleared here or the next move would be taken for a band again.
void CThumbnailView::EndRubberBand(int x, int y) {
  SelectInBand(MakeBand(x, y));
  ReleaseBand();
  m_anchor = m_list->GetFirstSelectedIndex();
  NotifySelectionChanged(0);
  m_buttonDown = false;
  Redraw();
  m_host.PauseMediaDetection(false);
}

void CThumbnailView::OnLButtonUp(UINT flags, POINT point) {
  ReleaseCapture();
  // A release without a press here, such as the one after a double click, must not change the
  // selection.
  if (!m_buttonDown || m_list == nullptr) {
    m_buttonDown = false;
    return;
  }
  if (m_anchor == -1) {
    EndRubberBand(point.x, point.y);
    return;
  }
  // With Shift or Ctrl the press has already changed the marks; reducing them to one item now
  // would undo that, so only the detection is resumed.
  if ((flags & (MK_SHIFT | MK_CONTROL)) != 0) {
    m_host.PauseMediaDetection(false);
  } else if (m_clickPending) {
    m_list->SelectOnly(m_anchor);
    Redraw();
    NotifySelectionChanged(0);
  }
  m_buttonDown = false;
  m_dragMayStart = false;
}

void CThumbnailView::OnLButtonDblClk(UINT /*flags*/, POINT point) {
  // Windows sends this message in place of the second button press, after the first release has
  // cleared m_buttonDown. If it is still set, the first click is not finished and the double click
  // is ignored.
  if (m_buttonDown || m_list == nullptr) return;
  m_host.ShowWaitCursor(true);
  OnBeforeChange();
  if (IsOpenBlocked() == 0) {
    const int i = HitTest(point.x, point.y);
    if (i >= 0) {
      m_list->SelectOnly(i);
      m_anchor = i;
      NotifySelectionChanged(0);
      Redraw();
      Open();
    }
  }
  m_host.ShowWaitCursor(false);
}

void CThumbnailView::OnRButtonDown(UINT /*flags*/, POINT point) {
  OnBeforeChange();
  m_host.RefreshTaskPanel();
  if (m_list == nullptr) return;
  const int i = HitTest(point.x, point.y);
  POINT screen = point;
  ClientToScreen(&screen);
  if (i >= 0) {
    // A right click inside a multiple selection keeps it, so the menu applies to the whole
    // selection; on an unselected item that item alone becomes the selection.
    if (!m_list->IsSelectedAt(i)) m_list->SelectOnly(i);
    m_anchor = i;
    NotifySelectionChanged(0);
    Redraw();
    const std::int32_t first = m_list->GetFirstSelectedId(0);
    // Ids below -1 are scenes and get the scene menu; the others get the media menu, with mode 0
    // for a picture and 1 for other kinds.
    if (first >= -1) {
      CMediaLibrary* library = GetLibrary();
      std::unique_ptr<CMediaItem> item = library != nullptr ? library->CreateItem(first) : nullptr;
      if (!item) return;
      m_list->ShowContextMenu(m_host, this, screen.x, screen.y, item->GetKind() == kKindPicture ? 0 : 1);
    } else {
      const std::vector<std::int32_t> ids = m_list->GetSelectedIds(nullptr, nullptr);
      // The mode is 3 for fewer than two scenes, 2 for several that can be combined and 4 for
      // several that cannot.
      const int mode = ids.size() < 2 ? 3 : (CanCombineScenes(ids) ? 2 : 4);
      m_list->ShowSceneMenu(this, screen.x, screen.y, mode);
    }
    return;
  }
  if (m_list->GetCount() == 0) return;
  m_list->ClearMarks();
  m_anchor = -1;
  NotifySelectionChanged(0);
  Redraw();
  ShowBackgroundMenu(screen);
}

void CThumbnailView::ShowBackgroundMenu(POINT point) {
  if (m_list == nullptr || m_list->GetCount() == 0 || m_list->GetAt(0) == -1) return;
  GraphPopupItems items;
  auto selectAll = std::make_unique<CGraphPopupMenuItem>();
  selectAll->id = kViewSelectAll;
  selectAll->text = LoadSkinText(kSelectAllText);
  selectAll->accelerator = "Ctrl+A";
  items.push_back(std::move(selectAll));
  auto second = std::make_unique<CGraphPopupMenuItem>();
  // The first item stands for the whole list: a scene id there means a scene list, which offers
  // the way back to the movie, while a media list offers the tag icon switch.
  if (m_list->GetAt(0) < -1) {
    second->id = kItemBackToMovie;
    second->text = LoadSkinText(kBackToMovieText);
  } else {
    second->id = kViewToggleTagIcons;
    second->text = LoadSkinText(m_host.AreTagIconsShown() ? kHideTagIconsText : kShowTagIconsText);
  }
  items.push_back(std::move(second));
  TrackGraphPopupMenu(this, point.x, point.y, items, {}, -1, 0, TRUE, {});
}

// ---- opening ------------------------------------------------------------------------------------

bool CThumbnailView::EnsureFileOrReconnect(std::int32_t id, std::string* path, std::int32_t* kind) {
  CMediaLibrary* library = GetLibrary();
  if (library == nullptr || library->GetMediaPathAndKind(id, path, kind) < 0) return false;
  if (id < 0) return true;  // a scene opens from its video
  std::error_code error;
  if (std::filesystem::exists(*path, error)) return true;
  // A medium whose link is offline passes without its file and without a reconnect request; the
  // caller has to cope with a path that does not exist.
  if (library->GetLinkState(id) == kLinkOffline) return true;
  m_host.RequestReconnect(id);
  // Reconnecting may have given the item another path, so path and kind are read again and the
  // file must now exist.
  if (library->GetMediaPathAndKind(id, path, kind) < 0) return false;
  return std::filesystem::exists(*path, error);
}

void CThumbnailView::Open() {
  if (m_list == nullptr) return;
  const std::int32_t f = m_list->GetFirstSelectedId(0);
  // Only -1 means no selection; scene ids are negative too and must go on.
  if (f == -1) return;
  std::string path;
  std::int32_t kind = -1;
  if (!EnsureFileOrReconnect(f, &path, &kind)) return;
  switch (kind) {
    case kKindPicture:
      m_host.ShowPreviewPage(f, 0);
      break;
    case kKindVideo:
    case kKindScene:
      m_host.ShowPreviewPage(f, 1);
      break;
    case kKindAudio:
      m_host.OpenAudioBar(f, m_anchor, false);
      break;
    case kKindDocument:
      OpenWithShellProgram(path, true);
      break;
    default:
      break;
  }
}

void CThumbnailView::EditPicture() {
  if (m_list == nullptr) return;
  const std::int32_t f = m_list->GetFirstSelectedId(0);
  CMediaLibrary* library = GetLibrary();
  // Rejects both an empty selection and scenes, whose ids are negative.
  if (f < 0 || library == nullptr) return;
  std::string path;
  std::int32_t kind = -1;
  library->GetMediaPathAndKind(f, &path, &kind);
  if (kind == kKindDocument) {
    OpenWithShellProgram(path, false);
    return;
  }
  m_host.EditPicture(f);
}

void CThumbnailView::ShowFullScreen() {
  if (m_list == nullptr) return;
  const std::int32_t f = m_list->GetFirstSelectedId(0);
  CMediaLibrary* library = GetLibrary();
  if (f == -1 || library == nullptr) return;
  // Starting at -1 means that a lookup which leaves the kind unset matches neither test below, and
  // nothing is shown.
  std::int32_t kind = -1;
  library->GetMediaPathAndKind(f, nullptr, &kind);
  if (kind == kKindPicture) m_host.ShowFullScreen(f, kKindPicture, 1);
  if (kind == kKindVideo) m_host.ShowFullScreen(f, kKindVideo, 0);
}

void CThumbnailView::PreviewNeighbour(int next) {
  if (m_list == nullptr || m_list->GetCount() == 0) return;
  const int count = m_list->GetCount();
  m_list->ClearMarks();
  if (next != 0) {
    // Wraps at both ends: in a list of 5, next from 4 goes to 0 and previous from 0 goes to 4.
    // With no anchor, next starts at 0 and previous at 4.
    m_anchor = m_anchor + 1 >= count || m_anchor < 0 ? 0 : m_anchor + 1;
  } else {
    m_anchor = m_anchor <= 0 ? count - 1 : m_anchor - 1;
  }
  m_list->SetMark(m_list->GetAt(m_anchor), true);
  NotifySelectionChanged(0);
  Redraw();
  RefreshLayout(1, 1);
  const std::int32_t f = m_list->GetFirstSelectedId(0);
  std::string path;
  std::int32_t kind = -1;
  // The selection has moved by now, so an item that cannot be opened stays selected and a further
  // call goes on from it.
  if (f == -1 || !EnsureFileOrReconnect(f, &path, &kind)) return;
  m_host.OpenAudioBar(f, m_anchor, true);
}

// ---- keys ---------------------------------------------------------------------------------------

void CThumbnailView::MoveByOne(bool next) {
  const int count = m_list->GetCount();
  if (count == 0) return;
  // Has to be read before the marks are cleared, or there would be no selection left to start
  // from. If nothing was selected, the anchor stays -1 and both directions land on item 0.
  if (m_anchor == -1) m_anchor = m_list->GetFirstSelectedIndex();
  m_list->ClearMarks();
  m_anchor = next ? std::min(m_anchor + 1, count - 1) : std::max(m_anchor - 1, 0);
  m_list->SetMark(m_list->GetAt(m_anchor), true);
  ShowAnchor(m_anchor);
  NotifySelectionChanged(0);
}

void CThumbnailView::MoveByRow(bool down) {
  const int count = m_list->GetCount();
  if (count == 0) return;
  if (m_anchor == -1) m_anchor = m_list->GetFirstSelectedIndex();
  m_list->ClearMarks();
  const CThumbGrid grid = MakeGrid();
  const bool grouped = IsUngrouped() == 0 && m_list->GetGroupCount() > 0;
  // The row tops come from one grid through the callback, so the new anchor follows the real
  // layout, in which groups may break the regular column count.
  m_anchor = MoveAnchorByRow(m_anchor, down, count, GetColumns().columns, grouped,
                             [&grid](int i) { return grid.GetRowTop(i, false, nullptr); });
  m_list->SetMark(m_list->GetAt(m_anchor), true);
  ShowAnchor(m_anchor);
  NotifySelectionChanged(0);
}

void CThumbnailView::DeleteSelectionByKey() {
  const std::int32_t f = m_list->GetFirstSelectedId(0);
  if (f == -1) return;
  // The first selected id decides for the whole selection. Scenes get a plain confirmation and are
  // removed with the disk flag false; media get the dialog that also asks about the files.
  if (IsSceneId(f)) {
    if (MessageBox(nullptr, LoadSkinText(kDeleteScenesText), {}, MB_OKCANCEL) != IDOK) return;
    m_list->DeleteSelection(m_host, false);
    NotifySelectionChanged(0);
    return;
  }
  const std::string prompt =
      FormatDeletePrompt(LoadSkinText(kDeleteMediaText), LoadSkinText(kDeleteOneMediaText), m_list->CountSelected());
  CDeleteMediaDlg dialog;
  dialog.SetTexts(prompt.c_str(), nullptr);
  if (dialog.DoModal(this) != IDOK) return;
  // A refused removal leaves the view, the selection and the audio bar as
  // they were.
  if (!m_list->DeleteSelection(m_host, dialog.DeleteFromDisk())) return;
  NotifySelectionChanged(0);
  if (m_host.GetCurrentModule() == kModuleMusic) {
    m_host.StopAudioBar();
    if (CWindow* parent = GetParent()) parent->SendMessage(kPreviewNextMessage, 1, 0);
  }
}

void CThumbnailView::RotateSelected(int direction) {
  // Direction 0 turns right and 1 turns left, for the keys and the menu commands alike. The
  // callback refreshes the cell of the id it is given.
  m_list->RotateSelection(GetSafeHwnd(), direction, m_host, [this](std::int32_t id) { RefreshMediaCell(id); });
}

void CThumbnailView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (m_list == nullptr) return;
  const std::int32_t f = m_list->GetFirstSelectedId(0);
  // Ctrl combinations end here, before OnBeforeChange() and the base class. Ctrl+A, C, D and V are
  // not lost: they arrive as control characters in OnChar().
  if (KeyHeld(VK_CONTROL)) {
    if (f == -1) return;
    CMediaLibrary* library = GetLibrary();
    std::int32_t kind = -1;
    if (library != nullptr) library->GetMediaPathAndKind(f, nullptr, &kind);
    if (kind == kKindPicture) {
      if (vk == 'I') EditPicture();
      if (vk == 'R' || vk == 'L') RotateSelected(vk == 'R' ? 0 : 1);
    } else if (vk == 'I' && (kind == kKindVideo || kind == kKindAudio || kind == kKindDocument)) {
      Open();
    }
    return;
  }
  if (vk != VK_TAB && vk != kKeyF2) OnBeforeChange();
  switch (vk) {
    case VK_BACK:
    case VK_DELETE:
      // Returns instead of breaking, so the base class does not see a key that may just have
      // changed the list.
      DeleteSelectionByKey();
      return;
    case VK_TAB:
      PassKeyToFocusRing(this, vk);
      break;
    case VK_SPACE:
    case VK_RIGHT:
      MoveByOne(true);
      break;
    case VK_LEFT:
      MoveByOne(false);
      break;
    case VK_UP:
    case VK_DOWN:
      MoveByRow(vk == VK_DOWN);
      break;
    case VK_PRIOR:
      // Paging and Home/End go through WM_VSCROLL, so the keys take the same path as the scroll
      // bar.
      SendMessage(WM_VSCROLL, kScrollPageUp, 0);
      m_host.PauseMediaDetection(false);
      break;
    case VK_NEXT:
      SendMessage(WM_VSCROLL, kScrollPageDown, 0);
      m_host.PauseMediaDetection(false);
      break;
    case VK_HOME:
      SendMessage(WM_VSCROLL, kScrollTop, 0);
      break;
    case VK_END:
      SendMessage(WM_VSCROLL, kScrollBottom, 0);
      break;
    case kKeyF2:
      if (f != -1 && !m_host.IsInModalLoop()) ShowFullScreen();
      break;
    default:
      break;
  }
  CItemScrollView::OnKeyDown(vk, repeat, flags);
}

void CThumbnailView::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (m_list != nullptr) {
    // Windows delivers Ctrl with a letter as the letter's place in the alphabet: A is 1, C is 3, D
    // is 4, V is 22. Enter arrives as 13.
    switch (ch) {
      case 1:  // Ctrl+A
        // The check keeps an empty list from asking for the range 0 to -1.
        if (m_list->GetCount() > 0) m_list->MarkRange(0, m_list->GetCount() - 1);
        NotifySelectionChanged(0);
        Redraw();
        break;
      case 3:  // Ctrl+C
        if (m_list->CountSelected() > 0) m_list->CopySelectionToClipboard(std::make_unique<COleDataSource>(), POINT{});
        break;
      case 4:  // Ctrl+D
        m_list->ClearMarks();
        NotifySelectionChanged(0);
        Redraw();
        break;
      case 13:
        Open();
        break;
      case 22: {  // Ctrl+V: files on the clipboard are imported
        COleDataObject clipboard;
        if (clipboard.AttachClipboard() && clipboard.IsDataAvailable(CF_HDROP)) {
          const auto files = ParseDropFiles(clipboard.GetGlobalData(CF_HDROP));
          if (files && !files->empty()) m_host.DropFiles(*files);
        }
        break;
      }
      default:
        break;
    }
  }
  CItemScrollView::OnChar(ch, repeat, flags);
}

void CThumbnailView::OnSetFocus(CWindow* oldFocus) {
  CItemScrollView::OnSetFocus(oldFocus);
  CGraphFocusManager& focus = GetGraphFocusManager();
  if (focus.GetOwnerWindow() == nullptr) return;
  // A view made after the pages registered (the pane makes one per
  // layout) joins the ring when it first takes the keyboard.
  if (!focus.SetFocusControl(this, nullptr) && focus.RegisterPage(this, FALSE) >= 0) {
    focus.SetFocusControl(this, nullptr);
  }
}

// ---- commands -----------------------------------------------------------------------------------

BOOL CThumbnailView::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // These ids are reported as handled even without a list, since OnMediaCommand() then simply
  // returns.
  if ((id >= 2024 && id <= 2051) || (id >= 2073 && id <= 2078)) {
    OnMediaCommand(id);
    return TRUE;
  }
  if (m_list == nullptr) return CItemScrollView::OnCommand(wParam, lParam);
  if (id == kItemBackToMovie) {
    m_host.OpenVideoScenes(1);
  } else if (id == kMergeButtonCommand) {
    if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, kMergeButtonCommand, 0);
  } else if (id >= kViewCopyToFirst && id <= kViewCopyToLast) {
    // The offset from the first id is the drive's number, so kViewCopyToFirst itself gives 0.
    m_list->CopyToDrive(static_cast<int>(id - kViewCopyToFirst), GetSafeHwnd());
  } else if (id == kTagMenuCaption) {
    m_list->RemoveAllTags();
    Redraw();
  } else if (id >= kAttachTagFirst && id <= kTagCommandLast) {
    m_list->OnTagCommand(m_host, id);
  } else {
    return CItemScrollView::OnCommand(wParam, lParam);
  }
  return TRUE;
}

void CThumbnailView::OnMediaCommand(UINT id) {
  if (m_list == nullptr) return;
  switch (id) {
    case kItemDelete:
      // Sent as the Delete key, so the menu goes through the same prompts and removal as the
      // keyboard.
      SendMessage(WM_KEYDOWN, VK_DELETE, 0);
      NotifySelectionChanged(0);
      break;
    case kItemCombineScenes:
      if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, kItemCombineScenes, 0);
      break;
    case kItemFullScreen:
      ShowFullScreen();
      break;
    case kItemLocateOnDisk:
      m_list->LocateOnDisk();
      break;
    case kItemPreview:
      Open();
      break;
    case kItemEditPhoto:
      EditPicture();
      break;
    case kItemRotateRight:
    case kItemRotateLeft:
      RotateSelected(id == kItemRotateRight ? 0 : 1);
      break;
    case kItemWallpaper:
      m_list->SetAsWallpaper(m_host);
      break;
    case kItemUpdateThumbnails:
      // The view is rebuilt only when at least one thumbnail was updated; otherwise layout and
      // scroll position are left alone.
      if (m_list->UpdateThumbnails(GetSafeHwnd()) > 0) {
        Reset();
        Redraw();
        NotifySelectionChanged(0);
      }
      break;
    case kItemSceneManager:
      m_host.OpenVideoScenes(0);
      break;
    case kItemProperties:
    case 2073:
    case 2074:
    case 2075:
    case 2076:
    case 2077:
      if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, kItemProperties, 0);
      break;
    case kViewSelectAll:
      // Character 1 is Ctrl+A, so the menu shares the marking code in OnChar().
      SendMessage(WM_CHAR, 1, 0);
      NotifySelectionChanged(0);
      break;
    case kViewToggleTagIcons:
      m_host.ToggleTagIcons();
      break;
    case kItemHide:
    case kItemShow:
      m_list->SetSelectionHidden(id == kItemHide);
      m_host.RefreshMediaTree(3);
      NotifySelectionChanged(0);
      break;
    case kViewRevertFixed:
    case kViewRevertFixedToo: {
      // Set by the call below; when nothing was reverted, the view is not reset.
      bool changed = false;
      m_list->RevertFixed(GetSafeHwnd(), &changed, m_host);
      if (changed) {
        Reset();
        NotifySelectionChanged(0);
        Redraw();
      }
      break;
    }
    case kItemMoveToNewAlbum:
      m_list->MoveToNewAlbum(m_host);
      break;
    case kViewOpenWithShell:
      m_list->OpenWithShell();
      break;
    default:
      break;
  }
}
