/*
 * Shows a popup of item buttons and sends the chosen command to its owner. Items must be added
 * before Popup, because OnCreate makes the buttons from the item arrays. A timer then polls the
 * cursor to choose the info text, and the focus manager moves the keyboard focus among the
 * buttons. Choosing an item, losing the focus, Alt and Esc all go through Close, which posts the
 * window's end; the object itself lives on until its holder frees it.
 */
#include "app/tasks/task_menu.h"

#include <QCursor>
#include <QPoint>
#include <utility>

#include "app/tasks/task_fonts.h"
#include "app/tasks/task_groups.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "resources/strings/string_table.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

const GraphControlRow kMenuControls[] = {
    {"InfoArea", 3},
    {"Rect_Info", 4},
    {"BtnArea", 3},
    {},
};

// Each item after the first adds a 24-pixel button and a 1-pixel gap.
constexpr int kItemStep = 25;
constexpr int kIconGap = 8;
constexpr int kCaptionX = 6;
constexpr int kCaptionY = 5;
constexpr int kIconX = 6;

}  // namespace

CTaskMenu::CTaskMenu(std::string uiFolder)
    : CGraphWnd(kTaskMenuSection, kMenuControls), m_uiFolder(std::move(uiFolder)) {}

CTaskMenu::~CTaskMenu() {
  // Set first so that a focus loss during the destruction does not make Close post another
  // message.
  m_closing = true;
  DestroyWindow();
}

void CTaskMenu::AddItem(UINT command, UINT captionId, UINT infoId, std::unique_ptr<CImageBuffer> icon) {
  if (m_count >= kTaskMenuMaxItems) return;
  m_commands[m_count] = command;
  m_captions[m_count] = captionId;
  m_infos[m_count] = infoId;
  m_icons[m_count] = std::move(icon);
  ++m_count;
}

int CTaskMenu::GetMenuWidth() const {
  const RECT& design = GetDesignRect();
  return design.right - design.left;
}

int CTaskMenu::GetMenuHeight() const {
  const RECT& design = GetDesignRect();
  const int height = design.bottom - design.top;
  // With a design height of 100, three items give 100 + 75 - 24 = 151, while no item and one item
  // both keep 100.
  return m_count < 2 ? height : height + kItemStep * m_count - 24;
}

BOOL CTaskMenu::Popup(CWindow* owner, int x, int y) {
  m_owner = owner ? owner->GetSafeHwnd() : nullptr;
  const int height = GetMenuHeight();
  // For y 500 and a height of 151 the popup spans 348 to 499, so it keeps its full height above
  // the point.
  const RECT rect{x, y - height - 1, x + GetMenuWidth(), y - 1};
  if (!Create(owner, WS_POPUP | WS_VISIBLE, &rect)) return FALSE;
  // Set only on success, so IsClosed does not report a menu that was never shown as closed.
  m_created = true;
  return TRUE;
}

UINT CTaskMenu::GetItemCommand(int index) const { return index >= 0 && index < m_count ? m_commands[index] : 0; }

CGraphButton* CTaskMenu::GetItemButton(int index) const {
  return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[static_cast<std::size_t>(index)].get()
                                                                   : nullptr;
}

std::string CTaskMenu::GetInfoText() const {
  if (m_hovered >= 0 && m_hovered < m_count) return LoadResString(m_infos[m_hovered]);
  return LoadResString(IDS_TASK_MENU_NO_ITEM);
}

int CTaskMenu::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  CreateItemButtons();
  SetTimer(kTaskMenuHoverTimer, kTaskMenuHoverPeriod);
  SetFocus();
  // The item buttons join the focus ring so that Tab and the arrow keys
  // move among them (the menu alone would pass the ring to another page,
  // taking the focus out of the menu, which closes it).
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, m_buttons.empty() ? FALSE : TRUE);
  for (const auto& button : m_buttons) focus.AddControl(this, button.get(), button.get());
  return 0;
}

void CTaskMenu::CreateItemButtons() {
  RECT area{};
  if (!GetLayout().FindRect("BtnArea", &area)) return;
  int y = area.top + 1;
  for (int i = 0; i < m_count; ++i) {
    auto button = std::make_unique<CGraphButton>(static_cast<int>(m_commands[i]));
    button->LoadImages(m_uiFolder, kTaskMenuButtonPicture);
    button->SetCaptionId(static_cast<int>(m_captions[i]));
    button->SetCaptionFont(TaskTextFont(-11), FALSE);
    button->SetTextColor(kTaskCaptionColour, FALSE);
    int captionX = kCaptionX;
    if (m_icons[i]) {
      button->DrawOverlay(*m_icons[i], kIconX, 0);
      // The caption starts after the icon: one 22 pixels wide puts it at 30, while an item without
      // an icon keeps 6.
      captionX = m_icons[i]->GetWidth() + kIconGap;
    }
    button->SetTextOffset(captionX, kCaptionY);
    // A button that cannot be made is skipped and leaves no gap, so a position in m_buttons may
    // differ from the item's index in the arrays.
    if (!button->CreateAt(this, area.left + 2, y)) continue;
    y += button->GetHeight() + 1;
    m_buttons.push_back(std::move(button));
  }
}

