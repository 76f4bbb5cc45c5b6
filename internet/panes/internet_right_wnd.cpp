/*
 * Surrounds the browser area with navigation buttons, an address box and a painted page title, and
 * passes state both ways between them and the browser. Button commands and Enter in the address
 * box arrive in OnCommand, which drives the browser; the browser's reports come back through
 * SetAddress, SetTitle and EnableNavButton. A new title also records a visit in the history file.
 * The child windows exist from OnCreate to OnDestroy, so the methods that can be called outside
 * that span test their pointers first.
 */
#include "internet/panes/internet_right_wnd.h"

#include <chrono>

#include "imaging/display/font_text.h"
#include "internet/grabber/grab_address.h"
#include "internet/panes/history_file.h"
#include "internet/panes/ie_browser_bk_wnd.h"
#include "internet/panes/title_cut.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

const GraphControlRow* RightPaneTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
      {"Top", 3, 0, 0, 0, 0, 0},
      {"Back", 0, static_cast<std::int32_t>(kInternetBackCommand), 12402, 0, 0, 0},
      {"Forward", 0, static_cast<std::int32_t>(kInternetForwardCommand), 12403, 0, 0, 0},
      {"Stop", 0, static_cast<std::int32_t>(kInternetStopCommand), 12404, 0, 0, 0},
      {"Refresh", 0, static_cast<std::int32_t>(kInternetRefreshCommand), 12405, 0, 0, 0},
      {"Go", 0, static_cast<std::int32_t>(kInternetGoCommand), 12406, 0, 0, 0},
      {"Rect_Title", 4, 0, 0, 0, 0, 0},
      {"Rect_URL", 4, 0, 0, 0, 0, 0},
      {"LeftMargin", 3, 0, 0, 0, 0, 0},
      {"RightMargin", 3, 0, 0, 0, 0, 0},
      {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

// The address box: Enter runs Go.
class CAddressBox : public CGraphEdit {
 protected:
  // The Go command is sent, not posted, so the parent has handled it before the key goes on to the
  // base class.
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override {
    if (vk == VK_RETURN) {
      if (CWindow* parent = GetParent()) parent->SendMessage(WM_COMMAND, MAKEWPARAM(kInternetGoCommand, 0), 0);
    }
    CGraphEdit::OnKeyDown(vk, repeat, flags);
  }
};

// An address of a known service with a host (http, https, ftp, gopher,
// file with a host, mms...).
bool HasServiceAndServer(const std::string& address) {
  // The test works on a copy, so the service loop below still sees the address as it was passed
  // in.
  std::string text = address;
  if (IsFtpAddress(text)) return !text.empty() && text[0] != '/';
  static const char* const kServices[] = {"http://", "https://", "gopher://", "mms://", "news://", "file://"};
  for (const char* service : kServices) {
    if (StartsWithNoCase(address, service)) {
      const std::string rest = address.substr(std::string_view(service).size());
      return !rest.empty() && rest[0] != '/';
    }
  }
  return false;
}

// Seconds since the system clock's epoch, the same scale the history tree's default clock uses, so
// that recorded visits can be set against its time.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

CInternetRightWnd::CInternetRightWnd(InternetPaneServices services)
    : CGraphWnd(kSection, RightPaneTable()), m_services(std::move(services)) {}

// Called here so that this class's OnDestroy still runs; once this destructor is over, the
// override is out of reach.
CInternetRightWnd::~CInternetRightWnd() { DestroyWindow(); }

int CInternetRightWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) != 0) return -1;
  RECT view{};
  if (!GetLayout().FindRect("ViewRect", &view)) return -1;
  m_area = std::make_unique<CIEBrowserBkWnd>(this, m_services.downloads);
  if (!m_area->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, view, kBrowserAreaId)) return -1;
  RECT url{};
  if (!GetLayout().FindRect("Rect_URL", &url)) return -1;
  m_addressBox = std::make_unique<CAddressBox>();
  if (!m_addressBox->CreateAt(this, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, url, kAddressBoxId)) return -1;
  InitLogFont(&m_titleFont, -10, FW_NORMAL, DEFAULT_CHARSET, 0, 0, 6, 0, "Tahoma");
  // Replaces the FW_NORMAL weight given just above. Both the title font and the address box's font
  // are made from this one description, so the change has to come before either is created.
  m_titleFont.lfWeight = 100;  // thin
  m_font = CFont::CreateFontIndirect(m_titleFont);
  m_addressBox->SetFont(m_titleFont);
  // Remembers the design gap between the address box and the Go button for OnSize. With the box
  // ending at 494 and Go starting at 500 the gap is 6; without a Go element it stays 0.
  if (CGraphElement* go = GetLayout().FindButtonElement("Go")) m_goGap = go->GetRect().left - url.right;
  // Going home comes last because the browser reports its address and title to this pane, and by
  // now the address box and the fonts are ready to take them.
  if (CIEBrowser* browser = m_area->GetBrowser()) {
    browser->SetHomePage(m_services.homePage);
    browser->GoHome();
  }
  return 0;
}

