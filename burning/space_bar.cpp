/*
 * Paints a horizontal gauge of a project's size against a disc's capacity. The setters only store
 * figures; OnPaint turns them into pixels through m_scale, which SetCapacity works out from the
 * overburn flag. One disc gives a single segment, several discs give one each with separators and
 * labels, and with overburn the excess and a capacity marker are drawn on top. Pictures are
 * stretched through a column cache that LoadBitmaps empties.
 */
#include "burning/space_bar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "imaging/codecs/image_files.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/base_image.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"

namespace {

// A negative height asks for the height of the characters themselves; a positive one would mean
// the whole cell with its leading.
constexpr LONG kLabelHeight = -11;
constexpr UINT kLabelFormat = DT_CENTER | DT_BOTTOM | DT_SINGLELINE;  // 0x29

std::unique_ptr<CBaseImage> LoadPicture(const std::string& folder, const char* name) {
  const std::string path = folder + name;
  return LoadImageFile(path.c_str(), -1, -1, 0, 32, false);
}

// value x width / scale in whole pixels.
int Pixels(std::int64_t value, int width, int scale) {
  // The product is formed in 64 bits and the fraction is dropped: 350 at a scale of 714 on 200
  // pixels gives 98. A scale of 0 gives 0 instead of a division by zero.
  return scale > 0 ? static_cast<int>(value * width / scale) : 0;
}

}  // namespace

CSpaceBar::CSpaceBar() = default;

CSpaceBar::~CSpaceBar() { DestroyWindow(); }

void CSpaceBar::LoadBitmaps(std::string_view folder) {
  std::string base(folder);
  if (base.empty() || base.back() != '/') base += '/';
  // The cache is keyed by picture address, and a new picture may land on the address of a freed
  // one; a kept column would then show the old picture.
  m_columns.clear();
  m_usedImage = LoadPicture(base, "New_Content.bmp");
  m_overImage = LoadPicture(base, "Out_of_Space.bmp");
  m_lineImage = LoadPicture(base, "Short_line.bmp");
  m_backImage = LoadPicture(base, "Space_Bar_Bk.bmp");
}

void CSpaceBar::InitLabelFont() {
  RECT client{};
  if (GetSafeHwnd()) GetClientRect(&client);
  m_labelFont = LOGFONT{};
  // A client 16 pixels high gives -6, and without a window the height is 2. DrawLabel puts its own
  // height in place of this one.
  m_labelFont.lfHeight = 2 - (client.bottom - client.top) / 2;
  m_labelFont.lfWeight = FW_NORMAL;
  m_labelFont.lfCharSet = 1;
  m_labelFont.lfOutPrecision = 2;
  m_labelFont.lfClipPrecision = 4;
  m_font.reset();
}

void CSpaceBar::SetCapacity(int capacity) {
  m_capacity = capacity;
  // The fraction is cut off: 700 gives 714, or 735 with overburn.
  m_scale = static_cast<int>(capacity * (m_overburn ? 1.05 : 1.02));
}

bool CSpaceBar::SetTexts(std::string_view caption, std::string_view freeText, float lastDiscSize) {
  if (!GetSafeHwnd()) return false;
  m_caption = caption;
  m_freeText = freeText;
  m_lastDiscSize = lastDiscSize;
  Invalidate(FALSE);
  return true;
}

// Up to 5 discs read "Disc1", "Disc2"; 6 to 20 show plain numbers. From 21 to 50 only the first
// five and the last are labelled, above 50 only the last: of 30 discs, 1 to 5 and 30. A single
// disc has no label.
std::string CSpaceBar::DiscLabel(unsigned index, unsigned count) {
  char text[32] = {};
  if (count > 10 && index == count) {
    std::snprintf(text, sizeof(text), "%u", index);
  } else if (count >= 2 && count <= 5) {
    std::snprintf(text, sizeof(text), "Disc%u", index);
  } else if ((count >= 6 && count <= 20) || (count >= 21 && count <= 50 && index <= 5)) {
    std::snprintf(text, sizeof(text), "%u", index);
  }
  return text;
}

// TRUE reports the background as done, which avoids flicker; OnPaint covers the whole client area
// itself.
BOOL CSpaceBar::OnEraseBkgnd(CDC&) { return TRUE; }

void CSpaceBar::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  Invalidate(FALSE);
}

