/*
 * Puts the Data module's folder pane and file pane into container pages and links them through one
 * shared CAppDataPaneHost. Each page registers its inner pane with the host before creating its
 * window and withdraws it on failure or destruction, so the host does not hand out a pane that is
 * gone. The host can then find either pane, for instance to copy the current selection for a disc.
 * A free function notifies the right pane about a disc project once both sides are complete.
 */
#include "app/frame/data_module_panes.h"

#include "app/frame/module_container.h"
#include "idl/messages.h"
#include "import/datamodule/folder_tree.h"
#include "import/datamodule/shell_file_list.h"
#include "platform/shell/shell_pidl.h"
#include "import/datamodule/shell_file_list_tree.h"

namespace {

// The holding pages have no controls of their own.
const GraphControlRow kDataHolderControls[] = {{}};

// The Data pane filling the holder's client area.
void PlaceDataPane(CWindow* pane, int cx, int cy) {
  if (pane && pane->GetSafeHwnd()) pane->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER);
}

}  // namespace

// ---- the link -----------------------------------------------------------------------------------------

bool CAppDataPaneHost::CopySelectionForDisc() {
  // The flag alone picks the source, with no fallback: if the tree is active but has no window,
  // the result is false even when the file list has a selection. True means the copy was
  // requested, not that anything was selected.
  if (DataTreeActive) {
    CFolderTree* tree = m_left ? m_left->GetTree() : nullptr;
    if (!tree || !tree->GetSafeHwnd()) return false;
    tree->CopyToClipboard(FALSE);
    return true;
  }
  CShellFileList* list = m_right ? m_right->GetFileList() : nullptr;
  if (!list || !list->GetSafeHwnd()) return false;
  list->CopyToClipboard();
  return true;
}

// ---- the left pane ------------------------------------------------------------------------------------

CDataModuleLeftPane::CDataModuleLeftPane(CAppDataPaneHost& host, const char* section)
    : CModulePane("DataLeft", kDataHolderControls), m_host(host), m_section(section) {}

CDataModuleLeftPane::~CDataModuleLeftPane() {
  // The link is cleared only if it still points to this page's pane, so a pane registered since by
  // another page stays linked. It happens before the reset, while the pointer is still valid.
  if (m_host.GetDataLeftPane() == m_pane.get()) m_host.SetLeft(nullptr);
  m_pane.reset();
  DestroyWindow();
}

int CDataModuleLeftPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  auto pane = std::make_unique<CDataLeftWnd>(&m_host, m_section);
  // Registered first: the right pane made later finds the tree through it.
  m_host.SetLeft(pane.get());
  m_pane = std::move(pane);
  try {
    if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE, &client)) {
      // Only the link is withdrawn here; the pane object stays in m_pane until the page is
      // destroyed.
      m_host.SetLeft(nullptr);
      return -1;
    }
  } catch (...) {
    // An exception during creation must not leave the host linked to a pane without a window, so
    // the link is cleared before the exception travels on.
    m_host.SetLeft(nullptr);
    throw;
  }
  return 0;
}

void CDataModuleLeftPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  PlaceDataPane(m_pane.get(), cx, cy);
}

void CDataModuleLeftPane::RefreshDriveList() {
  // Does nothing until both the pane and its tree exist.
  if (CFolderTree* tree = m_pane ? m_pane->GetTree() : nullptr) tree->InsertDrives();
}

void CDataModuleLeftPane::RegisterFocus() {
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->RegisterFocus();
}

// ---- the right pane -----------------------------------------------------------------------------------

CDataModuleRightPane::CDataModuleRightPane(CAppDataPaneHost& host, const char* section)
    : CModulePane("DataRight", kDataHolderControls), m_host(host), m_section(section) {}

CDataModuleRightPane::~CDataModuleRightPane() {
  // Same rule as on the left: withdraw the link only if it is this pane's, and do so before the
  // pane is destroyed.
  if (m_host.GetDataRightPane() == m_pane.get()) m_host.SetRight(nullptr);
  m_pane.reset();
  DestroyWindow();
}

int CDataModuleRightPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  RECT client{};
  GetClientRect(&client);
  auto pane = std::make_unique<CDataRightWnd>(&m_host, m_section);
  // Registered before Create, so code that runs during the window's creation can already reach
  // this pane through the host.
  m_host.SetRight(pane.get());
  m_pane = std::move(pane);
  try {
    if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE, &client)) {
      m_host.SetRight(nullptr);
      return -1;
    }
  } catch (...) {
    m_host.SetRight(nullptr);
    throw;
  }
  return 0;
}

void CDataModuleRightPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  PlaceDataPane(m_pane.get(), cx, cy);
}

void CDataModuleRightPane::ShowLeftButton() {
  if (m_pane) m_pane->ShowLeftButton();
}

void CDataModuleRightPane::HideLeftButton() {
  if (m_pane) m_pane->HideLeftButton();
}

void CDataModuleRightPane::RegisterFocus() {
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->RegisterFocus();
}

bool NotifyDataPaneOfDiscProject(CModuleContainer* container, bool dataModuleCurrent) {
  if (!container || !dataModuleCurrent) return false;
  // The casts give null for an empty slot and also for a pane of another class, so either case
  // ends in false below.
  auto* left = dynamic_cast<CDataModuleLeftPane*>(container->GetPane(ModulePaneId::kDataLeft));
  auto* right = dynamic_cast<CDataModuleRightPane*>(container->GetPane(ModulePaneId::kDataRight));
  // The left pane's tree is required although the message goes only to the right pane. The tests
  // run left to right, each pointer being checked before it is used.
  if (!left || !right || !left->GetDataPane() || !left->GetDataPane()->GetTree() || !right->GetDataPane() ||
      !right->GetDataPane()->GetSafeHwnd()) {
    return false;
  }
  // The message is handled before this returns, and its result is dropped: true says it was sent.
  // With hidden files shown lParam is 1, otherwise 0.
  right->GetDataPane()->SendMessage(WM_DATAPANE_NOTIFY, 0, IsExplorerShowingHidden() ? 1 : 0);
  return true;
}
