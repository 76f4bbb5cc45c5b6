/*
 * Holds the left and right panes of four module kinds in one window and lets them share a single
 * split bar. The library pair is made with the window, the others when ShowLayout first needs
 * them. ShowLayout puts the wanted pair where the present one stands, hides the rest and hands the
 * pair to the bar. A flag for each kind remembers whether its left pane shows. ShowLeftPane and
 * IsLeftPaneShown take the kind from the host's current module, so that must agree with the layout
 * on show.
 */
#include "app/frame/module_container.h"

#include <algorithm>
#include <utility>

#include "imaging/core/my_error.h"
#include "resources/strings/app_title.h"
#include "skin/package/skin_requests.h"
#include "skin/pages/graph_element.h"

namespace {

// OnCreate looks these controls up by name and fails if either is not found, so the names must
// match there.
const GraphControlRow kContainerControls[] = {{"Margin1", 3}, {"Split1", 3}, {}};

constexpr DWORD kPaneStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;

// Does nothing for a null pointer or a pane without a window, so callers need not test.
void Place(CWindow* window, const RECT& rect) {
  if (window && window->GetSafeHwnd()) window->MoveWindow(rect, TRUE);
}

}  // namespace

// ---- CMediaSplitWnd ------------------------------------------------------------

CMediaSplitWnd::CMediaSplitWnd(CWindow* parent) : CGraphSplitWnd(parent, kSplitVerticalSection, kSplitBarControls) {}

// The bar only borrows the panes; the container owns them in m_panes.
void CMediaSplitWnd::AssignPanes(CWindow* first, CWindow* second) {
  m_firstPane = first;
  m_secondPane = second;
  SetPane(TRUE, first, 0);
  SetPane(FALSE, second, 0);
}

BOOL CMediaSplitWnd::Attach(CWindow* parent, CWindow* first, CWindow* second, int x, int minimumFirst,
                            int minimumSecond) {
  m_firstPane = first;
  m_secondPane = second;
  RECT client{};
  parent->GetClientRect(&client);
  // The bar starts at x and spans the parent's full client height.
  return SetPanes(parent, TRUE, FALSE, first, second, x, 0, client.Height(), minimumFirst, minimumSecond);
}

// ---- module kinds ----------------------------------------------------------------

bool ModuleKindOf(int module, ModuleKind* kind) {
  ModuleKind k;
  // Relies on the library modules having consecutive numbers from kModulePhoto to kModuleDocument.
  if (module >= kModulePhoto && module <= kModuleDocument) {
    k = ModuleKind::kLibrary;
  } else if (module == kModuleData) {
    k = ModuleKind::kData;
  } else if (module == kModuleInternet) {
    k = ModuleKind::kInternet;
  } else if (module == kModuleCapture) {
    k = ModuleKind::kCapture;
  } else {
    return false;
  }
  // A null kind is allowed for a mere test. On failure nothing is written, so callers must check
  // the result before they read it.
  if (kind) *kind = k;
  return true;
}

ModulePaneId CModuleContainer::LeftOf(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::kLibrary: return ModulePaneId::kLibraryLeft;
    case ModuleKind::kData: return ModulePaneId::kDataLeft;
    case ModuleKind::kInternet: return ModulePaneId::kInternetLeft;
    case ModuleKind::kCapture: return ModulePaneId::kCaptureLeft;
  }
  return ModulePaneId::kLibraryLeft;
}

ModulePaneId CModuleContainer::RightOf(ModuleKind kind) {
  // Each right pane must directly follow its left pane in ModulePaneId: kLibraryLeft plus 1 has to
  // be kLibraryRight.
  return static_cast<ModulePaneId>(static_cast<int>(LeftOf(kind)) + 1);
}

// ---- CModuleContainer --------------------------------------------------------------

CModuleContainer::CModuleContainer(CWuiPackage* package, IFrameHost& host, IModulePaneFactory& factory)
    : CGraphWnd(package, kContainerControls), m_package(package), m_host(host), m_factory(factory) {}

CModuleContainer::~CModuleContainer() {
  // Panes first, in a fixed order, then the container's own window.
  const ModulePaneId order[] = {ModulePaneId::kLibraryLeft,  ModulePaneId::kLibraryRight,
                                ModulePaneId::kDataLeft,     ModulePaneId::kDataRight,
                                ModulePaneId::kInternetLeft, ModulePaneId::kInternetRight,
                                ModulePaneId::kCaptureRight, ModulePaneId::kCaptureLeft};
  for (ModulePaneId id : order) {
    m_panes[static_cast<int>(id)].reset();
    if (id == ModulePaneId::kLibraryRight) m_split.reset();
  }
  DestroyWindow();
}

CModulePane* CModuleContainer::GetPane(ModulePaneId id) const {
  const int index = static_cast<int>(id);
  // Eight slots: four module kinds with two sides each.
  if (index < 0 || index >= 8) return nullptr;
  return m_panes[index].get();
}

