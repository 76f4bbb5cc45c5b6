// Printing the grid page by page into a print job.
#include <cstring>
#include <ctime>

#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/print/print_job.h"
#include "resources/strings/app_title.h"
#include "skin/grid/grid_ctrl.h"
#include "skin/pages/skin_resources.h"

namespace {


// Computes a * b / c to the nearest integer for positive values, with a 64-bit product so that it
// cannot overflow. For 10, 3 and 4 it gives (30 + 2) / 4 = 8. A zero divisor yields -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  return static_cast<int>((static_cast<long long>(a) * b + (c / 2)) / c);
}

void PrintLine(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

// A negative height asks for a character height rather than a cell height. The structure starts
// zeroed, so the bounded copy leaves the face name terminated.
LOGFONT PrintLogFont() {
  LOGFONT lf{};
  lf.lfHeight = -9;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::strncpy(lf.lfFaceName, "Times New Roman", LF_FACESIZE - 1);
  return lf;
}

}  // namespace

// Sets the font and measurements that OnPrint, FirstRowOfPage and the header and footer rely on,
// so it must run before them. If the font cannot be made, m_printFont is null and OnPrint draws
// nothing.
void CGridCtrl::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || m_rows <= m_fixedRows) return;
  m_printFont = CFont::CreateFontIndirect(PrintLogFont());
  if (!m_printFont) return;
  CFont* old = dc->SelectObject(m_printFont.get());
  const SIZE extent = dc->GetTextExtent("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ");
  m_charWidth = extent.cx / 52;
  m_charHeight = extent.cy;
  m_pageWidth = dc->GetDeviceCaps(HORZRES);
  m_pageHeight = dc->GetDeviceCaps(VERTRES);
  // The logical page is as wide as the grid plus four character widths on each side. Its height
  // follows the device's proportions, so the grid is scaled evenly: a width of 1000 on a 2000 by
  // 3000 device gives a height of 1500.
  m_paperWidth = static_cast<int>(GetVirtualWidth()) + 8 * m_charWidth;
  m_paperHeight = MulDiv(m_paperWidth, m_pageHeight, m_pageWidth);
  // The six character heights are two for the header, a blank one below it, a blank one above the
  // footer and two for the footer.
  m_pageBodyHeight = m_paperHeight - 6 * m_charHeight - GetFixedRowHeight();
  UINT pages = 1;
  int sum = 0;
  // A row that would overflow the body starts the next page, and its height opens the new sum.
  // With a body of 100 and three rows of 40, the third brings the sum to 120, so it begins page 2
  // with a sum of 40.
  for (int row = m_fixedRows; row < m_rows; ++row) {
    sum += GetRowHeight(row);
    if (sum > m_pageBodyHeight) {
      ++pages;
      sum = GetRowHeight(row);
    }
  }
  info->SetMaxPage(pages);
  info->m_nCurPage = 1;
  if (old) dc->SelectObject(old);
}

// Repeats the page-breaking walk of OnBeginPrinting, so the two must keep the same overflow test.
// Page 1 skips the loop and gives the first non-fixed row; a page beyond the last gives m_rows.
int CGridCtrl::FirstRowOfPage(UINT page) const {
  UINT current = 1;
  int sum = 0;
  int row = m_fixedRows;
  for (; row < m_rows && current < page; ++row) {
    sum += GetRowHeight(row);
    if (sum > m_pageBodyHeight) {
      ++current;
      if (current == page) break;
      sum = GetRowHeight(row);
    }
  }
  return row;
}

void CGridCtrl::OnPrint(CDC* dc, CPrintInfo* info) {
  if (!dc || !info || !m_printFont) return;
  CFont* old = dc->SelectObject(m_printFont.get());
  // The extents take effect only in a mapping mode that allows scaling, so the mode is set first.
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(m_paperWidth, m_paperHeight);
  dc->SetViewportExt(m_pageWidth, m_pageHeight);
  // A negative origin moves the drawing right, so logical x 0 falls four character widths in from
  // the left edge.
  dc->SetWindowOrg(-4 * m_charWidth, 0);

  // Header, then a blank line.
  info->m_rectDraw = RECT{0, 0, m_paperWidth - 8 * m_charWidth, 2 * m_charHeight};
  PrintHeader(dc, info);
  // Each section draws from y 0 and is placed by lowering the origin. With a character height of
  // 10 this is -30, which puts the heading rows 30 units below the top.
  int originY = -(2 * m_charHeight) - m_charHeight;
  dc->SetWindowOrg(-4 * m_charWidth, originY);

  // Heading rows.
  info->m_rectDraw.bottom = GetFixedRowHeight();
  PrintHeadingRows(dc, info);
  originY -= GetFixedRowHeight();
  dc->SetWindowOrg(-4 * m_charWidth, originY);

  // The page's rows, all columns from column 0.
  CPen pen(PS_SOLID, 0, m_gridColour);
  CPen* oldPen = dc->SelectObject(&pen);
  const int first = FirstRowOfPage(info->m_nCurPage);
  int y = 0;
  for (int row = first; row < m_rows; ++row) {
    const int height = GetRowHeight(row);
    // Matches the overflow test in FirstRowOfPage, so this page stops at the row where the next
    // one starts.
    if (y + height > m_pageBodyHeight) break;
    int x = 0;
    for (int col = 0; col < m_cols; ++col) {
      const int width = GetColumnWidth(col);
      // The right and bottom edges are inclusive: a column 50 wide at x 0 covers 0 to 49, and the
      // next starts at 50.
      const RECT rect{x, y, x + width - 1, y + height - 1};
      DrawCell(*dc, row, col, rect);
      // Mode 1 draws horizontal lines, 2 vertical lines and 3 both.
      if (m_gridLines == 1 || m_gridLines == 3) {
        PrintLine(*dc, col == 0 ? rect.left - 1 : rect.left, rect.bottom, rect.right, rect.bottom);
        // Row 0 is reached here only when the grid has no fixed rows; otherwise PrintHeadingRows
        // has drawn this top line.
        if (row == 0) PrintLine(*dc, rect.left, rect.top, rect.right, rect.top);
      }
      if (m_gridLines == 2 || m_gridLines == 3) {
        PrintLine(*dc, rect.right, row == first ? rect.top : rect.top - 1, rect.right, rect.bottom);
        if (col == 0) PrintLine(*dc, rect.left, rect.top, rect.left, rect.bottom);
      }
      x += width;
    }
    y += height;
  }
  // The pen is a local object, so it is deselected before it is destroyed.
  dc->SelectObject(oldPen);

  // Footer.
  info->m_rectDraw.bottom = 2 * m_charHeight;
  // Puts y 0 two character heights above the bottom of the logical page.
  dc->SetWindowOrg(-4 * m_charWidth, 2 * m_charHeight - m_paperHeight);
  PrintFooter(dc, info);
  dc->SetWindowOrg(0, 0);
  if (old) dc->SelectObject(old);
}

