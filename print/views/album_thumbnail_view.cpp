/*
 * Keeps one album page as an object and shows it through the back surface. Scrolling, the paging
 * keys and Redraw all go as WM_VSCROLL codes through OnVScroll to ScrollTo, where SetPosition
 * picks and places the page and DrawPage paints it, or the popup gets a small picture while the
 * thumb is dragged. Selection flags live in the layouts of m_pages and are copied to the page
 * object on each pass, so a handler changes the flags and then calls Redraw. A press that meets no
 * frame starts a pan when the page is larger than the client, else a rubber band.
 */
#include "print/views/album_thumbnail_view.h"

#include <algorithm>
#include <cstdio>

#include "browser/thumbs/thumbnail_loader.h"
#include "imaging/codecs/image_files.h"
#include "imaging/display/ddraw_display.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/filters/image_filters.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/model/image_fill.h"
#include "imaging/model/surface_image.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/transfer/ole_drop_target.h"
#include "platform/win/message_box.h"
#include "print/album/album_geometry.h"
#include "print/album/album_host.h"
#include "print/album/album_page.h"
#include "print/album/album_photo_item.h"
#include "print/album/edge_templates.h"
#include "print/album/frame_edge_renderer.h"
#include "print/views/album_page_list_view.h"
#include "print/views/album_range_selection.h"
#include "print/views/album_template_list_view.h"
#include "print/views/album_view_registry.h"
#include "print/views/page_preview_popup.h"
#include "resources/strings/string_table.h"

namespace {

// Rectangles that lie apart give crossed edges and ones that only touch give a zero width or
// height, so callers ask IsEmpty before they use the result.
RECT IntersectRects(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Meets(const RECT& a, const RECT& b) { return !IntersectRects(a, b).IsEmpty(); }

// A surface of the display at the size, else a 32-bit memory image.
std::unique_ptr<CBaseImage> MakeWorkImage(CDDrawDisplay* display, int w, int h) {
  // Null comes back for a size below 1 and when neither kind of image can be had, so each caller
  // has to test the result.
  if (w < 1 || h < 1) return nullptr;
  std::unique_ptr<CBaseImage> image;
  if (display != nullptr) image = display->CreateSurfaceImage(w, h, 0, true, 0);
  if (!image) {
    auto memory = std::make_unique<CImageBuffer>(w, h, 32);
    if (memory->GetBits() != nullptr) image = std::move(memory);
  }
  return image;
}

// Swaps the red and blue bytes, as a COLORREF keeps red lowest: 0xFF0000 becomes 0x0000FF. The
// swap is its own inverse, which GetBackColor uses to get the first form back.
COLORREF ToColorRef(DWORD rgb) { return SwapRedBlue(rgb); }

}  // namespace

// Registers the view for drags; the view answers.
class CAlbumViewDropTarget : public COleDropTarget {
 public:
  // Holds the view by reference. The view owns this object and revokes it in OnDestroy, so it must
  // not be kept beyond the view.
  explicit CAlbumViewDropTarget(CAlbumThumbnailView& view) : m_view(view) {}
  DWORD OnDragEnter(CWindow*, COleDataObject*, DWORD keyState, POINT point) override {
    return m_view.OnViewDragEnter(keyState, point);
  }
  DWORD OnDragOver(CWindow*, COleDataObject*, DWORD keyState, POINT point) override {
    return m_view.OnViewDragOver(keyState, point);
  }
  void OnDragLeave(CWindow*) override { m_view.OnViewDragLeave(); }
  BOOL OnDrop(CWindow*, COleDataObject*, DWORD, POINT point) override { return m_view.OnViewDrop(point); }
  DWORD OnDragScroll(CWindow*, DWORD, POINT) override { return DROPEFFECT_NONE; }

