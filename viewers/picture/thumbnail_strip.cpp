/*
 * Runs a one-row strip of thumbnails: it keeps the item list, a current index and the first
 * visible index, and turns clicks and keys into calls on its owner. Input handlers move the
 * current index first, then bring the visible range along, and finally tell the owner which item
 * to show, by media id or by list index depending on the mode. Painting composes background, items
 * and overlay in a back buffer, except during a slide, when one prepared wide picture is painted
 * instead. The visible range is computed from the layout, so Layout must run after the item count
 * or window size changes and before SetFirstVisible.
 */
#include "viewers/picture/thumbnail_strip.h"

#include <algorithm>

#include "browser/dialogs/delete_media_dlg.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/display/image_bands.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/nearest_scale.h"
#include "imaging/pixels/blit.h"
#include "library/helpers/media_links.h"
#include "library/media_library.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/clock.h"
#include "skin/controls/graph_scroll_bar.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

constexpr int kSlideStep = 5;

// The background of a strip that was given none.
constexpr RgbChannels kPlainBackground{236, 239, 244};

}  // namespace

CThumbnailStrip::CThumbnailStrip() = default;

// The window goes while the members its handlers use still exist; leaving it to the base class
// destructor would be too late for them.
CThumbnailStrip::~CThumbnailStrip() { DestroyWindow(); }

CMediaLibrary* CThumbnailStrip::Library() const { return m_owner != nullptr ? m_owner->GetStripLibrary() : nullptr; }

// Without an owner the strip behaves as one in a pane, and SlideShowRuns answers false, so callers
// need no null check of their own before asking either.
StripOwnerKind CThumbnailStrip::OwnerKind() const {
  return m_owner != nullptr ? m_owner->GetStripOwnerKind() : StripOwnerKind::kPane;
}

bool CThumbnailStrip::SlideShowRuns() const { return m_owner != nullptr && m_owner->IsStripSlideShowRunning(); }

// ---- items ------------------------------------------------------------------------------------------

void CThumbnailStrip::AddMediaIds(const std::vector<std::int32_t>& ids, std::int32_t selected) {
  // Items are appended, so the indexes of earlier ones stay valid. If `selected` occurs twice,
  // both items are marked and the later one becomes current; if it does not occur, m_current keeps
  // its value. The slots are not recomputed here, which is why Relayout exists for use after
  // refilling.
  for (std::int32_t id : ids) {
    auto item = std::make_unique<StripItem>();
    item->id = id;
    item->selected = id == selected;
    const int index = InsertItem(std::move(item), GetCount());
    if (id == selected) m_current = index;
  }
}

void CThumbnailStrip::AddFile(const char* path, bool selected) {
  if (path == nullptr) return;
  auto item = std::make_unique<StripItem>();
  item->id = m_fileCounter;
  item->selected = selected;
  item->path = path;
  InsertItem(std::move(item), GetCount());
  if (selected) m_current = m_fileCounter;
  ++m_fileCounter;
}

// A position equal to the count appends. m_current and m_firstVisible are not shifted, so a caller
// inserting before them has to adjust them itself.
int CThumbnailStrip::InsertItem(std::unique_ptr<StripItem> item, int position) {
  if (!item || position < 0 || position > GetCount()) return -1;
  m_items.insert(m_items.begin() + position, std::move(item));
  return position;
}

// Answers 1 when an item went and 0 for a bad index. The current index is left alone and may then
// point past the end; DeleteCurrent corrects it after the call.
int CThumbnailStrip::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return 0;
  m_items.erase(m_items.begin() + index);
  return 1;
}

void CThumbnailStrip::Clear() {
  m_items.clear();
  m_current = -1;
  m_firstVisible = 0;
}

// The strip keeps ownership: the pointer dies with RemoveAt or Clear, but survives insertions
// because each item is allocated separately.
const StripItem* CThumbnailStrip::ItemAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)].get() : nullptr;
}

