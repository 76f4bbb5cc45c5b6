/*
 * Draws a combo and its pop-up list and turns mouse and keys into a selection reported to the
 * parent. The combo owns the items, selection, pictures and colours; the list keeps just the hot
 * row and the first row shown, and calls the combo to draw, choose or close. ShowDropDown opens
 * and closes the list; closing destroys the window but keeps the object, as the call may come from
 * one of the list's own handlers. SetBackFlag and SetColors belong before LoadImages, which uses
 * the flag and the background colour while loading.
 */
#include "skin/controls/graph_combo.h"

#include <algorithm>
#include <utility>

#include "imaging/codecs/image_files.h"
#include "imaging/display/color_key.h"
#include "imaging/display/font_text.h"
#include "imaging/display/gdi_bridge.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_convert.h"
#include "imaging/settings/path_helpers.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "platform/ui/gdi/pen_brush.h"
#include "platform/ui/gdi/system_colours.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/package/skin_requests.h"
#include "skin/package/wui_package.h"

namespace {

std::unique_ptr<CImageBuffer> LoadPicture(std::string_view folder, const std::string& file) {
  const std::string path = folder.empty() ? ResolveSkinFilePath(file) : CombinePath(folder, file);
  return LoadBmpFile(path.c_str(), -1, nullptr);
}

}  // namespace

// ---- the dropped list ------------------------------------------------------------------------------

// The pop-up list of a combo: one row per item, drawn by the combo's
// DrawItem; the hot row follows the mouse and the keys.
class CGraphComboList : public CWindow {
 public:
  explicit CGraphComboList(CGraphCombo& combo) : m_combo(combo) {}
  ~CGraphComboList() override { DestroyWindow(); }

  int GetHot() const { return m_hot; }
  void SetHot(int index) {
    // With no items both bounds are -1, so nothing is hot. Otherwise the list scrolls just far
    // enough to show the hot row whole: with 8 rows and top 0, row 9 moves the top to 2.
    m_hot = std::clamp(index, -1, m_combo.GetCount() - 1);
    if (m_hot >= 0) {
      const int rows = WholeRows();
      if (m_hot < m_top) m_top = m_hot;
      if (m_hot >= m_top + rows) m_top = m_hot - rows + 1;
    }
    Invalidate(FALSE);
  }
  int GetTop() const { return m_top; }
  // The rows shown whole (at least one).
  int WholeRows() const {
    RECT client{};
    GetClientRect(&client);
    // The 2 pixels are the frame at top and bottom: a client height of 130 with 16-pixel items
    // gives 128 / 16 = 8 rows.
    return std::max(1, static_cast<int>(client.Height() - 2) / std::max(1, m_combo.m_itemHeight));
  }
  int RowAt(POINT point) const {
    RECT client;
    GetClientRect(&client);
    if (!client.Contains(point)) return -1;
    // Rows start below the 1-pixel frame. With top 2 and 16-pixel items, y = 40 gives 2 + 39 / 16
    // = row 4.
    const int row = m_top + (point.y - 1) / std::max(1, m_combo.m_itemHeight);
    return row < m_combo.GetCount() ? row : -1;
  }

