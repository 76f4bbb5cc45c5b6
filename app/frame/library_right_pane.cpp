/*
 * Puts the library's media pane on a container page and presents it to the program through the
 * thumbnail view, tool bar and menu interfaces, which the page implements itself by forwarding.
 * Without a media pane, commands are ignored and queries answer -1, false or null. The page also
 * owns the music bar, which is made on first use as a child of the media pane and registered there
 * as its bottom bar. The bar therefore has to be closed before the media pane goes.
 */
#include "app/frame/library_right_pane.h"

#include <algorithm>

#include "browser/pane/media_pane.h"
#include "browser/pane/thumbnail_tool_bar.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "imaging/core/my_error.h"
#include "platform/win/trace_file.h"
#include "library/media_library.h"

CLibraryRightPane::CLibraryRightPane(IBrowserHost& host)
    : CPlaceholderPane(ModulePaneId::kLibraryRight), m_host(host) {}

CLibraryRightPane::~CLibraryRightPane() {
  // The order matters: the bar's window is a child of the media pane's, and closing it also clears
  // the pointer the media pane holds to it. DestroyWindow comes last, so OnDestroy then finds both
  // members null.
  CloseAudioBar();
  m_pane.reset();
  DestroyWindow();
}

int CLibraryRightPane::OnCreate(const CREATESTRUCT& create) {
  const int result = CPlaceholderPane::OnCreate(create);
  if (result == -1) return result;
  m_pane = std::make_unique<CMediaPane>(m_host);
  const RECT client{0, 0, create.cx, create.cy};
  // A failed media pane does not fail the page: the result stays that of the base class, and the
  // page lives on with m_pane null, which the forwarding methods check for.
  if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE, &client)) m_pane.reset();
  return result;
}

void CLibraryRightPane::OnSize(UINT type, int cx, int cy) {
  CPlaceholderPane::OnSize(type, cx, cy);
  if (m_pane && m_pane->GetSafeHwnd() != nullptr) m_pane->MoveWindow(0, 0, cx, cy);
}

void CLibraryRightPane::OnDestroy() {
  // Closed explicitly, so that the media pane drops its pointer to the bar before the windows go.
  // The destructor's later call then returns at once.
  CloseAudioBar();
  // Only the window is destroyed here; the object stays until the destructor, so code that needs a
  // window has to test the handle and not just m_pane.
  if (m_pane) m_pane->DestroyWindow();
  CPlaceholderPane::OnDestroy();
}

IThumbnailView* CLibraryRightPane::GetThumbnailView() {
  // The page itself is handed out as the interface, but only while a real view stands behind it;
  // callers have to expect null.
  return m_pane && m_pane->GetThumbnailView() != nullptr ? this : nullptr;
}

void CLibraryRightPane::RefreshForLibraryView() {
  if (m_pane) m_pane->RefreshForLibraryView();
}

void CLibraryRightPane::Navigate(int mode) {
  if (m_pane) m_pane->Navigate(mode);
}

void CLibraryRightPane::SelectMedia(std::int32_t media, bool redraw) {
  if (m_pane) m_pane->SelectMedia(media, redraw);
}

void CLibraryRightPane::RefreshMediaCell(std::int32_t media) {
  if (m_pane) m_pane->RefreshMediaCell(media);
}

// The current item is the first selected one, so this gives the same id as GetFirstSelectedId, and
// -1 without a pane.
std::int32_t CLibraryRightPane::GetCurrentMediaId() const { return m_pane ? m_pane->GetFirstSelectedId() : -1; }

std::int32_t CLibraryRightPane::GetFirstId() const { return m_pane ? m_pane->GetFirstId() : -1; }

std::int32_t CLibraryRightPane::GetFirstSelectedId() const { return m_pane ? m_pane->GetFirstSelectedId() : -1; }

void CLibraryRightPane::SetLayout(int n, int keepPosition, int recreate) {
  if (m_pane) m_pane->SetLayout(n, keepPosition, recreate);
}

void CLibraryRightPane::UseSpecialLayout(bool special) {
  if (m_pane) m_pane->UseSpecialLayout(special);
}