std::int32_t CThumbnailStrip::GetId(int index) const {
  const StripItem* item = ItemAt(index == -1 ? m_current : index);
  return item != nullptr ? item->id : -1;
}

// Unlike GetId, -1 does not mean the current item here; it gives null like any index outside the
// list. The text belongs to the item and lives no longer than it.
const char* CThumbnailStrip::GetPath(int index) const {
  const StripItem* item = ItemAt(index);
  return item != nullptr ? item->path.c_str() : nullptr;
}

// In library mode the answer is a media id, in file mode a list index, the same two meanings
// ShowCurrent passes to the owner.
std::int32_t CThumbnailStrip::GetPrevId() const {
  if (m_current == 0) return -1;
  if (!m_libraryMode) return m_current - 1;
  return m_current - 1 >= 0 ? GetId(m_current - 1) : -1;
}

// An empty strip with no current item also ends at the first test, since -1 equals 0 - 1.
std::int32_t CThumbnailStrip::GetNextId() const {
  if (m_current == GetCount() - 1) return -1;
  return m_libraryMode ? GetId(m_current + 1) : m_current + 1;
}

void CThumbnailStrip::GetNavState(bool* previous, bool* next) const {
  if (previous) *previous = m_current > 0;
  if (next) *next = m_current < GetCount() - 1;
}

// A negative bound or an end beyond the count selects the whole list instead: with 5 items, (-1,
// 0) covers 0 to 4. A start greater than the end changes nothing. Only the marks change, never the
// current item.
void CThumbnailStrip::SetSelected(int from, int to, bool flag) {
  if (from < 0 || to < 0 || to > GetCount()) {
    from = 0;
    to = GetCount() - 1;
  }
  for (int i = from; i <= to && i < GetCount(); ++i) m_items[static_cast<std::size_t>(i)]->selected = flag;
}

void CThumbnailStrip::UnmarkAll() {
  for (auto& item : m_items) item->selected = false;
}

void CThumbnailStrip::Select(int index) {
  if (index < 0 || index >= GetCount()) return;
  UnmarkAll();
  m_items[static_cast<std::size_t>(index)]->selected = true;
}

// Marks the item and makes it current without asking the owner to show it. An item out of view is
// brought in at the right end: with 5 visible slots and index 7, the requested first item is 7 - 5
// + 1 = 3, so 3 to 7 show.
void CThumbnailStrip::SelectIndex(int index) {
  if (index < 0 || index >= GetCount()) return;
  m_current = index;
  Select(index);
  if (!StripIsVisible(index, m_firstVisible, m_layout.visibleCount)) {
    SetFirstVisible(std::max(index - m_layout.visibleCount + 1, 0));
    if (m_owner != nullptr) m_owner->SetStripScrollPos(m_firstVisible);
  }
  Invalidate(FALSE);
}

// The request passes through StripFirstVisibleFor with the present range and count, so callers may
// not assume that m_firstVisible equals the index they gave; they read it back before setting the
// scroll position.
void CThumbnailStrip::SetFirstVisible(int index) {
  m_firstVisible = StripFirstVisibleFor(index, m_firstVisible, m_layout.visibleCount, GetCount());
}

// Being visible is enough only while items remain beyond the range. Once the range reaches the end
// of the list, as with first 6, 5 slots and 10 items, the position is computed again.
void CThumbnailStrip::EnsureCurrentVisible() {
  if (StripIsVisible(m_current, m_firstVisible, m_layout.visibleCount) &&
      m_firstVisible + m_layout.visibleCount < GetCount())
    return;
  SetFirstVisible(m_current);
}

// A null image keeps the old background. The back buffer is made anew with the same size and depth
// because OnPaint copies the background into it pixel for pixel.
void CThumbnailStrip::SetBackground(std::unique_ptr<CBaseImage> image) {
  if (!image) return;
  m_background = std::move(image);
  m_backBuffer = std::make_unique<CImageBuffer>(m_background->GetWidth(), m_background->GetHeight(),
                                                m_background->GetBitsPerPixel());
}

