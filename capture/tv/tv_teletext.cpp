#include "capture/tv/tv_teletext.h"

#include "components/capture/av_control.h"
#include "libs/teletext/ttx_c_api.h"
#include "libs/teletext/ttx_data_process.h"
#include "libs/teletext/windows/teletext_wnd.h"
#include "platform/graph/graph_interfaces.h"
#include "platform/ui/window/messages.h"
#include "platform/ui/window/window.h"

namespace {

constexpr int kPopupWidth = 400;
constexpr int kPopupHeight = 300;
constexpr int kGuideWidth = 640;
constexpr int kGuideHeight = 420;
// The guide grid's look: fonts of the information field, time bar and
// rows; the two pairs of navigation buttons (pictures 101-108); the
// heights, widths and gaps of its parts and the time slots shown.
constexpr int kGuideNavSize = 16;
// The page shown when the window opens (the pages may have arrived
// before it, while decoding ran without a window).
constexpr int kFirstPage = 0x100;
// The page store's commands (next and previous page and subpage).
constexpr int kNavNextPage = 0x4001;
constexpr int kNavPreviousPage = 0x4002;
constexpr int kNavNextSubpage = 0x4003;
constexpr int kNavPreviousSubpage = 0x4004;

// The store's command of an arrow key; 0 for any other key.
int ArrowCommand(WPARAM key) {
  switch (key) {
    case VK_UP: return kNavNextPage;
    case VK_DOWN: return kNavPreviousPage;
    case VK_RIGHT: return kNavNextSubpage;
    case VK_LEFT: return kNavPreviousSubpage;
    default: return 0;
  }
}

}  // namespace

