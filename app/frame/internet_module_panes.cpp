/*
 * Builds the two pages that embed the browser panes in the module container, and connects each
 * embedded pane to the program through callbacks filled in during OnCreate. The pages share one
 * CInternetPaneLink: the right page enters itself on construction and takes itself out on
 * destruction, while the left page follows the link whenever an address is to be opened. Other
 * calls are forwarded to the embedded pane, and do nothing while there is none.
 */
#include "app/frame/internet_module_panes.h"

#include "app/app_settings.h"
#include "app/main_app.h"
#include "internet/panes/ie_browser_bk_wnd.h"
#include "internet/panes/favorites_folder.h"
#include "library/helpers/library_import.h"
#include "platform/win/module_path.h"
#include "platform/ui/window/messages.h"

namespace {

// The holder page makes none of the section's controls; the pane it holds
// does.
const GraphControlRow kInternetHolderControls[] = {{}};

}  // namespace

CInternetModuleRightPane::CInternetModuleRightPane(CMainApp& app, CHistoryFile* history, CInternetPaneLink* link,
                                                   std::function<void(const std::vector<std::string>&)> showPictures)
    : CModulePane("InternetRight", kInternetHolderControls),
      m_app(app),
      m_history(history),
      m_link(link),
      m_showPictures(std::move(showPictures)) {
  if (m_link) m_link->right = this;
}

CInternetModuleRightPane::~CInternetModuleRightPane() {
  // Cleared only if it still names this page: if a second right page is built before this one
  // dies, the link already points to the newer one and has to stay.
  if (m_link && m_link->right == this) m_link->right = nullptr;
  // The embedded pane goes before the page's window and members, because its callbacks capture
  // this page.
  m_pane.reset();
  DestroyWindow();
}

int CInternetModuleRightPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  InternetPaneServices services;
  services.downloads.downloadPath = [this] {
    // Looked up at each call rather than stored, so a changed setting counts from the next call
    // on.
    CAppSettings* settings = m_app.GetSettings();
    return settings ? settings->DownloadPath : std::string();
  };
  services.downloads.addToLibrary = [this](const std::string& path) {
    if (CMediaLibrary* library = m_app.GetMediaLibrary()) AddFileToLibrary(*library, path.c_str());
  };
  // Only a nonzero value acts here; the left page's callback of the same name acts only on zero.
  services.refreshModuleView = [this](int showLeft) {
    // The container shows the left pane again.
    if (showLeft && GetParent()) GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(kShowLeftCommand, 0), 0);
  };
  services.history = m_history;
  services.downloads.showPictures = m_showPictures;
  RECT client{};
  GetClientRect(&client);
  // The services are moved into the pane, so each of them has to be set before this line.
  m_pane = std::make_unique<CInternetRightWnd>(std::move(services));
  if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, &client)) {
    m_pane.reset();
    // In answer to WM_CREATE, -1 makes the creation of the page's window fail too, so no empty
    // page is left behind.
    return -1;
  }
  return 0;
}

void CInternetModuleRightPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->MoveWindow(0, 0, cx, cy, TRUE);
}

void CInternetModuleRightPane::GrabCurrentPage() {
  if (m_pane && m_pane->GetBrowserArea()) m_pane->GetBrowserArea()->GrabCurrentPage(0);
}

void CInternetModuleRightPane::ShowLeftButton() {
  if (m_pane) m_pane->ShowLeftButton();
}

void CInternetModuleRightPane::HideLeftButton() {
  if (m_pane) m_pane->HideLeftButton();
}

void CInternetModuleRightPane::OnModuleShownAgain() {
  if (m_pane) m_pane->SetAddress(m_pane->GetAddress());
}

void CInternetModuleRightPane::RegisterFocus() {
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->RegisterFocus();
}

// ---- the left pane ------------------------------------------------------------------------------------

CInternetModuleLeftPane::CInternetModuleLeftPane(CHistoryFile* history, CInternetPaneLink* link,
                                                 std::function<void()> hideLeft)
    : CModulePane("InternetLeft", kInternetHolderControls),
      m_history(history),
      m_link(link),
      m_hideLeft(std::move(hideLeft)) {}

CInternetModuleLeftPane::~CInternetModuleLeftPane() {
  m_pane.reset();
  DestroyWindow();
}

int CInternetModuleLeftPane::OnCreate(const CREATESTRUCT& create) {
  if (CModulePane::OnCreate(create) == -1) return -1;
  InternetLeftServices services;
  services.favoritesFolder = FavoritesFolderPath(GetUserDataFolder());
  services.history = m_history;
  // The right page is looked up when an address is opened, not when this page is made, so the two
  // may be created in either order. Without a right pane the request is dropped.
  services.open = [this](const std::string& address) {
    if (m_link && m_link->right && m_link->right->GetInternetPane()) m_link->right->GetInternetPane()->OpenUrl(address);
  };
  services.refreshModuleView = [this](int showLeft) {
    if (!showLeft && m_hideLeft) m_hideLeft();
  };
  RECT client{};
  GetClientRect(&client);
  m_pane = std::make_unique<CInternetLeftWnd>(std::move(services));
  if (!m_pane->Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, &client)) {
    m_pane.reset();
    return -1;
  }
  return 0;
}

void CInternetModuleLeftPane::OnSize(UINT type, int cx, int cy) {
  CModulePane::OnSize(type, cx, cy);
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->MoveWindow(0, 0, cx, cy, TRUE);
}

void CInternetModuleLeftPane::RegisterFocus() {
  if (m_pane && m_pane->GetSafeHwnd()) m_pane->RegisterFocus();
}