// ---- window -----------------------------------------------------------------------------------------

int CThumbnailStrip::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) < 0) return -1;
  // The badge is optional: if the skin image cannot be loaded or converted, m_missingBadge stays
  // null, DrawItem leaves it out and the window is still created.
  if (std::unique_ptr<CImageBuffer> miss = LoadSkinImage("Miss")) {
    auto copy = std::make_unique<CImageBuffer>(miss->GetWidth(), miss->GetHeight(), miss->GetBitsPerPixel());
    if (ConvertImageDepth(*copy, *miss)) m_missingBadge = std::move(copy);
  }
  return 0;
}

void CThumbnailStrip::Layout() {
  RECT client{};
  GetClientRect(&client);
  m_layout = ComputeStripLayout(client.Width(), client.Height(), GetCount());
}

void CThumbnailStrip::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // A zero size leaves the background alone, so no empty buffers are made. The plain background is
  // created only once; from then on it counts as a set background and a new width stretches it.
  if (cx > 0 && cy > 0) {
    if (m_background) {
      if (cx != m_background->GetWidth()) {
        if (std::unique_ptr<CImageBuffer> wide = StretchSkinImage(*m_background, true, cx, -1)) SetBackground(std::move(wide));
      }
    } else {
      SetBackground(CImageBufferFilled(cx, cy, 24, &kPlainBackground));
    }
  }
  // The layout comes first because SetFirstVisible works with the visible count it yields.
  Layout();
  SetFirstVisible(m_current);
}

// Erasing is left out because OnPaint covers the window with a finished picture; clearing it first
// would only cause flicker.
BOOL CThumbnailStrip::OnEraseBkgnd(CDC& /*dc*/) { return FALSE; }

void CThumbnailStrip::DrawItem(CBaseImage& target, int index, const RECT& slot, bool forSlide) {
  const StripItem* item = ItemAt(index);
  if (item == nullptr) return;
  std::unique_ptr<CBaseImage> picture;
  bool missing = false;
  if (m_libraryMode) {
    CMediaLibrary* library = Library();
    if (library == nullptr) return;
    // The link check is skipped for a slide, so those frames carry no missing badge in library
    // mode; the ordinary repaint afterwards brings it back.
    if (!forSlide) {
      const std::string* path = library->GetMediaPath(item->id);
      missing = CheckMediaLink(*library, item->id, path != nullptr ? path->c_str() : nullptr) != 0;
    }
    picture = library->GetThumbnailImage(item->id);
  } else {
    // Decoded straight at the slot's size (a JPEG shrinks while it is
    // decoded): the strip loads its visible files on every paint, and a
    // camera picture at full size costs seconds to make and scale down.
    // Upright, as the library's thumbnails are.
    picture = LoadUprightImageFile(item->path.c_str(), kStripSlotWidth, kStripSlotHeight, 32, true);
  }
  // Badge and selection frame follow the picture's fitted rectangle, not the slot. The whole slot
  // is used only when a file could not be loaded, where the badge takes the picture's place.
  RECT drawn = slot;
  if (picture) {
    RECT fitted{};
    FitSizeCentered(picture->GetWidth(), picture->GetHeight(), kStripSlotWidth, kStripSlotHeight, &fitted);
    drawn = RECT{slot.left + fitted.left, slot.top + fitted.top, slot.left + fitted.right, slot.top + fitted.bottom};
    DrawImageScaledAt(target, *picture, drawn, -1, false);
  } else if (m_libraryMode) {
    return;  // no thumbnail: the slot shows the background
  } else {
    missing = true;
  }
  if (missing && m_missingBadge) DrawImageScaledAt(target, *m_missingBadge, drawn, -1, false);
  if (item->selected) {
    DrawRectOutline(target, drawn.left, drawn.top, drawn.Width(), drawn.Height(), kStripSelectionColour, 2);
  }
}