CModulePane* CModuleContainer::CreatePaneAt(ModulePaneId id, int x) {
  std::unique_ptr<CModulePane> pane = m_factory.CreatePane(id, m_package);
  if (!pane) return nullptr;
  // A pane whose window cannot be made is destroyed here and its slot stays empty, so a later
  // ShowLayout tries again.
  if (!pane->CreateAt(this, kPaneStyle, x, 0, 0, 0)) return nullptr;
  m_panes[static_cast<int>(id)] = std::move(pane);
  return m_panes[static_cast<int>(id)].get();
}

int CModuleContainer::OnCreate(const CREATESTRUCT& create) {
  // Returning -1 from the create handler makes the creation of the whole container window fail.
  if (CGraphWnd::OnCreate(create) == -1) return -1;
  RECT split{};
  RECT margin{};
  if (!GetLayout().FindRect("Split1", &split) || !GetLayout().FindRect("Margin1", &margin)) return -1;
  // Both positions are shifted left by the margin's width. With a margin 10 wide and Split1 from
  // 200 to 206, the bar starts at 190 and the right pane at 196.
  m_barLeft = split.left - margin.Width();
  m_rightPaneLeft = split.right - margin.Width();
  CModulePane* left = CreatePaneAt(ModulePaneId::kLibraryLeft, 0);
  CModulePane* right = CreatePaneAt(ModulePaneId::kLibraryRight, m_rightPaneLeft);
  if (!left || !right) return -1;
  // The panes' design sizes are their minimums; the panes then fill the
  // container's height and the right pane reaches its right edge, whatever
  // size the frame gives the container.
  RECT leftClient{};
  RECT rightClient{};
  left->GetClientRect(&leftClient);
  right->GetClientRect(&rightClient);
  RECT client{};
  GetClientRect(&client);
  left->MoveWindow(0, 0, leftClient.Width(), client.Height(), FALSE);
  // In a client 900 wide with the pane starting at 196, the width is 704; if the design width is
  // 750, it stays 750 and runs past the edge.
  right->MoveWindow(m_rightPaneLeft, 0, std::max<int>(client.Width() - m_rightPaneLeft, rightClient.Width()),
                    client.Height(), FALSE);
  m_split = std::make_unique<CMediaSplitWnd>(this);
  if (!m_split->Attach(this, left, right, m_barLeft, leftClient.Width(), rightClient.Width())) return -1;
  // Both stay hidden until ShowLayout chooses a module.
  left->ShowWindow(SW_HIDE);
  right->ShowWindow(SW_HIDE);
  return 0;
}

void CModuleContainer::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  // Size messages can arrive before OnCreate has made the bar.
  if (m_split && m_split->GetSafeHwnd()) m_split->ResizeTo(cx, cy);
}

// The container neither erases nor paints; what is seen here comes from its panes and the bar.
BOOL CModuleContainer::OnEraseBkgnd(CDC&) { return FALSE; }

void CModuleContainer::OnPaint(CDC&) {}

