/*
 * Builds the folder tree's pane and the file list's pane, and keeps the two linked while either
 * may come or go. Whichever pane is created second finds the other through the host and connects
 * tree and list in both directions; each destructor undoes its side. The navigation buttons act on
 * the tree, whose selection change then drives the list, while the tree reports button states back
 * through EnablePaneButton.
 */
#include "import/datamodule/data_panes.h"

#include <vector>

#include "idl/messages.h"
#include "imaging/core/my_error.h"
#include "import/datamodule/shell_file_list.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/graph_element.h"

namespace {

constexpr int kDataTipHideLeft = 12734;
constexpr int kDataTipShowLeft = 12735;
constexpr int kDataTipBack = 12402;
constexpr int kDataTipForward = 12403;
constexpr int kDataTipUp = 12736;
// The ShowLeft button's pictures (skin folder) and place.
constexpr const char kDataShowLeftPicture[] = "ShowLeft";
constexpr int kDataShowLeftX = 10;
constexpr int kDataShowLeftY = 0;

// The table is static because the rows must outlive this call: the pane's constructor hands them
// on to CGraphWnd.
const GraphControlRow* DataLeftControls() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(
      table, {
                 {"Top", 3, 0, 0, 0, 0, 0},
                 {"CloseLeftTree", 0, static_cast<int>(ID_DATA_HIDE_LEFT), kDataTipHideLeft, -1, -1, -1},
                 {"LeftMargin", 3, 0, 0, 0, 0, 0},
                 {"RightMargin", 3, 0, 0, 0, 0, 0},
                 {"TreeRect", 4, 0, 0, 0, 0, 0},
             });
}

const GraphControlRow* DataRightControls() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(
      table, {
                 {"Top", 3, 0, 0, 0, 0, 0},
                 {"Backward", 0, static_cast<int>(ID_DATA_BACKWARD), kDataTipBack, -1, -1, -1},
                 {"Forward", 0, static_cast<int>(ID_DATA_FORWARD), kDataTipForward, -1, -1, -1},
                 {"Up", 0, static_cast<int>(ID_DATA_UP), kDataTipUp, -1, -1, -1},
                 {"LeftMargin", 3, 0, 0, 0, 0, 0},
                 {"RightMargin", 3, 0, 0, 0, 0, 0},
                 {"TreeRect", 4, 0, 0, 0, 0, 0},
             });
}

}  // namespace

// ---- the left pane ------------------------------------------------------------------------------------

CDataLeftWnd::CDataLeftWnd(IDataPaneHost* host, const char* section)
    : CGraphWnd(section, DataLeftControls()), m_host(host) {}

CDataLeftWnd::~CDataLeftWnd() {
  // The right pane's list forgets the tree before it goes.
  CDataRightWnd* right = m_host ? m_host->GetDataRightPane() : nullptr;
  if (CShellFileList* list = right ? right->GetFileList() : nullptr) list->SetFolderTree(nullptr);
  if (m_tree && m_tree->GetSafeHwnd()) m_tree->DestroyWindow();
  m_tree.reset();
  // The pane's own window goes last; a size message arriving now finds m_tree null and is ignored
  // by OnSize.
  DestroyWindow();
}

int CDataLeftWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  m_designWidth = GetLayout().GetDesignWidth();
  m_designHeight = GetLayout().GetDesignHeight();
  RECT treeRect{};
  std::int32_t value = 0;
  if (!GetLayout().FindRect("TreeRect", &treeRect, &value)) throw EMyUIError();
  GetLayout().FreePackage();

  m_tree = std::make_unique<CFolderTree>(static_cast<COLORREF>(value));
  // The tree stretches with the pane and keeps its margins: with a design width of 200, a right
  // edge of 190 and a client width of 260, the edge moves to 250, still 10 from the border.
  treeRect.right += client.Width() - m_designWidth;
  treeRect.bottom += client.Height() - m_designHeight;
  if (!m_tree->Create(this, treeRect)) return -1;
  m_tree->InitImages();
  const HTREEITEM root = m_tree->InsertRoot();
  m_tree->Expand(root, TVE_EXPAND);
  // The new tree has no right pane yet, so this selection browses no list, adds no history entry
  // and starts no folder watch.
  m_tree->SelectItem(root);
  CDataRightWnd* right = m_host ? m_host->GetDataRightPane() : nullptr;
  // True when the left pane is made while the right one already exists. Otherwise the right pane's
  // OnCreate makes the same links.
  if (right && right->GetSafeHwnd()) {
    m_tree->SetRightPane(right);
    if (CShellFileList* list = right->GetFileList()) list->SetFolderTree(m_tree.get());
    // Posted rather than sent, so the host is asked to enable Add File only after this handler has
    // returned to the message loop.
    if (m_tree->HasFileData()) right->PostMessage(WM_DATAPANE_NOTIFY, 0, 1);
  }
  return 0;
}

void CDataLeftWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT treeRect{};
  if (!m_tree || !m_tree->GetSafeHwnd() || !GetLayout().FindRect("TreeRect", &treeRect)) return;
  // The rectangle keeps its distance to the right and bottom edges.
  treeRect.right += cx - m_designWidth;
  treeRect.bottom += cy - m_designHeight;
  m_tree->MoveWindow(treeRect, TRUE);
}

BOOL CDataLeftWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == ID_DATA_HIDE_LEFT) {
    // The pane does not hide itself; the host changes the module view. Without a host the command
    // is still consumed.
    if (m_host) m_host->RefreshModuleView(0);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CDataLeftWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  if (CWindow* button = GetLayout().FindButton("CloseLeftTree")) {
    focus.AddControl(this, button, GetLayout().FindButtonElement("CloseLeftTree"));
  }
  if (m_tree && m_tree->GetSafeHwnd()) focus.RegisterPage(m_tree.get(), FALSE);
}

// ---- the right pane -----------------------------------------------------------------------------------

CDataRightWnd::CDataRightWnd(IDataPaneHost* host, const char* section)
    : CGraphWnd(section, DataRightControls()), m_host(host) {}

// The tree drops its pointer to this pane first, so nothing it does while the list is being
// destroyed can reach a pane that is going away.
CDataRightWnd::~CDataRightWnd() {
  if (CFolderTree* tree = Tree()) tree->SetRightPane(nullptr);
  if (m_list && m_list->GetSafeHwnd()) m_list->DestroyWindow();
  m_list.reset();
  if (m_showLeft && m_showLeft->GetSafeHwnd()) m_showLeft->DestroyWindow();
  m_showLeft.reset();
  DestroyWindow();
}

// Looked up through the host on each use instead of being stored, since the left pane can be
// absent or replaced. Null without a host, a left pane or a created tree.
CFolderTree* CDataRightWnd::Tree() const {
  CDataLeftWnd* left = m_host ? m_host->GetDataLeftPane() : nullptr;
  return left ? left->GetTree() : nullptr;
}

int CDataRightWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  m_designWidth = GetLayout().GetDesignWidth();
  m_designHeight = GetLayout().GetDesignHeight();
  RECT listRect{};
  if (!GetLayout().FindRect("TreeRect", &listRect)) throw EMyUIError();
  GetLayout().FreePackage();

  m_list = std::make_unique<CShellFileList>();
  // Only the top of "TreeRect" is used; the list fills the rest of the pane. With a top of 30 and
  // a client area of 400 by 300 it spans (0, 30) to (400, 300).
  const RECT placed{0, listRect.top, client.Width(), client.Height()};
  if (!m_list->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, placed, 0)) return -1;
  // Linked before BrowseTo below, because that browse also has to move the tree to My Computer.
  if (CFolderTree* tree = Tree()) {
    tree->SetRightPane(this);
    m_list->SetFolderTree(tree);
  }
  const CShellPidl computer(CSIDL_DRIVES, GetSafeHwnd());
  m_list->BrowseTo(computer, FALSE);
  // Set after the browse, as the tree may have changed these buttons through EnablePaneButton
  // meanwhile.
  EnableUpButton(true);
  EnableBackwardButton(false);
  EnableForwardButton(false);
  return 0;
}

void CDataRightWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT listRect{};
  if (!m_list || !m_list->GetSafeHwnd() || !GetLayout().FindRect("TreeRect", &listRect)) return;
  // Unlike the rectangle in OnCreate, this call takes a height, hence the subtraction: a height of
  // 300 with a top of 30 gives 270.
  m_list->SetWindowPos(nullptr, 0, listRect.top, cx, cy - listRect.top, SWP_NOZORDER | SWP_SHOWWINDOW);
}

BOOL CDataRightWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_DATA_SHOW_LEFT:
      if (m_host) m_host->RefreshModuleView(1);
      return TRUE;
    case ID_DATA_BACKWARD:
      // Only the tree's selection is moved; its BrowseSelection then shows the folder in the list.
      // Without a tree the command does nothing but still counts as handled.
      if (CFolderTree* tree = Tree()) tree->GoBack();
      return TRUE;
    case ID_DATA_FORWARD:
      if (CFolderTree* tree = Tree()) tree->GoForward();
      return TRUE;
    case ID_DATA_UP:
      if (CFolderTree* tree = Tree()) tree->GoUp();
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

LRESULT CDataRightWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The answer tells whether the host reached the Add File button, not whether the button is now
  // enabled: a successful disable also returns 1.
  if (message == WM_DATAPANE_NOTIFY) return m_host && m_host->EnableAddFile(lParam != 0) ? 1 : 0;
  return CGraphWnd::WindowProc(message, wParam, lParam);
}

// Creates the button on the first call and reuses it afterwards. Before the pane has a window
// there is no parent for it, so the call does nothing.
void CDataRightWnd::ShowLeftButton() {
  if (m_showLeft && m_showLeft->GetSafeHwnd()) {
    m_showLeft->ShowWindow(SW_SHOW);
    m_showLeft->EnableWindow(TRUE);
    return;
  }
  if (!GetSafeHwnd()) return;
  m_showLeft = std::make_unique<CGraphButton>(static_cast<int>(ID_DATA_SHOW_LEFT));
  m_showLeft->LoadImages({}, kDataShowLeftPicture);
  m_showLeft->SetToolTip(kDataTipShowLeft);
  m_showLeft->CreateAt(this, kDataShowLeftX, kDataShowLeftY);
}

void CDataRightWnd::HideLeftButton() {
  if (!m_showLeft || !m_showLeft->GetSafeHwnd()) return;
  m_showLeft->ShowWindow(SW_HIDE);
  m_showLeft->EnableWindow(FALSE);
}

void CDataRightWnd::EnableNamedButton(const char* name, bool enable) {
  // A name the skin's layout does not have is skipped silently.
  if (CGraphElement* button = GetLayout().FindButtonElement(name)) button->SetEnabled(enable ? TRUE : FALSE, TRUE);
}

void CDataRightWnd::EnableUpButton(bool enable) { EnableNamedButton("Up", enable); }
void CDataRightWnd::EnableBackwardButton(bool enable) { EnableNamedButton("Backward", enable); }
void CDataRightWnd::EnableForwardButton(bool enable) { EnableNamedButton("Forward", enable); }

// The tree knows this pane only as an IFolderTreePane and names buttons by command id; other ids
// are ignored.
void CDataRightWnd::EnablePaneButton(UINT command, bool enable) {
  switch (command) {
    case ID_DATA_BACKWARD: EnableBackwardButton(enable); break;
    case ID_DATA_FORWARD: EnableForwardButton(enable); break;
    case ID_DATA_UP: EnableUpButton(enable); break;
    default: break;
  }
}

void CDataRightWnd::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // This button is created by the pane and not by the layout, so it has no layout element to pass.
  // It is included only if it exists when RegisterFocus runs.
  if (m_showLeft && m_showLeft->GetSafeHwnd()) focus.AddControl(this, m_showLeft.get(), nullptr);
  for (const char* name : {"Backward", "Forward", "Up"}) {
    if (CWindow* button = GetLayout().FindButton(name)) {
      focus.AddControl(this, button, GetLayout().FindButtonElement(name));
    }
  }
  if (m_list && m_list->GetSafeHwnd()) focus.RegisterPage(m_list.get(), FALSE);
}