 protected:
  void OnPaint(CDC& dc) override {
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_combo.m_backColour);
    const int height = m_combo.m_itemHeight;
    // The test is on the row's upper edge, so a last row that fits only in part is drawn as well.
    // The frame comes after the rows because such a row paints over the bottom border.
    for (int i = m_top; i < m_combo.GetCount() && (i - m_top) * height + 1 < client.bottom; ++i) {
      DRAWITEMSTRUCT item;
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = m_combo.GetDlgCtrlID();
      item.itemID = static_cast<UINT>(i);
      item.itemState = i == m_hot ? (ODS_SELECTED | ODS_FOCUS) : 0;
      item.hwndItem = m_combo.GetSafeHwnd();
      item.hDC = &dc;
      const int top = 1 + (i - m_top) * height;
      item.rcItem = RECT{1, top, client.right - 1, top + height};
      item.itemData = static_cast<ULONG_PTR>(m_combo.m_items[static_cast<size_t>(i)].value);
      m_combo.DrawItem(item);
    }
    CBrush frame(m_combo.m_frameColour);
    dc.FrameRect(client, frame);
  }
  void OnMouseMove(UINT, POINT point) override {
    const int row = RowAt(point);
    if (row >= 0 && row != m_hot) SetHot(row);
  }
  void OnLButtonDown(UINT, POINT point) override {
    RECT client;
    GetClientRect(&client);
    // ShowDropDown gives the list the mouse capture, so clicks outside its window arrive here too,
    // including one on the combo itself.
    if (!client.Contains(point)) m_combo.ShowDropDown(FALSE);  // a click elsewhere closes the list
  }
  void OnLButtonUp(UINT, POINT point) override {
    // Releasing the click that opened the list also ends up here because of the capture. Its point
    // lies over the combo, RowAt gives -1, and the list stays open.
    const int row = RowAt(point);
    if (row >= 0) m_combo.ChooseItem(row);
  }
  // The dropped list holds the keyboard focus (its window is active once
  // shown, as a click opened it): the keys work the combo.
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override { m_combo.OnKeyDown(vk, repeat, flags); }
  // Focus going anywhere but back to the combo (a click in another window)
  // closes the list.
  void OnKillFocus(CWindow* newFocus) override {
    // m_closingList is set while ShowDropDown destroys this window. Without it, the focus loss
    // caused by the destruction would start a second close inside the first.
    if (newFocus != &m_combo && !m_combo.m_closingList) m_combo.ShowDropDown(FALSE);
  }

 private:
  CGraphCombo& m_combo;
  int m_hot = -1;
  int m_top = 0;
};

// ---- CGraphCombo ------------------------------------------------------------------------------------

CGraphCombo::CGraphCombo(int controlId) : m_selectionColour(GetSysColor(COLOR_HIGHLIGHT)) {
  SetControlId(controlId);
  InitLogFont(&m_font, -12, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_NATURAL_QUALITY, 0, kDefaultFaceName);
}

CGraphCombo::~CGraphCombo() {
  // The list refers to the combo and its destructor still destroys a window, so it goes first,
  // while the combo is whole. The edit object goes after the combo's window, whose messages
  // WindowProc may still compare with it.
  m_list.reset();
  DestroyWindow();
  m_edit.reset();
}

BOOL CGraphCombo::CreateAt(CWindow* parent, DWORD style, const RECT& rect, UINT id) {
  if (!Create(parent, style | WS_CHILD, rect, id)) return FALSE;
  SetHwnd(GetSafeHwnd());
  SetControlId(static_cast<std::int32_t>(id));
  return TRUE;
}

BOOL CGraphCombo::CreateWnd(CWindow* parent) {
  if (GetSafeHwnd()) return TRUE;
  // Pictures loaded earlier by the caller are kept; the default set is read only when there is no
  // normal button picture.
  if (!m_button[kComboNormal]) LoadImages({}, kComboPicture);
  return CreateAt(parent, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                  GetRect(), static_cast<UINT>(GetControlId()));
}

