// The teletext programme guide grid window.

#include "libs/teletext/windows/epg_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/teletext/guide/epg_mjd.h"
#include "libs/teletext/guide/epg_records.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/messages.h"

namespace {

// Travels in the top bit of a posted message's wParam beside the notice code, so codes must stay
// below it.
constexpr DWORD kFlagBit = 0x80000000u;

std::string FormatWindowText(const char* format, auto... values) {
  char buffer[128];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, length < 0 ? 0 : static_cast<std::size_t>(length));
}

// The current broadcast time: the guide clock as UTC.
DWORD UtcNow() { return CEPGMJD().Now(true, true); }

}  // namespace

// ---- title and information windows ---------------------------------------------------------------------

void CEPGTextButton::SetColours(COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text) {
  m_look.SetColours(this, a, b, c, d, text);
}

// The alignment is stored first, so the repaint that SetFont asks for already uses it. The value 6
// centres the text on one line; others wrap it from the top left.
void CEPGTextButton::SetFont(int points, const char* face, int alignment) {
  m_alignment = alignment;
  m_look.SetFont(points, face, this);
}

// DrawItem paints the whole client: erasing first would paint it twice.
BOOL CEPGTextButton::OnEraseBkgnd(CDC&) { return TRUE; }

void CEPGTextButton::DrawItem(const DRAWITEMSTRUCT& item) {
  CDC& dc = *item.hDC;
  const RECT& r = item.rcItem;
  m_look.PaintBackground(dc, r);
  m_look.DrawFrame(dc, r);
  if (CFont* font = m_look.Font()) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(m_look.TextColour() & 0xFFFFFF);
  const std::string text = GetWindowText();
  if (m_alignment == 6) {
    // Centred by the measured size: a text 100 wide in a button from 0 to 400 starts at (0 + 400 -
    // 100) / 2 = 150. A text wider than the button starts left of it and loses both ends.
    const SIZE size = dc.GetTextExtent(text);
    dc.TextOut(static_cast<int>((r.left + r.right - size.cx) / 2), static_cast<int>((r.top + r.bottom - size.cy) / 2),
               text);
  } else {
    RECT inside{r.left + 2, r.top + 1, r.right - 1, r.bottom - 1};
    dc.DrawText(text, &inside, DT_WORDBREAK | DT_NOPREFIX);
  }
}

// ---- the window ------------------------------------------------------------------------------------------

CEPGWindow::CEPGWindow(CEPGDatabase* database) : m_database(database) {
  // A look in shared mode through which kind 4 of SetFonts and SetColours reaches the rows and
  // channel buttons. As a member it also keeps the look count above zero, so the shared font and
  // colours survive DestroyRows.
  m_shared.SetShared(true);
  m_background.SetColours(nullptr, 0xFFFFFF, 0x800000, kEpgNoColour, 0, 0xFFFF);
}

CEPGWindow::~CEPGWindow() {
  // The database lets go first, so it sends no notice to a window being taken down; clearing
  // m_attached keeps OnDestroy from detaching again. DestroyWindow is called here, while this
  // class's overrides still apply, so that OnDestroy runs.
  if (m_attached && m_database) m_database->SetWindow(nullptr);
  m_attached = false;
  DestroyWindow();
}

