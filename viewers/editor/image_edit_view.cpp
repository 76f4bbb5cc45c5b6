/*
 * Keeps a picture being edited as up to four images and turns mouse and tool input into changes to
 * them. m_working is the full-size picture, m_display its copy shrunk to the client, m_preview
 * what is painted instead of m_display while something is pending, and m_kept the picture before
 * red-eye repairs. m_shown is where the display image sits in the client; the selection uses the
 * same client coordinates and is scaled up for crops and repairs. Whatever replaces m_working has
 * to be followed by RebuildDisplay, since painting reads the shrunk images.
 */
#include "viewers/editor/image_edit_view.h"

#include <QApplication>
#include <QCursor>

#include <cstdio>

#include "imaging/codecs/picture_orientation.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/pixels/image_blend.h"
#include "imaging/filters/image_filters.h"
#include "imaging/filters/red_eye.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_copy.h"
#include "imaging/pixels/blit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/win/message_box.h"
#include "resources/strings/string_table.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "viewers/editor/crop_geometry.h"
#include "viewers/editor/crop_tracker.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/picture/picture_view_wnd.h"

namespace {


// The wait cursor over the program for the scope (oil paint, red-eye
// repair).
class CEditWaitCursor {
 public:
  // Qt stacks override cursors, so each one set needs exactly one restore. The destructor gives it
  // on every way out of the scope, and the deleted copy operations prevent a second one.
  CEditWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~CEditWaitCursor() { QApplication::restoreOverrideCursor(); }
  CEditWaitCursor(const CEditWaitCursor&) = delete;
  CEditWaitCursor& operator=(const CEditWaitCursor&) = delete;
};

// Constructing a CImageBuffer reports no failure, so a new image is checked by locking it. The
// pointer is compared with null after the unlock but not read through.
bool HasPixels(CBaseImage& image) {
  BYTE* bits = nullptr;
  if (FAILED(image.LockBits(&bits))) return false;
  image.UnlockBits();
  return bits != nullptr;
}

std::unique_ptr<CImageBuffer> MakeImage(int width, int height, int bitsPerPixel) {
  return std::make_unique<CImageBuffer>(width, height, bitsPerPixel);
}

// Depth counts as well as width and height, because the filters and the pixel copy need images of
// the same layout.
bool SameSize(const CBaseImage& a, const CBaseImage& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && a.GetBitsPerPixel() == b.GetBitsPerPixel();
}

}  // namespace

CImageEditView::CImageEditView() : m_imageMaker(&MakeImage) {}

// The window goes here, while the images and this class's message handlers still exist. Left to
// the base destructor, it would outlive them.
CImageEditView::~CImageEditView() { DestroyWindow(); }

BOOL CImageEditView::Create(CWindow* parent, const RECT& rect) {
  return CWindow::Create(parent, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect);
}

void CImageEditView::ClientSize(int* cw, int* ch) const {
  RECT client{};
  // Without a window the size is 0 x 0, for which ShrinkForDisplay gives no image.
  if (GetSafeHwnd() != nullptr) GetClientRect(&client);
  *cw = client.Width();
  *ch = client.Height();
}

void CImageEditView::Repaint() {
  if (GetSafeHwnd() == nullptr) return;
  // No erase is asked for, because OnPaint covers the client itself; erasing first would flicker
  // during drags.
  Invalidate(FALSE);
}

// ---- the picture ------------------------------------------------------------------------------------

std::unique_ptr<CBaseImage> CImageEditView::DecodeFile() const {
  if (m_path.empty()) return nullptr;
  // The picture is edited as it is shown, upright; the save writes it so
  // (with the Orientation of its kept Exif block set to 1).
  return LoadUprightImageFile(m_path.c_str(), -1, -1, 32, true);
}

// Drops the images that hold edits before looking at the new path, so nothing of the previous
// picture can be saved under it. A successful load does not remake the display; RebuildDisplay has
// to follow.
void CImageEditView::SetPath(const char* path) {
  m_working.reset();
  m_preview.reset();
  m_kept.reset();
  if (path == nullptr || path[0] == 0) {
    m_path.clear();
    m_display.reset();
    m_shown = RECT{0, 0, 0, 0};
    return;
  }
  m_path = path;
  // The trial decode is kept as the working picture: the display is made
  // from it next, and the first edit needs it anyway.
  m_working = DecodeFile();
  if (!m_working) {
    m_display.reset();
    m_shown = RECT{0, 0, 0, 0};
  }
}