int CGraphCombo::OnCreate(const CREATESTRUCT& create) {
  m_systemLook = (create.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ? FALSE : TRUE;
  MeasureField();
  const int result = CWindow::OnCreate(create);
  // The styles share a bit: CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3, so testing for bit 2
  // alone would also match a drop-down list. Masking with 3 and comparing with 2 tells them apart.
  if (result != -1 && (create.style & CBS_DROPDOWNLIST) == CBS_DROPDOWN) {
    m_edit = std::make_unique<CEdit>();
    if (m_edit->Create(this, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, EditRect(), kComboEditId)) {
      m_edit->SetEditFont(m_font);
      m_edit->SetText(GetWindowText());
    } else {
      // Null again on failure, because the other methods take a non-null m_edit to mean that there
      // is a field.
      m_edit.reset();
    }
  }
  return result;
}

RECT CGraphCombo::EditRect() const {
  RECT client{};
  GetClientRect(&client);
  // Ends one pixel before the frame that PaintSkinned draws around the button: in a client of 100
  // x 20 with a 16-pixel button the field is 2 to 79 and the frame starts at 80. The maximums keep
  // the size from going negative in a tiny combo.
  return RECT{client.left + 2, client.top + 1, std::max<LONG>(client.left + 2, client.right - m_buttonWidth - 5),
              std::max<LONG>(client.top + 1, client.bottom - 1)};
}

void CGraphCombo::SetEditText(std::string_view text) {
  if (!m_edit) return;
  // The edit's change notice sets the window text.
  m_edit->SetText(text);
  CWindow::SetWindowText(text);
}

void CGraphCombo::MeasureField() {
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  if (!screen || !font) return;
  screen->SelectObject(font.get());
  TEXTMETRIC metrics{};
  if (screen->GetTextMetrics(&metrics)) m_fieldHeight = metrics.tmHeight;
}

void CGraphCombo::OnDestroy() {
  // The list window goes before the items it draws. GetDroppedState is then FALSE, so ResetContent
  // does not close it again.
  if (m_list) m_list->DestroyWindow();
  ResetContent();
  CWindow::OnDestroy();
}

// ---- pictures ----

void CGraphCombo::LoadImages(std::string_view folder, std::string_view name) {
  const std::string base(name);
  m_button[kComboNormal] = LoadPicture(folder, base + "_normal.UI");
  m_button[kComboDown] = LoadPicture(folder, base + "_down.UI");
  m_button[kComboHighlight] = LoadPicture(folder, base + "_highlight.UI");
  m_buttonWidth = m_button[kComboNormal] ? m_button[kComboNormal]->GetWidth() : 0;
  m_buttonHeight = m_button[kComboNormal] ? m_button[kComboNormal]->GetHeight() : 0;
  for (auto& back : m_back) back.reset();
  for (auto& back : m_backShown) back.reset();
  if (m_backFlag & 1) {
    m_back[kComboNormal] = LoadPicture(folder, base + "_back_normal.UI");
    m_back[kComboHighlight] = LoadPicture(folder, base + "_back_highlight.UI");
    m_back[kComboDown] = LoadPicture(folder, base + "_back_down.UI");
    if (m_back[kComboNormal]) {
      for (int state : {kComboHighlight, kComboDown}) {
        if (!m_back[state]) m_back[state] = CImageBufferCopy(*m_back[kComboNormal]);
      }
    }
    // Before the window exists there is no width to stretch to; OnSize does it later.
    if (GetSafeHwnd()) {
      RECT client;
      GetClientRect(&client);
      RestretchBacks(client.Width());
    }
  } else {
    // The buttons lie on the background colour.
    const DWORD background = SwapRedBlue(m_backColour);
    for (auto& picture : m_button) MakeBackgroundTransparent(picture.get(), background);
  }
  Invalidate(FALSE);
}

CImageBuffer* CGraphCombo::GetButtonPicture(int hover) const {
  if (hover < 0 || hover > 2) return nullptr;
  return m_button[hover] ? m_button[hover].get() : m_button[kComboNormal].get();
}

CImageBuffer* CGraphCombo::GetBackPicture(int hover) const {
  if (hover < 0 || hover > 2) return nullptr;
  // Falls back to the unstretched picture when no stretched one was made, as before the first size
  // or in a combo no wider than its button.
  if (m_backShown[hover]) return m_backShown[hover].get();
  return m_back[hover].get();
}

void CGraphCombo::RestretchBacks(int width) {
  // The back picture covers only the part left of the button: a width of 120 with a 20-pixel
  // button leaves 100. Each stretch starts from m_back, not from the last result, so repeated
  // resizing does not add up distortion.
  const int length = width - m_buttonWidth;
  for (int state = 0; state < 3; ++state) {
    m_backShown[state].reset();
    if (m_back[state] && length > 0) {
      m_backShown[state] = StretchSkinImage(*m_back[state], true, length, m_back[state]->GetWidth() / 2);
    }
  }
}

void CGraphCombo::OnSize(UINT type, int cx, int cy) {
  if (m_backFlag & 1) RestretchBacks(cx);
  CWindow::OnSize(type, cx, cy);
  if (m_edit && m_edit->GetSafeHwnd() != nullptr) m_edit->MoveWindow(EditRect(), TRUE);
}

// ---- items ----

namespace {

// Case-insensitive byte order of sorted combos (ASCII letters folded).
bool ComboTextAfter(std::string_view a, std::string_view b) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  // The arguments are swapped, so the result is true when a sorts after b; equal texts give false.
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [&](char x, char y) {
    return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
  });
}

}  // namespace

