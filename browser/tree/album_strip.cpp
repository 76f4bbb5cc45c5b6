/*
 * Passes the clicks of a button strip on: opening the view menu, asking the tree view to delete an
 * album, or hiding the left pane through the host. Without a view, the first two are swallowed and
 * do nothing. The names in the control table must match those used to look buttons up.
 */
#include "browser/tree/album_strip.h"

#include "browser/tree/browser_host.h"
#include "browser/tree/media_tree_view.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"

namespace {

const GraphControlRow kAlbumStripControls[] = {
    {"AlbumContr", 3},
    {"Browse", 0, ID_ALBUM_BROWSE, IDS_TIP_ALBUM_BROWSE},
    {"Delete", 0, ID_ALBUM_DELETE, IDS_TIP_ALBUM_DELETE},
    {"CloseLeftTree", 0, ID_ALBUM_CLOSE_LEFT_TREE, IDS_TIP_HIDE_LEFT_TREE},
    {},
};

}  // namespace

CAlbumStrip::CAlbumStrip(IBrowserHost& host) : CGraphWnd(kAlbumStripSection, kAlbumStripControls), m_host(host) {}

// Destroyed here while the object is still whole; in the base destructor, virtual calls would no
// longer reach this class.
CAlbumStrip::~CAlbumStrip() { DestroyWindow(); }

void CAlbumStrip::EnableDelete(BOOL enable) {
  if (CGraphElement* element = GetLayout().FindButtonElement("Delete")) element->SetEnabled(enable, TRUE);
}

void CAlbumStrip::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const char* name : {"Browse", "Delete", "CloseLeftTree"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}

BOOL CAlbumStrip::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_ALBUM_BROWSE:
      if (m_view) {
        // Stays zero if the button is not found, and the menu then opens at 0,0.
        RECT button{};
        if (CWindow* browse = GetLayout().FindButton("Browse")) browse->GetWindowRect(&button);
        m_view->OpenViewMenu(POINT{button.left, button.bottom});
      }
      return TRUE;
    case ID_ALBUM_DELETE:
      if (m_view && m_view->GetSafeHwnd()) m_view->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DELETE_ALBUM, 0), 0);
      return TRUE;
    case ID_ALBUM_CLOSE_LEFT_TREE: m_host.HideLeftPane(); return TRUE;
    default: return CGraphWnd::OnCommand(wParam, lParam);
  }
}