// Builds the title, information window and time bar, lays them out, then sets the time and starts
// the timer. Rows are not made here: they come with the first kGuideNoticeAI. Returns 0 when the
// window itself cannot be made, otherwise 1.
int CEPGWindow::Create(const RECT& rect, CWindow* parent, const SEpgWindowTexts& texts) {
  m_texts = texts;
  // Every row and channel button gets a pointer to m_state, so texts, filter, slot count and grid
  // time set there reach them all.
  m_state.texts = SEpgTexts{texts.noInformation, texts.suppressed};
  if (!CWindow::Create(parent, WS_CHILD | WS_VISIBLE, rect, 0, "VessinEPG Child Window")) return 0;
  SetKeepsPixels(true);  // OnPaint covers the whole client area
  CEPGLook::UpdateTimeZone();
  // The constructor set the same colours without a window; this call gives the look the window to
  // repaint on later changes.
  m_background.SetColours(this, 0xFFFFFF, 0x800000, kEpgNoColour, 0, 0xFFFF);
  RECT client;
  GetClientRect(&client);
  const int width = static_cast<int>(client.right);
  const int height = static_cast<int>(client.bottom);
  m_title.CreateButton(this, m_texts.title, WS_VISIBLE, RECT{0, 0, width, m_layout.titleHeight}, kEpgIdTitle);
  m_title.SetFont(13, "Tahoma", 6);
  m_title.SetColours(0xFFFFFF, 0xC00000, kEpgNoColour, kEpgNoColour, 0xFFFF);
  m_information.CreateButton(this, "EPG Info Window", WS_VISIBLE,
                             RECT{0, height - m_layout.informationHeight, width, height}, kEpgIdInformation);
  m_information.SetWindowText("");
  m_information.SetFont(8, "Tahoma", 0);
  m_information.SetColours(0xFFFFFF, 0xC00000, kEpgNoColour, kEpgNoColour, 0xFFFF);
  // The one-pixel rectangle is provisional; Layout gives the bar its place below.
  m_timeBar.CreateButton(this, "EPG Time Bar Window", WS_VISIBLE, RECT{0, 0, 1, 1}, kEpgIdTimeBar);
  m_timeBar.SetWindowText("Time Bar Window");
  m_timeBar.SetSlots(m_layout.slotCount, NavWidth(0) ? NavWidth(0) + m_layout.columnGap : 0);
  m_state.slotCount = m_layout.slotCount;
  for (CEPGOwnerButton* child : {static_cast<CEPGOwnerButton*>(&m_title),
                                 static_cast<CEPGOwnerButton*>(&m_information),
                                 static_cast<CEPGOwnerButton*>(&m_timeBar)}) {
    // These tips are fixed texts, taken once; CreateRows renews the title's when the service name
    // replaces it.
    child->SetToolTip(ToolTipFor(child->GetDlgCtrlID(), POINT{0, 0}));
  }
  Layout(width, height);
  // With no earlier time known, this first one sets the grid to the current half hour and copies
  // it to m_state.
  SetTime(UtcNow());
  // The 100 ms tick is the unit of all counts in OnTimer.
  SetTimer(kEpgTimerId, 100);
  return 1;
}

HRESULT CEPGWindow::AttachDatabase() {
  if (!m_database || !GetSafeHwnd()) return E_FAIL;
  m_attached = true;
  // Set before the database learns of the window, because a notice that arrives while this is null
  // is refused with E_FAIL.
  m_postTarget.store(GetSafeHwnd());
  return m_database->SetWindow(this);
}

void CEPGWindow::OnDestroy() {
  KillTimer(kEpgTimerId);
  // Once the database has let go, no notice is in flight.
  if (m_attached && m_database) m_database->SetWindow(nullptr);
  m_attached = false;
  // From here OnGuideNotify and RequestRepaint post nothing.
  m_postTarget.store(nullptr);
  DestroyRows();
}

// ---- layout --------------------------------------------------------------------------------------------

void CEPGWindow::OnSize(UINT, int cx, int cy) { Layout(cx, cy); }

// Stacks title, navigation and time bar, and rows from the top, with the information window at the
// bottom edge. Children not created yet are skipped, so it can run at any stage of Create.
void CEPGWindow::Layout(int width, int height) {
  const SEpgLayout& l = m_layout;
  const int b = NavWidth(0);
  const int b1 = NavWidth(1);
  const int margin = b ? b + l.columnGap : 0;
  if (m_title.GetSafeHwnd()) m_title.MoveWindow(0, 0, width, l.titleHeight);
  if (m_information.GetSafeHwnd()) {
    m_information.MoveWindow(0, height - l.informationHeight, width, l.informationHeight);
  }
  if (m_timeBar.GetSafeHwnd()) {
    const int x = l.channelWidth + l.columnGap + margin;
    const int y = l.titleHeight + l.rowGap * (l.extraTop > 0 ? 2 : 1) + l.extraTop;
    // The margin is taken off on both sides to leave room for the buttons. With width 640, channel
    // width 100, gap 2 and buttons 16 wide, the margin is 18: the bar starts at 120, is 502 wide
    // and ends at 622, two pixels before the later button at 624.
    m_timeBar.MoveWindow(x, y, width - l.channelWidth - l.columnGap - 2 * margin, l.timeBarHeight);
    m_timeBar.SetSlots(l.slotCount, margin);
  }
  const int navY = l.titleHeight + l.rowGap;
  // In id order: earlier and later at the two ends of the time bar, rows up and rows down at the
  // two ends of the channel column. Each pair shares one size, hence i / 2 below.
  const int navX[4] = {l.channelWidth + l.columnGap, width - b, 0, l.channelWidth - b1};
  for (int i = 0; i < 4; ++i) {
    if (!m_nav[i] || !m_nav[i]->GetSafeHwnd()) continue;
    const SIZE size = m_navSize[i / 2];
    m_nav[i]->MoveWindow(navX[i], navY, static_cast<int>(size.cx), static_cast<int>(size.cy));
  }
  LayoutRows(width, height);
}

