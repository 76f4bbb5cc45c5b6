/*
 * Two windows that show the store's messages in an embedded browser: one pages through news or
 * shows the merged features, the other shows the merged solutions. Both open on a default page,
 * register with the store, show what it already holds and load again when WM_MESSAGES_MERGED
 * arrives. The message page keeps its index, the count and the furthest index fetched, which
 * decide between browser history and a new fetch. Both hold the store as a plain pointer, so it
 * must outlive their windows.
 */
#include "internet/messageboard/promotion_pages.h"

#include "idl/messages.h"
#include "internet/browser/ie_browser.h"
#include "internet/messageboard/message_store.h"
#include "resources/strings/string_table.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr int kButtonRowHeight = 22;
constexpr SIZE kSolutionPageSize{340, 230};

}  // namespace

std::string MessageBrowserAddress(const std::string& address) {
  const std::string local = MessageFilePath(address);
  return local.empty() ? address : local;
}

// ---- CPromotionMessagePage ------------------------------------------------------------------

CPromotionMessagePage::CPromotionMessagePage(CMessageStore* store, std::string defaultPage)
    : m_browser(std::make_unique<CCorvalaIEBrowser>()), m_store(store), m_defaultPage(std::move(defaultPage)) {}

// Destroyed here and not left to the base destructor, by which time this class's OnDestroy could
// no longer be reached and the store would keep the handle.
CPromotionMessagePage::~CPromotionMessagePage() { DestroyWindow(); }

int CPromotionMessagePage::OnCreate(const CREATESTRUCT& create) {
  if (CWindow::OnCreate(create) != 0) return -1;
  const RECT none{0, 0, 0, 0};
  m_switch = std::make_unique<CButton>();
  m_previous = std::make_unique<CButton>();
  m_next = std::make_unique<CButton>();
  if (!m_switch->Create(this, kChild | WS_TABSTOP, none, IDC_PROMOTION_SWITCH, "Message board") ||
      !m_previous->Create(this, kChild | WS_TABSTOP, none, IDC_PROMOTION_PREVIOUS, "<") ||
      !m_next->Create(this, kChild | WS_TABSTOP, none, IDC_PROMOTION_NEXT, ">")) {
    return -1;
  }
  // A browser that cannot be made leaves the page without pages to show;
  // the buttons still follow the store.
  m_browser->SetOwnPages(true);  // the board's pages load the pictures beside them
  m_browser->Create(this, kChild, none, IDC_PROMOTION_BROWSER);
  RECT client{};
  GetClientRect(&client);
  PlaceControls(client.right, client.bottom);
  m_browser->Navigate(m_defaultPage);
  if (m_store) {
    // Registered before the count is read: a run ending in between is either seen in the count or
    // posted as a message. The other order could miss it.
    m_store->AddNotifyWindow(GetSafeHwnd());
    m_count = m_store->GetCount(1);
    if (m_count > 0) {
      ShowFirstMessage();
      return 0;
    }
  }
  m_switch->SetWindowText(LoadResString(IDS_ADD_ON_PACK_LIST));
  UpdateButtons();
  return 0;
}

// The handle is taken off the store's list before the base class handles the destruction.
void CPromotionMessagePage::OnDestroy() {
  // Told nothing more once gone.
  if (m_store) m_store->RemoveNotifyWindow(GetSafeHwnd());
  CWindow::OnDestroy();
}

void CPromotionMessagePage::OnSize(UINT type, int cx, int cy) {
  CWindow::OnSize(type, cx, cy);
  PlaceControls(cx, cy);
}

void CPromotionMessagePage::PlaceControls(int width, int height) {
  // A size message can come before OnCreate has made the buttons.
  if (!m_switch || !m_switch->GetSafeHwnd()) return;
  // At a width of 150 and a height of 122 the browser gets 100 rows, the switch is 100 wide, and
  // the two step buttons are 24 wide at 100 and 124. At a height of 22 or less the browser shrinks
  // to nothing and the buttons stay.
  const int row = height > kButtonRowHeight ? height - kButtonRowHeight : 0;
  if (m_browser->GetSafeHwnd()) m_browser->MoveWindow(0, 0, width, row);
  const int switchWidth = width * 2 / 3;
  const int stepWidth = width / 7 + 3;
  m_switch->MoveWindow(0, row, switchWidth, kButtonRowHeight);
  m_previous->MoveWindow(switchWidth, row, stepWidth, kButtonRowHeight);
  m_next->MoveWindow(switchWidth + stepWidth, row, stepWidth, kButtonRowHeight);
}

CButton* CPromotionMessagePage::GetButton(UINT id) const {
  switch (id) {
    case IDC_PROMOTION_SWITCH: return m_switch.get();
    case IDC_PROMOTION_PREVIOUS: return m_previous.get();
    case IDC_PROMOTION_NEXT: return m_next.get();
    default: return nullptr;
  }
}