bool CImageEditView::EnsureWorkingImage() {
  // Decodes on first need, and again after DiscardPreview(true) has dropped the working picture. A
  // failed decode is not remembered, so the next call tries the file again.
  if (!m_working) m_working = DecodeFile();
  return m_working != nullptr;
}

// Gives the full picture's size, not the shown one. On false the two outputs are left as they
// were.
bool CImageEditView::GetPictureSize(int* width, int* height) {
  if (!EnsureWorkingImage()) return false;
  *width = m_working->GetWidth();
  *height = m_working->GetHeight();
  return true;
}

// Shrinks the working picture or, when there is none, a temporary decode that is released on
// return. A 4000 x 3000 picture in an 800 x 700 client becomes 800 x 600 with m_shown at (0, 50).
// Without an image m_shown is emptied, so later selections are cut to nothing.
void CImageEditView::RebuildDisplay() {
  m_display.reset();
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  std::unique_ptr<CBaseImage> decoded;
  CBaseImage* source = m_working.get();
  if (source == nullptr) {
    decoded = DecodeFile();
    source = decoded.get();
  }
  if (source != nullptr) m_display = ShrinkForDisplay(*source, cw, ch, &m_shown);
  if (!m_display) m_shown = RECT{0, 0, 0, 0};
  // The preview always has the display image's size.
  if (m_preview && (!m_display || !SameSize(*m_preview, *m_display))) m_preview.reset();
}

// ---- operations -------------------------------------------------------------------------------------

void CImageEditView::PreviewOperation(int operation, int a, int b) {
  // Scale-dependent effects run on the whole working picture and are shrunk afterwards. The others
  // take the quicker way below, straight on the display image.
  if (PreviewsAtFullResolution(operation)) {
    if (!EnsureWorkingImage()) return;
    m_preview.reset();
    std::unique_ptr<CImageBuffer> full;
    {
      std::unique_ptr<CEditWaitCursor> wait;
      if (operation == kEditOilPaint) wait = std::make_unique<CEditWaitCursor>();
      full = NewEditResult(*m_working, operation, a, b);
    }
    if (full) {
      int cw = 0, ch = 0;
      ClientSize(&cw, &ch);
      RECT shown{};
      // The place is thrown away: the result has the working picture's size, so it fits the
      // rectangle m_shown already holds.
      m_preview = ShrinkForDisplay(*full, cw, ch, &shown);
    }
    Repaint();
    return;
  }
  if (!m_display) return;
  if (!m_preview || !SameSize(*m_preview, *m_display)) {
    m_preview = std::make_unique<CImageBuffer>(m_display->GetWidth(), m_display->GetHeight(),
                                               m_display->GetBitsPerPixel());
    if (!HasPixels(*m_preview)) {
      m_preview.reset();
      return;
    }
  }
  // Starts from the display image each time, not from the last preview, so moving a slider back
  // and forth does not add up its effects.
  RunEditOperation(*m_preview, *m_display, operation, a, b);
  Repaint();
}

// Commits to the working picture and then remakes the display. A neutral edit returns 1 before
// touching anything, so a preview on screen stays as it is.
int CImageEditView::ApplyTool(int operation, int a, int b) {
  if (IsNeutralEdit(operation, a, b)) return 1;
  int result = 1;
  if (operation == kEditRedEye) {
    // The repairs are already in the working picture; giving up the copy from before them is what
    // makes them final.
    m_kept.reset();
  } else if (operation == kEditResize) {
    result = CropOrResize(false, a, b);
  } else if (operation == kEditCrop) {
    result = CropOrResize(true, 0, 0);
  } else if (EnsureWorkingImage()) {
    m_display.reset();
    m_preview.reset();
    std::unique_ptr<CEditWaitCursor> wait;
    if (operation == kEditOilPaint) wait = std::make_unique<CEditWaitCursor>();
    // The working picture is replaced only when a result was made; if memory runs out, it stays
    // and the display is remade from it.
    if (std::unique_ptr<CImageBuffer> edited = NewEditResult(*m_working, operation, a, b)) m_working = std::move(edited);
  }
  RebuildDisplay();
  Repaint();
  return result;
}

// The order matters: dropAll clears the working picture first, then a kept copy, if there is one,
// takes its place. With neither, m_working stays null and RebuildDisplay decodes the file just for
// showing.
void CImageEditView::DiscardPreview(bool dropAll) {
  if (dropAll) {
    m_working.reset();
    m_display.reset();
  }
  m_preview.reset();
  if (m_kept) m_working = std::move(m_kept);
  RebuildDisplay();
  Repaint();
}