CMediaItemList* CLibraryRightPane::GetItemList() { return m_pane ? m_pane->GetItemList() : nullptr; }

void CLibraryRightPane::FocusThumbnailView() {
  if (m_pane) m_pane->FocusThumbnailView();
}

bool CLibraryRightPane::IsVisible() const {
  CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr;
  // IsWindowVisible also takes the parents into account, so the view counts as hidden while
  // another module covers it by hiding this page.
  return view != nullptr && view->IsWindowVisible();
}

void CLibraryRightPane::Redraw() {
  if (CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr) view->Redraw();
}

void CLibraryRightPane::NotifySelectionChanged(int count) {
  if (CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr) view->NotifySelectionChanged(count);
}

void CLibraryRightPane::OnThumbnailReady(std::int32_t media) {
  if (CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr) view->OnThumbnailReady(media);
}

void CLibraryRightPane::ShowLeftButton() {
  if (m_pane) m_pane->ShowLeftButton();
}

void CLibraryRightPane::HideLeftButton() {
  if (m_pane) m_pane->HideLeftButton();
}

void CLibraryRightPane::SetPaneLayout(int layout) {
  if (m_pane) m_pane->SetLayout(layout, 0, 0);
}

// As with GetThumbnailView, the page stands in for the bar, and null means there is no bar to
// enable or disable anything on.
IThumbnailToolBar* CLibraryRightPane::GetToolBar() { return m_pane && m_pane->GetToolBar() != nullptr ? this : nullptr; }

void CLibraryRightPane::EnableEdit(bool enable) {
  if (CThumbnailToolBar* bar = m_pane ? m_pane->GetToolBar() : nullptr) bar->EnableEdit(enable);
}

void CLibraryRightPane::EnableDelete(bool enable) {
  if (CThumbnailToolBar* bar = m_pane ? m_pane->GetToolBar() : nullptr) bar->EnableDelete(enable);
}

void CLibraryRightPane::EnableSearchByPicture(bool enable) {
  if (m_pane) m_pane->EnableSearchByPicture(enable);
}

void CLibraryRightPane::ToggleSearchPanel() {
  if (m_pane) m_pane->ShowSearchPanel();
}

void CLibraryRightPane::CloseSearchPanel() {
  if (m_pane) m_pane->CloseSearchPanel();
}

// ---- IMediaPaneMenu ----------------------------------------------------------------------

bool CLibraryRightPane::HasSelection() const { return m_pane && m_pane->HasSelection(); }

bool CLibraryRightPane::HasValidSelection() const { return m_pane && m_pane->HasValidSelection(); }

bool CLibraryRightPane::CanPreviewSelection() const { return m_pane && m_pane->CanPreviewSelection(); }

bool CLibraryRightPane::CanMoveToNewAlbum() const { return m_pane && m_pane->CanMoveToNewAlbum(); }

// Without a pane the answer is -1, not 0, so a test for an empty selection should not compare with
// 0 alone.
int CLibraryRightPane::GetSelectionCount() const { return m_pane ? m_pane->GetSelectionCount() : -1; }

bool CLibraryRightPane::HasFirstItem() const {
  CMediaItemList* list = m_pane ? m_pane->GetItemList() : nullptr;
  return list != nullptr && list->GetCount() > 0;
}

int CLibraryRightPane::GetSortIndex() const { return m_pane ? m_pane->GetSortIndex() : -1; }

int CLibraryRightPane::GetCurrentLayout() const { return m_pane ? m_pane->GetCurrentLayout() : -1; }

void CLibraryRightPane::MoveSelectionToNewAlbum() {
  if (m_pane) m_pane->MoveSelectionToNewAlbum();
}

void CLibraryRightPane::UpdateThumbnails() {
  if (m_pane) m_pane->UpdateThumbnails();
}

void CLibraryRightPane::ShowProperties() {
  if (m_pane) m_pane->ShowProperties();
}

void CLibraryRightPane::OpenSelection() {
  if (CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr) view->Open();
}