 private:
  CAlbumThumbnailView& m_view;
};

std::unique_ptr<CAlbumThumbnailView> CAlbumThumbnailView::CreateForType(int viewType, IAlbumHost* host) {
  // The null renderer makes the constructor take the program's own one. The caller owns the view;
  // a type other than 0, 1 or 2 gives null.
  if (viewType == 0) return std::make_unique<CAlbumPageListView>(host, nullptr);
  if (viewType == 1 || viewType == 2) return std::make_unique<CAlbumTemplateListView>(host, nullptr);
  return nullptr;
}

CAlbumThumbnailView::CAlbumThumbnailView(IAlbumHost* host, std::unique_ptr<CFrameEdgeRenderer> renderer,
                                         DWORD backColor)
    : CItemScrollView(ToColorRef(backColor), 0), m_host(host), m_edgeRenderer(std::move(renderer)) {
  if (!m_edgeRenderer) {
    m_edgeRenderer = MakeProgramEdgeRenderer(m_host != nullptr ? m_host->GetModuleFilePath("") : std::string());
  }
}

CAlbumThumbnailView::~CAlbumThumbnailView() {
  UnregisterAlbumView(this);
  // The window goes before the page, the popup and the surfaces, because the messages of its
  // destruction can still reach them: OnDestroy closes the popup.
  DestroyWindow();
  m_page.reset();
  m_popup.reset();
  m_popupImage.reset();
  FreeBandSurfaces();
}

BOOL CAlbumThumbnailView::CreateAlbumView(CWindow* parent, const RECT& rect, UINT id) {
  return CreateView(parent, kAlbumViewStyle, rect, id);
}

int CAlbumThumbnailView::OnCreate(const CREATESTRUCT& create) {
  if (CItemScrollView::OnCreate(create) == -1) return -1;
  SetCursor(IDC_ARROW);
  m_dropTarget = std::make_unique<CAlbumViewDropTarget>(*this);
  m_dropTarget->Register(this);
  // The client size has to be known before the first Render, since the page is laid out and the
  // popup placed by it. The view is registered last, when all this is in place.
  RECT client{};
  GetClientRect(&client);
  m_clientWidth = client.right - client.left;
  m_clientHeight = client.bottom - client.top;
  Render();
  RegisterAlbumView(this);
  return 0;
}

void CAlbumThumbnailView::OnDestroy() {
  UnregisterAlbumView(this);
  KillTimer(kAlbumBandTimer);
  ClosePreviewPopup();
  // The registration belongs to the window handle, so it is revoked while the window still exists.
  if (m_dropTarget) m_dropTarget->Revoke();
  CItemScrollView::OnDestroy();
}

DWORD CAlbumThumbnailView::GetBackColor() const { return SwapRedBlue(GetBackgroundColor()); }

int CAlbumThumbnailView::ProjectType() const { return m_host != nullptr ? m_host->GetCurrentProjectType() : -1; }

// ---- owner operations -----------------------------------------------------------------------

int CAlbumThumbnailView::Reset() {
  // Only drops what was built for the shown page and draws nothing. With m_current at -1 the next
  // SetPositionCommon makes a new page object.
  m_page.reset();
  ClosePreviewPopup();
  FreeBandSurfaces();
  m_paperRect = RECT{};
  m_current = -1;
  return 1;
}

std::unique_ptr<CAlbumPage> CAlbumThumbnailView::CreatePage(CAlbumPageLayout* /*layout*/) { return nullptr; }

void CAlbumThumbnailView::ReleasePage() { m_page.reset(); }

void CAlbumThumbnailView::UpdateScrollBars() {
  // Drawing is off while the ranges change, and the former state is put back rather than switched
  // on, so a caller that had turned it off keeps it off.
  const int enabled = IsDrawEnabled();
  SetDrawEnabled(0);
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = 0;
  info.nMax = GetScrollMax(SB_VERT);
  info.nPage = static_cast<UINT>(GetScrollPage(SB_VERT));
  GetScrollBars().SetScrollInfo(SB_VERT, info, TRUE);
  // The horizontal value only lays out the left margin: no horizontal bar.
  GetScrollMax(SB_HORZ);
  SCROLLINFO horizontal;
  horizontal.fMask = SIF_RANGE | SIF_PAGE;
  horizontal.nMin = 0;
  horizontal.nMax = 0;
  horizontal.nPage = 0;
  GetScrollBars().SetScrollInfo(SB_HORZ, horizontal, TRUE);
  SetDrawEnabled(enabled);
}

void CAlbumThumbnailView::Refresh(int redraw, int /*ignored*/) {
  UpdateScrollBars();
  ScrollToCurrent(redraw);
}

int CAlbumThumbnailView::ScrollToCurrent(int redraw) {
  SIZE size{};
  const int count = GetPageCount();
  if (count < 1 || !GetPageSize(&size)) return count;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  GetScrollBars().GetScrollInfo(SB_VERT, &info);
  // The last position is nMax - nPage + 1: 5 pages have nMax 4 and nPage 1, which gives 4. After
  // Reset m_current is -1, and the lower limit below turns that into the first page.
  const int position = std::min(m_current, info.nMax - static_cast<int>(info.nPage) + 1);
  SetScrollPos(SB_VERT, std::max(position, info.nMin), TRUE);
  if (redraw != 0) Redraw();
  return count;
}

void CAlbumThumbnailView::ScrollToTop(int redraw) {
  const int enabled = IsDrawEnabled();
  // Without redraw the page still changes, as the message is handled before SendMessage returns;
  // only the drawing is held back meanwhile.
  if (redraw == 0) SetDrawEnabled(0);
  SendMessage(WM_VSCROLL, SB_TOP, 0);
  SetDrawEnabled(enabled);
}

void CAlbumThumbnailView::Redraw() {
  // Takes the whole scroll path again at the position stored in the bar, so changed flags, margins
  // or pan reach the page object before it is drawn. The call is synchronous, and as a thumb
  // release it also closes the popup.
  if (GetSafeHwnd() != nullptr) SendMessage(WM_VSCROLL, SB_THUMBPOSITION, 0);
}

// ---- layout --------------------------------------------------------------------------------

int CAlbumThumbnailView::GetPageSize(SIZE* size) const {
  *size = SIZE{0, 0};
  return 0;
}

int CAlbumThumbnailView::GetScrollMax(int /*bar*/) { return 0; }

// One vertical scroll unit is one album page, not a pixel.
int CAlbumThumbnailView::GetScrollPage(int bar) const { return bar == SB_VERT ? 1 : m_clientWidth; }

bool CAlbumThumbnailView::IsPageLargerThanClient() const {
  if (!m_page) return false;
  SIZE size{};
  if (!GetPageSize(&size)) return false;
  // The left margin counts on both sides, the top margin once. In a client 800 wide, a page of 780
  // with a margin of 10 needs exactly 800 and still fits; a page of 900 needs 920 and does not.
  return m_clientWidth < size.cx + 2 * m_leftMargin || m_clientHeight < size.cy + m_topMargin;
}

POINT CAlbumThumbnailView::Overflow() const {
  SIZE size{};
  GetPageSize(&size);
  const int wideX = size.cx + 2 * m_leftMargin, wideY = size.cy + m_topMargin;
  // This is how far the page can be panned: a client width of 800 against the 920 that a page of
  // 900 needs with its margins gives 120.
  return POINT{std::max(m_clientWidth, wideX) - std::min(m_clientWidth, wideX),
               std::max(m_clientHeight, wideY) - std::min(m_clientHeight, wideY)};
}

RECT CAlbumThumbnailView::GetPageRect() const {
  if (!m_page) return RECT{};
  return m_page->GetRect();
}

void CAlbumThumbnailView::FormatPageCounter(int index) {
  const int count = GetPageCount();
  if (count < 1) {
    m_counterText.clear();
    return;
  }
  char text[128];
  // The index counts from 0 and the text from 1: index 2 of 5 pages ends in "3/5". A text too long
  // for the buffer is cut, not overrun.
  std::snprintf(text, sizeof text, "%s %d/%d", LoadResString(IDS_ALBUM_PAGE).c_str(), index + 1, count);
  m_counterText = text;
}

int CAlbumThumbnailView::SetPosition(int /*position*/, int /*code*/, SCROLLINFO& /*info*/) { return 0; }

int CAlbumThumbnailView::SetPositionCommon(int position, SCROLLINFO& info, bool emptyAlbumShown,
                                           bool centerWiderPaper) {
  const int count = GetPageCount();
  SIZE size{};
  GetPageSize(&size);
  int index = 0;
  // An empty album is either a failure, which makes ScrollTo paint bare background, or a valid
  // state without a page, as the caller chooses by emptyAlbumShown.
  if (count < 1 || m_pages == nullptr) {
    if (!emptyAlbumShown) return 0;
    m_page.reset();
  } else {
    index = std::clamp(position, 0, count - 1);
    // The page object is kept while the index stays the same, so a redraw during a pan keeps the
    // pan. A new page starts unpanned.
    if (index != m_current || !m_page) {
      m_page.reset();
      CAlbumPageLayout* layout = m_pages->GetPage(index);
      if (layout == nullptr) return 0;
      m_page = std::make_unique<CAlbumPage>(*layout, GetBackColor(), m_host);
      m_pan = POINT{0, 0};
    }
  }
  m_current = index;
  // The bar is written only when the position differs from the last one written, so a plain redraw
  // leaves it alone.
  if (position != m_lastScrollPos) {
    info.fMask = SIF_POS;
    info.nPos = position;
    GetScrollBars().SetScrollInfo(SB_VERT, info, TRUE);
    m_lastScrollPos = position;
  }
  FormatPageCounter(m_current);
  m_paperRect = RECT{};
  if (!m_page) return 1;
  // The pan is zero or negative and shifts the page left and up: a left margin of 10 with a pan of
  // -30 puts the left edge at -20, outside the client.
  const RECT page{m_leftMargin + m_pan.x, m_topMargin + m_pan.y, m_leftMargin + m_pan.x + size.cx,
                  m_topMargin + m_pan.y + size.cy};
  m_page->SetRect(page);
  const int sheetW = m_pages->GetMargin(0), sheetH = m_pages->GetMargin(1);
  const int offsetX = m_pages->GetMargin(2), offsetY = m_pages->GetMargin(3);
  // The first two margins are the size of the sheet, the other two the page's offset on it.
  // Without a sheet size m_paperRect stays empty and DrawPage paints no white.
  if (sheetW > 0 && sheetH > 0) {
    const int top = page.top - offsetY;
    // A centred sheet sticks out equally on both sides: for a sheet of 1000 and a page of 800, it
    // starts 100 to the left of the page.
    const int left = centerWiderPaper && sheetW > size.cx ? page.left - ((sheetW - size.cx) >> 1) : page.left - offsetX;
    m_paperRect = RECT{left, top, left + sheetW, top + sheetH};
  }
  CAlbumPageLayout& layout = m_page->GetLayout();
  // The layout's flags are the source of the selection. Copying them here on each pass also
  // overwrites the states that DrawBand has set on the page object for its preview.
  for (int i = 0; i < layout.GetFrameCount(); ++i) m_page->SetFrameState(layout.GetFrame(i)->selected, i, true);
  return 1;
}

// ---- drawing -------------------------------------------------------------------------------

void CAlbumThumbnailView::DrawPageObject(CBaseImage& target, bool outlineOff) {
  if (!m_page) return;
  AlbumDrawOptions options;
  options.hiddenOverlay = m_hiddenOverlay != 0;
  options.crop = m_cropToFit != 0;
  options.rotate = m_rotateToFit != 0;
  options.outlineOff = outlineOff;
  m_page->Draw(m_edgeRenderer.get(), GetDisplay(), target, options);
}

void CAlbumThumbnailView::PostPageChanged() {
  if (ProjectType() != kProjectTypePrint) return;
  // Posted, not sent, so the parent handles it after the drawing has returned.
  if (CWindow* parent = GetParent()) parent->PostMessage(WM_ALBUM_PAGE_CHANGED, 0, 0);
}

void CAlbumThumbnailView::DrawPage(CBaseImage* target) {
  if (target == nullptr) target = GetBackSurface();
  if (target == nullptr) return;
  // The order counts: background, then the white sheet, then the page over both.
  FillImageRect(*target, 0, 0, target->GetWidth(), target->GetHeight(), GetBackColor());
  if (m_page) {
    // A panned or large sheet can reach beyond the target, so it is cut to the target's size
    // before the fill.
    const RECT paper = IntersectRects(m_paperRect, RECT{0, 0, target->GetWidth(), target->GetHeight()});
    if (!paper.IsEmpty()) {
      FillImageRect(*target, paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top, 0xFFFFFF);
    }
  }
  DrawPageObject(*target, false);
  PostPageChanged();
}

// ---- scrolling -----------------------------------------------------------------------------

void CAlbumThumbnailView::OnVScroll(UINT code) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollBars().GetScrollInfo(SB_VERT, &info);
  m_scrolling = 1;
  const int step = GetScrollStep();
  // The highest position that still shows a full scroll page; stepping down stops here and
  // stepping up stops at nMin.
  const int last = info.nMax - static_cast<int>(info.nPage) + 1;
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
      info.nPos = std::max(info.nMin, info.nPos - step);
      ScrollTo(static_cast<int>(code), info);
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      info.nPos = std::min(info.nPos + step, last);
      ScrollTo(static_cast<int>(code), info);
      break;
    case SB_TOP:
      info.nPos = info.nMin;
      ScrollTo(static_cast<int>(code), info);
      break;
    case SB_BOTTOM:
      info.nPos = std::max(info.nPos, last);
      ScrollTo(static_cast<int>(code), info);
      break;
    case SB_THUMBTRACK:
      info.nPos = info.nTrackPos;
      // Tracking does not count as scrolling for m_scrolling, unlike the codes above, and neither
      // does a code that the switch does not handle.
      m_scrolling = 0;
      // Without its pictures the popup shows nothing and the scroll is
      // not passed on: the page comes back when the thumb is let go.
      if (!ShowPreviewPopup()) return;
      ScrollTo(static_cast<int>(code), info);
      break;
    case SB_THUMBPOSITION:
      // The popup has to go first: while m_popup exists, ScrollTo draws into it and leaves the
      // view as it was. The position is the bar's own, into which SetPositionCommon has written
      // the tracked positions passed on to it.
      ClosePreviewPopup();
      ScrollTo(static_cast<int>(code), info);
      break;
    default:
      m_scrolling = 0;
      break;
  }
}

