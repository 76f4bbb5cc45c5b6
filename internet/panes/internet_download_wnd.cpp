#include "internet/panes/internet_download_wnd.h"

#include <filesystem>

#include "idl/messages.h"
#include "internet/grabber/grab_address.h"
#include "internet/grabber/media_grabber.h"
#include "internet/model/web_grabber.h"
#include "internet/panes/download_file_list.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"
#include "platform/win/temp_file.h"
#include "resources/strings/string_table.h"
#include "skin/pages/graph_button.h"

namespace {

const GraphControlRow* DownloadPaneTable() {
  static std::vector<GraphControlRow> table;
  return MakeGraphControlTable(table, {
      {"Top", 3, 0, 0, 0, 0, 0},
      {"Preview", 0, static_cast<std::int32_t>(kDownloadPreviewCommand), 12445, 0, 0, 0},
      {"Download", 0, static_cast<std::int32_t>(kDownloadStartCommand), 12444, 0, 0, 0},
      {"Close", 0, static_cast<std::int32_t>(kDownloadCloseCommand), 12002, 0, 0, 0},
      {"Rect_Title", 4, 0, 0, 0, 0, 0},
      {"LeftMargin", 3, 0, 0, 0, 0, 0},
      {"RightMargin", 3, 0, 0, 0, 0, 0},
      {"ViewRect", 4, 0, 0, 0, 0, 0},
  });
}

}  // namespace

CInternetDownloadWnd::CInternetDownloadWnd(DownloadPaneServices services)
    : CGraphWnd(kSection, DownloadPaneTable()), m_services(std::move(services)) {}

CInternetDownloadWnd::~CInternetDownloadWnd() { DestroyWindow(); }

int CInternetDownloadWnd::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) != 0) return -1;
  m_grabber = std::make_unique<CWebGrabber>();
  m_grabber->Init();
  m_media = std::make_unique<CMediaGrabber>(*m_grabber);
  RECT view{};
  if (!GetLayout().FindRect("ViewRect", &view)) return 0;  // no list: the commands do nothing
  m_list = std::make_unique<CDownLoadFileList>(*m_grabber);
  if (!m_list->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, view,
                      kDownloadListId)) {
    m_list.reset();
    return 0;
  }
  m_list->InitColumns();
  m_list->SetLibraryAdder([this](const std::string& path) {
    if (m_services.addToLibrary) m_services.addToLibrary(path);
  });
  m_list->SetDownloadButton([this](bool enable) { EnableDownloadButton(enable); });
  m_grabber->SetNotifyTarget(m_list->GetSafeHwnd(), WM_DOWNLOAD_NOTIFY);
  m_grabber->SetMaxConcurrent(5);
  return 0;
}

void CInternetDownloadWnd::OnDestroy() {
  if (m_list) m_list->DestroyWindow();
  m_list.reset();
  m_media.reset();
  m_grabber.reset();  // stops and discards every download
  CGraphWnd::OnDestroy();
}

void CInternetDownloadWnd::OnSize(UINT type, int cx, int cy) {
  CGraphWnd::OnSize(type, cx, cy);
  RECT view{};
  if (m_list && GetLayout().FindRect("ViewRect", &view)) {
    m_list->MoveWindow(view.left, view.top, std::max(0, cx - static_cast<int>(view.left)),
                       std::max(0, cy - static_cast<int>(view.top)));
    m_list->ShowWindow(SW_SHOW);
  }
}

BOOL CInternetDownloadWnd::OnEraseBkgnd(CDC&) { return FALSE; }

BOOL CInternetDownloadWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kDownloadPreviewCommand:
      Preview();
      return TRUE;
    case kDownloadStartCommand:
      Download();
      return TRUE;
    case kDownloadCloseCommand:
      if (CWindow* parent = GetParent()) parent->PostMessage(WM_CLOSE_DOWNLOAD_PANE, 0, 0);
      return TRUE;
    default:
      return CGraphWnd::OnCommand(wParam, lParam);
  }
}

void CInternetDownloadWnd::EnableDownloadButton(bool enable) {
  if (auto* button = dynamic_cast<CGraphButton*>(GetLayout().FindButtonElement("Download"))) {
    button->SetEnabled(enable ? TRUE : FALSE, TRUE);
  }
}

std::string CInternetDownloadWnd::DownloadFolder() const {
  std::string folder = m_services.downloadPath ? m_services.downloadPath() : std::string();
  std::error_code error;
  if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    std::filesystem::create_directories(folder, error);
  }
  if (folder.empty()) folder = GetTempPath();  // the user's own temporary folder
  if (folder.back() != '/') folder += '/';
  return folder;
}

void CInternetDownloadWnd::GrabPage(const std::string& address) {
  if (!m_grabber || !m_list) return;
  std::string trimmed = address;
  if (!IsFtpAddress(trimmed) && StartsWithNoCase(trimmed, "http://")) {
    // An http page is read from the document the browser shows.
    CComPtr<IHtmlDocument> document = m_services.document ? m_services.document() : CComPtr<IHtmlDocument>();
    if (!document) return;
    m_media->SetDocument(document);
  }
  m_media->Grab(address, "", "", DownloadFolder());
  m_list->AddLinkRows();
}

void CInternetDownloadWnd::Download() {
  if (!m_grabber || !m_list) return;
  m_grabber->SetDownloadFolder(DownloadFolder());
  m_list->Download();
}

void CInternetDownloadWnd::Prune() {
  if (m_grabber && m_list) m_list->Prune();
}

void CInternetDownloadWnd::Preview() {
  if (!m_list) return;
  std::vector<std::string> pictures;
  bool any = false;
  for (int row = 0; row < m_list->GetItemCount(); ++row) {
    const std::string path = m_list->GetItemText(row, CDownLoadFileList::kColumnSavedPath);
    if (path.empty()) continue;
    any = true;
    if (CDownLoadFileList::GetMediaType(path) == LoadResString(13010)) pictures.push_back(path);
  }
  if (!any) {
    MessageBox(GetSafeHwnd(), LoadResString(24414), "", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (m_services.showPictures) m_services.showPictures(pictures);
}