// The child windows go before the base handles the message, and each pointer is null afterwards,
// which is what the tests in the other methods rely on.
void CInternetRightWnd::OnDestroy() {
  if (m_showLeft) m_showLeft->DestroyWindow();
  m_showLeft.reset();
  if (m_area) m_area->DestroyWindow();
  m_area.reset();
  if (m_addressBox) m_addressBox->DestroyWindow();
  m_addressBox.reset();
  CGraphWnd::OnDestroy();
}

BOOL CInternetRightWnd::OnEraseBkgnd(CDC&) { return FALSE; }

void CInternetRightWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT view{};
  if (m_area && GetLayout().FindRect("ViewRect", &view)) {
    m_area->MoveWindow(view.left, view.top, std::max(0, cx - static_cast<int>(view.left)),
                       std::max(0, cy - static_cast<int>(view.top)), FALSE);
  }
  RECT url{};
  CWindow* go = GetLayout().FindButton("Go");
  if (m_addressBox && go && GetLayout().FindRect("Rect_URL", &url)) {
    RECT goRect{};
    // The button's place is read from its window after the base's OnSize, so a move made there
    // counts. The box then fills the room up to the button: with Go at 600, a gap of 6 and a left
    // edge of 60, its width is 534.
    go->GetWindowRect(&goRect);
    ScreenToClient(&goRect);
    const int width = std::max(0, static_cast<int>(goRect.left) - m_goGap - static_cast<int>(url.left));
    m_addressBox->MoveWindow(url.left, url.top, width, url.bottom - url.top, TRUE);
    m_addressBox->ShowWindow(SW_SHOW);
  }
}

// The title's place is pieced together from three controls: the left edge of Rect_Title, the top
// of Back, the right edge of the address box, and a bottom 4 pixels above Rect_Title. When one is
// absent the result is an empty rectangle, which OnPaint and SetTitle detect by comparing right
// with left.
RECT CInternetRightWnd::TitleRect() const {
  RECT title{};
  CWindow* back = GetLayout().FindButton("Back");
  if (!m_addressBox || !back || !GetLayout().FindRect("Rect_Title", &title)) return RECT{};
  RECT backRect{};
  back->GetWindowRect(&backRect);
  ScreenToClient(&backRect);
  RECT box{};
  m_addressBox->GetWindowRect(&box);
  ScreenToClient(&box);
  return RECT{title.left, backRect.top, box.right, title.top - 4};
}