void CAlbumThumbnailView::ScrollTo(int code, SCROLLINFO& info) {
  CBaseImage* back = GetBackSurface();
  if (SetPosition(info.nPos, code, info)) {
    // During a thumb drag just the popup is painted, so the view keeps its old picture although
    // m_page is already the tracked page.
    if (m_popup) {
      RenderPopupPicture();
      m_popup->ShowWindow(SW_SHOW);
      m_popup->Invalidate(FALSE);
      return;
    }
    if (back == nullptr) return;
    DrawPage(back);
    PresentBack();
    return;
  }
  // SetPosition refused, so there is no page to show, and clearing the back surface removes the
  // one drawn before.
  if (back != nullptr) {
    FillImageRect(*back, 0, 0, back->GetWidth(), back->GetHeight(), GetBackColor());
    PresentBack();
  }
}

// ---- the scroll-thumb popup -----------------------------------------------------------------

bool CAlbumThumbnailView::LoadFrameImages() {
  // Both pictures are loaded once and kept. One that failed is tried again at the next call, while
  // the one already loaded is not read twice.
  if (m_frameImage && m_frameMask) return true;
  const std::string folder = m_host != nullptr ? m_host->GetUIFolder() : std::string();
  if (folder.empty()) return false;
  if (!m_frameImage) m_frameImage = LoadImageFile((folder + "/" + kAlbumPopupFrameFile).c_str(), -1, -1, 0, 32, false);
  if (!m_frameMask) m_frameMask = LoadImageFile((folder + "/" + kAlbumPopupMaskFile).c_str(), -1, -1, 0, 32, false);
  return m_frameImage && m_frameMask && m_frameImage->GetWidth() > 0;
}