void CThumbnailStrip::OnPaint(CDC& dc) {
  // AnimateScroll sets this pointer just for its own synchronous paints. The wide picture already
  // contains background and items, so the back buffer and DrawOverlay are not involved.
  if (m_slideFrame != nullptr) {
    StretchImageToDC(*m_slideFrame, dc,
                     RECT{m_slideX, 0, m_slideX + m_slideFrame->GetWidth(), m_slideFrame->GetHeight()});
    return;
  }
  if (!m_background || !m_backBuffer) return;
  // The fresh background wipes the previous paint's items, which would otherwise remain in slots
  // that are now empty.
  CopyImagePixels(*m_backBuffer, *m_background);
  for (int slot = 0; slot < m_layout.visibleCount; ++slot) {
    const int index = m_firstVisible + slot;
    if (index >= GetCount()) break;
    DrawItem(*m_backBuffer, index, StripSlotRect(m_layout, slot), false);
  }
  DrawOverlay(*m_backBuffer);
  DrawImageToDC(m_backBuffer.get(), dc, 0, 0, nullptr);
}

// Right and bottom edges lie outside a slot, and a point between slots hits nothing. A slot
// without an item gives -1 too: with 3 items from index 0, a click in slot 4 is no hit.
int CThumbnailStrip::HitTest(POINT point) const {
  for (int slot = 0; slot < m_layout.visibleCount; ++slot) {
    const RECT r = StripSlotRect(m_layout, slot);
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
      const int index = m_firstVisible + slot;
      return index < GetCount() ? index : -1;
    }
  }
  return -1;
}

void CThumbnailStrip::ShowCurrent() {
  if (m_owner == nullptr) return;
  m_owner->ShowStripItem(m_libraryMode ? GetId(-1) : m_current);
}

// Moves the current item to the middle slot, or not at all if that would run past either end. With
// 5 slots, first 0 and current 4, d is 4 - 2 = 2, which needs at least 0 + 5 + 2 = 7 items; with 6
// the strip stays put.
void CThumbnailStrip::Centre() {
  const int d = m_current - (m_firstVisible + m_layout.visibleCount / 2);
  if (d > 0 && GetCount() >= m_firstVisible + m_layout.visibleCount + d) {
    // The slide must run before SetFirstVisible, since it takes the old first item as its starting
    // point.
    AnimateScroll(true, d);
    SetFirstVisible(m_firstVisible + d);
    if (m_owner != nullptr) m_owner->SetStripScrollPos(m_firstVisible);
  } else if (d < 0 && m_firstVisible + d >= 0) {
    AnimateScroll(false, -d);
    SetFirstVisible(m_firstVisible + d);
    if (m_owner != nullptr) m_owner->SetStripScrollPos(m_firstVisible);
  }
}

void CThumbnailStrip::AnimateScroll(bool forward, int n) {
  m_lastSlideFrames = 0;
  if (n <= 0 || !m_background || !m_libraryMode || GetSafeHwnd() == nullptr) return;
  const int width = m_background->GetWidth();
  // Twice the background's width, to hold the visible slots and the n that slide in or out side by
  // side.
  CImageBuffer wide(width * 2, m_background->GetHeight(), m_background->GetBitsPerPixel());
  if (!ScaleImageNearest(wide, *m_background)) return;
  // Slot 0 of the wide picture is the leftmost item of the whole movement: the old first item
  // going forward, the new one going back. That is why x runs from 0 to -distance forward and from
  // -distance to 0 backward.
  const int first = forward ? m_firstVisible : m_firstVisible - n;
  for (int i = 0; i < m_layout.visibleCount + n; ++i) {
    if (first + i < 0 || first + i >= GetCount()) continue;
    DrawItem(wide, first + i, StripSlotRect(m_layout, i), true);
  }
  // The wide picture slides over the window, 5 pixels a frame; the repaint
  // that follows shows the exact end.
  const int distance = n * (m_layout.gap + kStripSlotWidth);
  // The count of frames is distance / 5 rounded down, plus one. A distance of 203 gives 41 frames,
  // the last at 200, and the normal repaint covers the remaining 3 pixels.
  for (int moved = 0; moved <= distance; moved += kSlideStep) {
    const int x = forward ? -moved : -distance + moved;
    // Painted at once through the window's own paint, no messages pumped.
    m_slideFrame = &wide;
    m_slideX = x;
    Invalidate(FALSE);
    UpdateWindow();
    // Reset right after the paint, because the pointer refers to a local picture and a later
    // OnPaint would otherwise use it after this method returned.
    m_slideFrame = nullptr;
    ++m_lastSlideFrames;
    if (m_slidePause > 0) Sleep(static_cast<DWORD>(m_slidePause));
  }
}

