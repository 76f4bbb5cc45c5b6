/*
 * Puts an entry of a shell context menu into one of the program's own menus. Create or Attach
 * supplies the COM object, AddLastShellItem copies the entry and sets the id range m_first to
 * m_last, and InvokeCommand and GetHelpText turn an id of that range back into the shell's
 * zero-based offset. SetOwnerWindow puts HookProc in front of a window's procedure, so that
 * HandleMenuMessage can pass menu messages to the shell object.
 */
#include "import/datamodule/shell_context_menu.h"

#include <cstring>
#include <vector>

#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/owner_draw.h"
#include "platform/win/text.h"

namespace {

constexpr int kMenuTextLimit = 1024;

}  // namespace

CShellContextMenu::~CShellContextMenu() {
  // The window property holds a bare pointer to this object, so the hook has to go before the
  // object does.
  SetOwnerWindow(nullptr);
  Release();
}

BOOL CShellContextMenu::Create(IShellFolder* parent, LPCITEMIDLIST* items, UINT count, HWND owner) {
  m_owner = owner;
  // Released before the arguments are checked, so a failed call leaves no earlier menu to act on.
  Release();
  if (!parent || !items || count == 0) return FALSE;
  void* menu = nullptr;
  if (parent->GetUIObjectOf(owner, count, items, IID_IContextMenu, nullptr, &menu) != S_OK || !menu) return FALSE;
  m_menu.Attach(static_cast<IContextMenu*>(menu), IID_IContextMenu);
  return TRUE;
}

BOOL CShellContextMenu::Attach(IContextMenu* menu, HWND owner) {
  m_owner = owner;
  Release();
  if (!menu) return FALSE;
  menu->AddRef();
  m_menu.Attach(menu, IID_IContextMenu);
  return TRUE;
}

void CShellContextMenu::Release() { m_menu.Release(); }

BOOL CShellContextMenu::AddLastShellItem(CMenu* target, int position, UINT first, UINT last) {
  IContextMenu* menu = Menu();
  if (!menu || !target) return FALSE;
  m_first = first;
  m_last = last;
  CMenu temporary;
  temporary.CreatePopupMenu();
  const HRESULT hr = menu->QueryContextMenu(&temporary, 0, first, last, CMF_NORMAL);
  if (hr < 0) {
    m_first = 0;
    m_last = 0;
    return FALSE;
  }
  // The low word of the result is the highest command offset used plus one. With first 100 and a
  // low word of 5, m_last becomes 104; with 0 it becomes 99, and no id lies in the range.
  m_last = first + (static_cast<UINT>(hr) & 0xFFFF) - 1;
  const int count = temporary.GetMenuItemCount();
  if (count > 0) {
    std::string text = temporary.GetMenuString(static_cast<UINT>(count - 1), MF_BYPOSITION);
    if (text.size() > static_cast<std::size_t>(kMenuTextLimit)) text = CutUtf8(std::move(text), kMenuTextLimit);
    const UINT id = temporary.GetMenuItemID(count - 1);
    // Inserts after `position`: 2 puts the entry at index 3, -1 at the top. The id stays the
    // shell's, since InvokeCommand derives the offset from it.
    target->InsertMenu(static_cast<UINT>(position + 1), MF_BYPOSITION | MF_STRING, id, text);
  }
  temporary.DestroyMenu();
  return TRUE;
}

BOOL CShellContextMenu::IsOwnCommand(UINT id) const { return HasMenu() && id >= m_first && id <= m_last ? TRUE : FALSE; }

BOOL CShellContextMenu::InvokeCommand(UINT id) {
  IContextMenu* menu = Menu();
  if (!menu || !IsOwnCommand(id)) return FALSE;
  CMINVOKECOMMANDINFO info;
  info.cbSize = kCmInvokeCommandInfoSize;
  info.fMask = 0;
  info.hwnd = m_owner;
  // The verb is a number, the offset from m_first: id 102 with m_first 100 gives 2.
  info.lpVerb = MakeIntResource(id - m_first);
  info.nShow = SW_SHOWNORMAL;
  return menu->InvokeCommand(&info) == S_OK ? TRUE : FALSE;
}

void CShellContextMenu::SetOwnerWindow(HWND window) {
  if (m_subclassed || !window) EndSubclass();
  if (!window) return;
  WNDPROC previous = GetWindowProc(window);
  if (!previous) return;
  m_previousProc = previous;
  // Set before the procedure, because HookProc finds its object through this property.
  SetProp(window, kShellContextMenuProp, this);
  SetWindowProc(window, &CShellContextMenu::HookProc);
  m_subclassed = window;
}