RECT CAlbumThumbnailView::GetPreviewPopupRect() const {
  RECT rect{};
  if (m_popup && m_popup->GetSafeHwnd() != nullptr) {
    // The window rectangle comes in screen coordinates and is turned into the view's own; without
    // a popup the result is empty.
    m_popup->GetWindowRect(&rect);
    ScreenToClient(&rect);
  }
  return rect;
}

bool CAlbumThumbnailView::ShowPreviewPopup() {
  POINT cursor = GetCursorPos();
  ScreenToClient(&cursor);
  SIZE size{};
  GetPageSize(&size);
  // The page width divides below, so a page without a size ends here.
  if (size.cx <= 0 || size.cy <= 0) return false;
  if (!LoadFrameImages()) return false;
  const int fw = m_frameImage->GetWidth(), fh = m_frameImage->GetHeight();
  // The popup stacks the frame picture, the page scaled to the frame's width, and the text line. A
  // page of 600 by 900 with a frame of 100 by 20 and a text height of 16 gives 20 + 150 + 16 =
  // 186. The product is taken in 64 bits so that it cannot overflow an int.
  const int height = fh + m_popupTextHeight + static_cast<int>(static_cast<long long>(size.cy) * fw / size.cx);
  // The popup is centred on the cursor but kept inside the client. With a height of 186 in a
  // client of 400, a cursor at 300 gives 207, and one at 390 would give 297 and is held at 214. A
  // popup taller than the client starts at 0.
  int top = std::min(cursor.y - (height >> 1), m_clientHeight - height);
  if (top < 1) top = 0;
  const RECT rect{m_clientWidth - m_popupWidth, top, m_clientWidth, top + height};
  // Further tracking moves only move the open popup; its window and picture are made once per
  // drag.
  if (m_popup && m_popup->GetSafeHwnd() != nullptr) {
    m_popup->MoveWindow(rect, TRUE);
    return true;
  }
  m_popup = std::make_unique<CPagePreviewPopup>(*this);
  if (!m_popup->Create(this, WS_CHILD, rect, 0)) {
    ClosePreviewPopup();
    return false;
  }
  // This can be null, and RenderPopupPicture then paints nothing although the popup is open.
  m_popupImage = MakeWorkImage(GetDisplay(), rect.right - rect.left, rect.bottom - rect.top);
  m_counterText.clear();
  return true;
}