// Used after a switch of view and after a merge, so either one takes the user back to the first
// message. Message and count are read anew, since a run may have replaced the lists.
void CPromotionMessagePage::ShowFirstMessage() {
  const int category = Category();
  MessageRecord record;
  HRESULT result = E_FAIL;
  if (m_store) {
    result = m_store->GetMessage(0, &record, category);
    m_count = m_store->GetCount(category);
  }
  if (!m_store || FAILED(result) || m_count < 1) {
    m_browser->Navigate(m_defaultPage);
  } else {
    ShowRecord(record);
    m_index = 0;
    m_furthest = 0;
  }
  // The button names the other view.
  if (m_switch) m_switch->SetWindowText(LoadResString(m_newsMode != 0 ? IDS_ADD_ON_PACK_LIST : IDS_MESSAGE_BOARD));
  UpdateButtons();
}

void CPromotionMessagePage::ShowRecord(const MessageRecord& record) {
  // A record without an address leaves the current page on screen.
  if (record.Address.empty() || !m_browser->HasView()) return;
  m_browser->Navigate(MessageBrowserAddress(record.Address));
}

void CPromotionMessagePage::UpdateButtons() {
  if (!m_switch) return;
  // Only features (4) enable the switch. With three news messages at index 2, Previous is on and
  // Next off; a merged page counts as one message, so both are off.
  m_switch->EnableWindow(m_store && m_store->GetCount(4) > 0 ? TRUE : FALSE);
  m_previous->EnableWindow(m_index >= 1 && m_count >= 1 ? TRUE : FALSE);
  m_next->EnableWindow(m_index < m_count - 1 ? TRUE : FALSE);
}

// Steps back through the browser's history and leaves m_furthest alone, so OnNext can go forward
// again. There is no lower check here: the button is disabled at index 0.
void CPromotionMessagePage::OnPrevious() {
  if (m_browser->HasView()) {
    m_browser->GoBack();
    --m_index;
  }
  UpdateButtons();
}

void CPromotionMessagePage::OnNext() {
  // After messages 0, 1 and 2 and two steps back, the index is 0 and m_furthest 2: the next two
  // steps use the history, the third asks the store for message 3.
  if (m_index < m_furthest) {
    // Fetched before: the browser's history has it.
    ++m_index;
    if (m_browser->HasView()) m_browser->GoForward();
  } else {
    ++m_index;
    MessageRecord record;
    if (m_store && SUCCEEDED(m_store->GetMessage(m_index, &record, Category()))) {
      UpdateButtons();
      // Raised only after a successful fetch, so the history branch is not taken for a message
      // never fetched.
      m_furthest = m_index;
      ShowRecord(record);
      return;
    }
    --m_index;  // nothing further: stays where it is
  }
  UpdateButtons();
}

BOOL CPromotionMessagePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDC_PROMOTION_SWITCH:
      if (m_store) {
        m_newsMode = m_newsMode != 0 ? 0 : 1;
        ShowFirstMessage();
      }
      return TRUE;
    case IDC_PROMOTION_PREVIOUS: OnPrevious(); return TRUE;
    case IDC_PROMOTION_NEXT: OnNext(); return TRUE;
    default: return CWindow::OnCommand(wParam, lParam);
  }
}

LRESULT CPromotionMessagePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The notice is posted by the worker, so the page reads the store on its own window's thread.
  if (message == WM_MESSAGES_MERGED) {
    ShowFirstMessage();
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// ---- CPromotionSolutionPage -----------------------------------------------------------------

CPromotionSolutionPage::CPromotionSolutionPage(CMessageStore* store, std::string defaultPage)
    : CPropertyPage(IDD_PROMOTION_SOLUTION, "Solution Center", kSolutionPageSize),
      m_browser(std::make_unique<CCorvalaIEBrowser>()),
      m_store(store),
      m_defaultPage(std::move(defaultPage)) {}

CPromotionSolutionPage::~CPromotionSolutionPage() { DestroyWindow(); }

BOOL CPromotionSolutionPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  RECT client{};
  GetClientRect(&client);
  m_browser->SetOwnPages(true);
  m_browser->Create(this, kChild, client, IDC_SOLUTION_BROWSER);
  m_browser->Navigate(m_defaultPage);
  if (!m_store) return TRUE;
  m_store->AddNotifyWindow(GetSafeHwnd());
  // Lets OnDestroy remove the window only if it was registered, and only once.
  m_registered = true;
  m_count = m_store->GetCount(2);
  if (m_count > 0) ShowSolution();
  return TRUE;
}

void CPromotionSolutionPage::OnDestroy() {
  if (m_store && m_registered) m_store->RemoveNotifyWindow(GetSafeHwnd());
  m_registered = false;
  CPropertyPage::OnDestroy();
}

void CPromotionSolutionPage::OnSize(UINT type, int cx, int cy) {
  CPropertyPage::OnSize(type, cx, cy);
  // The browser has no window until OnInitDialog has run.
  if (m_browser->GetSafeHwnd()) m_browser->MoveWindow(0, 0, cx, cy);
}

void CPromotionSolutionPage::ShowSolution() {
  if (!m_store) return;
  MessageRecord record;
  // Category 2 is the solutions, whose first record carries the merged page. On failure the page
  // already shown stays.
  if (FAILED(m_store->GetMessage(0, &record, 2)) || record.Address.empty() || !m_browser->HasView()) return;
  m_browser->Navigate(MessageBrowserAddress(record.Address));
}

LRESULT CPromotionSolutionPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MESSAGES_MERGED) {
    ShowSolution();
    return 0;
  }
  return CPropertyPage::WindowProc(message, wParam, lParam);
}