int CGraphCombo::AddItem(std::unique_ptr<CImageBuffer> icon, std::string_view text) {
  int index = -1;
  // The style can be read only once the window exists, so items added earlier are appended
  // unsorted. Adding "banana" to "apple" and "Cherry" gives index 1, and a text equal to an
  // existing one goes behind it.
  if (GetSafeHwnd() && (GetStyle() & CBS_SORT)) {
    index = 0;
    while (index < GetCount() && !ComboTextAfter(m_items[static_cast<size_t>(index)].text, text)) ++index;
  }
  return InsertItem(std::move(icon), text, index);
}

int CGraphCombo::InsertItem(std::unique_ptr<CImageBuffer> icon, std::string_view text, int index) {
  if (index < 0 || index > GetCount()) index = GetCount();
  Item item;
  item.text = std::string(text);
  item.icon = std::move(icon);
  m_items.insert(m_items.begin() + index, std::move(item));
  // Keeps the same item selected: with selection 2, an insert at 1 moves it to 3. A selection of
  // -1 is below every index and stays.
  if (m_selection >= index) ++m_selection;
  Invalidate(FALSE);
  return index;
}

int CGraphCombo::SetItemValue(int index, std::int32_t value) {
  if (index < 0 || index >= GetCount()) return -1;
  m_items[static_cast<size_t>(index)].value = value;
  return index;
}

std::int32_t CGraphCombo::GetItemValue(int index) const {
  if (index < 0 || index >= GetCount()) return -1;
  return m_items[static_cast<size_t>(index)].value;
}

void CGraphCombo::ResetContent() {
  // Closed first, while the items the list draws are still there; the parent therefore gets
  // CBN_CLOSEUP before they are deleted.
  if (GetDroppedState()) ShowDropDown(FALSE);
  m_items.clear();
  m_selection = -1;
  Invalidate(FALSE);
}

std::string CGraphCombo::GetLBText(int index) const {
  // The paint methods pass m_selection without a test and rely on -1 giving an empty text.
  if (index < 0 || index >= GetCount()) return {};
  return m_items[static_cast<size_t>(index)].text;
}

int CGraphCombo::SetCurSel(int index) {
  if (index < -1 || index >= GetCount()) return CB_ERR;
  m_selection = index;
  // Clearing the selection with -1 leaves the typed text in the edit field.
  if (m_edit && index >= 0) SetEditText(GetLBText(index));
  Invalidate(FALSE);
  return index;
}

// ---- look ----

void CGraphCombo::SetFont(const LOGFONT& logFont) {
  m_font = logFont;
  MeasureField();
  Invalidate(FALSE);
}

void CGraphCombo::SetDroppedWidth(std::string_view text) {
  std::unique_ptr<CDC> screen = CDC::CreateScreenDC();
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  if (!screen || !font) return;
  screen->SelectObject(font.get());
  TEXTMETRIC metrics{};
  screen->GetTextMetrics(&metrics);
  // With a text of 100, an average character of 6, an edge of 2 and a scroll bar of 17 this is 100
  // + 6 + 4 + 17 = 127. ShowDropDown uses it as a minimum and never makes the list narrower than
  // the combo.
  m_droppedWidth = screen->GetTextExtent(text).cx + metrics.tmAveCharWidth + 2 * GetSystemMetrics(SM_CXEDGE) +
                   GetSystemMetrics(SM_CXVSCROLL);
}

void CGraphCombo::SetColors(COLORREF text, COLORREF background, COLORREF frame) {
  m_textColour = text;
  m_backColour = background;
  m_frameColour = frame;
  Invalidate(FALSE);
}

// ---- drawing ----