void CEPGWindow::LayoutRows(int width, int height) {
  // Zero for both means the size has not changed: the client size is read instead. Scrolling and
  // CreateRows call it this way.
  if (width == 0 && height == 0) {
    RECT client;
    GetClientRect(&client);
    width = static_cast<int>(client.right);
    height = static_cast<int>(client.bottom);
  }
  const SEpgLayout& l = m_layout;
  // The time bar's top plus its height and one more gap; an extra strip above the bar adds its own
  // height and gap.
  int y = l.titleHeight + l.rowGap * (l.extraTop > 0 ? 3 : 2) + l.timeBarHeight + l.extraTop;
  m_lastVisible = m_firstVisible;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    // m_lastVisible is one past the last row shown. Comparing i with it stops at the first row
    // that does not fit: with rows 2 to 4 placed it is 5, row 5 fails on height, and row 6 no
    // longer equals 5, so it stays hidden even though y has not moved on. A row must end above the
    // information window.
    const bool show = i >= m_firstVisible && i == m_lastVisible && y + l.rowHeight + l.informationHeight < height;
    if (show) {
      m_channels[i]->MoveWindow(0, y, l.channelWidth, l.rowHeight);
      m_rows[i]->MoveWindow(l.channelWidth + l.columnGap, y, width - l.channelWidth - l.columnGap, l.rowHeight);
      y += l.rowHeight + l.rowGap;
      m_lastVisible = i + 1;
    }
    m_channels[i]->ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_rows[i]->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
}

// ---- rows ------------------------------------------------------------------------------------------------

void CEPGWindow::DestroyRows() {
  // Rows go before the channel buttons, since each row was given a pointer to its button. The
  // scroll position is lost too, as the next set may have fewer rows.
  for (auto& row : m_rows) row->DestroyWindow();
  for (auto& channel : m_channels) channel->DestroyWindow();
  m_rows.clear();
  m_channels.clear();
  m_firstVisible = 0;
  m_lastVisible = 0;
}