void CAlbumThumbnailView::ClosePreviewPopup() {
  // Without an open popup only the picture and the counter text are cleared, so Reset, OnDestroy
  // and each thumb release can call this at any time.
  m_popupImage.reset();
  m_counterText.clear();
  if (m_popup) {
    m_popup->DestroyWindow();
    m_popup.reset();
  }
}

void CAlbumThumbnailView::RenderPopupPicture() {
  if (!m_popupImage || !m_frameImage) return;
  CBaseImage& image = *m_popupImage;
  FillImageRect(image, 0, 0, image.GetWidth(), image.GetHeight(), m_popupColor);
  SIZE size{};
  GetPageSize(&size);
  const int fw = m_frameImage->GetWidth(), fh = m_frameImage->GetHeight();
  if (size.cx > 0 && size.cy > 0 && m_page) {
    // Centres the column in the popup: a popup 140 wide with a frame of 100 starts it at 20.
    const int x0 = (m_popupWidth - fw) / 2;
    const int ph = static_cast<int>(static_cast<long long>(size.cy) * fw / size.cx);
    CBaseImage* background = m_page->LoadBackground(GetDisplay());
    if (background != nullptr) {
      const RECT whole{x0, 0, x0 + fw, fh + ph};
      const RECT inside = IntersectRects(whole, RECT{0, 0, image.GetWidth(), image.GetHeight()});
      // The background is drawn when the column fits across the picture. Its rectangle is passed
      // whole, not clipped, so that the scale stays the same when the bottom is cut.
      if (!inside.IsEmpty() && inside.left == whole.left && inside.right == whole.right) {
        DrawImageScaledAt(image, *background, whole, -1, false);
      }
    }
    if (ph > 0) {
      // The frames are drawn into a picture of their own at the reduced page size and then copied
      // below the frame band, so they cannot spill over the band or the text line.
      CImageBuffer small(fw, ph, 32);
      if (small.GetBits() != nullptr) {
        if (background != nullptr) StretchImageInto(small, *background, false, -1);
        const RECT destination{0, 0, fw, ph};
        AlbumDrawOptions options;
        options.crop = m_cropToFit != 0;
        options.rotate = m_rotateToFit != 0;
        m_page->DrawFrames(m_edgeRenderer.get(), GetDisplay(), small, &destination, options);
        const RECT at{x0, fh, x0 + fw, fh + ph};
        // The copy is made only when the whole destination lies inside the popup picture;
        // otherwise it is left out rather than cut.
        if (at.bottom <= image.GetHeight() && at.left >= 0 && at.right <= image.GetWidth()) {
          BlitImage(image, &at, small, nullptr);
        }
      }
    }
    // The frame band comes last because the background drawn above also covers its rows.
    const RECT band{x0, 0, x0 + fw, fh};
    if (band.left >= 0 && band.right <= image.GetWidth() && band.bottom <= image.GetHeight()) {
      BlitImage(image, &band, *m_frameImage, nullptr);
    }
  }
  if (CWindow* parent = GetParent()) parent->PostMessage(WM_ALBUM_PAGE_CHANGED, 0, 0);
}