void CSpaceBar::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left;
  if (width <= 0 || client.bottom <= client.top) return;
  // The window is never erased: without its picture the background is
  // painted plain so that no earlier bar shows through.
  if (m_backImage) {
    StretchImageToDC(*m_backImage, dc, client);
  } else {
    dc.FillSolidRect(client, m_backColour);
  }
  int left = client.left;
  if (m_used != 0) {
    const int overflow = m_used > m_capacity ? m_used - m_capacity : 0;
    const int usedPart = m_used > m_capacity ? m_capacity : m_used;
    if (m_discCount <= 1) {
      // At least one pixel, so that a tiny project still shows.
      const int segment = std::max(Pixels(usedPart, width, m_scale), 1);
      FillSegment(dc, client, left, left + segment, m_usedImage.get(), m_usedColour, true);
      left += segment;
    } else {
      const std::int64_t others = m_discCount - 1;
      // The full discs are measured together and share the result, so they come out equally wide:
      // two of 700 at a scale of 2142 on 200 pixels give 130, thus 65 each.
      const int full = static_cast<int>(Pixels(others * m_discCapacity, width, m_scale) / others);
      const int last = m_scale > 0 ? static_cast<int>(width * m_lastDiscSize / m_scale) : 0;
      // FillSegment raises the counter before it labels, so each paint has to start again from 0.
      m_discCounter = 0;
      for (std::int64_t disc = 0; disc < others; ++disc) {
        FillSegment(dc, client, left, left + full, m_usedImage.get(), m_usedColour, false);
        left += full;
      }
      FillSegment(dc, client, left, left + last, m_usedImage.get(), m_usedColour, true);
    }
    if (overflow != 0 && m_overburn) {
      const int segment = std::max(Pixels(overflow, width, m_scale), 1);
      // Excess beyond the scale is cut at the edge: 900 on a capacity of 700 with overburn, 200
      // pixels wide, would run from 190 to 244 and stops at 200.
      const int right = std::min(left + segment, static_cast<int>(client.right));
      if (m_overImage) {
        FillColumns(dc, *m_overImage, left, right, client);
      } else if (right > left) {
        dc.FillSolidRect(left, client.top, right - left, client.bottom - client.top, m_overColour);
      }
    }
  }
  if (m_overburn) {
    // Drawn after the segments, or they would cover it.
    const int x = client.left + Pixels(m_capacity, width, m_scale);
    if (m_lineImage) {
      StretchImageToDC(*m_lineImage, dc, RECT{x, client.top, x + 1, client.bottom});
    } else {
      dc.FillSolidRect(x, client.top, 1, client.bottom - client.top, m_markerColour);
    }
  }
}

// The picture stretched into each one-pixel column of [left, right): the
// picture is stretched once into a column of its own (per picture and bar
// height), which is then stretched across the segment.
void CSpaceBar::FillColumns(CDC& dc, CBaseImage& image, int left, int right, const RECT& client) {
  if (right <= left) return;
  const int height = client.bottom - client.top;
  ColumnCache& column = m_columns[&image];
  if (!column.dc || column.height != height) {
    // Replacing the DC first releases the old bitmap, which GDI would not delete while it is still
    // selected.
    column.dc = CDC::CreateCompatibleDC(nullptr);
    column.bitmap = CBitmap::CreateBitmap(1, height, 1, 32, nullptr);
    column.height = height;
    if (!column.dc || !column.bitmap) {
      // Without a DC the entry counts as empty, so the next paint tries again.
      column.dc.reset();
      return;
    }
    column.dc->SelectObject(column.bitmap.get());
    StretchImageToDC(image, *column.dc, RECT{0, 0, 1, height});
  }
  dc.StretchBlt(left, client.top, right - left, height, column.dc.get(), 0, 0, 1, height, SRCCOPY);
}

void CSpaceBar::FillSegment(CDC& dc, const RECT& client, int left, int right, CBaseImage* image, COLORREF colour,
                            bool lastDisc) {
  const bool several = m_discCount >= 2;
  if (several) ++m_discCounter;
  // With several discs the last pixel is left for the separator: [0, 65) is filled up to 64 and
  // the line stands at 64.
  const int end = several ? right - 1 : right;
  int x = left;
  if (image) {
    FillColumns(dc, *image, left, end, client);
    x = std::max(left, end);
  } else if (end > left) {
    dc.FillSolidRect(left, client.top, end - left, client.bottom - client.top, colour);
    x = end;
  }
  if (!several) return;
  if (m_discCounter < m_discCount) {
    if (m_lineImage) {
      FillColumns(dc, *m_lineImage, x, x + 1, client);
    } else {
      dc.FillSolidRect(x, client.top, 1, client.bottom - client.top, m_markerColour);
    }
  }
  // The last disc's label is centred in all the space that remains, since its fill may be too
  // narrow for text.
  DrawLabel(dc, RECT{left, client.top, lastDisc ? client.right : right, client.bottom});
}

void CSpaceBar::DrawLabel(CDC& dc, const RECT& box) {
  std::string label = DiscLabel(m_discCounter, m_discCount);
  if (label.empty()) return;
  if (!m_font) {
    LOGFONT font = m_labelFont;
    font.lfHeight = kLabelHeight;
    m_font = CFont::CreateFontIndirect(font);
  }
  // The DC belongs to the caller and m_font to the bar, so the earlier font is put back below.
  CFont* old = m_font ? dc.SelectObject(m_font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  RECT rect = box;
  dc.DrawText(label, &rect, kLabelFormat);
  dc.SetBkMode(oldMode);
  if (old) dc.SelectObject(old);
}