void CGraphCombo::DrawItem(const DRAWITEMSTRUCT& item) {
  if (!item.hDC || item.itemID >= m_items.size()) return;
  CDC& dc = *item.hDC;
  const Item& data = m_items[item.itemID];
  // The selection field is drawn with ODS_COMBOBOXEDIT and keeps the plain colours even if it is
  // marked selected.
  const bool selected = (item.itemState & ODS_SELECTED) && !(item.itemState & ODS_COMBOBOXEDIT);
  dc.FillSolidRect(item.rcItem, selected ? m_selectionColour : m_backColour);
  RECT text = item.rcItem;
  if (data.icon) {
    const int iconHeight = std::min(data.icon->GetHeight(), item.rcItem.Height());
    const RECT source{0, 0, std::min(data.icon->GetWidth(), item.rcItem.Width()), iconHeight};
    DrawImageToDC(data.icon.get(), dc, item.rcItem.left, item.rcItem.top, &source);
    text.left += data.icon->GetWidth();
  }
  text.left += 2;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  // The mask clears the top byte that the inversion sets: black 0x000000 becomes 0xFFFFFF.
  const COLORREF colour = selected ? (~m_textColour & 0x00FFFFFF) : m_textColour;
  const COLORREF oldColour = dc.SetTextColor(colour);
  dc.DrawText(data.text, &text, DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  // The font object dies at the end of this method, so the old one has to be back in the DC before
  // that.
  if (oldFont) dc.SelectObject(oldFont);
  if (selected) DrawDottedRect(dc, item.rcItem, colour);
}

void CGraphCombo::OnPaint(CDC& dc) {
  RECT client;
  GetClientRect(&client);
  if (m_systemLook) {
    PaintStandard(dc, client);
  } else {
    PaintSkinned(dc, client);
  }
  if (IsFocused()) DrawFocus(dc, RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1});
}