// Leaves the display to the caller: on success the shrunk images are dropped here and ApplyTool
// rebuilds them.
int CImageEditView::CropOrResize(bool crop, int width, int height) {
  if (!EnsureWorkingImage()) return 0;
  if (crop) {
    if (!m_tracker) return 0;
    const RECT selection = NormalizedRect(m_tracker->m_rect);
    // An empty selection means there is nothing to crop, which counts as done and not as a
    // failure.
    if (IsRectEmptyArea(selection)) return 1;
    if (!m_preview || m_preview->GetWidth() <= 0) return 1;
    // Picture pixels per shown pixel: a picture 4000 wide shown at 800 gives 5, so a selection 200
    // wide covers about 1000 picture pixels.
    const double scale = static_cast<double>(m_working->GetWidth()) / m_preview->GetWidth();
    const RECT part = SelectionToPicture(selection, m_shown, scale, m_working->GetWidth(), m_working->GetHeight());
    if (IsRectEmptyArea(part)) return 1;
    std::unique_ptr<CBaseImage> cropped =
        CropImage(*m_working, part.left, part.top, part.Width(), part.Height());
    if (!cropped) return 1;
    m_display.reset();
    m_preview.reset();
    m_working = std::move(cropped);
    // The old selection was placed on the uncropped picture and would mean another area on the new
    // one.
    m_tracker->m_rect = RECT{0, 0, 0, 0};
    return 1;
  }
  if (width <= 0 || height <= 0) return 1;
  std::unique_ptr<CImageBuffer> resized = m_imageMaker(width, height, m_working->GetBitsPerPixel());
  // The maker may return null or an image without pixels, and the blit may fail. All three end
  // here before m_working is replaced, so the picture survives a size too big for memory.
  if (!resized || !HasPixels(*resized) || BlitImage(*resized, nullptr, *m_working, nullptr) == 0) {
    MessageBox(GetSafeHwnd(), LoadResString(kEditImageTooBigText), "", MB_OK);
    return 0;
  }
  m_working = std::move(resized);
  m_display.reset();
  m_preview.reset();
  return 1;
}

// If the turn yields no image, the working picture stays as it was; the preview is dropped and the
// display remade either way.
void CImageEditView::Rotate(int left) {
  if (!EnsureWorkingImage()) return;
  if (std::unique_ptr<CImageBuffer> turned = RotateImage90(m_working.get(), left != 0)) m_working = std::move(turned);
  DiscardPreview(false);
}

void CImageEditView::CommitRedEye() {
  if (!m_tracker || !EnsureWorkingImage() || !m_display) return;
  const RECT selection = NormalizedRect(m_tracker->m_rect);
  if (IsRectEmptyArea(selection) || m_shown.Width() < 1) return;
  CEditWaitCursor wait;
  // Scale and picture rectangle must be worked out before the display is released below, since its
  // width is part of the scale.
  const double scale = static_cast<double>(m_working->GetWidth()) / m_display->GetWidth();
  const RECT part = SelectionToPicture(selection, m_shown, scale, m_working->GetWidth(), m_working->GetHeight());
  m_preview.reset();
  m_display.reset();
  // Copied before the first repair only, so one discard undoes all the repairs made since.
  if (!m_kept) m_kept = CloneImage(m_working.get());
  RemoveRedEye(*m_working, part);
  m_hit = kHitNothing;
  // Emptied so that another mouse release without a new selection does not repair the same place
  // again.
  m_tracker->m_rect = RECT{0, 0, 0, 0};
  RebuildDisplay();
  Repaint();
}

// ---- selection --------------------------------------------------------------------------------------

void CImageEditView::SetSelectionMode(int lock, int ratioWidth, int ratioHeight, int redEye) {
  m_redEye = redEye;
  if (m_tracker) {
    m_tracker->SetRatio(lock, ratioWidth, ratioHeight);
    FitSelectionToRatio();
  } else {
    m_tracker = std::make_unique<CCropTracker>(kCropTrackerStyle, lock, ratioWidth, ratioHeight);
    if (redEye == 0) {
      m_tracker->m_rect = CentralHalf(m_shown);
      FitSelectionToRatio();
    }
  }
  Repaint();
  if (GetSafeHwnd() != nullptr) UpdateWindow();
}

// Moves just the rectangle. The shading still shows the old place until FitSelectionToRatio or
// ShadeSelection follows.
void CImageEditView::CenterSelection() {
  if (!m_tracker || m_redEye != 0) return;
  m_tracker->m_rect = CentralHalf(m_shown);
}

