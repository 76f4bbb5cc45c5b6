/*
 * Shows captured pictures as a scrolling strip of thumbnails with names, and handles their
 * selection by mouse, keyboard and rubber band. Most changes end in OnVScroll, directly or through
 * Refresh: the layout computes the visible range, the scroll bar follows, the visible entries get
 * their cell rectangles, and PaintNow draws them into a back image and shows it. m_list holds the
 * entries and their selected flags, while m_selectedCount and m_focus (-1 for none) must be kept
 * in step with it by the code that changes a selection. The owner supplies the media library, runs
 * the preview and delete commands, and is told whether anything is selected.
 */
#include "capture/devices/captured_list_view.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/core/my_error.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/display/font_text.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "platform/win/trace_file.h"
#include "library/helpers/library_pictures.h"
#include "library/helpers/media_image.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "skin/pages/skin_resources.h"

namespace {

// The band under a picture that holds its name.
constexpr int kCapturedNameBand = 20;

LOGFONT CapturedNameFont() {
  LOGFONT font{};
  InitLogFont(&font, -11, 400, 1, 0, 0, 0, 0, nullptr);
  return font;
}

// The file name part of a path (after the last separator of either kind).
std::string CapturedFileName(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/");
  // A text without a separator is returned whole, and a path that ends in one gives an empty name,
  // for which DrawCapturedName draws nothing.
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// One line centred in the band, cut with "..." at its end when too wide.
void DrawCapturedName(CBaseImage& target, const RECT& band, const std::string& text) {
  if (text.empty() || band.IsEmpty()) return;
  const LOGFONT font = CapturedNameFont();
  const int room = band.Width();
  auto measure = [&](const std::string& s) { return MeasureTextGdi(s, font); };
  std::string shown = text;
  if (measure(shown).right > room) {
    std::string cut = text;
    while (!cut.empty()) {
      // One whole character goes in each round. The inner loop steps back over UTF-8 continuation
      // bytes (binary 10xxxxxx), so a two-byte letter C3 A9 is erased from C3 on and no half
      // character is left. The text shrinks every time, so the loop ends; if nothing fits, "..."
      // alone remains.
      std::size_t end = cut.size() - 1;
      while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
      cut.erase(end);
      if (measure(cut + "...").right <= room) break;
    }
    shown = cut + "...";
  }
  const RECT size = measure(shown);
  // A text that is still wider than the band starts at the band's left edge instead of left of it.
  const int x = band.left + std::max(0, (room - static_cast<int>(size.right)) / 2);
  const int y = band.top + std::max(0, (band.Height() - static_cast<int>(size.bottom)) / 2);
  // DrawTextOnImage takes 0xRRGGBB.
  DrawTextOnImage(target, x, y, shown, font, SwapRedBlue(kCapturedNameColour), nullptr);
}

// The comparisons are strict, so rectangles that merely share an edge do not meet. A band without
// width or height, as at the very start of a drag, meets nothing.
bool CapturedRectsMeet(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Orders the corners so that a drag in any direction gives left <= right and top <= bottom, which
// CapturedRectsMeet relies on.
RECT CapturedBandRect(int x0, int y0, int x1, int y1) {
  return RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

// The list exists from construction on, before there is a window, and the methods use m_list
// without testing it. Code that replaces it must put a new list in its place at once.
CCapturedPictureView::CCapturedPictureView(ICapturedListOwner* owner, COLORREF background)
    : m_owner(owner), m_background(background), m_list(std::make_unique<CCapturedPictureList>()) {}

CCapturedPictureView::~CCapturedPictureView() {
  // The window goes first, while the list and images that its message handlers use still exist.
  // The back image is then freed ahead of the display that may have created its surface.
  DestroyWindow();
  m_list.reset();
  m_back.reset();
  m_placeholder.reset();
  if (m_display) m_display->ReleaseSurfaces();
  m_display.reset();
}

int CCapturedPictureView::OnCreate(const CREATESTRUCT& create) {
  CWindow::OnCreate(create);
  m_placeholder = LoadSkinImage(kCapturedPlaceholderPicture);
  m_scrollBarWidth = GetSystemMetrics(SM_CXVSCROLL);
  m_focus = 0;
  // A missing display does not stop the window from being created. m_display stays null, Resize
  // then falls back to a memory buffer, and PaintNow draws without showing anything.
  try {
    m_display = std::make_unique<CDDrawDisplay>(GetSafeHwnd(), DDSCL_NORMAL);
  } catch (const EMyError& error) {
    const char* message = error.GetMessage();
    WriteTrace(0, "The captured picture strip has no display: %s\n", message != nullptr ? message : "");
  }
  // Until this point m_bars is null, which is why OnSize and SyncScrollBar test it: SetPicture,
  // for one, reaches SyncScrollBar even without a window.
  m_bars = std::make_unique<CWindowScrollBars>(*this);
  return 0;
}

void CCapturedPictureView::OnDestroy() {
  // The timer is stopped here, while the window it belongs to still exists.
  KillTimer(kCapturedBandTimer);
  m_autoScroll = false;
  CWindow::OnDestroy();
}

void CCapturedPictureView::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  if (m_bars) m_bars->Relayout();
  Resize(cx, cy);
}

void CCapturedPictureView::Resize(int width, int height) {
  // A minimised window reports a size of 0 x 0; the last back image and layout are then kept.
  if (width < 1 || height < 1) return;
  m_windowWidth = width;
  m_back.reset();
  if (m_display) {
    try {
      // A display surface is tried first. When there is no display or the call throws, m_back is
      // still null below and a 32-bit memory image takes its place, so the code after that can
      // count on a back image.
      m_back = m_display->CreateSurfaceImage(width, height, 0, false, 0);
    } catch (const EMyError&) {
      m_back.reset();
    }
  }
  if (!m_back) m_back = std::make_unique<CImageBuffer>(width, height, 32);
  ClearBack();
  // The back image covers the full width, but the columns are computed without the scroll bar: 317
  // pixels with a bar of 17 lay out as 300. The layout must have its new size before the range is
  // set and the cells are placed.
  m_layout.Resize(width - m_scrollBarWidth, height);
  UpdateScrollRange();
  Refresh();
}

void CCapturedPictureView::ClearBack() {
  // A COLORREF keeps red in its low byte, so red and blue change places for the fill: 0x0000FF,
  // pure red, is passed as 0xFF0000.
  if (m_back) FillImageRect(*m_back, 0, 0, m_back->GetWidth(), m_back->GetHeight(), SwapRedBlue(m_background));
}

void CCapturedPictureView::UpdateScrollRange() {
  m_layout.SetCount(m_list->GetCount());
  SyncScrollBar();
}

void CCapturedPictureView::SyncScrollBar() {
  if (!m_bars) return;
  SCROLLINFO info;
  // The maximum is inclusive and the page is the view's height, so the thumb ends at maximum -
  // page + 1, the same value as GetLastPosition: 293 - 200 + 1 = 94.
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = m_layout.GetScrollMaximum();
  info.nPage = static_cast<UINT>(m_layout.GetPage());
  info.nPos = m_layout.GetPosition();
  m_bars->SetScrollInfo(SB_VERT, info, TRUE);
}

// SB_THUMBPOSITION has the value of kCapturedThumbPosition, for which the layout keeps its
// position; the 0 sent along is not used. SendMessage returns after the handler has run, so the
// strip is laid out and painted when this returns.
void CCapturedPictureView::Refresh() { SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0); }

void CCapturedPictureView::OnVScroll(int code, int track) {
  // The order matters: Scroll sets the visible range, the loop stores rectangles for just that
  // range, and PaintNow draws from the stored rectangles. Painting earlier would show the pictures
  // at their former places.
  m_layout.Scroll(code, track);
  SyncScrollBar();
  const int first = m_layout.GetFirstVisible();
  for (int i = first; i < first + m_layout.GetVisibleCount(); ++i) {
    const RECT cell = m_layout.ViewCell(i);
    m_list->SetCellRect(i, cell.left, cell.top, kCapturedCellWidth, kCapturedCellHeight);
  }
  PaintNow();
}

LRESULT CCapturedPictureView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VSCROLL) {
    const int code = static_cast<int>(LOWORD(wParam));
    // The high word carries the thumb's position, which the layout reads for kCapturedThumbTrack
    // alone.
    OnVScroll(code, static_cast<int>(HIWORD(wParam)));
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

void CCapturedPictureView::DrawCells(CBaseImage& target) {
  const int first = m_layout.GetFirstVisible();
  // The layout's visible count dates from its last scroll, so the end is also held to what the
  // list contains now.
  const int end = std::min(first + m_layout.GetVisibleCount(), m_list->GetCount());
  for (int i = first; i < end; ++i) {
    const CCapturedPicture* entry = m_list->GetAt(i);
    if (entry == nullptr) continue;
    RECT area = entry->cell;
    // The lower 20 pixels are taken off for the name: a cell from 18 to 98 has its picture at 18
    // .. 78 and its name at 78 .. 98. In a view narrower than a cell the picture is also cut at
    // the target's right edge.
    area.bottom -= kCapturedNameBand;
    area.right = std::min(area.right, static_cast<LONG>(target.GetWidth()));
    if (area.IsEmpty()) continue;
    // An entry without a thumbnail, because it is not loaded yet or loading failed, shows the
    // placeholder. If the placeholder is missing as well, the area is filled with colour 0.
    CBaseImage* picture = entry->thumbnail ? static_cast<CBaseImage*>(entry->thumbnail.get()) : m_placeholder.get();
    if (picture != nullptr) {
      DrawImageScaledAt(target, *picture, area, 0, false);
    } else {
      FillImageRect(target, area.left, area.top, area.Width(), area.Height(), 0);
    }
    if (entry->selected) DrawImageFrame(&target, area, 2, kCapturedFrameColour);
    const RECT band{entry->cell.left, area.bottom, entry->cell.right, area.bottom + kCapturedNameBand};
    DrawCapturedName(target, band, CapturedFileName(entry->path));
  }
}

void CCapturedPictureView::PaintNow() {
  if (!m_back || GetSafeHwnd() == nullptr) return;
  // The cells are drawn over a back image that is already clear. The ClearBack at the end prepares
  // it for the next call, also after a failed show, and Resize clears a new one; without that,
  // pictures from earlier positions would remain.
  DrawCells(*m_back);
  if (m_display) {
    try {
      const RECT source{0, 0, m_back->GetWidth(), m_back->GetHeight()};
      // A display surface can be presented directly, while the memory image that Resize falls back
      // to has to go through ShowImage.
      if (dynamic_cast<CRgbSurfaceImage*>(m_back.get()) != nullptr) {
        m_display->Present(*m_back, 0, 0, &source, m_back->GetWidth(), m_back->GetHeight());
      } else {
        m_display->ShowImage(m_back.get(), 0, 0, nullptr, &source, m_back->GetWidth(), m_back->GetHeight());
      }
    } catch (const EMyError&) {
      WriteTrace(0, "The captured picture strip could not be shown\n");
    }
  }
  ClearBack();
}

// The passed device context is not used, since PaintNow brings the back image to the window
// through the display.
void CCapturedPictureView::OnPaint(CDC& /*dc*/) { PaintNow(); }

std::unique_ptr<CImageBuffer> CCapturedPictureView::MakeThumbnail(std::string_view path) {
  const std::string file(path);
  std::unique_ptr<CBaseImage> image;
  try {
    // Without an owner or a library the picture is loaded straight from its file. A null result is
    // allowed and leads DrawCells to the placeholder.
    CMediaLibrary* library = m_owner ? m_owner->GetMediaLibrary() : nullptr;
    image = library ? GetMediaThumbnail(*library, file.c_str(), kCapturedThumbWidth, kCapturedThumbHeight)
                    : LoadPictureImage(file.c_str(), kCapturedThumbWidth, kCapturedThumbHeight);
  } catch (const std::exception& error) {
    WriteTrace(0, "No thumbnail of %s: %s\n", file.c_str(), error.what());
  }
  if (!image) return nullptr;
  if (auto* buffer = dynamic_cast<CImageBuffer*>(image.get()); buffer && !dynamic_cast<CRgbSurfaceImage*>(buffer)) {
    // Ownership moves to the returned pointer; without the release both pointers would delete the
    // same buffer. A surface image or another image type is copied instead, and the original is
    // freed with image.
    image.release();
    return std::unique_ptr<CImageBuffer>(buffer);
  }
  return CImageBufferCopy(*image);
}

void CCapturedPictureView::ResetList(int n) {
  // Starts a new list of n placeholder entries, which SetPicture can then fill by index. A band
  // drag in progress is dropped with its timer, because its start index belongs to the old list.
  // With n at 0 or below the list stays empty.
  m_list = std::make_unique<CCapturedPictureList>();
  KillTimer(kCapturedBandTimer);
  m_autoScroll = false;
  m_bandMoved = false;
  m_bandArmed = false;
  m_selectedCount = 0;
  m_focus = -1;
  m_bandStartIndex = -1;
  CCapturedPicture placeholder;
  placeholder.path = LoadResString(IDS_CAPTURED_UNKNOWN);
  for (int i = 0; i < n; ++i) m_list->Add(placeholder);
  // The count has to be set before the scroll, which computes the visible range from it. Doing
  // both here matters when there is no window: the client size is then 0 x 0 and Resize returns at
  // once.
  m_layout.SetCount(m_list->GetCount());
  m_layout.Scroll(kCapturedTop, 0);
  RECT client{};
  if (GetSafeHwnd() != nullptr) GetClientRect(&client);
  Resize(client.Width(), client.Height());
  Invalidate(FALSE);
}

void CCapturedPictureView::SetPicture(int index, std::string_view path) {
  if (index < 0) return;
  // An index past the end does not leave a gap: index 10 in a list of 3 appends the picture as
  // entry 3.
  if (index < m_list->GetCount()) {
    std::unique_ptr<CImageBuffer> thumbnail = MakeThumbnail(path);
    // The thumbnail is freed at the end of this block, so the list must not hold on to the pointer
    // it is given.
    m_list->SetAt(index, path, thumbnail.get());
  } else {
    AppendPicture(path);
  }
  // The new entry is laid out at the current position so that the next
  // paint shows it.
  UpdateScrollRange();
  m_layout.Scroll(kCapturedThumbPosition, 0);
  const int first = m_layout.GetFirstVisible();
  for (int i = first; i < first + m_layout.GetVisibleCount(); ++i) {
    const RECT cell = m_layout.ViewCell(i);
    m_list->SetCellRect(i, cell.left, cell.top, kCapturedCellWidth, kCapturedCellHeight);
  }
  // Painting is left to the next WM_PAINT here, unlike in OnVScroll, so several pictures set in a
  // row can share one paint.
  Invalidate(FALSE);
}

// Adding an entry drops the selection and the focus. The layout does not know the new count yet;
// SetPicture updates it after this call.
void CCapturedPictureView::AppendPicture(std::string_view path) {
  ClearSelection();
  CCapturedPicture entry;
  entry.path = std::string(path);
  entry.thumbnail = MakeThumbnail(path);
  m_list->Add(entry);
  m_selectedCount = 0;
  m_focus = -1;
}

// The focus is left as it is, so a caller that wants none has to set m_focus to -1 itself.
void CCapturedPictureView::ClearSelection() {
  m_list->SetSelected(-1, false);
  m_selectedCount = 0;
}

void CCapturedPictureView::UpdateOwnerButtons() {
  if (m_owner) m_owner->EnableSelectionButtons(m_selectedCount > 0);
}

bool CCapturedPictureView::EnsureVisible(int index) {
  if (!m_layout.EnsureVisible(index)) return false;
  // The layout has already moved, and kCapturedThumbPosition keeps that position while the scroll
  // bar, the cell rectangles and the picture catch up.
  OnVScroll(kCapturedThumbPosition, 0);
  return true;
}

void CCapturedPictureView::MoveSingleSelection(int index) {
  ClearSelection();
  m_list->SetSelected(index, true);
  m_selectedCount = 1;
  m_focus = index;
  // EnsureVisible paints only when it scrolled, so an entry that already shows needs the Refresh
  // for its new frame to appear. The index must lie inside the list, which the callers see to.
  if (!EnsureVisible(index)) Refresh();
}

void CCapturedPictureView::SelectPrevious() {
  if (m_list->GetCount() == 0 || m_focus == 0) return;
  // Without a focus the selection starts at the first visible entry, not at the start of the list;
  // the other three moves do the same.
  MoveSingleSelection(m_focus < 0 ? m_layout.GetFirstVisible() : m_focus - 1);
}

void CCapturedPictureView::SelectNext() {
  const int count = m_list->GetCount();
  if (count == 0 || m_focus == count - 1) return;
  MoveSingleSelection(m_focus < 0 ? m_layout.GetFirstVisible() : m_focus + 1);
}

void CCapturedPictureView::SelectRowUp() {
  if (m_list->GetCount() == 0 || m_focus == 0) return;
  // In the first row the move ends at entry 0: with 3 columns, entry 2 goes to 0 rather than to
  // -1.
  MoveSingleSelection(m_focus < 0 ? m_layout.GetFirstVisible() : std::max(0, m_focus - m_layout.GetColumns()));
}

void CCapturedPictureView::SelectRowDown() {
  const int last = m_list->GetCount() - 1;
  if (last < 0 || m_focus == last) return;
  // A short last row is reached through its last entry: with 7 entries in 3 columns, entry 5 goes
  // to 6 because there is no entry 8.
  MoveSingleSelection(m_focus < 0 ? m_layout.GetFirstVisible() : std::min(m_focus + m_layout.GetColumns(), last));
}

bool CCapturedPictureView::CanGoPrevious() const { return m_focus >= 1 && m_selectedCount >= 1; }

bool CCapturedPictureView::CanGoNext() const { return m_focus + 1 != m_list->GetCount() && m_selectedCount >= 1; }

void CCapturedPictureView::SelectAll() {
  m_selectedCount = m_list->GetCount();
  if (m_selectedCount == 0) return;
  m_focus = 0;
  m_list->SelectAll();
  Refresh();
  UpdateOwnerButtons();
}

void CCapturedPictureView::DeleteSelected() {
  if (m_list->GetSpanLength() != 0 && m_list->GetSpanStart() != -1) {
    m_list->RemoveSelected();
    const int count = m_list->GetCount();
    if (count == 0) m_focus = -1;
    // The focus keeps its index and so falls on the entry that moved up into that place. After the
    // last of 5 entries is removed, focus 4 becomes 3. An empty list has already set it to -1,
    // which passes this test unchanged.
    if (m_focus >= count) m_focus = count - 1;
    ClearSelection();
    if (m_focus >= 0) {
      m_list->SetSelected(m_focus, true);
      m_selectedCount = 1;
    }
    // The layout still has the old count at this point, so it must learn the new one before
    // Refresh computes the visible range.
    UpdateScrollRange();
    Refresh();
    return;
  }
  ClearSelection();
  m_focus = -1;
  Refresh();
  MessageBeep(0);
}

// The pointers refer to strings inside the list's entries. They must not be used after the list
// changes, for example through ResetList, which destroys the old list; copy the paths that have to
// last longer.
std::vector<const std::string*> CCapturedPictureView::GetSelectedPaths() const {
  std::vector<const std::string*> paths;
  for (int i = 0; i < m_list->GetCount(); ++i) {
    if (m_list->IsSelected(i)) paths.push_back(&m_list->GetAt(i)->path);
  }
  return paths;
}

std::vector<std::string> CCapturedPictureView::GetAllPaths(int* firstSelected) const {
  std::vector<std::string> paths;
  int first = -1;
  for (int i = 0; i < m_list->GetCount(); ++i) {
    paths.push_back(m_list->GetAt(i)->path);
    if (first < 0 && m_list->IsSelected(i)) first = i;
  }
  // The caller gets -1 when nothing is selected, and may pass null if the index does not matter.
  if (firstSelected) *firstSelected = first;
  return paths;
}

// ---- mouse ---------------------------------------------------------------------------------

void CCapturedPictureView::OnLButtonDown(UINT flags, POINT point) {
  // With the capture, moves and the button's release still arrive here when the pointer leaves the
  // window, which the scrolling band depends on.
  SetCapture();
  m_bandMoved = false;
  m_bandArmed = false;
  m_bandStartIndex = -1;
  if (m_list->GetCount() == 0) {
    CWindow::OnLButtonDown(flags, point);
    return;
  }
  const int hit = m_layout.HitTest(point.x, point.y);
  if (hit < 0) {
    m_bandArmed = true;
    m_bandStartIndex = m_layout.GetFirstVisible();
    // The origin's y is stored in list coordinates, so it stays with the same row while the strip
    // scrolls; x needs no such change. The first visible index is remembered for OnLButtonUp to
    // tell how far the strip has moved.
    m_bandOrigin = POINT{point.x, point.y + m_layout.GetPosition()};
  }
  if ((flags & MK_SHIFT) != 0) {
    if (hit >= 0) {
      if (m_focus < 0) {
        m_list->SetSelected(hit, true);
        m_focus = hit;
        m_selectedCount = m_list->CountSelected();
        Refresh();
      } else if (hit != m_focus) {
        // Shift adds the range between the focus and the hit to what is already selected, and the
        // focus moves to its higher end. With focus 5, a hit on 2 selects 2 .. 5 and leaves the
        // focus at 5, while a hit on 8 selects 5 .. 8 and moves it to 8.
        const int low = std::min(hit, m_focus);
        const int high = std::max(hit, m_focus);
        for (int i = low; i <= high; ++i) {
          // Entries that are already selected are skipped so that they are not counted twice.
          if (!m_list->IsSelected(i)) {
            m_list->SetSelected(i, true);
            ++m_selectedCount;
          }
        }
        m_focus = high;
        Refresh();
      }
    }
  } else if ((flags & MK_CONTROL) != 0) {
    // Control switches a single entry. Taking one out leaves the focus where it was, unless the
    // selection becomes empty, which the test near the end handles.
    if (hit >= 0) {
      if (m_list->IsSelected(hit)) {
        m_list->SetSelected(hit, false);
        --m_selectedCount;
      } else {
        m_list->SetSelected(hit, true);
        ++m_selectedCount;
        m_focus = hit;
      }
      Refresh();
    }
  } else if (hit < 0) {
    if (m_selectedCount > 0) {
      ClearSelection();
      Refresh();
    }
  } else {
    ClearSelection();
    m_list->SetSelected(hit, true);
    m_selectedCount = 1;
    m_focus = hit;
    Refresh();
  }
  // No selection means no focus, so the next arrow key starts at the first visible entry.
  if (m_selectedCount <= 0) m_focus = -1;
  UpdateOwnerButtons();
  CWindow::OnLButtonDown(flags, point);
}

void CCapturedPictureView::ApplyBand(POINT pointer) {
  const int height = m_layout.GetHeight();
  int position = m_layout.GetPosition();
  // A pointer above or below the view counts as outside only while the strip can still scroll that
  // way, so the timer stops at either end. It is started once on leaving, not again on every move.
  const bool outside = (pointer.y < 0 && position > 0) || (pointer.y > height && position < m_layout.GetLastPosition());
  if (outside) {
    if (!m_autoScroll) SetTimer(kCapturedBandTimer, kCapturedBandTimerMs);
    m_autoScroll = true;
  } else if (m_autoScroll) {
    KillTimer(kCapturedBandTimer);
    m_autoScroll = false;
  }
  if (m_autoScroll) {
    // Each call scrolls by one row, and the timer's repeated moves keep it going. The position is
    // read again afterwards because the origin has to be placed by the new one.
    OnVScroll(pointer.y >= 0 ? kCapturedLineDown : kCapturedLineUp, 0);
    position = m_layout.GetPosition();
  }
  // The origin in view coordinates at the position the band is drawn at
  // (after this move's scroll, so that the rows between the origin and the
  // view's edge stay in the band), kept inside the view on the side the
  // band grows to.
  int originY = m_bandOrigin.y - position;
  if (pointer.y < originY) {
    originY = std::max(originY, 0);
  } else {
    originY = std::min(originY, height);
  }
  const RECT band = CapturedBandRect(m_bandOrigin.x, originY, pointer.x, pointer.y);
  const int first = m_layout.GetFirstVisible();
  int focus = -1;
  // Only visible entries are tested, and those the band no longer covers lose their selection.
  // Entries that have scrolled out keep their last state until OnLButtonUp goes over them.
  for (int i = first; i < first + m_layout.GetVisibleCount(); ++i) {
    const bool inside = CapturedRectsMeet(m_layout.ViewCell(i), band);
    m_list->SetSelected(i, inside);
    if (inside && focus < 0) focus = i;
  }
  // The first covered entry takes the focus; if the band covers none, the earlier focus stays.
  if (focus >= 0) m_focus = focus;
  m_selectedCount = m_list->CountSelected();
}

void CCapturedPictureView::OnMouseMove(UINT flags, POINT point) {
  m_lastPointer = point;
  if ((flags & MK_LBUTTON) != 0 && m_bandArmed) {
    // From here on the wheel and the keys are ignored until the button is released, and
    // OnLButtonUp knows that a band has to be finished.
    m_bandMoved = true;
    ApplyBand(point);
    // Any paint during the band's scroll came before the selection changed, so the new frames need
    // this one.
    PaintNow();
  }
  CWindow::OnMouseMove(flags, point);
}

void CCapturedPictureView::OnTimer(UINT_PTR id) {
  if (id != kCapturedBandTimer) {
    CWindow::OnTimer(id);
    return;
  }
  POINT pointer = GetCursorPos();
  ScreenToClient(&pointer);
  // A pointer at rest sends no moves, so the timer sends one with the left button held, and
  // OnMouseMove scrolls the next row. Client coordinates can be negative or beyond the height
  // here, which is what ApplyBand looks for.
  SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(pointer.x, pointer.y));
}

void CCapturedPictureView::OnLButtonUp(UINT flags, POINT point) {
  if (GetCapture() == this) ReleaseCapture();
  m_bandArmed = false;
  if (m_bandMoved) {
    // Entries that scrolled out of view while the band grew get the band
    // once more, in list coordinates; only indexes of the list are touched.
    const int position = m_layout.GetPosition();
    const RECT band = CapturedBandRect(m_bandOrigin.x, m_bandOrigin.y, point.x, point.y + position);
    const int count = m_list->GetCount();
    const int first = m_layout.GetFirstVisible();
    int from = 0;
    int to = 0;
    // The range holds what the strip has moved past. Scrolled down from first entry 0 to 12, it is
    // 0 .. 11; scrolled up from 12 to 6 with 9 entries showing, it is 15 .. 20. Entries in view
    // were settled by the last ApplyBand.
    if (m_bandStartIndex >= 0 && first > m_bandStartIndex) {
      from = m_bandStartIndex;
      to = first;
    } else if (m_bandStartIndex >= 0 && first < m_bandStartIndex) {
      from = first + m_layout.GetVisibleCount();
      to = from + (m_bandStartIndex - first);
    }
    from = std::max(from, 0);
    to = std::min(to, count);
    for (int i = from; i < to; ++i) m_list->SetSelected(i, CapturedRectsMeet(m_layout.ListCell(i), band));
    // Recounted from the list, since the loop may have set or cleared entries whose earlier state
    // it did not look at.
    m_selectedCount = m_list->CountSelected();
    KillTimer(kCapturedBandTimer);
    m_autoScroll = false;
    m_bandMoved = false;
    Refresh();
  }
  if (m_selectedCount <= 0) m_focus = -1;
  UpdateOwnerButtons();
  CWindow::OnLButtonUp(flags, point);
}

void CCapturedPictureView::OnLButtonDblClk(UINT flags, POINT point) {
  // The first click of the pair has already gone through OnLButtonDown, so the entry is normally
  // selected when the preview command runs.
  if (m_layout.HitTest(point.x, point.y) >= 0 && m_owner) m_owner->RunPreviewCommand();
  CWindow::OnLButtonDblClk(flags, point);
}

BOOL CCapturedPictureView::OnMouseWheel(UINT flags, short delta, POINT point) {
  if (!m_bandMoved) {
    // A wheel notch is 120, so a delta of 240 scrolls two rows, or 196 pixels. Negative values
    // turn toward the user and move down the list.
    const int steps = std::abs(delta / 120);
    for (int i = 0; i < steps; ++i) OnVScroll(delta < 0 ? kCapturedLineDown : kCapturedLineUp, 0);
  }
  return CWindow::OnMouseWheel(flags, delta, point);
}

void CCapturedPictureView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (!m_bandMoved) {
    switch (vk) {
      case 'A':
        // GetKeyState returns a negative value while the key is down. SelectAll informs the owner
        // itself, whereas the arrow keys below need their own UpdateOwnerButtons.
        if (GetKeyState(VK_CONTROL) < 0) SelectAll();
        break;
      case VK_BACK:
      case VK_DELETE:
        // Deleting goes through the owner's command rather than straight to DeleteSelected, so
        // without an owner the key does nothing.
        if (m_owner) m_owner->RunDeleteCommand();
        break;
      case VK_TAB:
        if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
          ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
        }
        break;
      // The page, Home and End keys scroll the strip and leave the selection and the focus alone,
      // unlike the arrow keys.
      case VK_PRIOR: OnVScroll(kCapturedPageUp, 0); break;
      case VK_NEXT: OnVScroll(kCapturedPageDown, 0); break;
      case VK_HOME: OnVScroll(kCapturedTop, 0); break;
      case VK_END: OnVScroll(kCapturedBottom, 0); break;
      case VK_LEFT:
        SelectPrevious();
        UpdateOwnerButtons();
        break;
      case VK_RIGHT:
        SelectNext();
        UpdateOwnerButtons();
        break;
      case VK_UP:
        SelectRowUp();
        UpdateOwnerButtons();
        break;
      case VK_DOWN:
        SelectRowDown();
        UpdateOwnerButtons();
        break;
      default: break;
    }
  }
  CWindow::OnKeyDown(vk, repeat, flags);
}

void CCapturedPictureView::OnSetFocus(CWindow* oldFocus) {
  CWindow::OnSetFocus(oldFocus);
  // The focus manager is told only while it has an owner window, the same condition under which
  // Tab is passed on in OnKeyDown.
  if (GetGraphFocusManager().GetOwnerWindow() != nullptr) GetGraphFocusManager().SetFocusControl(this, nullptr);
}
