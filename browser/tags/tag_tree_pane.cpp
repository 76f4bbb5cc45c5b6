/*
 * Runs the tag strip above the tag tree and builds the pair of them for the left pane's tag mode.
 * A press on one of the first five buttons arrives as a strip command and is sent on to the tree
 * as its own command, so the work itself is done there; the close button goes to the host. In the
 * other direction the tree switches the Attach button through the pane pointer it is given. The
 * two must be linked both ways before either can reach the other.
 */
#include "browser/tags/tag_tree_pane.h"

#include "browser/tags/tag_tree_view.h"
#include "browser/tree/browser_host.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"

namespace {

constexpr UINT kTipAddField = 12038;
constexpr UINT kTipAddTag = 12039;
constexpr UINT kTipDelete = 12040;
constexpr UINT kTipEdit = 12041;
constexpr UINT kTipAttach = 12042;
constexpr UINT kTipHideLeftTree = 12734;

const GraphControlRow kTagStripControls[] = {
    {"TagContr", 6},
    {"AddField", 0, ID_TAGSTRIP_ADD_FIELD, kTipAddField},
    {"AddTag", 0, ID_TAGSTRIP_ADD_TAG, kTipAddTag},
    {"Delete", 0, ID_TAGSTRIP_DELETE, kTipDelete},
    {"EditTag", 0, ID_TAGSTRIP_EDIT, kTipEdit},
    {"Attach", 0, ID_TAGSTRIP_ATTACH, kTipAttach},
    {"CloseLeftTree", 0, ID_TAGSTRIP_CLOSE, kTipHideLeftTree},
    {},
};

}  // namespace

CTagTreePane::CTagTreePane(IBrowserHost& host) : CGraphWnd(kTagStripSection, kTagStripControls), m_host(host) {}

// The window is destroyed while this object is still whole, so messages sent meanwhile reach its
// own OnCommand.
CTagTreePane::~CTagTreePane() { DestroyWindow(); }

void CTagTreePane::EnableAttach(BOOL enable) {
  if (CGraphElement* element = GetLayout().FindButtonElement("Attach")) element->SetEnabled(enable, TRUE);
}

bool CTagTreePane::IsAttachEnabled() const {
  const CGraphElement* element = const_cast<CTagTreePane*>(this)->GetLayout().FindButtonElement("Attach");
  return element != nullptr && element->IsEnabled();
}

void CTagTreePane::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // The order of the names is the order of registration; EditTag comes before Delete here, unlike
  // in the control table.
  for (const char* name : {"AddField", "AddTag", "EditTag", "Delete", "Attach", "CloseLeftTree"}) {
    if (CWindow* button = GetLayout().FindButton(name)) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}

BOOL CTagTreePane::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id >= ID_TAGSTRIP_ADD_FIELD && id <= ID_TAGSTRIP_ATTACH) {
    // Indexed by the distance from ID_TAGSTRIP_ADD_FIELD, so the order must follow the strip ids:
    // EditTag, 183, gives index 3 and thus ID_TAG_EDIT.
    static constexpr UINT kViewCommands[] = {ID_TAG_ADD_FIELD, ID_TAG_ADD_TAG, ID_TAG_DELETE, ID_TAG_EDIT,
                                             ID_TAG_ATTACH};
    if (m_view && m_view->GetSafeHwnd()) {
      m_view->SendMessage(WM_COMMAND, MAKEWPARAM(kViewCommands[id - ID_TAGSTRIP_ADD_FIELD], 0), 0);
    }
    // The command counts as handled even when no tree window exists to receive it.
    return TRUE;
  }
  if (id == ID_TAGSTRIP_CLOSE) {
    m_host.HideLeftPane();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void InstallTagPaneMaker() {
  SetTagPaneMaker([](const TagPaneContext& context) {
    TagPaneParts parts;
    auto strip = std::make_unique<CTagTreePane>(*context.host);
    auto view = std::make_unique<CTagTreeView>(*context.host, context.background, context.snapshot, context.mediaTree);
    strip->CreateAt(context.parent, WS_CHILD | WS_VISIBLE, 0, context.strip.top, -1, 0);
    view->CreateView(context.parent, WS_CHILD, context.tree);
    view->SetWindowText("TagTreeView");
    strip->SetTagTreeView(view.get());
    view->SetPane(strip.get());
    // The callback below needs a plain pointer because the owner is moved into parts; it stays
    // valid only as long as parts.tree lives.
    CTagTreeView* raw = view.get();
    parts.view = raw;
    parts.updateButtons = [raw](std::int32_t media) { raw->UpdatePaneButtons(media); };
    parts.strip = std::move(strip);
    parts.tree = std::move(view);
    return parts;
  });
}
