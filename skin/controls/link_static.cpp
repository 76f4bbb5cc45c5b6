/*
 * Measures, places and draws a one-line hyperlink text. Create stores the id, rectangle and text
 * before it makes the window, because OnCreate already measures the text and moves the control.
 * Mouse moves and leaving only switch the hover state that OnPaint reads for colour and underline,
 * and releasing the button posts the notification.
 */
#include "skin/controls/link_static.h"

#include <memory>

#include "imaging/display/font_text.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"

namespace {

constexpr char kCutSuffix[] = "...\"";
constexpr int kRightInset = 20;

// The length of the UTF-8 sequence that starts with `lead`.
std::size_t SequenceLength(unsigned char lead) {
  // The top bits of the lead byte give the length: 0xC3 means 2 and 0xE2 means 3. A continuation
  // byte or an invalid lead counts as 1, so the caller's loop still advances.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

CLinkStatic::CLinkStatic(COLORREF background, COLORREF text, COLORREF hoverText)
    : m_textColour(text), m_background(background), m_hoverColour(hoverText) {}

CLinkStatic::~CLinkStatic() { DestroyWindow(); }

BOOL CLinkStatic::Create(std::string_view text, DWORD style, const RECT& rect, CWindow* parent, UINT id) {
  m_id = id;
  m_createRect = rect;
  m_text = std::string(text);
  return CWindow::Create(parent, style, rect, id, text);
}

void CLinkStatic::SetNotify(HWND window, UINT message) {
  m_notifyWindow = window;
  m_notifyMessage = message;
}

int CLinkStatic::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, 0, 0, kDefaultFaceName);
  SetCursor(IDC_HAND);
  MeasureAndPlace();
  return result;
}

void CLinkStatic::MeasureAndPlace() {
  std::unique_ptr<CDC> dc = CDC::CreateCompatibleDC(nullptr);
  if (!dc) return;
  LOGFONT font = m_font;
  font.lfWeight = FW_NORMAL;
  font.lfUnderline = 1;
  std::unique_ptr<CFont> made = CFont::CreateFontIndirect(font);
  CFont* old = made ? dc->SelectObject(made.get()) : nullptr;
  int width = dc->GetTextExtent(m_text).cx;
  if (width > kLinkTextMaxWidth) {
    const int suffix = dc->GetTextExtent(kCutSuffix).cx;
    std::string kept;
    width = 0;
    for (std::size_t at = 0; at < m_text.size();) {
      const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(m_text[at])), m_text.size() - at);
      const std::string next = kept + m_text.substr(at, length);
      const int nextWidth = dc->GetTextExtent(next).cx;
      // Room for the suffix is held back: with a suffix of 15 pixels the kept text stays narrower
      // than 285.
      if (nextWidth + suffix >= kLinkTextMaxWidth) break;
      kept = next;
      width = nextWidth;
      at += length;
    }
    // The stored text itself is shortened, so a later call measures the cut text and cannot bring
    // back the rest.
    m_text = kept + kCutSuffix;
    SetWindowText(m_text);
  }
  if (old != nullptr) dc->SelectObject(old);
  m_measured = width;
  RECT placed = m_createRect;
  if ((m_format & DT_RIGHT) != 0) {
    // With a right edge of 500 and a width of 120 the left edge becomes 360.
    placed.left = m_createRect.right - width - kRightInset;
  } else {
    placed.right = m_createRect.left + width;
  }
  if (GetSafeHwnd() != nullptr) {
    MoveWindow(placed);
    ShowWindow(SW_SHOW);
  }
}

void CLinkStatic::OnPaint(CDC& dc) {
  RECT client{};
  GetClientRect(&client);
  dc.FillSolidRect(client, m_background);
  LOGFONT font = m_font;
  font.lfWeight = FW_NORMAL;
  font.lfUnderline = m_hovered != 0 ? 0 : static_cast<BYTE>(m_underline);
  std::unique_ptr<CFont> made = CFont::CreateFontIndirect(font);
  CFont* old = made ? dc.SelectObject(made.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc.SetTextColor(m_hovered != 0 ? m_hoverColour : m_textColour);
  dc.DrawText(m_text, &client, m_format);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  if (old != nullptr) dc.SelectObject(old);
}

void CLinkStatic::OnMouseMove(UINT /*flags*/, POINT /*point*/) {
  // Only the first move over the control repaints it, while the request for the leave message is
  // renewed on every move.
  if (m_hovered == 0) {
    m_hovered = 1;
    Invalidate(FALSE);
  }
  TrackMouseLeave();
}

void CLinkStatic::OnMouseLeave() {
  m_hovered = 0;
  Invalidate(FALSE);
}

void CLinkStatic::OnLButtonUp(UINT flags, POINT point) {
  m_hovered = 0;
  Invalidate(FALSE);
  if (m_notifyWindow != nullptr && m_notifyMessage != 0) {
    RECT screen{};
    GetWindowRect(&screen);
    // Left 200 and bottom 150 give 0x00C80096. The mask stops the sign bits of a negative bottom
    // from overwriting the left part.
    const LPARAM packed = static_cast<LPARAM>((static_cast<std::uint32_t>(screen.left) << 16) |
                                              (static_cast<std::uint32_t>(screen.bottom) & 0xFFFF));
    ::PostMessage(m_notifyWindow, m_notifyMessage, m_id, packed);
  }
  CWindow::OnLButtonUp(flags, point);
}