void CLibraryRightPane::SetViewMode(int mode) {
  if (m_pane) m_pane->OnViewModeCommand(static_cast<UINT>(mode));
}

void CLibraryRightPane::SortBy(UINT command) {
  if (m_pane) m_pane->OnSortCommand(command);
}

void CLibraryRightPane::SendKeyToView(UINT vk) {
  CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr;
  // Sent straight to the view's window, so the key arrives whichever window has the focus, and has
  // been handled when this returns.
  if (view && view->GetSafeHwnd() != nullptr) view->SendMessage(WM_KEYDOWN, vk, 0);
}

void CLibraryRightPane::RefreshIfDirty() {
  CThumbnailView* view = m_pane ? m_pane->GetThumbnailView() : nullptr;
  // The recheck runs first, and its result decides: only a nonzero answer costs a redraw.
  if (view && view->GetSafeHwnd() != nullptr && view->RecheckVisibleFiles() != 0) view->Redraw();
}

// ---- the music bar ----------------------------------------------------------------------

void CLibraryRightPane::OpenAudioBar() {
  // An existing bar is kept, so repeated calls are harmless; the bar also needs the media pane's
  // window as its parent.
  if (m_audioBar || !m_pane || m_pane->GetSafeHwnd() == nullptr) return;
  try {
    // If the constructor throws, m_audioBar stays null, so the failure is only traced and the next
    // call tries again.
    m_audioBar = std::make_unique<CAudioBarWnd>(*this);
  } catch (const EMyError& error) {
    WriteTrace(0, "The music bar cannot be made: %s\n", error.what());
    return;
  }
  RECT client{};
  m_pane->GetClientRect(&client);
  const int height = m_audioBar->GetDesignRect().Height();
  // The bar sits at the bottom edge, at the client height less its design height. With a height of
  // 600 and a bar of 80 it starts at 520; with a height of 50 the difference is -30 and is raised
  // to 0.
  if (!m_audioBar->CreateAt(m_pane.get(), WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                            std::max<int>(client.bottom - height, 0), client.right, 0)) {
    m_audioBar.reset();
    return;
  }
  m_pane->SetBottomBar(m_audioBar.get());
}

void CLibraryRightPane::CloseAudioBar() {
  if (!m_audioBar) return;
  // The media pane has to let go of the bar first, as it would otherwise keep a pointer to a
  // deleted window object.
  if (m_pane) m_pane->SetBottomBar(nullptr);
  m_audioBar->DestroyWindow();
  m_audioBar.reset();
}

void CLibraryRightPane::StopAudioBar() {
  if (m_audioBar) m_audioBar->Stop();
}

bool CLibraryRightPane::SendAppCommandToAudioBar(WPARAM wParam, LPARAM lParam) {
  // True only if a visible bar handled the command; on false the caller can offer it elsewhere.
  return m_audioBar && m_audioBar->IsWindowVisible() && m_audioBar->OnAppCommand(wParam, lParam) != 0;
}

void CLibraryRightPane::OpenInAudioBar(std::int32_t media, int index, bool hold) {
  OpenAudioBar();
  // Tested again because OpenAudioBar reports no failure; without a bar the request is dropped.
  if (m_audioBar) m_audioBar->Open(media, index, hold ? 1 : 0);
}

CMediaLibrary* CLibraryRightPane::GetMediaLibrary() { return m_host.GetMediaLibrary(); }

CWindow* CLibraryRightPane::GetMainWindow() {
  // Climbs the parents up to the window that has none; a page without a parent returns itself.
  CWindow* window = this;
  while (window->GetParent() != nullptr) window = window->GetParent();
  return window;
}

std::int32_t CLibraryRightPane::GetFirstValidSelectedId() {
  const std::int32_t id = GetFirstSelectedId();
  CMediaLibrary* library = m_host.GetMediaLibrary();
  // A selected id counts only if the library still has a path for it. No selection, no library and
  // no path all give -1, so callers have one value to test.
  if (id == -1 || library == nullptr || library->GetMediaPath(id) == nullptr) return -1;
  return id;
}