// Draws the fixed rows from y 0, relying on the origin OnPrint has set. It runs for each page, so
// the headings repeat.
void CGridCtrl::PrintHeadingRows(CDC* dc, CPrintInfo*) {
  int y = 0;
  for (int row = 0; row < m_fixedRows; ++row) {
    int x = 0;
    const int height = GetRowHeight(row);
    for (int col = 0; col < m_cols; ++col) {
      const int width = GetColumnWidth(col);
      const RECT rect{x, y, x + width - 1, y + height - 1};
      DrawFixedCell(*dc, row, col, rect);
      if (m_gridLines == 1 || m_gridLines == 3) {
        PrintLine(*dc, col == 0 ? rect.left - 1 : rect.left, rect.bottom, rect.right, rect.bottom);
        if (row == 0) PrintLine(*dc, rect.left, rect.top, rect.right, rect.top);
      }
      if (m_gridLines == 2 || m_gridLines == 3) {
        PrintLine(*dc, rect.right, row == 0 ? rect.top : rect.top - 1, rect.right, rect.bottom);
        if (col == 0) PrintLine(*dc, rect.left, rect.top, rect.left, rect.bottom);
      }
      x += width;
    }
    y += height;
  }
}

// Uses a bold copy of the print font. If that cannot be made, the text is drawn in the font
// OnPrint has already selected.
void CGridCtrl::PrintHeader(CDC* dc, CPrintInfo* info) {
  LOGFONT bold = m_printFont->GetLogFont();
  bold.lfWeight = FW_BOLD;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(bold);
  CFont* old = font ? dc->SelectObject(font.get()) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  RECT rect = info->m_rectDraw;
  dc->DrawText(LoadSkinText(kAppNameStringId), &rect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The caption of the nearest ancestor that has one.
  std::string caption;
  for (CWindow* window = GetParent(); window; window = window->GetParent()) {
    caption = window->GetWindowText();
    if (!caption.empty()) break;
  }
  // A fresh copy is taken because DrawText receives a pointer to the rectangle, while the rule
  // below still needs the original.
  rect = info->m_rectDraw;
  dc->DrawText(caption, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = dc->SelectObject(&black);
  PrintLine(*dc, info->m_rectDraw.left, info->m_rectDraw.bottom, info->m_rectDraw.right, info->m_rectDraw.bottom);
  dc->SelectObject(oldPen);
  if (old) dc->SelectObject(old);
}

void CGridCtrl::PrintFooter(CDC* dc, CPrintInfo* info) {
  RECT rect = info->m_rectDraw;
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = dc->SelectObject(&black);
  // The rule is drawn before the rectangle moves down half a character height, which leaves a gap
  // above the text.
  PrintLine(*dc, rect.left, rect.top, rect.right, rect.top);
  dc->SelectObject(oldPen);
  LOGFONT bold = m_printFont->GetLogFont();
  bold.lfWeight = FW_BOLD;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(bold);
  CFont* old = font ? dc->SelectObject(font.get()) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  rect.top += m_charHeight / 2;
  rect.bottom += m_charHeight / 2;
  char page[64];
  std::snprintf(page, sizeof(page), "Page %u of %u", info->m_nCurPage, info->m_nMaxPage);
  // The page number and the time share one line, aligned left and right, each with its own copy of
  // the rectangle.
  RECT left = rect;
  dc->DrawText(page, &left, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  char when[128] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(when, sizeof(when), "%c", &local);
  RECT right = rect;
  dc->DrawText(when, &right, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  if (old) dc->SelectObject(old);
}

// Dropping the font also makes a later OnPrint return at once until OnBeginPrinting runs again.
void CGridCtrl::OnEndPrinting(CDC*, CPrintInfo*) { m_printFont.reset(); }