void CInternetRightWnd::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT label{};
  if (!m_area || !GetLayout().FindRect("Rect_Title", &label)) return;
  CFont* old = dc.SelectObject(m_font.get());
  dc.SetBkMode(TRANSPARENT);
  dc.DrawText(LoadResString(13193), &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  RECT title = TitleRect();
  if (title.right > title.left) {
    const int width = title.right - title.left;
    if (dc.GetTextExtent(m_title).cx > width) {
      TEXTMETRIC metrics{};
      dc.GetTextMetrics(&metrics);
      // The cut text replaces the stored title, so the next paint at this width has nothing to
      // shorten. GetTitle returns the cut text until SetTitle stores a new one.
      m_title = CutTitleToWidth(m_title, width, metrics.tmAveCharWidth);
    }
    dc.DrawText(m_title, &title, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  // The pane owns m_font, so the device context must get its former font back and not keep a
  // handle that may be deleted later.
  dc.SelectObject(old);
}

void CInternetRightWnd::SetTitle(const std::string& title) {
  m_title = title;
  const RECT rect = TitleRect();
  if (rect.right > rect.left) InvalidateRect(&rect, TRUE);
  // The visit is recorded in the same call that stores the title, before a later paint can shorten
  // it.
  RecordVisit();
}

// Updates the stored address, the box and the grab command together, so they agree after each
// report.
void CInternetRightWnd::SetAddress(const std::string& address) {
  if (address.empty()) return;
  m_address = address;
  if (m_addressBox) m_addressBox->SetWindowText(address);
  const bool grab = HasServiceAndServer(address) && address != "about:blank";
  if (m_services.enableGrab) m_services.enableGrab(grab);
}

void CInternetRightWnd::RecordVisit() {
  if (!m_services.history || !m_area || !m_area->GetBrowser()) return;
  // The address comes from the browser and not from m_address, because Go puts typed text there
  // before any page has loaded.
  const std::string shown = m_area->GetBrowser()->GetLocationURL();
  if (shown.empty() || shown == "about:blank") return;
  m_services.history->Append({NowSeconds(), shown, m_title}, NowSeconds());
}

// A value of 1 means Back and any other value means Forward. Nothing changes unless both buttons
// are found.
void CInternetRightWnd::EnableNavButton(int which, bool enable) {
  auto* back = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("Back"));
  auto* forward = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("Forward"));
  if (!back || !forward) return;
  (which == 1 ? back : forward)->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

void CInternetRightWnd::OpenUrl(const std::string& address) {
  if (!m_area) return;
  if (CIEBrowser* browser = m_area->GetBrowser()) browser->Navigate(address);
  m_area->PruneDownloadList();
}

BOOL CInternetRightWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  CIEBrowser* browser = m_area ? m_area->GetBrowser() : nullptr;
  switch (LOWORD(wParam)) {
    case kInternetBackCommand:
      if (browser) browser->GoBack();
      if (m_area) m_area->PruneDownloadList();
      return TRUE;
    case kInternetForwardCommand:
      if (browser) browser->GoForward();
      if (m_area) m_area->PruneDownloadList();
      return TRUE;
    case kInternetStopCommand:
      if (browser) browser->Stop();
      return TRUE;
    case kInternetRefreshCommand:
      if (browser) browser->Refresh();
      return TRUE;
    case kInternetGoCommand:
      // Takes the typed text without going through SetAddress, so the grab command keeps its state
      // until an address is reported. Without a box the last address is opened again.
      if (m_addressBox) m_address = m_addressBox->GetWindowText();
      OpenUrl(m_address);
      return TRUE;
    case kInternetSearchCommand:
      OpenUrl("http://www.google.com/");
      return TRUE;
    case kInternetShowLeftCommand:
      if (m_services.refreshModuleView) m_services.refreshModuleView(1);
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CInternetRightWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

// The button is made on first use and afterwards just hidden and shown again. It needs this pane's
// window as its parent, so a call before creation does nothing.
void CInternetRightWnd::ShowLeftButton() {
  if (m_showLeft && m_showLeft->GetSafeHwnd()) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
    return;
  }
  if (!GetSafeHwnd()) return;
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(kInternetShowLeftCommand));
  m_showLeft->LoadImages({}, "ShowLeft");
  m_showLeft->SetToolTip(12735);
  m_showLeft->CreateAt(this, 5, 0);
}

void CInternetRightWnd::HideLeftButton() {
  if (!m_showLeft || !m_showLeft->GetSafeHwnd()) return;
  m_showLeft->ShowWindow(SW_HIDE);
  m_showLeft->EnableWindow(FALSE);
}

void CInternetRightWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Back", "Forward", "Stop", "Refresh", "Go"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
  if (m_addressBox) focus.AddControl(this, m_addressBox.get(), m_addressBox.get());
}
