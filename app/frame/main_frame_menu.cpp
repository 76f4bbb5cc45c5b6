// The main menu of the frame: its commands (32770-33500) and the states
// of its items each time a popup of the menu bar opens.

#include <array>

#include "app/app_version.h"
#include "app/frame/frame_wait_cursor.h"
#include "app/frame/main_frame.h"
#include "app/frame/main_menu.h"
#include "app/frame/module_container.h"
#include "app/frame/pane_hooks.h"
#include "browser/dialogs/task_dialogs.h"
#include "browser/pane/media_pane.h"
#include "imaging/model/image_buffer.h"
#include "platform/win/trace_file.h"
#include "import/detect/media_detect_manager.h"
#include "platform/shell/shell_launcher.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_menu_bar.h"
#include "skin/controls/menu_xp.h"

namespace {

// The menu bar's popups by position.
constexpr int kFileMenu = 0;
constexpr int kEditMenu = 1;
constexpr int kViewMenu = 2;
constexpr int kToolMenu = 3;
constexpr int kHelpMenu = 4;
// The View menu's submenus by position.
constexpr int kLayoutSubmenu = 2;
constexpr int kSortSubmenu = 3;

// UpdateMenuItems passes this whole list to CheckOnly, which touches no other items. A sort
// command left out here would keep an old check mark beside the new one.
constexpr std::array<UINT, 6> kSortItems = {ID_SORT_BY_TIME, ID_SORT_BY_GROUP,    ID_SORT_BY_NAME,
                                            ID_SORT_BY_SIZE, ID_SORT_BY_MODIFIED, ID_SORT_BY_RESOLUTION};
constexpr std::array<UINT, 3> kLayoutItems = {ID_VIEW_DETAIL, ID_VIEW_THUMBNAIL_ONLY, ID_VIEW_THUMBNAIL_CAPTION};

// Disabled items are grayed too.
void EnableItem(CMenu* menu, UINT item, bool enable, UINT by = MF_BYCOMMAND) {
  // `by` is MF_BYPOSITION for the View submenus, which are addressed by their place in the menu
  // and not by a command id.
  if (menu) menu->EnableMenuItem(item, by | (enable ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
}

// Unchecks the items and checks `checked` (0: none).
void CheckOnly(CMenu* menu, const UINT* items, size_t count, UINT checked) {
  if (!menu) return;
  for (size_t i = 0; i < count; ++i) {
    menu->CheckMenuItem(items[i], MF_BYCOMMAND | (items[i] == checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

// Searches depth first and compares menus by pointer. The starting menu counts as inside itself,
// so IsMenuBarPopup rules out the bar separately. A null menu ends its branch as not found.
bool IsMenuInside(const CMenu* menu, const CMenu* wanted) {
  if (!menu) return false;
  if (menu == wanted) return true;
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    if (IsMenuInside(menu->GetSubMenu(i), wanted)) return true;
  }
  return false;
}

// This and the next test compare numbers, so they depend on the order of the module constants. A
// module added between two of them changes what these ranges cover.
bool IsLibraryModule(int module) { return module >= kModulePhoto && module <= kModuleDocument; }
bool IsOutsideLibrary(int module) { return module >= kModuleData && module <= kModuleCapture; }

// The layout command of a main-menu sort item, 0 for another command.
UINT PaneSortCommand(UINT id) {
  switch (id) {
    case ID_SORT_BY_TIME: return kSortMenuTime;
    case ID_SORT_BY_GROUP: return kSortMenuGroup;
    case ID_SORT_BY_NAME: return kSortMenuFileName;
    case ID_SORT_BY_SIZE: return kSortMenuFileSize;
    case ID_SORT_BY_MODIFIED: return kSortMenuModified;
    case ID_SORT_BY_RESOLUTION: return kSortMenuResolution;
    default: return 0;
  }
}

}  // namespace

// ---- commands ----------------------------------------------------------------------------------

IMediaPaneMenu* CMainFrame::MediaPaneMenu() const {
  // Null when the container, its media pane or that pane's menu interface is absent. Callers test
  // the result before using it.
  CModulePane* pane = m_container ? m_container->GetMediaPane() : nullptr;
  return pane ? pane->GetMediaPaneMenu() : nullptr;
}

// Both interfaces are looked up afresh for each command, and either may be null. A command whose
// target is absent does nothing.
void CMainFrame::OnCommandRange(UINT id) {
  IMediaPaneMenu* media = MediaPaneMenu();
  CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
  ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr;
  switch (id) {
    case ID_FILE_IMPORT: OnImportFiles(); return;
    case ID_FILE_SCAN_MEDIA: OnDetectSettings(); return;
    case ID_EDIT_MOVE_TO_NEW_ALBUM:
      if (media) media->MoveSelectionToNewAlbum();
      return;
    case ID_EDIT_DELETE: SendDeleteKey(); return;
    case ID_EDIT_UPDATE_THUMBNAILS:
      if (media) media->UpdateThumbnails();
      return;
    case ID_EDIT_PREVIEW:
      if (media) media->OpenSelection();
      return;
    case ID_VIEW_DETAIL:
    case ID_VIEW_THUMBNAIL_ONLY:
    case ID_VIEW_THUMBNAIL_CAPTION:
      if (media) {
        // These mode numbers are the ones UpdateMenuItems reads back from GetCurrentLayout:
        // ID_VIEW_DETAIL sets 4 here, and a layout of 4 checks ID_VIEW_DETAIL when a popup next
        // opens.
        media->SetViewMode(id == ID_VIEW_DETAIL ? 4 : id == ID_VIEW_THUMBNAIL_ONLY ? 0 : 1);
        // The old value has to be saved before the next line overwrites it, otherwise both fields
        // would hold the new layout.
        m_previousLayout = m_checkedLayout;
        m_checkedLayout = static_cast<std::int32_t>(id);
      }
      return;
    case ID_VIEW_LEFT_TREE:
      if (m_container) ShowLeftPane(m_container->IsLeftPaneShown() ? FALSE : TRUE);
      return;
    case ID_SORT_BY_TIME:
    case ID_SORT_BY_GROUP:
    case ID_SORT_BY_NAME:
    case ID_SORT_BY_SIZE:
    case ID_SORT_BY_MODIFIED:
    case ID_SORT_BY_RESOLUTION:
      if (media) {
        // The pane gets its own sort command, not the main menu's id. The six cases above are
        // exactly those PaneSortCommand maps, so its 0 is not passed on from here.
        media->SortBy(PaneSortCommand(id));
        m_previousSort = m_checkedSort;
        m_checkedSort = static_cast<std::int32_t>(id);
      }
      return;
    case ID_VIEW_PROPERTIES:
      if (media && IsLibraryModule(m_host.GetCurrentModule())) media->ShowProperties();
      return;
    case ID_TOOL_OPTION: m_host.RunOptionsSheet(); return;
    case ID_TOOL_MAINTAIN_LIBRARY:
      // The scan state is asked again at the moment of the command, as a scan may have begun since
      // the menu items were last updated.
      if (!m_host.IsScanRunning()) RunMaintainLibrary();
      return;
    case ID_HELP_CONTENTS: OnHelp(); return;
    case ID_HELP_ABOUT: {
      CCorvalaAboutDlg about(GetProgramVersion());
      about.DoModal(this);
      return;
    }
    case ID_TOOL_VIDEO_CAPTURE_SETTINGS:
      if (devices) devices->RunVideoCaptureSettings();
      return;
    case ID_TOOL_IMAGE_CAPTURE_SETTINGS:
      if (devices) devices->RunImageCaptureSettings();
      return;
    default: return;  // 32831 and the rest of the range: no item
  }
}

// Delete from the menu is turned into a key press, so the focused module's own key handling
// decides what is removed. Library modules get it through the media pane, the Data module through
// its windows; other modules ignore it.
void CMainFrame::SendDeleteKey() {
  const int module = m_host.GetCurrentModule();
  if (IsLibraryModule(module)) {
    if (IMediaPaneMenu* media = MediaPaneMenu()) media->SendKeyToView(VK_DELETE);
    return;
  }
  if (module != kModuleData || !m_container) return;
  // The Data module's file list takes Delete through its own key handling:
  // every window of its right pane gets the key.
  CModulePane* right = m_container->GetPane(ModulePaneId::kDataRight);
  if (!right) return;
  // All handles are collected before the first key is sent, because a key may destroy windows and
  // leave the CWindow pointers of an unfinished walk dangling.
  std::vector<HWND> windows;
  std::vector<CWindow*> pending = right->GetChildren();
  // Walks the tree with a stack, last child first, and leaves out the pane itself. With children A
  // and B, where B holds C, the order is B, C, A.
  while (!pending.empty()) {
    CWindow* window = pending.back();
    pending.pop_back();
    windows.push_back(window->GetSafeHwnd());
    for (CWindow* child : window->GetChildren()) pending.push_back(child);
  }
  // By handle: a window that a key destroyed is passed over.
  for (HWND window : windows) ::SendMessage(window, WM_KEYDOWN, VK_DELETE, 0);
}

void CMainFrame::OnHelp() {
  const std::string path = m_host.GetHelpFilePath();
  if (path.empty()) return;
  CFrameWaitCursor wait;
  // The folder of the help file is handed over along with its path: "/opt/help/index.html" gives
  // "/opt/help", and a path without a slash gives an empty folder.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const int result = GetShellLauncher().Open(path, folder);
  // Results follow the ShellExecute convention, where a value above 32 means success. A failure is
  // only traced; this method shows no message.
  if (result <= 32) WriteTrace(0, "The help page could not be opened (%d): %s\n", result, path.c_str());
}

// ---- the rules ----------------------------------------------------------------------------------

bool CMainFrame::IsTaskPageShown() const { return m_taskPages[0] != nullptr && m_currentPage >= 0; }

// A single page counts only while its window exists and is visible, so a page object that is kept
// but hidden does not block the menu items.
bool CMainFrame::ArePagesShown() const {
  const bool single = m_singlePage && m_singlePage->GetSafeHwnd() != nullptr && m_singlePage->IsWindowVisible();
  return IsTaskPageShown() || single;
}

namespace {

bool IsScanning(const IFrameHost& host) { return host.IsScanRunning(); }

}  // namespace

// Looser than the rules below: neither a running scan nor a visible single page turns Preview off,
// only a task page does.
BOOL CMainFrame::CanPreview() const {
  if (IsOutsideLibrary(m_host.GetCurrentModule()) || IsTaskPageShown()) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->CanPreviewSelection() ? TRUE : FALSE;
}

BOOL CMainFrame::CanDelete() const {
  if (IsOutsideLibrary(m_host.GetCurrentModule()) || ArePagesShown() || IsScanning(m_host)) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->HasSelection() ? TRUE : FALSE;
}

BOOL CMainFrame::CanMoveToNewAlbum() const {
  if (IsOutsideLibrary(m_host.GetCurrentModule()) || ArePagesShown() || IsScanning(m_host)) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->CanMoveToNewAlbum() ? TRUE : FALSE;
}

// The range begins at kModuleMusic, not at kModuleData as in IsOutsideLibrary, so the Music module
// refuses this command although it may allow Delete.
BOOL CMainFrame::CanUpdateThumbnails() const {
  const int module = m_host.GetCurrentModule();
  if ((module >= kModuleMusic && module <= kModuleCapture) || ArePagesShown() || IsScanning(m_host)) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->HasValidSelection() ? TRUE : FALSE;
}

// Properties only reads the selection count and, unlike Delete, stays available during a scan.
BOOL CMainFrame::CanShowProperties() const {
  if (IsOutsideLibrary(m_host.GetCurrentModule()) || ArePagesShown()) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->GetSelectionCount() > 0 ? TRUE : FALSE;
}

BOOL CMainFrame::CanToggleLeftTree() const { return ArePagesShown() ? FALSE : TRUE; }

BOOL CMainFrame::CanMaintainLibrary() const { return ArePagesShown() || IsScanning(m_host) ? FALSE : TRUE; }

// The layout may be changed during a scan but not in the Music module; for sorting it is the other
// way round. Both need a first item in the pane.
BOOL CMainFrame::CanUseLayoutMenu() const {
  const int module = m_host.GetCurrentModule();
  if ((module >= kModuleMusic && module <= kModuleCapture) || ArePagesShown()) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->HasFirstItem() ? TRUE : FALSE;
}

BOOL CMainFrame::CanUseSortMenu() const {
  if (IsScanning(m_host) || IsOutsideLibrary(m_host.GetCurrentModule()) || ArePagesShown()) return FALSE;
  IMediaPaneMenu* media = MediaPaneMenu();
  return media && media->HasFirstItem() ? TRUE : FALSE;
}

// ---- before a popup opens ---------------------------------------------------------------------------

bool CMainFrame::IsMenuBarPopup(const CMenu* menu) const {
  CMenuXP* bar = m_menuBar ? m_menuBar->GetMenu() : nullptr;
  return bar != nullptr && menu != nullptr && menu != bar && IsMenuInside(bar, menu);
}

// Brings every popup up to date in one pass, whichever is opening. If one of the five popups or
// the detection manager is absent, it returns before changing anything.
void CMainFrame::UpdateMenuItems() {
  CMenuXP* bar = m_menuBar ? m_menuBar->GetMenu() : nullptr;
  if (!bar) return;
  CMenuXP* file = bar->GetSubMenuXP(kFileMenu);
  CMenuXP* edit = bar->GetSubMenuXP(kEditMenu);
  CMenuXP* view = bar->GetSubMenuXP(kViewMenu);
  CMenuXP* tool = bar->GetSubMenuXP(kToolMenu);
  CMenuXP* help = bar->GetSubMenuXP(kHelpMenu);
  if (!file || !edit || !view || !tool || !help || !m_host.GetMediaDetectManager()) return;
  const bool scanning = IsScanning(m_host);

  // 1. File.
  EnableItem(file, ID_FILE_IMPORT, !scanning);
  EnableItem(file, ID_FILE_SCAN_MEDIA, !scanning);
  // 2. Edit.
  EnableItem(edit, ID_EDIT_PREVIEW, CanPreview() != FALSE);
  EnableItem(edit, ID_EDIT_DELETE, CanDelete() != FALSE);
  EnableItem(edit, ID_EDIT_MOVE_TO_NEW_ALBUM, CanMoveToNewAlbum() != FALSE);
  EnableItem(edit, ID_EDIT_UPDATE_THUMBNAILS, CanUpdateThumbnails() != FALSE);
  // 3. View.
  CMenu* layouts = view->GetSubMenu(kLayoutSubmenu);
  // Either submenu may be null. The two lines below test for that, and CheckOnly further down
  // accepts null itself.
  CMenu* sorts = view->GetSubMenu(kSortSubmenu);
  if (layouts) EnableItem(view, kLayoutSubmenu, CanUseLayoutMenu() != FALSE, MF_BYPOSITION);
  if (sorts) EnableItem(view, kSortSubmenu, CanUseSortMenu() != FALSE, MF_BYPOSITION);
  EnableItem(view, ID_VIEW_PROPERTIES, CanShowProperties() != FALSE);
  EnableItem(view, ID_VIEW_LEFT_TREE, CanToggleLeftTree() != FALSE);
  const bool leftShown = m_container && m_container->IsLeftPaneShown();
  view->CheckMenuItem(ID_VIEW_LEFT_TREE, MF_BYCOMMAND | (leftShown ? MF_CHECKED : MF_UNCHECKED));
  // 4. Tool.
  EnableItem(tool, ID_TOOL_MAINTAIN_LIBRARY, CanMaintainLibrary() != FALSE);

  // 5. The checked sort and layout from the media pane.
  IMediaPaneMenu* media = MediaPaneMenu();
  // 0 stands for no check mark, and both values stay 0 when there is no media pane.
  UINT sort = 0;
  UINT layout = 0;
  if (media) {
    // Translates the pane's sort index into a menu id: 1 checks ID_SORT_BY_TIME and 5 checks
    // nothing, while 3 or an unlisted index falls to ID_SORT_BY_GROUP.
    switch (media->GetSortIndex()) {
      case 0: sort = ID_SORT_BY_NAME; break;
      case 1: sort = ID_SORT_BY_TIME; break;
      case 2: sort = ID_SORT_BY_SIZE; break;
      case 4: sort = ID_SORT_BY_MODIFIED; break;
      case 6: sort = ID_SORT_BY_RESOLUTION; break;
      case 5: sort = 0; break;
      default: sort = ID_SORT_BY_GROUP; break;
    }
    switch (media->GetCurrentLayout()) {
      case 0: layout = ID_VIEW_THUMBNAIL_ONLY; break;
      case 1: layout = ID_VIEW_THUMBNAIL_CAPTION; break;
      case 4: layout = ID_VIEW_DETAIL; break;
      default: layout = 0; break;
    }
  }
  // The previous values move on at every update, even when nothing changed. After two openings in
  // a row with the same sort, both sort fields hold the same id.
  m_previousSort = m_checkedSort;
  m_checkedSort = static_cast<std::int32_t>(sort);
  m_previousLayout = m_checkedLayout;
  m_checkedLayout = static_cast<std::int32_t>(layout);
  CheckOnly(sorts, kSortItems.data(), kSortItems.size(), sort);
  CheckOnly(layouts, kLayoutItems.data(), kLayoutItems.size(), layout);

  // 6. Help: exactly Help and About, whatever the menu held.
  help->Clear();
  // Clearing first keeps repeated openings from adding the two items again.
  help->InsertItem(0, 0, std::make_unique<CMenuXPItem>(ID_HELP_CONTENTS, LoadResString(IDS_HELP_ITEM)));
  help->InsertItem(0, 1, std::make_unique<CMenuXPItem>(ID_HELP_ABOUT, LoadResString(IDS_ABOUT_ITEM)));

  // 7. The capture settings by the state of their device windows.
  CModulePane* devicesPane = m_container ? m_container->GetCaptureRightPane() : nullptr;
  if (ICaptureDevices* devices = devicesPane ? devicesPane->GetCaptureDevices() : nullptr) {
    // An item is touched only when its device is present; otherwise it keeps the state it had.
    // With a web camera, its settings are grayed for as long as continuous snapshots run.
    if (devices->HasWebCamera()) EnableItem(tool, ID_TOOL_IMAGE_CAPTURE_SETTINGS, !devices->IsContinuousSnapshot());
    if (devices->HasCamcorder()) EnableItem(tool, ID_TOOL_VIDEO_CAPTURE_SETTINGS, !devices->IsCamcorderRecording());
  }
}