// ---- input ------------------------------------------------------------------------------------------

void CThumbnailStrip::OnLButtonDown(UINT flags, POINT point) {
  if (::GetFocus() != this) SetFocus();
  const int k = HitTest(point);
  if (k >= 0) {
    UnmarkAll();
    m_items[static_cast<std::size_t>(k)]->selected = true;
    // Set before the branches below, as Centre and the slide show restart both read it.
    m_current = k;
    const StripOwnerKind kind = OwnerKind();
    // An editor comes first, so its strip shows the clicked item whatever a slide show is doing. A
    // running slide show is told of the click and restarted at the item instead of being sent
    // ShowStripItem. File mode passes the index and does not centre.
    if (kind == StripOwnerKind::kEditor) {
      if (m_owner != nullptr) m_owner->ShowStripItem(GetId(k));
      Centre();
    } else if (SlideShowRuns()) {
      m_owner->SlideShowClicked(k);
      Centre();
      m_owner->RestartSlideShowAt(m_current);
    } else if (m_libraryMode) {
      if (m_owner != nullptr) m_owner->ShowStripItem(GetId(k));
      Centre();
    } else if (m_owner != nullptr) {
      m_owner->ShowStripItem(k);
    }
    Invalidate(FALSE);
  }
  CWindow::OnLButtonDown(flags, point);
}

// Moves by one item and stops at the ends without wrapping. An item leaving the view on the left
// becomes the first visible one, and on the right the last: with 5 slots and current 7, the first
// item asked for is 3.
void CThumbnailStrip::Step(bool previous) {
  if (previous) {
    if (m_current < 1) return;
    --m_current;
    Select(m_current);
    if (!StripIsVisible(m_current, m_firstVisible, m_layout.visibleCount)) {
      SetFirstVisible(m_current);
      if (m_owner != nullptr) m_owner->SetStripScrollPos(m_firstVisible);
    }
  } else {
    if (m_current + 1 >= GetCount()) return;
    ++m_current;
    Select(m_current);
    if (!StripIsVisible(m_current, m_firstVisible, m_layout.visibleCount)) {
      SetFirstVisible(m_current - m_layout.visibleCount + 1);
      if (m_owner != nullptr) m_owner->SetStripScrollPos(m_firstVisible);
    }
  }
  if (m_owner != nullptr) {
    // A running slide show is restarted at the new item rather than asked to show it; in the
    // editor the item is shown directly.
    if (OwnerKind() != StripOwnerKind::kEditor && SlideShowRuns()) {
      m_owner->RestartSlideShowAt(m_current);
    } else {
      ShowCurrent();
    }
  }
  Invalidate(FALSE);
}

// Paging scrolls the view only; the current item and its mark stay, even out of sight. During a
// slide show outside the editor, a page counts as a single step.
void CThumbnailStrip::Page(bool up) {
  if (OwnerKind() != StripOwnerKind::kEditor && SlideShowRuns()) {
    Step(up);
    return;
  }
  SetFirstVisible(StripPageTarget(up, m_firstVisible, m_layout.visibleCount, GetCount()));
  if (m_owner != nullptr) m_owner->SetStripScrollPos(m_firstVisible);
  Invalidate(FALSE);
}

