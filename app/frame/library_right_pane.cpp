#include "app/frame/library_right_pane.h"

#include <filesystem>
#include <system_error>

#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "platform/win/module_path.h"

namespace {

constexpr COLORREF kViewBackground = 0x00FFFFFF;

// The user's layout.cfg, seeded from the program's Config folder.
std::string LayoutFile(const IBrowserHost& host) {
  const std::filesystem::path file = std::filesystem::path(host.GetUserDataFolder()) / "layout.cfg";
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::copy_file(std::filesystem::path(GetProgramFolder()) / "Config" / "layout.cfg", file, error);
  }
  return file.string();
}

}  // namespace

CLibraryRightPane::CLibraryRightPane(IBrowserHost& host, IdsProvider ids)
    : CPlaceholderPane(ModulePaneId::kLibraryRight), m_host(host), m_ids(std::move(ids)) {}

CLibraryRightPane::~CLibraryRightPane() {
  m_view.reset();
  DestroyWindow();
}

int CLibraryRightPane::OnCreate(const CREATESTRUCT& create) {
  const int result = CPlaceholderPane::OnCreate(create);
  if (result == -1) return result;
  m_layout = std::make_unique<CThumbnailLayout>(LayoutFile(m_host), "thumbnail", 0);
  m_layout->Read();
  m_list = std::make_unique<CMediaItemList>(*m_layout, m_host.GetMediaLibrary());
  m_view = std::make_unique<CThumbnailGridView>(m_host, kViewBackground);
  m_view->SetItemList(m_list.get());
  RECT client{};
  GetClientRect(&client);
  if (!m_view->Create(this, WS_CHILD | WS_VISIBLE, client, 0)) m_view.reset();
  return result;
}

void CLibraryRightPane::OnSize(UINT type, int cx, int cy) {
  CPlaceholderPane::OnSize(type, cx, cy);
  if (m_view && m_view->GetSafeHwnd() != nullptr) m_view->MoveWindow(0, 0, cx, cy);
}

void CLibraryRightPane::OnDestroy() {
  m_view.reset();
  CPlaceholderPane::OnDestroy();
}

void CLibraryRightPane::RefreshForLibraryView() {
  if (!m_view || !m_list) return;
  m_list->SetIds(m_ids ? m_ids() : std::vector<std::int32_t>{}, nullptr);
  m_view->Reset();
  m_view->UpdateScrollBars();
  m_view->ScrollToTop(1);
}

void CLibraryRightPane::Navigate(int /*mode*/) { RefreshForLibraryView(); }

void CLibraryRightPane::SelectMedia(std::int32_t media, bool redraw) {
  if (!m_view || !m_list) return;
  m_list->ClearMarks();
  if (media >= 0) m_list->SetMark(media, true);
  if (redraw) m_view->ShowMedia(media, 0);
}

void CLibraryRightPane::RefreshMediaCell(std::int32_t media) {
  if (m_view) m_view->RefreshMediaCell(media);
}

bool CLibraryRightPane::IsVisible() const { return m_view && m_view->IsWindowVisible(); }

void CLibraryRightPane::Redraw() {
  if (m_view) m_view->Redraw();
}

void CLibraryRightPane::OnThumbnailReady(std::int32_t media) {
  if (m_view) m_view->OnThumbnailReady(media);
}