// ---- hit test and clicks -------------------------------------------------------------------

int CAlbumThumbnailView::HitTest(int x, int y, int* page, int* item, int* kind) const {
  *page = -1;
  *item = -1;
  *kind = 0;
  // The return value only tells whether a page exists. A point beside the page returns 1 with page
  // -1, and a bare spot on the page returns 1 with item -1.
  if (!m_page) return 0;
  const RECT rect = m_page->GetRect();
  if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return 1;
  *page = m_current;
  int index = -1, found = 0;
  // The page object tests in its own coordinates, so the page's place in the client, pan included,
  // is taken off first.
  if (m_page->HitTest(x - rect.left, y - rect.top, &index, &found)) {
    *item = index;
    *kind = found;
  }
  return 1;
}

void CAlbumThumbnailView::ClickAt(UINT flags, POINT point) {
  // The press is recorded and the mouse captured before the hit test, so that a release outside
  // the window still arrives and OnLButtonUp can undo both.
  m_buttonDown = 1;
  SetCapture();
  int page = -1, item = -1, kind = 0;
  if (!HitTest(point.x, point.y, &page, &item, &kind)) return;
  m_pressPoint = point;
  // OnMouseMove measures a pan from this value and from m_pressPoint.
  if (item < 0 || page < 0) m_panAtPress = m_pan;
  // Shift wins when both keys are down. Beside the page a click with either key is ignored, while
  // a plain one goes through with page -1 and clears the selection.
  if ((flags & MK_SHIFT) != 0) {
    if (page >= 0) OnShiftClick(page, item, kind, point.x, point.y);
  } else if ((flags & MK_CONTROL) != 0) {
    if (page >= 0) OnCtrlClick(page, item, kind, point.x, point.y);
  } else {
    OnClick(page, item, kind, point.x, point.y);
  }
}

void CAlbumThumbnailView::OnRButtonDown(UINT flags, POINT point) {
  SetFocus();
  int page = -1, item = -1, kind = 0;
  if (HitTest(point.x, point.y, &page, &item, &kind)) {
    // A right click on a selected frame leaves the selection alone; on an unselected one it
    // selects that frame by itself. Off the frames it clears the selection unless Shift or Ctrl is
    // held.
    if (item < 0) {
      if ((flags & (MK_SHIFT | MK_CONTROL)) == 0) {
        ClearSelection();
        m_anchorPage = page;
        m_anchorItem = -1;
        m_anchorKind = kind;
        Redraw();
      }
    } else if (kind == 1 && m_pages != nullptr && m_pages->IsFrameSelected(page, item) == 0) {
      ClearSelection();
      m_pages->SetFrameSelected(page, item, 1);
      Redraw();
    }
  }
  CItemScrollView::OnRButtonDown(flags, point);
}

// Sends the scroll codes for the four paging keys and returns true when the key was one of them,
// so that a caller can skip its own handling.
bool CAlbumThumbnailView::PagingKey(UINT vk) {
  switch (vk) {
    case VK_PRIOR: SendMessage(WM_VSCROLL, SB_PAGEUP, 0); return true;
    case VK_NEXT: SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0); return true;
    case VK_END: SendMessage(WM_VSCROLL, SB_BOTTOM, 0); return true;
    case VK_HOME: SendMessage(WM_VSCROLL, SB_TOP, 0); return true;
    default: return false;
  }
}