void CShellContextMenu::EndSubclass() {
  if (!m_subclassed) return;
  RemoveProp(m_subclassed, kShellContextMenuProp);
  SetWindowProc(m_subclassed, m_previousProc);
  m_subclassed = nullptr;
  m_previousProc = nullptr;
}

LRESULT CShellContextMenu::HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = static_cast<CShellContextMenu*>(GetProp(hwnd, kShellContextMenuProp));
  if (!host) return OwnWindowProc(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (host->HandleMenuMessage(message, wParam, lParam, &result)) return result;
  // Read first, because EndSubclass clears m_previousProc and WM_DESTROY still has to reach the
  // old procedure.
  const WNDPROC previous = host->m_previousProc;
  if (message == WM_DESTROY) host->EndSubclass();
  return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

// True means that `result` is the answer. On false HookProc ignores `result`, even if it was
// written, and calls the previous procedure.
bool CShellContextMenu::HandleMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  IContextMenu* menu = Menu();
  if (!menu || !result) return false;
  switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM: {
      *result = TRUE;
      const UINT type = message == WM_DRAWITEM ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->CtlType
                                               : reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlType;
      // Owner-drawn controls send the same messages; theirs are left to the window.
      if (type != ODT_MENU) return false;
      IContextMenu2* menu2 = nullptr;
      if (menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&menu2)) != S_OK || !menu2) return false;
      const bool handled = menu2->HandleMenuMsg(message, wParam, lParam) == S_OK;
      menu2->Release();
      return handled;
    }
    case WM_INITMENUPOPUP: {
      *result = 0;
      IContextMenu2* menu2 = nullptr;
      if (menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&menu2)) != S_OK || !menu2) return false;
      const bool handled = menu2->HandleMenuMsg(message, wParam, lParam) == S_OK;
      menu2->Release();
      return handled;
    }
    case WM_MENUSELECT: {
      if (!m_subclassed) return false;
      CWindow* window = CWindow::FromHandle(m_subclassed);
      CWindow* frame = window;
      while (frame && frame->GetParent()) frame = frame->GetParent();
      if (!frame) return false;
      *result = 0;
      // A closing menu has 0xFFFF as its flags, which would also pass the MF_POPUP test below, so
      // it is caught first.
      if (wParam >= 0xFFFF0000u) return false;  // the menu closes
      UINT item = LOWORD(wParam);
      const UINT flags = HIWORD(wParam);
      // For a popup the low word is a position, not an id, so the submenu's first entry stands in
      // for it.
      if (flags & MF_POPUP) {
        const CMenu* owner = reinterpret_cast<const CMenu*>(lParam);
        const CMenu* sub = owner ? owner->GetSubMenu(static_cast<int>(item)) : nullptr;
        item = sub ? sub->GetMenuItemID(0) : 0xFFFFFFFFu;
      }
      std::string text;
      if (flags & MF_SEPARATOR) {
        text.clear();
      } else if (IsOwnCommand(item)) {
        // The return value isn't needed: without a help text the string stays empty and clears the
        // message of the entry before.
        GetHelpText(item, &text);
      } else {
        return false;
      }
      frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      return true;
    }
    case WM_MENUCHAR: {
      IContextMenu3* menu3 = nullptr;
      if (menu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&menu3)) != S_OK || !menu3) return false;
      const bool handled = menu3->HandleMenuMsg2(message, wParam, lParam, result) == S_OK;
      menu3->Release();
      return handled;
    }
    default:
      return false;
  }
}

BOOL CShellContextMenu::GetHelpText(UINT id, std::string* text) {
  IContextMenu* menu = Menu();
  if (!menu || !IsOwnCommand(id) || !text) return FALSE;
  std::vector<WCHAR> wide(MAX_PATH, 0);
  HRESULT hr = menu->GetCommandString(id - m_first, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(wide.data()),
                                      MAX_PATH);
  // Ends the string even if the handler filled the whole buffer.
  wide.back() = 0;
  if (hr >= 0 && wide[0] != 0) {
    *text = Utf16ToUtf8(std::u16string_view(wide.data()));
    return TRUE;
  }
  // Asked for only when the wide text fails or is empty. Success with an empty answer returns TRUE
  // and leaves `text` as it was.
  std::vector<char> narrow(MAX_PATH, 0);
  hr = menu->GetCommandString(id - m_first, GCS_HELPTEXTA, nullptr, narrow.data(), MAX_PATH);
  narrow.back() = 0;
  if (hr >= 0 && narrow[0] != 0) *text = narrow.data();
  return hr >= 0 ? TRUE : FALSE;
}