void CGraphCombo::PaintSkinned(CDC& dc, const RECT& client) {
  CImageBuffer* button = GetButtonPicture(m_hover);
  // With back pictures the combo has no frame and no item icon: the text is drawn directly instead
  // of through DrawItem, over the back picture and up to 2 pixels before the button.
  if (m_backFlag & 1) {
    if (CImageBuffer* back = GetBackPicture(m_hover)) DrawImageToDC(back, dc, client.left, client.top, nullptr);
    if (button) DrawImageToDC(button, dc, client.right - m_buttonWidth, client.top, nullptr);
    RECT text{client.left + 2, client.top, client.right - m_buttonWidth - 2, client.bottom};
    std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
    CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc.SetTextColor(m_textColour);
    dc.DrawText(GetLBText(m_selection), &text, DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    dc.SetTextColor(oldColour);
    dc.SetBkMode(oldMode);
    if (oldFont) dc.SelectObject(oldFont);
    return;
  }
  dc.FillSolidRect(client, m_backColour);
  // With an edit field the field shows the text.
  if (m_selection >= 0 && !m_edit) {
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = GetDlgCtrlID();
    item.itemID = static_cast<UINT>(m_selection);
    item.itemState = ODS_COMBOBOXEDIT;
    item.hwndItem = GetSafeHwnd();
    item.hDC = &dc;
    item.rcItem = RECT{client.left + 2, client.top + 1, client.right - m_buttonWidth - 5, client.bottom - 1};
    DrawItem(item);
  }
  CBrush frame(m_frameColour);
  dc.FrameRect(client, frame);
  dc.FrameRect(RECT{client.right - m_buttonWidth - 4, client.top + 1, client.right, client.bottom - 1}, frame);
  if (button) {
    // Centres the button between the frame lines: a client 22 high and a 16-pixel picture give 1 +
    // (20 - 16) / 2 = 3. At the sides it has 2 pixels to each edge of its frame.
    const int top = client.top + 1 + ((client.bottom - 1) - (client.top + 1) - m_buttonHeight) / 2;
    DrawImageToDC(button, dc, client.right - m_buttonWidth - 2, top, nullptr);
  }
}

void CGraphCombo::PaintStandard(CDC& dc, const RECT& client) {
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  dc.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
  const RECT buttonRect{client.right - arrow, client.top, client.right, client.bottom};
  dc.FillSolidRect(buttonRect, GetSysColor(COLOR_BTNFACE));
  // The arrow: a small triangle pointing down.
  const int cx = (buttonRect.left + buttonRect.right) / 2;
  const int cy = (client.top + client.bottom) / 2 - 1;
  for (int row = 0; row < 4; ++row) {
    // The rows are 7, 5, 3 and 1 pixels wide, each starting one pixel further right, so the tip
    // falls on cx.
    dc.FillSolidRect(cx - 3 + row, cy + row, 7 - 2 * row, 1, GetSysColor(COLOR_BTNTEXT));
  }
  CBrush frame(GetSysColor(COLOR_BTNSHADOW));
  dc.FrameRect(client, frame);
  RECT text{client.left + 3, client.top, buttonRect.left - 2, client.bottom};
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(m_font);
  CFont* oldFont = font ? dc.SelectObject(font.get()) : nullptr;
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  dc.DrawText(GetLBText(m_selection), &text, DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS);
  dc.SetTextColor(oldColour);
  dc.SetBkMode(oldMode);
  if (oldFont) dc.SelectObject(oldFont);
}

// ---- the list ----

void CGraphCombo::Notify(UINT code) {
  if (CWindow* parent = GetParent()) {
    ::SendMessage(parent->GetSafeHwnd(), WM_COMMAND,
                  MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(code)),
                  reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

BOOL CGraphCombo::GetDroppedState() const { return m_list && m_list->GetSafeHwnd() ? TRUE : FALSE; }

CWindow* CGraphCombo::GetDroppedList() const { return GetDroppedState() ? m_list.get() : nullptr; }

void CGraphCombo::SetItemHeight(int height) {
  m_itemHeight = std::max(1, height);
  if (GetDroppedState()) m_list->Invalidate(FALSE);
}

void CGraphCombo::SetDroppedReach(int pixels) { m_droppedReach = std::max(0, pixels); }

void CGraphCombo::ShowDropDown(BOOL show) {
  // A call that asks for the present state does nothing. show is reduced to TRUE or FALSE first,
  // as another non-zero value would not compare equal to TRUE.
  if (!GetSafeHwnd() || (show ? TRUE : FALSE) == GetDroppedState()) return;
  if (!show) {
    // Asked before the window is destroyed, since afterwards the list no longer has the focus. The
    // handle is tested again further down because the parent's CBN_CLOSEUP handler may have
    // destroyed the combo.
    const bool listFocused = ::GetFocus() == m_list.get();
    m_closingList = true;
    m_list->DestroyWindow();
    m_closingList = false;
    Notify(CBN_CLOSEUP);
    // The keys come back to the combo.
    if (listFocused && GetSafeHwnd()) SetFocus();
    return;
  }
  if (!m_list) m_list = std::make_unique<CGraphComboList>(*this);
  RECT box;
  GetWindowRect(&box);
  const int width = std::max<int>(box.Width(), m_droppedWidth);
  const int itemsHeight = std::max(GetCount(), 1) * m_itemHeight + 2;
  // Without a reach, 20 items of 16 pixels give 8 * 16 + 2 = 130. With a reach of 100 and a combo
  // 20 high the limit is 80: 3 items need only 50, while 10 items get 80, which shows 4 whole rows
  // and part of a fifth. An empty list is still one row high.
  const int height = m_droppedReach > 0
                         ? std::min(itemsHeight, std::max<int>(m_itemHeight + 2, m_droppedReach - box.Height()))
                         : std::min(GetCount(), kComboVisibleItems) * m_itemHeight + 2;
  const RECT place{box.left, box.bottom, box.left + width, box.bottom + std::max(height, m_itemHeight + 2)};
  Notify(CBN_DROPDOWN);
  if (!m_list->Create(this, WS_POPUP | WS_VISIBLE, place)) return;
  // Has to follow Create, because SetHot scrolls by the number of rows that fit in the client
  // area.
  m_list->SetHot(m_selection);
  // A new window shown by a click becomes the active one: the list takes
  // the focus, so that the combo losing it to the list keeps it open.
  m_list->SetFocus();
  m_list->SetCapture();
}

void CGraphCombo::ChooseItem(int index) {
  // Closing comes first, so the parent receives CBN_CLOSEUP, then CBN_SELCHANGE and CBN_SELENDOK.
  // The index is checked afterwards, as the parent may have changed the items meanwhile; Enter
  // with no hot row (-1) only closes the list.
  ShowDropDown(FALSE);
  if (index < 0 || index >= GetCount()) return;
  SetCurSel(index);
  Notify(CBN_SELCHANGE);
  Notify(CBN_SELENDOK);
}

// ---- mouse and keys ----

void CGraphCombo::SetHover(int hover) {
  if (hover == m_hover) return;
  m_hover = hover;
  Invalidate(FALSE);
}

void CGraphCombo::OnMouseMove(UINT, POINT) {
  // A pressed button stays pressed while the mouse moves. Leaving is tracked anew on each change
  // to the highlight, as one request yields one leave message.
  if (m_hover != kComboHighlight && m_hover != kComboDown) {
    SetHover(kComboHighlight);
    TrackMouseLeave();
  }
}

void CGraphCombo::OnMouseLeave() { SetHover(kComboNormal); }

void CGraphCombo::OnLButtonDown(UINT, POINT) {
  SetHover(kComboDown);
  // The combo takes the focus before the list does; the other way round it would take it away from
  // the list just opened.
  SetFocus();
  ShowDropDown(!GetDroppedState());
}

void CGraphCombo::OnLButtonUp(UINT, POINT) { SetHover(kComboNormal); }

// Serves the combo and, through CGraphComboList::OnKeyDown, the open list, which holds the focus
// while dropped. In the open list the arrows move the hot row, and the selection changes only on
// Enter.
void CGraphCombo::OnKeyDown(UINT vk, UINT, UINT) {
  const bool dropped = GetDroppedState();
  switch (vk) {
    case VK_TAB:
      // Closing hands the focus from the list back to the combo before the owner is asked to move
      // it on.
      if (dropped) ShowDropDown(FALSE);
      // The receiver gets a bare number, so the pointer is converted to CWindow* first: with two
      // base classes its address may differ from that of the whole object, and it must be cast
      // back to the same type.
      if (HWND owner = GetGraphFocusManager().GetOwnerWindow()) {
        ::SendMessage(owner, WM_FOCUS_RING, vk, reinterpret_cast<LPARAM>(static_cast<CWindow*>(this)));
      }
      break;
    case VK_F4: ShowDropDown(!dropped); break;
    case VK_UP:
    case VK_DOWN: {
      if (vk == VK_DOWN && GetKeyState(VK_MENU) < 0) {
        ShowDropDown(!dropped);
        break;
      }
      const int step = vk == VK_DOWN ? 1 : -1;
      if (dropped) {
        m_list->SetHot(std::clamp(m_list->GetHot() + step, 0, GetCount() - 1));
      } else if (GetCount() > 0) {
        // From no selection either arrow lands on item 0. At the first or last item next equals
        // the selection, and the parent is not told.
        const int next = std::clamp(m_selection + step, 0, GetCount() - 1);
        if (next != m_selection) {
          SetCurSel(next);
          Notify(CBN_SELCHANGE);
        }
      }
      break;
    }
    case VK_RETURN:
      if (dropped) ChooseItem(m_list->GetHot());
      break;
    case VK_ESCAPE:
      if (dropped) ShowDropDown(FALSE);
      break;
    default: break;
  }
}

void CGraphCombo::OnSetFocus(CWindow*) {
  if (GetGraphFocusManager().GetOwnerWindow()) GetGraphFocusManager().SetFocusControl(GetParent(), this);
  Invalidate(FALSE);
}

void CGraphCombo::OnKillFocus(CWindow* newFocus) {
  // Losing the focus to the list is part of opening it and must not close it.
  if (GetDroppedState() && newFocus != m_list.get()) ShowDropDown(FALSE);
  SetFocused(FALSE);
  Invalidate(FALSE);
}

LRESULT CGraphCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && m_edit && reinterpret_cast<HWND>(lParam) == m_edit->GetSafeHwnd()) {
    if (HIWORD(wParam) == EN_CHANGE) {
      const std::string text = m_edit->GetText();
      // The window text is brought up to date before the notice, so a handler reads the new text.
      // Equal texts are skipped, so filling the field from the window text in OnCreate sends no
      // CBN_EDITCHANGE.
      if (text != GetWindowText()) {
        CWindow::SetWindowText(text);
        Notify(CBN_EDITCHANGE);
      }
    }
    return 0;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}