// Answers 1 also when the user cancels or the removal is refused, and -1 when deleting is not
// possible here or when the last item has just gone.
int CThumbnailStrip::DeleteCurrent() {
  if (m_owner == nullptr || !m_owner->CanDeleteStripItem()) return -1;
  if (OwnerKind() == StripOwnerKind::kFullScreen || !m_libraryMode) return -1;
  const std::int32_t id = GetId(-1);
  if (m_current == -1 || id == -1) return -1;
  CDeleteMediaDlg dialog;
  const std::string prompt = FormatDeletePrompt(LoadSkinText(kStripDeletePromptText), {}, 1);
  dialog.SetTexts(prompt.c_str(), nullptr);
  if (dialog.DoModal() != IDOK) return 1;
  // The item leaves the strip only when the library let the media go: a
  // refused removal (media of a watched folder whose file stays) leaves
  // the strip as it was.
  if (!m_owner->DeleteStripMedia(id, dialog.DeleteFromDisk())) return 1;
  CMediaLibrary* library = Library();
  // A path still known to the library means the media is still there, so the strip keeps its item
  // even though the owner reported success.
  if (library != nullptr && library->GetMediaPath(id) != nullptr) return 1;
  RemoveAt(m_current);
  Layout();
  Invalidate(FALSE);
  if (GetCount() == 0) {
    m_current = -1;
    m_firstVisible = 0;
    m_owner->ShowStripItem(-1);
    m_owner->UpdateStripScrollBar();
    return -1;
  }
  // The index normally stays and so names the item after the deleted one. Only at the end does it
  // step back: deleting index 4 of 5 leaves 4 items and makes 3 current.
  if (m_current >= GetCount()) --m_current;
  Select(m_current);
  if (!StripIsVisible(m_current, m_firstVisible, m_layout.visibleCount) ||
      m_firstVisible + m_layout.visibleCount >= GetCount())
    SetFirstVisible(m_current);
  ShowCurrent();
  m_owner->UpdateStripScrollBar();
  return 1;
}

void CThumbnailStrip::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  switch (vk) {
    case VK_TAB:
      PassKeyToFocusRing(this, vk);
      break;
    case VK_PRIOR: Page(true); break;
    case VK_NEXT: Page(false); break;
    case VK_LEFT:
    case VK_UP: Step(true); break;
    case VK_RIGHT:
    case VK_DOWN: Step(false); break;
    case VK_DELETE: DeleteCurrent(); break;
    default: break;
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

void CThumbnailStrip::OnSetFocus(CWindow* oldFocus) {
  CWindow::OnSetFocus(oldFocus);
  CGraphFocusManager& focus = GetGraphFocusManager();
  // Keeps the focus ring in step when focus arrives by a click or from outside the ring, so that
  // Tab continues from the strip.
  if (focus.GetOwnerWindow() != nullptr && GetParent() != nullptr) focus.SetFocusControl(GetParent(), this);
}

// With 12 items and 5 visible the range is 0 to 7, and position 7 shows items 7 to 11. The page
// value is held at 1 or more for a window too small to show a single slot.
void FitStripScrollBar(CGraphScrollBar& bar, const CThumbnailStrip& strip) {
  const int hidden = strip.GetCount() - strip.GetVisibleCount();
  if (hidden > 0) {
    bar.EnableWindow(TRUE);
    bar.SetRange(0, hidden, FALSE);
    bar.SetPageValue(std::max(strip.GetVisibleCount(), 1));
    bar.SetPos(strip.GetFirstVisible(), TRUE);
  } else {
    bar.SetPos(0, TRUE);
    bar.EnableWindow(FALSE);
  }
}