// Appends rows, so DestroyRows must have run before. Names are copied under the read guard and the
// windows are made after it is released, so the database is not held while child windows are
// created. The rows have no programmes until AddProgramming gives them chains.
void CEPGWindow::CreateRows(std::size_t count) {
  struct SNetwork {
    std::string name;
    std::string description;
    WORD cni;
  };
  std::vector<SNetwork> networks;
  std::string service;
  if (m_database) {
    CEPGDatabase::ReadGuard guard(*m_database);
    const tAI* ai = nullptr;
    if (m_database->GetAI(&ai) == S_OK && ai) {
      // The names are fixed-size fields that may fill up without a terminator, so the length is
      // bounded by the field.
      service.assign(ai->serviceName, strnlen(ai->serviceName, sizeof ai->serviceName));
      for (std::size_t i = 0; i < ai->networkCount && ai->networks; ++i) {
        const tAINetwork& n = ai->networks[i];
        networks.push_back(SNetwork{std::string(n.name, strnlen(n.name, sizeof n.name)),
                                    n.text ? std::string(n.text, strnlen(n.text, n.addInfo)) : std::string(),
                                    static_cast<WORD>(n.cni)});
      }
    }
  }
  // The AI as it is now decides: a notice's count may be that of an
  // earlier AI when several arrived before the window's thread ran.
  if (!networks.empty()) count = networks.size();
  // Without any network the grid still shows twelve rows, named CH01 to CH12.
  if (count == 0) count = 12;
  if (count > kEpgMaxRows) {
    EpgTrace("CEPGWindow::CreateRows() %zu networks, %zu rows shown", count, kEpgMaxRows);
    count = kEpgMaxRows;
  }
  for (std::size_t i = 0; i < count; ++i) {
    auto channel = std::make_unique<CEPGChannelButton>(&m_state);
    auto row = std::make_unique<CEPGBtnProgramming>(&m_state, m_database);
    const UINT id = static_cast<UINT>(i);
    // Created without WS_VISIBLE and one pixel large; LayoutRows at the end places and shows those
    // that fit.
    channel->CreateButton(this, "", 0, RECT{0, 0, 1, 1}, kEpgIdChannel + id);
    row->CreateButton(this, "", 0, RECT{0, 0, 1, 1}, kEpgIdProgramme + id);
    // A row without a network gets its index with 0x4000 set, so the third one, CH03, has 0x4002;
    // a known network replaces this with its CNI.
    DWORD value = static_cast<DWORD>(i) | 0x4000;
    if (i < networks.size()) {
      value = networks[i].cni;
      channel->SetData(&m_information, value, networks[i].name.c_str(), networks[i].description.c_str(), nullptr,
                       0);
    } else {
      channel->SetData(&m_information, value, FormatWindowText("CH%02i", static_cast<int>(i + 1)).c_str(), nullptr, nullptr,
                       0);
    }
    row->SetData(&m_information, value, channel.get());
    m_channels.push_back(std::move(channel));
    m_rows.push_back(std::move(row));
  }
  if (!service.empty()) {
    m_texts.title = service;
    // m_texts.title stays in code page 1252, because ToolTipFor converts it itself; the window
    // text needs UTF-8.
    m_title.SetWindowText(EpgToUtf8(service));
    m_title.SetToolTip(ToolTipFor(kEpgIdTitle, POINT{0, 0}));
    m_title.Invalidate(TRUE);
  }
  LayoutRows(0, 0);
}

// The chains belong to the database, so the caller holds its read guard. More chains than rows are
// cut to the rows there are, and a null list clears the chains of the first count rows.
void CEPGWindow::AddProgramming(std::size_t count, CEPGProgramming* const* chains) {
  if (count > m_rows.size()) {
    EpgTrace("CEPGWindow::AddProgramming() wMaxStation = %i, m_wMaxStation = %i!", static_cast<int>(count),
             static_cast<int>(m_rows.size()));
    count = m_rows.size();
  }
  for (std::size_t i = 0; i < count; ++i) m_rows[i]->SetChain(chains ? chains[i] : nullptr);
  RepaintRows();
}

void CEPGWindow::RepaintRows() {
  for (auto& channel : m_channels) channel->Invalidate(TRUE);
  for (auto& row : m_rows) row->Reset(true);
}

void CEPGWindow::GridMoved() {
  // The rows share m_state, so the new time must be there before they refresh. Each successful
  // move of the time bar has to be followed by this call.
  m_state.gridTime = m_timeBar.GridTime();
  for (auto& row : m_rows) row->Refresh();
}

// ---- settings --------------------------------------------------------------------------------------------

HRESULT CEPGWindow::SetNavigationButtons(int pair, int width, int height, int upA, int downA, int upB, int downB) {
  if (pair < 0 || pair > 1) return E_INVALIDARG;
  // Size and pictures are kept even when there is no window yet and E_FAIL is returned; the size
  // then already counts in the margins that Layout computes.
  m_navSize[pair] = SIZE{width, height};
  m_navPictures[pair][0] = upA;
  m_navPictures[pair][1] = downA;
  m_navPictures[pair][2] = upB;
  m_navPictures[pair][3] = downB;
  if (!GetSafeHwnd()) return E_FAIL;
  for (int k = 0; k < 2; ++k) {
    const int index = 2 * pair + k;
    // Only a starting place, 18 pixels apart; the Layout call below moves the buttons to their
    // real ones.
    const int x = 36 * pair + 18 * k;
    CreateNavButton(&m_nav[index], x, 0, width, height, m_navPictures[pair][2 * k], m_navPictures[pair][2 * k + 1],
                    kEpgIdEarlier + static_cast<UINT>(index));
  }
  RECT client;
  GetClientRect(&client);
  Layout(static_cast<int>(client.right), static_cast<int>(client.bottom));
  return S_OK;
}

