/*
 * Builds the button on the first Show and from then on toggles it, since Hide keeps the window
 * alive for the next Show.
 */
#include "capture/camera/show_left_button.h"

#include "skin/pages/graph_button.h"

namespace {

constexpr UINT kShowLeftToolTip = 12735;
constexpr const char kShowLeftPicture[] = "ShowLeft";

}  // namespace

CShowLeftButton::CShowLeftButton(UINT command) : m_command(command) {}

CShowLeftButton::~CShowLeftButton() = default;

void CShowLeftButton::Show(CWindow& parent) {
  // A button whose window is gone fails this test, and a fresh one replaces it below.
  if (m_button && m_button->GetSafeHwnd() != nullptr) {
    m_button->ShowWindow(SW_SHOW);
    m_button->EnableWindow(TRUE);
    return;
  }
  // A child needs its parent's window first; until then Show does nothing and may be called again.
  if (parent.GetSafeHwnd() == nullptr) return;
  m_button = std::make_unique<CGraphButton>(static_cast<int>(m_command));
  m_button->LoadImages({}, kShowLeftPicture);
  m_button->SetToolTip(static_cast<int>(kShowLeftToolTip));
  m_button->CreateAt(&parent, 10, 0);
}

void CShowLeftButton::Hide() {
  if (!m_button || m_button->GetSafeHwnd() == nullptr) return;
  m_button->ShowWindow(SW_HIDE);
  m_button->EnableWindow(FALSE);
}

bool CShowLeftButton::IsShown() const {
  return m_button && m_button->GetSafeHwnd() != nullptr && m_button->IsWindowVisible();
}