void CImageEditView::FitSelectionToRatio() {
  if (!m_tracker) return;
  // Without a ratio lock the selection keeps its shape and is merely shaded again.
  if (m_tracker->GetLock() == 0) {
    if (!IsRectEmptyArea(NormalizedRect(m_tracker->m_rect))) ShadeSelection(m_tracker->m_rect, false);
    return;
  }
  RECT fitted =
      FitRectToRatio(m_tracker->m_rect, m_shown, m_tracker->GetRatioWidth(), m_tracker->GetRatioHeight());
  // Runs after the fit, because the fit sets the final size. An empty result leaves the old
  // selection and shading.
  KeepRectInside(&fitted, m_shown);
  if (!IsRectEmptyArea(fitted)) ShadeSelection(fitted, false);
}

void CImageEditView::RemoveTracker() {
  m_tracker.reset();
  m_hit = kHitNothing;
  Repaint();
}

void CImageEditView::EmptySelection() {
  if (m_tracker) m_tracker->m_rect = RECT{0, 0, 0, 0};
}

// The leading :: picks the free function; without it this method would call itself without end.
bool CImageEditView::KeepRectInside(RECT* rect, const RECT& bounds) { return ::KeepRectInside(rect, bounds); }

void CImageEditView::ShadeSelection(const RECT& rect, bool clearWhenEmpty) {
  const RECT cut = IntersectRects(NormalizedRect(rect), m_shown);
  // Stored before the display is checked, so the selection is right even when there is nothing to
  // shade.
  if (m_tracker) m_tracker->m_rect = cut;
  if (!m_display) return;
  if (!m_preview || !SameSize(*m_preview, *m_display)) {
    m_preview = std::make_unique<CImageBuffer>(m_display->GetWidth(), m_display->GetHeight(),
                                               m_display->GetBitsPerPixel());
    if (!HasPixels(*m_preview)) {
      m_preview.reset();
      return;
    }
  }
  // Starts from a clean copy each time; otherwise the shading of every mouse move would pile up.
  // This also overwrites a filter preview held in the same image.
  CopyImagePixels(*m_preview, *m_display);
  const bool empty = cut.Width() <= 0 || cut.Height() <= 0;
  if (!(clearWhenEmpty && empty)) {
    // From client to image coordinates: with m_shown.left at 50, a selection starting at 120
    // begins at column 70.
    const int x = static_cast<int>(cut.left - m_shown.left);
    const int y = static_cast<int>(cut.top - m_shown.top);
    if (m_redEye != 0) {
      BlendColorRect(*m_preview, x, y, cut.Width(), cut.Height(), kEditShadeColour, kEditShadeAlpha);
    } else {
      BlendColorOutsideRect(*m_preview, x, y, cut.Width(), cut.Height(), kEditShadeColour, kEditShadeAlpha);
    }
  }
  Repaint();
  // Paints at once instead of waiting for the queue, so the shading keeps up with the pointer.
  if (GetSafeHwnd() != nullptr) UpdateWindow();
}

// ---- mouse ------------------------------------------------------------------------------------------

bool CImageEditView::IsFreeHandleDrag() const {
  // Relies on the codes from kHitTopLeft to kHitLeft being consecutive. With a ratio lock the
  // handles go through RubberBand instead.
  return m_tracker && m_tracker->GetLock() == 0 && m_hit >= kHitTopLeft && m_hit <= kHitLeft;
}

// Decides by the place hit what the drag will do, and stores what the later moves need. The
// capture keeps moves and the release coming when the pointer leaves the canvas.
void CImageEditView::OnLButtonDown(UINT flags, POINT point) {
  CWindow::OnLButtonDown(flags, point);
  if (!m_tracker) return;
  if (GetFocus() != this) SetFocus();
  m_hit = m_tracker->HitTest(point);
  SetCapture();
  if (m_hit == kHitMiddle) {
    m_anchor = point;
    // The grip inside the selection: pressed at x 130 with the left edge at 100 it is 30, so a
    // pointer at 200 puts the edge at 170.
    m_dragOffset = POINT{point.x - m_tracker->m_rect.left, point.y - m_tracker->m_rect.top};
  } else if (m_hit == kHitNothing) {
    m_anchor = point;
  } else if (m_tracker->GetLock() != 0) {
    m_anchor = TrackerAnchorFor(NormalizedRect(m_tracker->m_rect), m_hit);
  } else {
    // A free handle: its edges follow the pointer (past the opposite edge
    // too) until the release.
    m_dragStart = m_tracker->m_rect;
    m_anchor = point;
  }
}