bool CEPGWindow::CreateNavButton(std::unique_ptr<CEPGNavButton>* button, int x, int y, int width, int height,
                                 int upPicture, int downPicture, UINT id) {
  if (!button) return false;
  // A button made earlier is reused and only gets new pictures; its new size comes from Layout.
  if (!*button) *button = std::make_unique<CEPGNavButton>(this);
  CEPGNavButton& made = **button;
  if (!made.GetSafeHwnd()) {
    if (!made.CreateButton(this, "BTN", WS_VISIBLE, RECT{x, y, x + width, y + height}, id)) return false;
    made.SetToolTip(EpgCutUtf8(m_texts.navigationTip, 80));
  }
  made.SetPictures(upPicture, downPicture);
  return true;
}

HRESULT CEPGWindow::OnHookEvent(DWORD, DWORD) { return E_FAIL; }
HRESULT CEPGWindow::OnHookReserved() { return E_FAIL; }
HRESULT CEPGWindow::OnHookRows() { return E_FAIL; }

HRESULT CEPGWindow::OnDataEvent(DWORD event, DWORD datum) {
  if (event == kEpgDataEventHook) return OnHookEvent(event, datum);
  if (event != kEpgDataEventTime) return E_FAIL;
  // A time given from outside restarts the wait in OnTimer, so the window's own clock stays quiet
  // for about two minutes more.
  m_tenSeconds = 0;
  OnGuideEvent(kGuideNoticeTime, datum, false);
  return S_OK;
}

void CEPGWindow::SetFilter(WORD themeMask, WORD ageLimit, BYTE) {
  m_state.filter = SEpgFilter{themeMask, ageLimit};
  RepaintRows();
}

HRESULT CEPGWindow::SetFonts(int kind, int points, const char* face) {
  switch (kind) {
    case 1: m_background.SetFont(points, face, this); break;
    case 2: m_information.SetFont(points, face, 0); break;
    case 3: m_timeBar.SetFont(points, face); break;
    // No window is passed, since the shared font belongs to many buttons; RepaintRows below
    // redraws them.
    case 4: m_shared.SetFont(points, face, nullptr); break;
    // An unknown kind returns 1, which is not a failure code, and repaints nothing.
    default: return 1;
  }
  Invalidate(TRUE);
  RepaintRows();
  return S_OK;
}

HRESULT CEPGWindow::SetColours(int kind, COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text) {
  switch (kind) {
    case 1: m_background.SetColours(this, a, b, c, d, text); return S_OK;
    case 2: m_information.SetColours(a, b, c, d, text); return S_OK;
    case 3: m_timeBar.SetColours(a, b, c, d, text); return S_OK;
    case 5: m_title.SetColours(a, b, c, d, text); return S_OK;
    case 4:
      m_shared.SetColours(nullptr, a, b, c, d, text);
      RepaintRows();
      return S_OK;
    default: break;
  }
  if (kind < 129 || kind > 135) return 1;
  // Kinds 129 to 135 fill entries 1 to 7, so 130 sets entry 2. The first such call switches
  // category colours on for the whole grid.
  m_state.categories[kind - 128] = SEpgCategoryColours{SEpgColours{a, b, c, d}, text};
  m_state.categoryColours = true;
  RepaintRows();
  return S_OK;
}

