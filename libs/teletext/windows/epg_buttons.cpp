// The buttons of the guide grid's rows.

#include "libs/teletext/windows/epg_buttons.h"

#include <chrono>
#include <thread>

#include "libs/teletext/guide/epg_database.h"
#include "libs/teletext/guide/epg_programming.h"
#include "libs/teletext/guide/epg_records.h"
#include "libs/teletext/windows/epg_nav_arrows.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"

namespace {

// Counts UTF-8 bytes, not characters: an accented letter takes two of them.
constexpr std::size_t kToolTipBytes = 80;

// Draws a guide text: code page 1252 to UTF-8, the short information's
// "\n\r" a plain line break.
void DrawGuideText(CDC& dc, const std::string& cp1252, RECT* rect, UINT format) {
  // The search can follow the conversion because line breaks are single bytes in UTF-8 and never
  // part of a longer character. Erasing the byte after each match drops the "\r" and keeps the
  // "\n".
  std::string text = EpgToUtf8(cp1252);
  for (std::size_t at = text.find("\n\r"); at != std::string::npos; at = text.find("\n\r", at + 1)) {
    text.erase(at + 1, 1);
  }
  dc.DrawText(text, rect, format);
}

// Right and bottom edges are outside, so a point on the border of two adjoining cells belongs to
// the right-hand one only.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

SEpgGridState::SEpgGridState() {
  // Category 1 starts with colours of its own. COLORREF has blue in the high byte, so 0x800000 is
  // dark blue and the text colour 0xFFFF is yellow. Entry 0 stands for no category and is not used
  // for drawing.
  categories[1] = SEpgCategoryColours{SEpgColours{0xFFFFFF, 0x800000, kEpgNoColour, 0x808080}, 0xFFFF};
}

// ---- channel button ------------------------------------------------------------------------------------

CEPGChannelButton::CEPGChannelButton(SEpgGridState* state) : m_state(state) { m_look.SetShared(true); }

// A null or empty name becomes "***", the other texts become empty. Before the window exists the
// values are only stored. The information window is kept as a bare pointer and used on a click, so
// it must still be alive then.
void CEPGChannelButton::SetData(CWindow* information, DWORD value, const char* name, const char* description,
                                const char* text, int number) {
  m_information = information;
  m_value = value;
  m_name = name && *name ? name : "***";
  m_description = description ? description : "";
  m_text = text ? text : "";
  m_number = number;
  if (GetSafeHwnd()) {
    SetWindowText(EpgToUtf8(m_name));
    Invalidate(TRUE);
  }
}

// The text is still in code page 1252 here; OnToolTipText converts and cuts it.
std::string CEPGChannelButton::GetToolTip() const {
  std::string tip = m_name;
  if (!m_description.empty()) tip += " (" + m_description + ")";
  return tip;
}

// Takes slots 0 to 3, of which DrawItem paints slot 0. The logo size follows slot 0, and another
// slot sets it only while no width is known. A null bitmap empties the slot but keeps the size.
// The bitmap is held by pointer, so it must outlive its use here.
HRESULT CEPGChannelButton::SetLogo(int index, CBitmap* bitmap) {
  if (index < 0 || index > 3) return E_FAIL;
  m_logos[index] = bitmap;
  if (bitmap && (index == 0 || m_logoSize.cx == 0)) {
    m_logoSize = SIZE{bitmap->GetWidth(), bitmap->GetHeight()};
  }
  if (GetSafeHwnd()) Invalidate(TRUE);
  return S_OK;
}

void CEPGChannelButton::SetFont(int points, const char* face) { m_look.SetFont(points, face, this); }

void CEPGChannelButton::SetColours(COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text) {
  m_look.SetColours(this, a, b, c, d, text);
}

// Only the texts go. The number, value and logos stay, so a button with a logo still paints it.
void CEPGChannelButton::Clear() {
  if (GetSafeHwnd()) SetWindowText("");
  m_name.clear();
  m_description.clear();
  m_text.clear();
}

// DrawItem paints the whole client: erasing first would paint it twice.
BOOL CEPGChannelButton::OnEraseBkgnd(CDC&) { return TRUE; }

void CEPGChannelButton::DrawItem(const DRAWITEMSTRUCT& item) {
  CDC& dc = *item.hDC;
  const RECT& r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  // A logo replaces name and number altogether. If the memory DC cannot be made or the logo not
  // selected, the text drawing below takes over.
  if (CBitmap* logo = m_logos[0]) {
    auto source = CDC::CreateCompatibleDC(&dc);
    if (source && source->SelectObject(logo)) {
      m_look.PaintBackground(dc, r);  // the pixels the shifted logo leaves
      const int shift = pressed ? 1 : 0;
      // Leaves two pixels free on each side: a button 100 wide shows the logo 96 wide from pixel
      // 2, or from pixel 3 while pressed.
      dc.StretchBlt(static_cast<int>(r.left) + 2 + shift, static_cast<int>(r.top) + 2 + shift,
                    static_cast<int>(r.right - r.left) - 4, static_cast<int>(r.bottom - r.top) - 4, source.get(), 0,
                    0, logo->GetWidth(), logo->GetHeight(), SRCCOPY);
      return;
    }
  }
  m_look.PaintBackground(dc, r);
  m_look.DrawFrame(dc, r);
  if (CFont* font = m_look.Font()) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(GetSysColor(pressed ? COLOR_INACTIVECAPTION : COLOR_CAPTIONTEXT));
  const std::string name = EpgToUtf8(m_name);
  const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  // A positive number splits the button: with top 0 and bottom 40 the name gets 0 to 20 and the
  // number 20 to 38. Otherwise the name has the whole height.
  if (m_number > 0) {
    const LONG middle = (r.top + r.bottom) / 2;
    RECT lower{r.left, middle, r.right, r.bottom - 2};
    dc.DrawText(std::to_string(m_number), &lower, format);
    RECT upper{r.left, r.top, r.right, middle};
    dc.DrawText(name, &upper, format);
  } else {
    RECT whole = r;
    dc.DrawText(name, &whole, format);
  }
}

void CEPGChannelButton::OnClicked() {
  if (!m_information) return;
  // Without a description the general "no information" text appears, not the bare name.
  const std::string text =
      m_description.empty() ? m_state->texts.noInformation : m_name + ": " + m_description;
  m_information->SetWindowText(EpgToUtf8(text));
  m_information->Invalidate(TRUE);
}

// Converted before the cut, because the limit counts bytes of the converted text.
std::string CEPGChannelButton::OnToolTipText(UINT, POINT) { return EpgCutUtf8(EpgToUtf8(GetToolTip()), kToolTipBytes); }

// ---- programme row -------------------------------------------------------------------------------------

CEPGBtnProgramming::CEPGBtnProgramming(SEpgGridState* state, const CEPGDatabase* database)
    : m_state(state), m_database(database) {
  m_look.SetShared(true);
}

// Null or 0 means "keep what is there", so nothing can be cleared through this call, unlike the
// channel button's SetData.
void CEPGBtnProgramming::SetData(CWindow* information, DWORD value, CEPGChannelButton* channel) {
  if (information) m_information = information;
  if (value) m_value = value;
  if (channel) m_channel = channel;
}

void CEPGBtnProgramming::SetChain(CEPGProgramming* head) {
  m_chain = head;
  // A chain of the row's own is freed when another head replaces it, but not when the head passed
  // in is that same chain. m_chain has already moved on, so it does not point at freed nodes.
  if (head != m_ownChain.get()) m_ownChain.reset();
  Reset(true);
}

void CEPGBtnProgramming::SetFont(int points, const char* face) { m_look.SetFont(points, face, this); }

// Slot count, grid time, filter and category colours live in the shared state, so setting them
// through one row changes them for each row using that state. At least one slot is kept.
void CEPGBtnProgramming::SetSlotCount(int slotCount) { m_state->slotCount = slotCount < 1 ? 1 : slotCount; }

HRESULT CEPGBtnProgramming::SetGridTime(DWORD time) {
  // 0 means that no grid time is set, which DrawItem takes as a reason to draw no cells, so it is
  // refused here.
  if (time == 0) return 1;
  m_state->gridTime = time;
  return S_OK;
}

void CEPGBtnProgramming::SetFilter(WORD themeMask, WORD ageLimit, BYTE) {
  m_state->filter = SEpgFilter{themeMask, ageLimit};
}

bool CEPGBtnProgramming::SetColours(int index, COLORREF a, COLORREF b, COLORREF c, COLORREF d, COLORREF text) {
  // Index 0 sets this row's own colours. 129 to 135 set the shared categories 1 to 7, so 130
  // changes category 2, and the first such call switches category colouring on. Only this row is
  // repainted; other indices return false.
  if (index == 0) {
    m_look.SetColours(this, a, b, c, d, text);
    return true;
  }
  if (index < 129 || index > 135) return false;
  m_state->categories[index - 128] = SEpgCategoryColours{SEpgColours{a, b, c, d}, text};
  m_state->categoryColours = true;
  if (GetSafeHwnd()) Invalidate(TRUE);
  return true;
}

void CEPGBtnProgramming::Refresh() {
  // Compares with the grid time last drawn, so repeated calls without a change cost no repaint.
  if (m_state->gridTime == m_refreshedGrid) return;
  m_refreshedGrid = m_state->gridTime;
  Reset(true);
}

void CEPGBtnProgramming::Reset(bool repaint) {
  // Hit tests and tooltips find no programme until the next DrawItem fills the cells again.
  m_cells.clear();
  if (repaint && GetSafeHwnd()) Invalidate(TRUE);
}

// m_lock is 0 when free, the number of readers when positive and -1 for a writer. The weak
// exchange may fail without cause, which the loop makes up for. The time is checked after the
// attempt, so a timeout of 0 still tries once. The lock does not know its holder: a writer asking
// again runs into the timeout.
bool CEPGBtnProgramming::Lock(ELock mode, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int state = m_lock.load();
    if (mode == kRead && state >= 0 && m_lock.compare_exchange_weak(state, state + 1)) return true;
    if (mode == kWrite && state == 0 && m_lock.compare_exchange_weak(state, -1)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Call only after a Lock that succeeded, and with the same mode: a read unlock on a free lock
// would leave -1, which looks like a writer.
void CEPGBtnProgramming::Unlock(ELock mode) {
  if (mode == kWrite) {
    m_lock.store(0);
  } else if (mode == kRead) {
    m_lock.fetch_sub(1);
  }
}

void CEPGBtnProgramming::Release() {
  bool locked = false;
  for (int attempt = 0; attempt < 3 && !locked; ++attempt) locked = Lock(kWrite, 100);
  if (!locked) EpgTrace("CEPGBtnProgramming::Release() - Error: DB still locked after 3 attempts to lock it!");
  m_chain = nullptr;
  m_ownChain.reset();
  m_cells.clear();
  // Only a lock really taken is given back. Storing 0 otherwise would wipe out the count of
  // readers still inside.
  if (locked) Unlock(kWrite);
}

bool CEPGBtnProgramming::AttachNewChain() {
  if (!Lock(kWrite, 100)) {
    EpgTrace("Couldn't add, db is locked!");
    return false;
  }
  // An existing chain is kept and also counts as success. A new one belongs to m_ownChain, and
  // m_chain merely points to it.
  if (!m_chain) {
    m_ownChain = std::make_unique<CEPGProgramming>();
    m_chain = m_ownChain.get();
  }
  Unlock(kWrite);
  return true;
}

const CEPGProgramming* CEPGBtnProgramming::FirstProgramme() {
  if (!m_chain || !Lock(kRead, 100)) return nullptr;
  // Gives null when the chain does not begin with a head node, whereas NodeAt would then start at
  // that first node itself.
  const CEPGProgramming* first = m_chain->IsHead() ? m_chain->GetNext() : nullptr;
  Unlock(kRead);
  return first;
}

// Takes no lock of its own; the callers below hold the database's read guard. Nodes without data
// are skipped.
const CEPGProgramming* CEPGBtnProgramming::NodeAt(DWORD start) const {
  if (!m_chain || start == 0) return nullptr;
  for (const CEPGProgramming* node = m_chain->IsHead() ? m_chain->GetNext() : m_chain; node;
       node = node->GetNext()) {
    const tProgramming* data = const_cast<CEPGProgramming*>(node)->GetData();
    if (!data) continue;
    if (data->start == start) return node;
    // Relies on the chain being in order of start time: past the wanted start no match can follow.
    if (data->start > start) break;
  }
  return nullptr;
}

// Uses the rectangles of the last painting. 0 means no cell was hit, which NodeAt also takes as
// "none".
DWORD CEPGBtnProgramming::HitTest(int x, int y) const {
  for (const SCell& cell : m_cells) {
    if (Contains(cell.rect, x, y)) return cell.start;
  }
  return 0;
}

std::string CEPGBtnProgramming::GetToolTipText(int x, int y) const {
  std::string text = m_state->texts.noInformation;
  const DWORD start = HitTest(x, y);
  if (start && m_database) {
    // Cells keep a start time and not a node pointer, so the node is looked up again under the
    // guard. A programme removed since the last painting simply leaves the default text.
    CEPGDatabase::ReadGuard guard(*m_database);
    if (const CEPGProgramming* node = NodeAt(start)) {
      text = EpgToolTipText(*const_cast<CEPGProgramming*>(node)->GetData(), m_state->filter, m_state->texts,
                            CEPGLook::LocalOffsetHours());
    }
  }
  return EpgCutUtf8(EpgToUtf8(text), kToolTipBytes);
}

std::string CEPGBtnProgramming::OnToolTipText(UINT, POINT point) {
  return GetToolTipText(static_cast<int>(point.x), static_cast<int>(point.y));
}

// DrawItem paints the whole client: erasing first would paint it twice.
BOOL CEPGBtnProgramming::OnEraseBkgnd(CDC&) { return TRUE; }

void CEPGBtnProgramming::DrawItem(const DRAWITEMSTRUCT& item) {
  // Refresh without asking for another drawing: this one follows the grid.
  m_refreshedGrid = m_state->gridTime;
  ++m_paints;
  CDC& dc = *item.hDC;
  const RECT& r = item.rcItem;
  m_look.PaintBackground(dc, r);
  m_look.DrawFrame(dc, r);
  if (CFont* font = m_look.Font()) dc.SelectObject(font);
  dc.SetBkMode(TRANSPARENT);
  // Emptied before the early returns, so a row that draws no cells does not answer clicks with old
  // ones.
  m_cells.clear();
  if (!m_chain || !m_database || m_state->gridTime == 0) return;
  // If the row lock is not free within 100 ms, only background and frame appear in this painting.
  if (!Lock(kRead, 100)) return;
  {
    // The inner block ends the database guard before the row lock is released, the reverse of the
    // order in which they were taken.
    CEPGDatabase::ReadGuard guard(*m_database);
    const int width = static_cast<int>(r.right - r.left);
    const DWORD grid = m_state->gridTime;
    const DWORD rangeEnd = EpgRangeEnd(grid, m_state->slotCount);
    BYTE count = 0;
    CEPGProgramming* first = nullptr;
    m_chain->Find(grid, rangeEnd, &count, &first);
    int previousRight = 0;
    DWORD previousEnd = grid;
    int drawn = 0;
    // Find gives the first programme in the range and how many there are. Nodes without data or
    // start are passed over and do not count towards that number.
    for (CEPGProgramming* node = first; node && drawn < count; node = node->GetNext()) {
      const tProgramming* data = node->GetData();
      if (!data || data->start == 0) continue;
      ++drawn;
      const DWORD end = EpgEndOf(data->start, data->stop);
      SEpgCell cell = EpgComputeCell(grid, rangeEnd, data->start, end, width);
      // Keeps the row free of holes and overlaps. With the previous cell ending at 120, a
      // programme starting at 150 gets an empty cell from 120 to 150 before it, and one starting
      // at 110 is moved to 120.
      if (cell.left > previousRight) {
        DrawCell(dc, r, nullptr, previousEnd, data->start, previousRight, cell.left, 0);
      } else if (cell.left < previousRight) {
        cell.left = previousRight;
      }
      DrawCell(dc, r, data, data->start, end, cell.left, cell.right, cell.flags);
      // Stored even where DrawCell finds too little room to paint, so a very narrow programme can
      // still be clicked.
      m_cells.push_back(SCell{RECT{r.left + cell.left, r.top, r.left + cell.right, r.bottom}, data->start, data->stop});
      if (cell.right > previousRight) previousRight = cell.right;
      previousEnd = end;
    }
    // Fills the rest of the row. If no programme was drawn, this one empty cell covers the whole
    // width from the grid time to the range's end.
    if (previousRight < width) DrawCell(dc, r, nullptr, previousEnd, rangeEnd, previousRight, width, 0);
  }
  Unlock(kRead);
}

void CEPGBtnProgramming::DrawCell(CDC& dc, const RECT& item, const tProgramming* programme, DWORD start, DWORD end,
                                  int left, int right, DWORD flags) {
  // Three pixels of padding on each side: a cell from 10 to 16 leaves 13 to 13 and is not painted
  // at all, not even its dividing line.
  RECT text{item.left + left + 3, item.top, item.left + right - 3, item.bottom};
  if (text.left < item.left) text.left = item.left;
  if (text.right > item.right) text.right = item.right;
  if (text.right <= text.left || text.bottom <= text.top) return;
  const bool suppressed = programme && EpgSuppressed(*programme, m_state->filter);
  COLORREF colour = m_look.TextColour();
  // A suppressed programme keeps the row's plain colours, so its category does not show.
  if (m_state->categoryColours && programme && !suppressed) {
    if (const int category = EpgCategory(programme->firstTheme)) {
      const SEpgCategoryColours& set = m_state->categories[category];
      // Fills one pixel beyond the cell's right edge, where the next cell draws its dividing line
      // afterwards.
      CEPGLook::FillCell(dc, RECT{item.left + left, item.top, item.left + right + 1, item.bottom}, set.colours);
      colour = set.text;
    }
  }
  const bool leftEdge = left <= 0;
  if (!leftEdge) {
    CPen pen(PS_SOLID, 1, m_look.TextColour() & 0xFFFFFF);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(static_cast<int>(item.left) + left, static_cast<int>(item.top) + 1);
    dc.LineTo(static_cast<int>(item.left) + left, static_cast<int>(item.bottom));
    // The old pen must be back before the local one is destroyed, as GDI does not delete an object
    // still selected into a DC.
    dc.SelectObject(old);
  } else {
    text.left -= 1;
  }
  // Comes after the category colour, so that a pressed cell shows it in either case.
  if (programme && programme->start == m_pressedStart) colour = GetSysColor(COLOR_INACTIVECAPTION);
  dc.SetTextColor(colour & 0xFFFFFF);
  const SEpgCellText cell =
      EpgCellText(programme, start, end, leftEdge, flags, m_state->filter, m_state->texts, CEPGLook::LocalOffsetHours());
  DrawGuideText(dc, cell.text, &text, DT_NOPREFIX | (cell.wordBreak ? DT_WORDBREAK : 0));
}

void CEPGBtnProgramming::InvalidateCell(DWORD start) {
  for (const SCell& cell : m_cells) {
    if (cell.start == start) {
      RECT r = cell.rect;
      // Takes in the extra pixel that DrawCell fills to the right of a cell.
      r.right += 1;
      InvalidateRect(&r, FALSE);
    }
  }
}

void CEPGBtnProgramming::ShowInInformation(const std::string& cp1252) {
  if (!m_information) return;
  m_information->SetWindowText(EpgToUtf8(cp1252));
  m_information->Invalidate(TRUE);
}

void CEPGBtnProgramming::OnLButtonDown(UINT flags, POINT point) {
  CEPGOwnerButton::OnLButtonDown(flags, point);
  const DWORD start = HitTest(static_cast<int>(point.x), static_cast<int>(point.y));
  std::string text = m_state->texts.noInformation;
  if (start && m_database) {
    CEPGDatabase::ReadGuard guard(*m_database);
    if (const CEPGProgramming* node = NodeAt(start)) {
      // Marked only when the programme still exists. Clicking a gap leaves no mark and shows the
      // "no information" text.
      m_pressedStart = start;
      InvalidateCell(start);
      text = EpgClickText(*const_cast<CEPGProgramming*>(node)->GetData(), m_state->filter, m_state->texts,
                          CEPGLook::LocalOffsetHours());
    }
  }
  // Runs after the guard has gone out of scope, so the database is not held while the other window
  // updates.
  ShowInInformation(text);
}

void CEPGBtnProgramming::OnLButtonUp(UINT flags, POINT point) {
  const DWORD pressed = m_pressedStart;
  // Cleared before the cell is invalidated, so the repaint uses the normal text colour.
  m_pressedStart = 0;
  if (pressed) InvalidateCell(pressed);
  CEPGOwnerButton::OnLButtonUp(flags, point);
}

// ---- navigation button ------------------------------------------------------------------------------

void CEPGNavButton::SetPictures(int upId, int downId) {
  m_upId = upId;
  m_downId = downId;
  if (GetSafeHwnd()) Invalidate(TRUE);
}

void CEPGNavButton::DrawItem(const DRAWITEMSTRUCT& item) {
  CDC& dc = *item.hDC;
  const RECT& r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const char* const* picture = EpgNavArrow(pressed ? m_downId : m_upId);
  // An id without a picture still gives a visible button: a plain face with a shadow border.
  if (!picture) {
    dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    dc.FrameRect(r, CBrush(GetSysColor(COLOR_BTNSHADOW)));
    return;
  }
  // The picture stretched over the button, pixel by pixel.
  const int width = static_cast<int>(r.right - r.left);
  const int height = static_cast<int>(r.bottom - r.top);
  for (int y = 0; y < kEpgNavArrowSize; ++y) {
    // Both edges come from the same formula, so neighbouring picture rows meet without gaps
    // despite rounding. A picture of 10 rows on a height of 25 would put rows 0 and 1 at 0 to 2
    // and 2 to 5. The columns work alike.
    const int top = static_cast<int>(r.top) + y * height / kEpgNavArrowSize;
    const int bottom = static_cast<int>(r.top) + (y + 1) * height / kEpgNavArrowSize;
    for (int x = 0; x < kEpgNavArrowSize; ++x) {
      COLORREF colour = GetSysColor(COLOR_BTNFACE);
      switch (picture[y][x]) {
        case '#': colour = RGB(0, 0, 0); break;
        case 'l': colour = GetSysColor(COLOR_BTNHIGHLIGHT); break;
        case 'd': colour = GetSysColor(COLOR_BTNSHADOW); break;
        default: break;
      }
      const int left = static_cast<int>(r.left) + x * width / kEpgNavArrowSize;
      const int right = static_cast<int>(r.left) + (x + 1) * width / kEpgNavArrowSize;
      dc.FillSolidRect(RECT{left, top, right, bottom}, colour);
    }
  }
}

void CEPGNavButton::OnLButtonDown(UINT flags, POINT point) {
  // The button's control id becomes the target's pending command before the base class handles the
  // press, and OnLButtonUp resets it to 0, so the command stands while the button is held.
  if (m_target) m_target->SetPendingCommand(static_cast<int>(GetDlgCtrlID()));
  CEPGOwnerButton::OnLButtonDown(flags, point);
}

void CEPGNavButton::OnLButtonUp(UINT flags, POINT point) {
  if (m_target) m_target->SetPendingCommand(0);
  CEPGOwnerButton::OnLButtonUp(flags, point);
}