BOOL CModuleContainer::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kShowLeftCommand) {
    // The command counts as handled even when no handler is set.
    if (m_showLeftHandler) m_showLeftHandler();
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CModuleContainer::RegisterFocus() {
  for (const auto& pane : m_panes) {
    if (pane && pane->GetSafeHwnd() && pane->IsWindowVisible()) pane->RegisterFocus();
  }
}

void CModuleContainer::ShowLayout(ModuleKind kind) {
  if (!m_split || !m_split->GetSafeHwnd()) return;
  CWindow* currentFirst = m_split->GetFirstPane();
  CWindow* currentSecond = m_split->GetSecondPane();
  if (!currentFirst || !currentSecond || !currentFirst->GetSafeHwnd() || !currentSecond->GetSafeHwnd()) return;

  // The new pair inherits the rectangles of the present one, so the bar keeps its position from
  // module to module.
  RECT leftRect = ChildRectInParent(currentFirst);
  RECT rightRect = ChildRectInParent(currentSecond);
  const RECT bar = ChildRectInParent(m_split.get());
  // If the left pane was hidden, the right one fills the client from 0. With the bar ending at
  // 196, its left edge becomes 196, so that the pair does not overlap.
  if (rightRect.left < bar.right) rightRect.left = bar.right;

  const ModulePaneId leftId = LeftOf(kind);
  const ModulePaneId rightId = RightOf(kind);
  CModulePane* left = GetPane(leftId);
  CModulePane* right = GetPane(rightId);
  // Noted before panes are created, because the last step must tell a pair shown again from one
  // just made.
  const bool existed = left && right;
  const BOOL flag = m_leftFlags[static_cast<int>(kind)];
  if (!existed) {
    try {
      // Only the missing side is made, and the right one is not tried when the left one failed.
      if (!left) left = CreatePaneAt(leftId, kind == ModuleKind::kData ? 2 : 0);
      if (left && !right) right = CreatePaneAt(rightId, m_rightPaneLeft);
    } catch (const EMyError& error) {
      // A pane whose skin lacks what it is built from: the user is told,
      // the pane is not made and the program goes on.
      CWindow* owner = GetParent();
      error.ShowMessage(owner ? owner->GetSafeHwnd() : GetSafeHwnd(), kAppTitle);
    }
    if (!left || !right) {
      // The module stays empty: no pane shows, not even another module's.
      HideEveryPane();
      return;
    }
    Place(left, leftRect);
    Place(right, rightRect);
    ShowAndEnable(left, true);
    ShowAndEnable(right, true);
    ShowAndEnable(m_split.get(), true);
  } else if (flag) {
    Place(left, leftRect);
    Place(right, rightRect);
    ShowAndEnable(left, true);
    ShowAndEnable(right, true);
    ShowAndEnable(m_split.get(), true);
  } else {
    RECT client{};
    GetClientRect(&client);
    Place(right, client);
    ShowAndEnable(right, true);
    // The hidden left pane is placed as well, because ShowLeftPane later shows it without moving
    // it.
    Place(left, leftRect);
    ShowAndEnable(left, false);
    ShowAndEnable(m_split.get(), false);
  }

  // Every other module's panes go; the Capture devices stop first.
  for (int index = 0; index < 8; ++index) {
    const auto id = static_cast<ModulePaneId>(index);
    if (id == leftId || id == rightId) continue;
    CModulePane* pane = m_panes[index].get();
    if (!pane || !pane->GetSafeHwnd()) continue;
    // Hiding alone would leave the devices running, so they are stopped while the pane is still
    // shown.
    if (id == ModulePaneId::kCaptureRight) pane->StopAllDevices();
    ShowAndEnable(pane, false);
  }
  // The next ShowLayout reads its starting rectangles from these two panes.
  m_split->AssignPanes(left, right);

  if (kind == ModuleKind::kLibrary && !flag) right->ShowLeftButton();
  // Capture and Internet panes are told only about a return; a pair created in this call is not.
  if (existed && (kind == ModuleKind::kCapture || kind == ModuleKind::kInternet)) right->OnModuleShownAgain();
}

void CModuleContainer::HideEveryPane() {
  for (int index = 0; index < 8; ++index) {
    CModulePane* pane = m_panes[index].get();
    // Panes already hidden are skipped, so devices are stopped here only if the capture pane is
    // visible.
    if (!pane || !pane->GetSafeHwnd() || !pane->IsWindowVisible()) continue;
    if (static_cast<ModulePaneId>(index) == ModulePaneId::kCaptureRight) pane->StopAllDevices();
    ShowAndEnable(pane, false);
  }
  if (m_split && m_split->GetSafeHwnd()) ShowAndEnable(m_split.get(), false);
}

void CModuleContainer::ShowLibraryLayout() { ShowLayout(ModuleKind::kLibrary); }
void CModuleContainer::ShowDataLayout() { ShowLayout(ModuleKind::kData); }
void CModuleContainer::ShowInternetLayout() { ShowLayout(ModuleKind::kInternet); }
void CModuleContainer::ShowDeviceLayout() { ShowLayout(ModuleKind::kCapture); }

BOOL CModuleContainer::IsLeftPaneShown() const {
  ModuleKind kind;
  // A module of no known kind counts as having its left pane shown.
  if (!ModuleKindOf(m_host.GetCurrentModule(), &kind)) return TRUE;
  return m_leftFlags[static_cast<int>(kind)];
}

void CModuleContainer::ShowLeftPane(BOOL show) {
  ModuleKind kind;
  if (!ModuleKindOf(m_host.GetCurrentModule(), &kind)) return;
  CModulePane* left = GetPane(LeftOf(kind));
  CModulePane* right = GetPane(RightOf(kind));
  if (!left || !right || !left->GetSafeHwnd() || !right->GetSafeHwnd() || !m_split) return;
  RECT client{};
  GetClientRect(&client);
  if (show) {
    ShowAndEnable(left, true);
    // The bar is shown before its rectangle is used as the limit for the right pane.
    ShowAndEnable(m_split.get(), true);
    const RECT bar = ChildRectInParent(m_split.get());
    RECT rect = ChildRectInParent(right);
    // Only the left edge moves: a pane from 0 to 900 becomes 196 to 900 when the bar ends at 196.
    rect.left = bar.right;
    Place(right, rect);
    right->HideLeftButton();
  } else {
    ShowAndEnable(left, false);
    ShowAndEnable(m_split.get(), false);
    Place(right, client);
    right->ShowLeftButton();
  }
  // Stored only after the panes were really switched; ShowLayout reads it when this kind is shown
  // again.
  m_leftFlags[static_cast<int>(kind)] = show ? TRUE : FALSE;
}