// Stores the geometry and asks for a repaint; the children move at the next layout, which also
// gives the time bar its margin again. The two unnamed values are ignored.
void CEPGWindow::SetParameters(int timeBarHeight, int informationHeight, int rowHeight, int rowGap,
                               int channelWidth, int columnGap, int, int, int slotCount) {
  m_layout.timeBarHeight = timeBarHeight;
  m_layout.informationHeight = informationHeight;
  m_layout.rowHeight = rowHeight;
  m_layout.rowGap = rowGap;
  m_layout.channelWidth = channelWidth;
  m_layout.columnGap = columnGap;
  // The same lower limit as in SetSlots, so the rows and the time bar agree on the range.
  m_layout.slotCount = std::max(slotCount, 1);
  m_timeBar.SetSlots(m_layout.slotCount, 0);
  m_state.slotCount = m_layout.slotCount;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

HRESULT CEPGWindow::SetTime(DWORD time) {
  // Packed times compare as plain numbers because the date sits above the time of day: 23:59 of
  // one day is below 0:00 of the next. The latest one is kept even when the grid does not move.
  if (time > m_lastApplied) m_lastApplied = time;
  if (m_timeBar.SetNow(time) == 0) return 1;
  GridMoved();
  return S_OK;
}

std::string CEPGWindow::ToolTipFor(UINT id, POINT point) const {
  std::string text;
  if (id >= kEpgIdEarlier && id <= kEpgIdRowsDown) {
    text = m_texts.navigationTip;
  } else if (id == kEpgIdTitle) {
    text = EpgToUtf8(m_texts.title);
  } else if (id == kEpgIdTimeBar) {
    text = m_texts.timeBarTip;
  } else if (id == kEpgIdInformation) {
    text = m_texts.informationTip;
  } else if (id >= kEpgIdProgramme && id < kEpgIdProgramme + m_rows.size()) {
    // The tip depends on the programme under the point, so the row answers itself, and its text
    // skips the 80-byte cut below.
    return m_rows[id - kEpgIdProgramme]->GetToolTipText(static_cast<int>(point.x), static_cast<int>(point.y));
  } else if (id >= kEpgIdChannel && id < kEpgIdChannel + m_channels.size()) {
    text = EpgToUtf8(m_channels[id - kEpgIdChannel]->GetToolTip());
  } else if (id != 0) {
    text = FormatWindowText("Control ID = 0x%04x", id);
  }
  return EpgCutUtf8(text, 80);
}

// ---- notices ---------------------------------------------------------------------------------------------

HRESULT CEPGWindow::OnGuideNotify(WORD networkCount, DWORD code, std::uintptr_t datum, bool flag) {
  // Called under the database's lock: what the notice points to is read
  // now, the rest is read again on the window's thread.
  std::uintptr_t value = 0;
  // Each notice is packed into one value that outlives the lock. A programme puts its network
  // above bit 32 and its start below: network 3 starting at 0xEA601030 becomes 0x3EA601030, which
  // needs a 64-bit uintptr_t.
  switch (code) {
    case kGuideNoticeAI: value = networkCount; break;
    case kGuideNoticeProgramme:
      if (const auto* pi = reinterpret_cast<const tPI*>(datum)) {
        value = (static_cast<std::uintptr_t>(pi->network) << 32) | pi->start;
      }
      break;
    case kGuideNoticeTime: value = datum & 0xFFFFFFFFu; break;
    default: break;
  }
  // Read once, so the test and the post use the same handle even if OnDestroy clears the target in
  // between.
  const HWND hwnd = m_postTarget.load();
  if (!hwnd) return E_FAIL;
  // Posted, not sent: this thread holds the database's lock, and the window's thread may be
  // waiting for that lock, so waiting for an answer could block both.
  return ::PostMessage(hwnd, kGuideMessage, code | (flag ? kFlagBit : 0), static_cast<LPARAM>(value)) ? S_OK
                                                                                                       : E_FAIL;
}

void CEPGWindow::RequestRepaint() {
  // Code 0 is no guide notice; WindowProc takes it as a request to repaint everything.
  if (const HWND hwnd = m_postTarget.load()) ::PostMessage(hwnd, kGuideMessage, 0, 0);
}

LRESULT CEPGWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kGuideMessage) {
    const DWORD code = static_cast<DWORD>(wParam) & ~kFlagBit;
    if (code == 0) {
      // The guide was read again: the whole window and every row repaint.
      Invalidate(TRUE);
      RepaintRows();
      return 0;
    }
    OnGuideEvent(code, static_cast<std::uintptr_t>(lParam), (wParam & kFlagBit) != 0);
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

// Runs on the window's thread, for posted notices and for times from OnDataEvent. By then the
// guide may have changed again, so the cases read the database afresh or check the datum against
// the rows that exist now.
void CEPGWindow::OnGuideEvent(DWORD code, std::uintptr_t datum, bool flag) {
  switch (code) {
    case kGuideNoticeAI:
      DestroyRows();
      CreateRows(static_cast<std::size_t>(datum));
      // The flag asks for an extra repaint; the new rows stay empty until kGuideNoticeChains
      // arrives.
      if (flag) RepaintRows();
      break;
    case kGuideNoticeChains: {
      if (!m_database) break;
      // Held until the chains are handed over, so list and count belong to the same state of the
      // guide.
      CEPGDatabase::ReadGuard guard(*m_database);
      AddProgramming(m_database->ChainCount(), m_database->Chains());
      break;
    }
    case kGuideNoticeProgramme: {
      // Undoes the packing of OnGuideNotify: network in the high half, start in the low half.
      const std::size_t network = static_cast<std::size_t>(datum >> 32);
      const DWORD start = static_cast<DWORD>(datum);
      // The notice may be older than the present rows, hence the bound. A start outside the shown
      // range changes nothing visible and is only counted; one without a date passes, as IsInRange
      // gives 1 for it.
      if (network < m_rows.size() && SUCCEEDED(m_timeBar.IsInRange(start))) {
        m_rows[network]->Reset(true);
        ++m_rowRepaints;
      } else {
        ++m_skippedNotices;
      }
      break;
    }
    case kGuideNoticeTime: SetTime(static_cast<DWORD>(datum)); break;
    default:
      if (flag) RepaintRows();
      break;
  }
}

// ---- navigation ------------------------------------------------------------------------------------------

void CEPGWindow::SetPendingCommand(int id) { m_pending = id > 0 ? id | 0x4000 : id; }

HRESULT CEPGWindow::Navigate(UINT id, int minutes) {
  switch (id) {
    case kEpgIdRowsUp:
      if (m_firstVisible == 0) return E_FAIL;
      --m_firstVisible;
      LayoutRows(0, 0);
      return S_OK;
    case kEpgIdRowsDown:
      // m_lastVisible is one past the last shown row, so reaching the row count means the last row
      // is already in view.
      if (m_lastVisible >= m_rows.size()) return E_FAIL;
      ++m_firstVisible;
      LayoutRows(0, 0);
      return S_OK;
    case kEpgIdEarlier:
    case kEpgIdLater: {
      const DWORD before = m_timeBar.GridTime();
      m_timeBar.Shift(id == kEpgIdEarlier ? -minutes : minutes);
      // The grid times are compared because Shift leaves the time alone when it refuses and may
      // also return an unchanged one; either way nothing moved and the rows need no refresh.
      if (m_timeBar.GridTime() == before) return E_FAIL;
      GridMoved();
      return S_OK;
    }
    default: return E_FAIL;
  }
}

BOOL CEPGWindow::OnCommand(WPARAM wParam, LPARAM) {
  const UINT id = LOWORD(wParam);
  // Lets one id past the four buttons through; Navigate answers ids it does not know with E_FAIL,
  // so the result is FALSE either way.
  if (id < kEpgIdEarlier || id > kEpgIdEarlier + 4) return FALSE;
  // A click moves the time by one half hour; the row commands ignore the minutes.
  return SUCCEEDED(Navigate(id, 30)) ? TRUE : FALSE;
}

void CEPGWindow::OnTimer(UINT_PTR id) {
  if (id != kEpgTimerId) return;
  // A held navigation button: 400 ms, then its command every tick.
  if (m_pending & 0xF000) m_pending -= 0x1000;
  // The top four bits count down the delay. Holding later (2033, 0x07F1) stores 0x47F1; the fourth
  // tick brings it to 0x07F1 and posts the first command, and each later tick posts another until
  // the button clears m_pending. Ids must therefore stay below 0x1000.
  if (m_pending && !(m_pending & 0xF000)) {
    PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_pending), BN_CLICKED), 0);
  }
  // A hundred ticks of 100 ms: the part below runs every ten seconds.
  if (++m_ticks < 100) return;
  m_ticks = 0;
  // The window's own clock steps in only at the thirteenth count, 120 to 130 seconds after the
  // last OnDataEvent time. Setting the count back to 12 then lets it run every ten seconds.
  if (++m_tenSeconds <= 12) return;
  m_tenSeconds = 12;
  const DWORD now = UtcNow();
  // Only a time later than the latest applied one is used, so a guide clock that lags behind the
  // times received does not interfere.
  if (now > m_lastApplied) SetTime(now);
}

// ---- painting ----------------------------------------------------------------------------------------------

// OnPaint paints the background: erasing first would paint it twice.
BOOL CEPGWindow::OnEraseBkgnd(CDC&) { return TRUE; }

void CEPGWindow::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  // Just the background: title, information window, time bar, buttons and rows are child windows
  // that draw themselves.
  m_background.PaintBackground(dc, client);
}