void CTaskMenu::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  RECT info{};
  if (!GetLayout().FindRect("Rect_Info", &info)) return;
  std::unique_ptr<CFont> font = CFont::CreateFontIndirect(TaskTextFont(-11));
  CFont* previous = font ? dc.SelectObject(font.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kTaskCaptionColour);
  dc.DrawText(GetInfoText(), &info, DT_WORDBREAK);
  // The old font must be selected again before the new one is freed at the end of this method.
  if (font) dc.SelectObject(previous);
}

void CTaskMenu::UpdateHover(POINT screenPoint) {
  int hovered = -1;
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    CGraphButton* button = m_buttons[i].get();
    if (!button->GetSafeHwnd() || !button->IsWindowVisible()) continue;
    RECT rect{};
    button->GetWindowRect(&rect);
    // Right and bottom edges are outside, so a point on the border of two touching buttons belongs
    // to one of them.
    if (screenPoint.x < rect.left || screenPoint.x >= rect.right || screenPoint.y < rect.top ||
        screenPoint.y >= rect.bottom) {
      continue;
    }
    for (int item = 0; item < m_count; ++item) {
      // Matched by command, not by position, because m_buttons may lack an item whose window
      // failed; if two items share a command, the later one is taken.
      if (static_cast<UINT>(button->GetControlId()) == m_commands[item]) hovered = item;
    }
  }
  // With no item under the mouse and the focus elsewhere or nowhere, the menu takes the focus so
  // that its keys work.
  if (hovered == -1 && !IsOwnWindow(::GetFocus())) SetFocus();
  // The timer comes here several times a second, so only a change repaints.
  if (hovered != m_hovered) {
    m_hovered = hovered;
    Invalidate(FALSE);
  }
}

void CTaskMenu::OnTimer(UINT_PTR id) {
  if (id != kTaskMenuHoverTimer) {
    CGraphWnd::OnTimer(id);
    return;
  }
  // The cursor is polled because the item buttons are windows of their own, and mouse moves over
  // them would not reach the menu.
  const QPoint cursor = QCursor::pos();
  UpdateHover(POINT{cursor.x(), cursor.y()});
}

void CTaskMenu::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  CGraphFocusManager& focus = GetGraphFocusManager();
  switch (vk) {
    case VK_TAB:
      if (GetKeyState(VK_SHIFT) < 0) {
        focus.FocusPrevious(TRUE);
      } else {
        focus.FocusNext(TRUE);
      }
      break;
    case VK_DOWN: focus.FocusNext(TRUE); break;
    case VK_UP: focus.FocusPrevious(TRUE); break;
    case VK_RETURN:
      // Enter is passed on to the focused item button. The menu itself is excluded, or it would
      // post the key to itself again and again.
      if (CWindow* control = focus.GetFocusControl(); control && IsOwnWindow(control) && control != this) {
        control->PostMessage(WM_KEYDOWN, VK_RETURN, 0);
      }
      break;
    case VK_MENU:
    case VK_ESCAPE: Close(); return;
    default: break;
  }
  CGraphWnd::OnKeyDown(vk, repeat, flags);
}

bool CTaskMenu::IsOwnWindow(const CWindow* window) const {
  // Walking up the parents makes an item button count as part of the menu, so moving the focus to
  // one does not close it. A null window gives false, so losing the focus to nothing does close
  // it.
  for (const CWindow* at = window; at; at = at->GetParent()) {
    if (at == this) return true;
  }
  return false;
}

void CTaskMenu::OnKillFocus(CWindow* newFocus) {
  CGraphWnd::OnKillFocus(newFocus);
  if (!IsOwnWindow(newFocus)) Close();
}

void CTaskMenu::Close() {
  if (m_closing || !GetSafeHwnd()) return;
  m_closing = true;
  // Posted rather than destroyed at once, since callers are still inside handlers of this window.
  // m_closing keeps the focus loss that follows from posting a second close.
  PostMessage(WM_CLOSE);
}

BOOL CTaskMenu::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT command = LOWORD(wParam);
  if (command >= kTaskMenuFirstCommand && command <= kTaskMenuLastCommand) {
    // The close is posted before the command, so it is queued ahead of it. The owner is reached by
    // handle and gets the command only after this handler is done.
    Close();
    if (m_owner) ::PostMessage(m_owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CTaskMenu::OnDestroy() {
  KillTimer(kTaskMenuHoverTimer);
  // The windows go but the button objects stay in m_buttons, which is why UpdateHover checks for a
  // window handle.
  for (const auto& button : m_buttons) button->DestroyWindow();
  CGraphWnd::OnDestroy();
  // The focus goes back to the main window.
  if (CWindow* back = CWindow::FromHandle(m_focusBack); back && back->IsWindowVisible()) back->SetFocus();
}