bool CAlbumThumbnailView::Confirm(UINT stringId) {
  // Blocks until the user answers; a result other than Yes counts as a refusal.
  return MessageBox(GetSafeHwnd(), LoadResString(stringId), {}, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CAlbumThumbnailView::NotifyOwner(const MediaIdBuffer& removed) {
  const int type = ProjectType();
  // The owner hears of changes in print and web album projects alone, and without a host the type
  // is -1, which no owner is told about.
  if (m_owner != nullptr && (type == kProjectTypePrint || type == kProjectTypeWebAlbum)) {
    m_owner->OnPagesChanged(type, removed);
  }
}

// ---- band and pan --------------------------------------------------------------------------

std::vector<int> CAlbumThumbnailView::FramesMeeting(const RECT& band) const {
  std::vector<int> frames;
  if (!m_page) return frames;
  const RECT page = m_page->GetRect();
  CAlbumPageLayout& layout = m_page->GetLayout();
  for (int i = 0; i < layout.GetFrameCount(); ++i) {
    // Frame rectangles are relative to the page and the band to the client: a frame at
    // {10,10,110,90} on a page at 50,20 is tested as {60,30,160,110}. Any overlap is enough.
    if (Meets(OffsetSaturated(layout.GetFrame(i)->frameRect, page.left, page.top), band)) frames.push_back(i);
  }
  return frames;
}

void CAlbumThumbnailView::SelectFrameRange(int page, int item, int kind) {
  // Both ends must be of kind 1; otherwise the click changes nothing, not even the anchor.
  if (item < 0 || m_anchorKind != 1 || kind != 1) return;
  // Without an anchor frame the click selects one frame and makes it the anchor for the next
  // range.
  if (m_anchorItem < 0) {
    const bool was = m_pages->IsFrameSelected(page, item) != 0;
    m_pages->SetFrameSelected(page, item, 1);
    m_anchorPage = page, m_anchorItem = item, m_anchorKind = kind;
    if (!was) Redraw();
    return;
  }
  ClearSelection();
  // A range exists only on one page: with the anchor on another page the
  // selection ends empty.
  CAlbumPageLayout* layout = m_pages->GetPage(page);
  if (m_anchorPage == page && layout != nullptr) {
    std::vector<RECT> frames;
    // The rectangles are gathered in frame order, so the indexes that come back are frame indexes.
    for (int i = 0; i < layout->GetFrameCount(); ++i) frames.push_back(layout->GetFrame(i)->frameRect);
    for (int i : AlbumRangeSelection(frames, m_anchorItem, item)) m_pages->SetFrameSelected(page, i, 1);
  }
  // The anchor is left as it was, so the next Shift+click measures its range from the same frame.
  Redraw();
}

void CAlbumThumbnailView::SelectFramesInBand(int x, int y) {
  // The band may be drawn in any direction, so its corners are sorted. A press and release at one
  // point gives an empty band, which meets no frame.
  const RECT band{std::min<LONG>(m_pressPoint.x, x), std::max<LONG>(std::min<LONG>(m_pressPoint.y, y), 0),
                  std::max<LONG>(m_pressPoint.x, x), std::max<LONG>(m_pressPoint.y, y)};
  // Frames are added to the selection; nothing is cleared here.
  for (int i : FramesMeeting(band)) m_pages->SetFrameSelected(m_current, i, 1);
}

std::unique_ptr<CBaseImage> CAlbumThumbnailView::MakeWorkSurface(int w, int h) const {
  return MakeWorkImage(GetDisplay(), w, h);
}

void CAlbumThumbnailView::MakeBandSurfaces() {
  FreeBandSurfaces();
  CBaseImage* back = GetBackSurface();
  if (back == nullptr) return;
  m_bandWork = MakeWorkImage(GetDisplay(), back->GetWidth(), back->GetHeight());
  m_bandClean = MakeWorkImage(GetDisplay(), back->GetWidth(), back->GetHeight());
  // Both surfaces or none: DrawBand needs the pair, and OnMouseMove takes m_bandClean as the sign
  // that a band can be drawn.
  if (!m_bandWork || !m_bandClean) {
    FreeBandSurfaces();
    return;
  }
  // The clean copy is the picture as it stands now, so the caller has to redraw before it calls
  // this.
  BlitImage(*m_bandClean, nullptr, *back, nullptr);
}

void CAlbumThumbnailView::FreeBandSurfaces() {
  m_bandWork.reset();
  m_bandClean.reset();
}

void CAlbumThumbnailView::DrawBand(POINT point) {
  if (!m_bandClean || !m_bandWork || !m_page) return;
  const POINT corner{m_pressPoint.x, std::clamp<LONG>(m_pressPoint.y, 0, m_clientHeight)};
  const RECT band{std::min(corner.x, point.x), std::min(corner.y, point.y), std::max(corner.x, point.x),
                  std::max(corner.y, point.y)};
  CBaseImage& work = *m_bandWork;
  // Starting from the clean picture at each move wipes the band drawn at the move before.
  BlitImage(work, nullptr, *m_bandClean, nullptr);
  const RECT whole{0, 0, work.GetWidth(), work.GetHeight()};
  // Marks the frames on the page object only. The layout's flags stay untouched until SelectInBand
  // sets them at the release.
  for (int i : FramesMeeting(band)) m_page->SetFrameState(1, i, true);
  const RECT page = m_page->GetRect();
  CAlbumPageLayout& layout = m_page->GetLayout();
  for (int i = 0; i < layout.GetFrameCount(); ++i) {
    CAlbumPhotoItem* item = m_page->GetPhotoItem(i, true);
    const bool shown = item != nullptr ? item->GetState() != 0 : false;
    if (!shown) continue;
    // Frames and veil are both cut to the surface, as the page or the pointer can lie partly
    // outside it.
    const RECT frame = IntersectRects(OffsetSaturated(layout.GetFrame(i)->frameRect, page.left, page.top), whole);
    if (!frame.IsEmpty()) DrawImageFrame(&work, frame, kAlbumBandBorderWidth, ToColorRef(kAlbumBandBorderColor));
  }
  const RECT veil = IntersectRects(band, whole);
  if (!veil.IsEmpty()) {
    BlendColorRect(work, veil.left, veil.top, veil.right - veil.left, veil.bottom - veil.top, kAlbumBandVeilColor,
                   kAlbumBandVeilAlpha);
  }
  // Everything is composed in the work surface and reaches the back surface in one copy, so a
  // half-drawn band is not shown.
  if (CBaseImage* back = GetBackSurface()) {
    BlitImage(*back, nullptr, work, nullptr);
    PresentBack();
  }
}

void CAlbumThumbnailView::OnMouseMove(UINT flags, POINT point) {
  // A negative anchor means that the press met no frame; with a frame as the anchor, the move
  // neither pans nor draws a band.
  if ((flags & MK_LBUTTON) != 0 && m_buttonDown != 0 && (m_anchorItem < 0 || m_anchorPage < 0)) {
    if (IsPageLargerThanClient()) {
      const POINT overflow = Overflow();
      // The pan is the one at the press plus the way moved since, held between -overflow and 0.
      // With an overflow of 120, a press at 400 and the pointer at 250, -150 becomes -120.
      const int dx = point.x + m_panAtPress.x - m_pressPoint.x;
      const int dy = point.y + m_panAtPress.y - m_pressPoint.y;
      m_pan.x = dx > 0 ? 0 : std::max(dx, -static_cast<int>(overflow.x));
      m_pan.y = dy > 0 ? 0 : std::max(dy, -static_cast<int>(overflow.y));
      Redraw();
    } else if (m_bandClean) {
      const bool inside = point.x >= 0 && point.y >= 0 && point.x < m_clientWidth && point.y < m_clientHeight;
      if (inside) {
        KillTimer(kAlbumBandTimer);
      } else {
        // The timer runs only while the pointer is outside; setting it again under the same id
        // restarts it instead of adding another.
        SetTimer(kAlbumBandTimer, kAlbumBandTimerMs);
      }
      DrawBand(point);
    }
  }
  CItemScrollView::OnMouseMove(flags, point);
}

void CAlbumThumbnailView::OnTimer(UINT_PTR id) {
  if (id != kAlbumBandTimer) {
    CItemScrollView::OnTimer(id);
    return;
  }
  // The pointer outside the client sends no moves: the band follows it
  // from here.
  POINT point = GetCursorPos();
  ScreenToClient(&point);
  // The flag is set by hand because OnMouseMove ignores a move without the left button. That
  // handler also stops the timer once the pointer is back inside.
  SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(point.x, point.y));
}

void CAlbumThumbnailView::OnLButtonUp(UINT flags, POINT point) {
  if (GetCapture() == this) ReleaseCapture();
  // This is the band case of OnMouseMove; a larger page was panned, and its release selects
  // nothing.
  if (m_buttonDown != 0 && (m_anchorItem < 0 || m_anchorPage < 0) && !IsPageLargerThanClient()) {
    SelectInBand(point.x, point.y);
    KillTimer(kAlbumBandTimer);
    // Redraws the page from the layout's flags, which removes the veil and shows the new
    // selection.
    Redraw();
  }
  m_buttonDown = 0;
  CItemScrollView::OnLButtonUp(flags, point);
}

// ---- thumbnails ----------------------------------------------------------------------------

bool CAlbumThumbnailView::ShowsMedia(std::int32_t mediaId) const {
  // Looks at the shown page only; a picture on another page gives false.
  if (!m_page) return false;
  CAlbumPageLayout& layout = m_page->GetLayout();
  for (int i = 0; i < layout.GetFrameCount(); ++i) {
    if (layout.GetFrame(i)->mediaId == mediaId) return true;
  }
  return false;
}

void CAlbumThumbnailView::OnThumbnailReady(std::int32_t mediaId) {
  // The picture is taken over before the tests, so it is freed on return even when there is no
  // page or no surface to draw it on.
  std::unique_ptr<CBaseImage> image = TakeLoadedThumbnail(mediaId);
  CBaseImage* back = GetBackSurface();
  if (m_page && image && back != nullptr) {
    AlbumDrawOptions options;
    options.hiddenOverlay = m_hiddenOverlay != 0;
    options.crop = m_cropToFit != 0;
    options.rotate = m_rotateToFit != 0;
    // Redraws by media id instead of the whole page, with the same options as DrawPageObject so
    // that the picture matches its neighbours.
    m_page->RedrawMediaFrame(m_edgeRenderer.get(), GetDisplay(), *back, mediaId, image.get(), options);
  }
}

LRESULT CAlbumThumbnailView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VSCROLL:
      // Only the code is taken from wParam; OnVScroll reads the position from the scroll bar,
      // which is why senders can leave the high word at 0.
      OnVScroll(LOWORD(wParam));
      return 0;
    case kThumbnailReadyMessage:
      OnThumbnailReady(static_cast<std::int32_t>(wParam));
      return 0;
    default:
      return CItemScrollView::WindowProc(message, wParam, lParam);
  }
}