void CImageEditView::RubberBand(POINT point) {
  if (!m_tracker) return;
  bool valid = false;
  const RECT band = RubberBandRect(m_anchor, point, m_shown, m_tracker->GetLock(), m_tracker->GetRatioWidth(),
                                   m_tracker->GetRatioHeight(), &valid);
  // An invalid band is ignored and the last good selection stays.
  if (valid) ShadeSelection(band, false);
}

void CImageEditView::OnMouseMove(UINT flags, POINT point) {
  CWindow::OnMouseMove(flags, point);
  if (!m_tracker) return;
  if (m_redEye == 0) SetCursor(m_tracker->CursorAt(point));
  if ((flags & MK_LBUTTON) == 0) return;
  // One pixel of slack on each side: with m_shown from 100 to 500, an anchor from 99 up to 500
  // counts. This admits an anchor on the right or bottom edge, while a band begun further outside
  // selects nothing.
  const RECT inflated{m_shown.left - 1, m_shown.top - 1, m_shown.right + 1, m_shown.bottom + 1};
  const bool anchorInside = m_anchor.x >= inflated.left && m_anchor.x < inflated.right &&
                            m_anchor.y >= inflated.top && m_anchor.y < inflated.bottom;
  if (m_hit == kHitMiddle) {
    const RECT& r = m_tracker->m_rect;
    RECT moved{point.x - m_dragOffset.x, point.y - m_dragOffset.y, 0, 0};
    moved.right = moved.left + r.Width();
    moved.bottom = moved.top + r.Height();
    KeepRectInside(&moved, m_shown);
    ShadeSelection(moved, false);
  } else if (IsFreeHandleDrag()) {
    // Worked out from the selection at the press, not from the last move, so the handle can cross
    // the opposite edge and come back without drift.
    ShadeSelection(DragHandle(m_dragStart, m_hit, point), false);
  } else if (anchorInside) {
    RubberBand(point);
  }
}

// m_hit is cleared last, because the cases above still need it to know which kind of drag is
// ending.
void CImageEditView::OnLButtonUp(UINT flags, POINT point) {
  CWindow::OnLButtonUp(flags, point);
  if (m_tracker) {
    if (m_redEye != 0) {
      CommitRedEye();
    } else if (m_hit == kHitNothing && IsRectEmptyArea(NormalizedRect(RECT{m_anchor.x, m_anchor.y, point.x, point.y}))) {
      // A click without a drag removes the selection and its shading.
      m_tracker->m_rect = RECT{0, 0, 0, 0};
      ShadeSelection(m_tracker->m_rect, true);
    } else if (IsFreeHandleDrag()) {
      ShadeSelection(DragHandle(m_dragStart, m_hit, point), false);
    }
  }
  m_hit = kHitNothing;
  if (GetCapture() == this) ReleaseCapture();
}

// ---- painting ---------------------------------------------------------------------------------------

BOOL CImageEditView::OnEraseBkgnd(CDC& /*dc*/) { return TRUE; }

void CImageEditView::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  // Both the shrunk image and its place depend on the client size. RebuildDisplay also drops a
  // preview that no longer matches.
  RebuildDisplay();
  Repaint();
}

void CImageEditView::OnPaint(CDC& dc) {
  int cw = 0, ch = 0;
  ClientSize(&cw, &ch);
  // A pending preview wins over the display image; both are drawn into the same m_shown.
  CImageBuffer* picture = m_preview ? m_preview.get() : m_display.get();
  if (picture == nullptr) {
    dc.FillSolidRect(0, 0, cw, ch, kEditCanvasBackground);
    return;
  }
  const RECT& d = m_shown;
  PaintFramedPicture(dc, *picture, d, cw, ch, kEditCanvasFrameWidth, kEditCanvasFrame, kEditCanvasBackground);
  int width = 0, height = 0;
  // The size label needs a shown picture more than 150 wide and 60 high. GetPictureSize comes last
  // in the condition because it may have to decode the file.
  if (m_toolCode == kEditResize && d.left + 150 < d.right && d.bottom - 60 > d.top &&
      GetPictureSize(&width, &height)) {
    // Two ints of at most 11 characters, the 3 between them and the end mark make 26, so 32 is
    // enough.
    char text[32];
    std::snprintf(text, sizeof(text), "%d * %d", width, height);
    RECT box{d.left, d.bottom - 10, d.left + 100, d.bottom};
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &box, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  // Drawn last so that it lies on top of the picture; in red-eye mode the shading alone marks the
  // selection.
  if (m_tracker && m_redEye == 0 && !IsRectEmptyArea(NormalizedRect(m_tracker->m_rect))) m_tracker->Draw(dc);
}
