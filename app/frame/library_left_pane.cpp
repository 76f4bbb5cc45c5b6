/*
 * Fills a container page with the library's tree pane and passes scan progress on to it. Calls
 * that need the tree's window go through TreeWindow(), which gives null while there is none, so
 * reports that come too early or too late are dropped. The scan counts take another way, straight
 * to the panel factory, and never touch the tree.
 */
#include "app/frame/library_left_pane.h"

#include "app/frame/scan_show_window.h"
#include "browser/tree/left_tree_pane.h"

namespace {

// The pane's size: the band and the page of the library's left pane.
const GraphControlRow kLibraryLeftControls[] = {{"LeftTree", 3}, {"LeftMargin", 3}, {}};

}  // namespace

CLibraryLeftPane::CLibraryLeftPane(CWuiPackage* package, IBrowserHost& host, CScanShowWindowFactory* scanWindows)
    : CModulePane(package, kLibraryLeftControls), m_package(package), m_host(host), m_scanWindows(scanWindows) {}

CLibraryLeftPane::~CLibraryLeftPane() {
  // Destroyed while the page's window still exists; the size messages and scan calls that follow
  // find m_tree null.
  m_tree.reset();
  DestroyWindow();
}

int CLibraryLeftPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  m_tree = std::make_unique<CLeftTreePane>(m_package, m_host, m_scanWindows);
  RECT client{};
  GetClientRect(&client);
  // On failure m_tree stays set, which is why the other methods test its window as well as the
  // pointer.
  if (!m_tree->Create(this, WS_CHILD | WS_VISIBLE, &client)) return -1;
  return 0;
}

void CLibraryLeftPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  if (m_tree && m_tree->GetSafeHwnd()) m_tree->MoveWindow(0, 0, cx, cy, TRUE);
}

// The tree pane covers the page.
void CLibraryLeftPane::OnPaint(CDC&) {}
// FALSE reports that nothing was erased; filling the background here would only flicker beneath
// the tree.
BOOL CLibraryLeftPane::OnEraseBkgnd(CDC&) { return FALSE; }

void CLibraryLeftPane::RegisterFocus() {
  if (m_tree && m_tree->GetSafeHwnd() && m_tree->IsWindowVisible()) m_tree->RegisterFocus();
}

// ---- the scan progress panel ------------------------------------------------------------------

CLeftTreePane* CLibraryLeftPane::TreeWindow() const { return m_tree && m_tree->GetSafeHwnd() ? m_tree.get() : nullptr; }

void CLibraryLeftPane::ShowScanProgress(WPARAM /*wParam*/) {
  if (CLeftTreePane* tree = TreeWindow()) tree->ShowScanProgress();
}

void CLibraryLeftPane::HideScanProgress(int fromHeight, int toHeight) {
  if (CLeftTreePane* tree = TreeWindow()) tree->ResizeScanProgress(fromHeight, toHeight);
}

void CLibraryLeftPane::EndScanProgress() {
  if (CLeftTreePane* tree = TreeWindow()) tree->EndScanProgress();
}

void CLibraryLeftPane::StopScan() {
  // Unlike its neighbours, this asks only for the object, so a stop request reaches the tree even
  // when it has no window.
  if (m_tree) m_tree->StopScan();
}

void CLibraryLeftPane::UpdateScanFile(const std::string& folder, int count) {
  if (CLeftTreePane* tree = TreeWindow()) tree->UpdateScanFile(folder, count);
}

void CLibraryLeftPane::UpdateScanCounts(int index, int count, int reserved, CBaseImage* thumbnail,
                                        const std::string& path, int faces) {
  // Not through the tree pane, which is the UI thread's alone.
  if (m_scanWindows) m_scanWindows->UpdateScanCounts(index, count, reserved, thumbnail, path, faces);
}
