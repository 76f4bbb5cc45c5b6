#include "burning/manager/dialogs/context_menu_edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include "platform/ui/controls/menu.h"

CContextMenuEdit::CContextMenuEdit() { SetBkColor(m_background.GetColor()); }

CContextMenuEdit::~CContextMenuEdit() { DestroyWindow(); }

QWidget* CContextMenuEdit::MakeWidget(QWidget* parent, int flags) {
  QWidget* widget = CGraphEdit::MakeWidget(parent, flags);
  // The box's own menu (with Cut, Paste and Delete) never shows.
  if (widget) {
    widget->setContextMenuPolicy(Qt::PreventContextMenu);
    for (QWidget* child : widget->findChildren<QWidget*>()) child->setContextMenuPolicy(Qt::PreventContextMenu);
  }
  return widget;
}

LRESULT CContextMenuEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYUP:
      if (wParam == VK_DELETE) m_deleteHeld = false;
      break;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
      return 0;
    case WM_CONTEXTMENU:
      if (m_ownerMenu) {
        m_ownerMenu->EnableMenuItem(kEditCut, MF_BYCOMMAND | MF_GRAYED);
        m_ownerMenu->EnableMenuItem(kEditPaste, MF_BYCOMMAND | MF_GRAYED);
      }
      return 0;
    default:
      break;
  }
  return CGraphEdit::WindowProc(message, wParam, lParam);
}

// The keys and characters the box drops never reach the default
// processing, so the line edit does not act on them.
void CContextMenuEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  const bool held = m_deleteHeld;
  if (vk == VK_DELETE) m_deleteHeld = true;
  if (held || vk == VK_DELETE || vk == VK_BACK || vk == VK_INSERT) return;
  CGraphEdit::OnKeyDown(vk, repeat, flags);
}

void CContextMenuEdit::OnChar(UINT, UINT, UINT) {}