// A popup holding the teletext window; closing it tells the owner.
class CTVTeletext::CPopup final : public CWindow {
 public:
  CPopup(HWND owner, UINT closedMessage) : m_owner(owner), m_closedMessage(closedMessage) {}
  void HideOnClose() { m_hideOnClose = true; }
  // The teletext window the popup holds: keys typed on the popup go to it
  // (digits as the window takes them, arrows as the store's page and
  // subpage steps).
  void SetTeletext(CTeletextWnd* teletext) { m_teletext = teletext; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (m_teletext != nullptr && (message == WM_KEYUP || message == WM_KEYDOWN)) {
      if (const int command = ArrowCommand(wParam)) {
        if (message == WM_KEYUP) m_teletext->TTW_Navigate(0, command);
        return 0;
      }
      if (message == WM_KEYUP && m_teletext->GetSafeHwnd() != nullptr) {
        return m_teletext->SendMessage(WM_KEYUP, wParam, lParam);
      }
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }

 protected:
  void OnClose() override {
    if (m_hideOnClose) {
      ShowWindow(SW_HIDE);
      return;
    }
    m_teletext = nullptr;  // it goes with this window
    DestroyWindow();
    if (m_owner != nullptr) ::PostMessage(m_owner, m_closedMessage, 0, 0);
  }

 private:
  bool m_hideOnClose = false;
  CTeletextWnd* m_teletext = nullptr;
  HWND m_owner;
  UINT m_closedMessage;
};

CTVTeletext::CTVTeletext(HWND owner, UINT closedMessage) : m_owner(owner), m_closedMessage(closedMessage) {}

CTVTeletext::~CTVTeletext() { Stop(); }

bool CTVTeletext::Start(IAvControl* control) {
  if (control == nullptr || m_decoder) return false;
  int vbi = 0;
  if (FAILED(control->GetValue(kAvPropVbiState, &vbi)) || vbi != kAvVbiDecoding) return false;
  IGraphBuilder* graph = nullptr;
  if (FAILED(control->GetValueData(kAvPropVbiGraph, &graph, sizeof graph)) || graph == nullptr) return false;
  auto decoder = std::make_unique<CTeletextEPG>();
  const long init = decoder->TtxEPG_Init(nullptr, RECT{0, 0, 0, 1}, graph, true, false);
  graph->Release();
  if (FAILED(init)) return false;
  decoder->SimVBI_Enable(false);
  decoder->VBI_Decode(1, 0);
  m_decoder = std::move(decoder);
  return true;
}

void CTVTeletext::Stop() {
  if (m_decoder) {
    // Decoding ends before the windows that show its pages go.
    m_decoder->VBI_Decode(0, 0);
    m_decoder->TtxEPG_Done();
    m_decoder.reset();
  }
  CloseGuide();
  if (m_teletextPopup) {
    // The teletext window deletes itself with its window.
    if (m_teletextWnd != nullptr) m_teletextWnd->VBI_Decode(0, 0);
    m_teletextWnd = nullptr;
    m_teletextPopup->SetTeletext(nullptr);
    m_teletextPopup->DestroyWindow();
    m_teletextPopup.reset();
  }
}

bool CTVTeletext::ShowTeletextWindow(CWindow* parent) {
  if (!m_decoder) return false;
  if (m_teletextPopup && m_teletextPopup->GetSafeHwnd() != nullptr) {
    m_teletextPopup->ShowWindow(SW_SHOW);
    return true;
  }
  IGraphBuilder* graph = m_decoder->GraphBuilder();
  if (graph == nullptr) return false;
  RECT place{0, 0, kPopupWidth, kPopupHeight};
  if (parent != nullptr && parent->GetSafeHwnd() != nullptr) {
    RECT frame{};
    parent->GetWindowRect(&frame);
    place = RECT{frame.left + 40, frame.top + 40, frame.left + 40 + kPopupWidth, frame.top + 40 + kPopupHeight};
  }
  auto popup = std::make_unique<CPopup>(m_owner, m_closedMessage);
  if (!popup->Create(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, place, 0, "Teletext")) return false;
  auto* window = new CTeletextWnd;
  if (!window->Create(RECT{0, 0, kPopupWidth, kPopupHeight}, popup.get(), graph, true)) {
    delete window;
    popup->DestroyWindow();
    return false;
  }
  window->VBI_Decode(1, 0);
  // Pages stored before the window opened: the first is shown now.
  window->TTW_Navigate(kFirstPage, 0);
  popup->SetTeletext(window);
  popup->SetFocus();
  m_teletextWnd = window;
  m_teletextPopup = std::move(popup);
  return true;
}

CWindow* CTVTeletext::GetTeletextPopup() const { return m_teletextPopup.get(); }

void CTVTeletext::OnTeletextPopupClosed() {
  m_teletextWnd = nullptr;
  m_teletextPopup.reset();
  CloseGuide();
}

void CTVTeletext::CloseGuide() {
  if (!m_guidePopup) return;
  m_guidePopup->DestroyWindow();
  m_guidePopup.reset();
}

bool CTVTeletext::ToggleGuide(CWindow* parent) {
  if (!m_decoder) return false;
  if (m_guidePopup && m_guidePopup->GetSafeHwnd() != nullptr) {
    m_guidePopup->ShowWindow(m_guidePopup->IsWindowVisible() ? SW_HIDE : SW_SHOW);
    return true;
  }
  RECT place{0, 0, kGuideWidth, kGuideHeight};
  if (parent != nullptr && parent->GetSafeHwnd() != nullptr) {
    RECT frame{};
    parent->GetWindowRect(&frame);
    place = RECT{frame.left + 60, frame.top + 60, frame.left + 60 + kGuideWidth, frame.top + 60 + kGuideHeight};
  }
  // Closing the guide popup only hides it: the grid stays with the engine.
  auto popup = std::make_unique<CPopup>(nullptr, 0);
  popup->HideOnClose();
  if (!popup->Create(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, place, 0, "Programme Guide")) {
    return false;
  }
  RECT client{};
  popup->GetClientRect(&client);
  CWindow* grid = nullptr;
  if (FAILED(TT_EPG_Init(popup.get(), client, grid, true))) {
    popup->DestroyWindow();
    return false;
  }
  char face[] = "Tahoma";
  for (int kind = 2; kind <= 4; ++kind) m_decoder->TtxEPG_SetFonts(kind, 9, face);
  m_decoder->TtxEPG_SetNavigationButtons(0, kGuideNavSize, kGuideNavSize, 101, 102, 103, 104);
  m_decoder->TtxEPG_SetNavigationButtons(1, kGuideNavSize, kGuideNavSize, 105, 106, 107, 108);
  m_decoder->TtxEPG_SetParameters(16, 60, 28, 3, 60, 3, 0, 0, 4);
  m_guidePopup = std::move(popup);
  return true;
}

CWindow* CTVTeletext::GetGuidePopup() const { return m_guidePopup.get(); }

bool CTVTeletext::IsGuideShown() const {
  return m_guidePopup && m_guidePopup->GetSafeHwnd() != nullptr && m_guidePopup->IsWindowVisible();
}
