/*
 * Presents one integer property as a label, a number field and an up-down, reaching the effect
 * only through the getter and setter it was given. OnCreate builds the controls; user changes then
 * arrive as WM_NOTIFY, pass the field rule or the position check, and go through Apply to the
 * effect and its update callback. Refresh carries values the other way. MakeBlurPage and
 * MakeBrightnessPage bind the same class to two effects.
 */
#include "libs/overlay/pages/value_page.h"

#include "platform/ui/controls/edit.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"

namespace overlay {

namespace {

constexpr NumberField kPercent{0, 100, false};

}  // namespace

CValuePage::CValuePage(const ValuePageSpec& spec, Getter get, Setter put, std::function<void()> propertiesUpdated)
    : spec_(spec), get_(std::move(get)), put_(std::move(put)), propertiesUpdated_(std::move(propertiesUpdated)) {}

CValuePage::~CValuePage() {
  // The controls go first, while their parent still exists.
  spin_.reset();
  // reset nulls edit_ before it destroys the control, so a notice sent during the destruction
  // fails the null check in WindowProc and goes to the base class.
  edit_.reset();
  label_.reset();
  DestroyWindow();
}

BOOL CValuePage::CreatePage(CWindow* parent, const RECT& rect) {
  return Create(parent, WS_CHILD | WS_VISIBLE, rect, spec_.dialogId);
}

int CValuePage::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result != 0) return result;
  label_ = std::make_unique<CStaticText>();
  label_->Create(this, WS_CHILD | WS_VISIBLE, RECT{7, 9, 90, 23}, 0xFFFF, spec_.label);
  edit_ = std::make_unique<CNotifyEdit>();
  edit_->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{92, 6, 140, 26}, spec_.editId);
  spin_ = std::make_unique<CUpDownCtrl>();
  // UDS_AUTOBUDDY takes the window just before it in z-order as its buddy, so the up-down must be
  // created right after the edit.
  spin_->Create(this, WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | UDS_SETBUDDYINT, RECT{140, 6, 156, 26}, spec_.spinId);
  spin_->SetRange(0, 100);
  Refresh();
  return 0;
}

void CValuePage::Refresh() {
  // Before OnCreate has built the up-down there is nothing to fill.
  if (spin_ == nullptr) return;
  const std::int32_t value = get_();
  spin_->SetPos(value);
  // The text goes last because UDS_SETBUDDYINT lets SetPos write the field too. The cast shows a
  // negative value as unsigned: -1 reads 4294967295.
  edit_->SetWindowText(std::to_string(static_cast<std::uint32_t>(value)));
}

void CValuePage::EnablePage(bool enable) {
  if (edit_ != nullptr) edit_->EnableWindow(enable);
  if (spin_ != nullptr) spin_->EnableWindow(enable);
}

void CValuePage::SelectField() {
  edit_->SendMessage(EM_SETSEL, 0, 65535);
  edit_->SendMessage(EM_SCROLLCARET, 0, 0);
}

// A value the setter refuses causes no update notice.
void CValuePage::Apply(std::int32_t value) {
  if (SUCCEEDED(put_(value))) PropertiesUpdated();
}

void CValuePage::OnFieldNotice(DWORD key) {
  const NumberFieldOutcome outcome =
      ApplyNumberFieldRule(kPercent, static_cast<int>(key), edit_->GetWindowText(), get_(), spin_ != nullptr,
                           messageShowing_);
  switch (outcome.kind) {
    case NumberFieldOutcome::kIgnored:
    case NumberFieldOutcome::kEnded:
      return;
    case NumberFieldOutcome::kOutOfRange:
      // The page stays disabled while the box shows, and ignores the
      // field's notices (the box takes the focus from it).
      messageShowing_ = true;
      EnableWindow(FALSE);
      MessageBox(GetSafeHwnd(), RangeMessageText(kPercent.lo, kPercent.hi), "", MB_OK | MB_ICONWARNING);
      EnableWindow(TRUE);
      messageShowing_ = false;
      edit_->SetWindowText(std::to_string(static_cast<std::uint32_t>(outcome.value)));
      SelectField();
      edit_->SetFocus();
      break;
    case NumberFieldOutcome::kUnchanged:
      break;
    // Only the up-down follows here; nothing is put and no update is reported.
    case NumberFieldOutcome::kSpinMoved:
      spin_->SetPos(outcome.value);
      break;
    case NumberFieldOutcome::kApplied:
      spin_->SetPos(outcome.value);
      Apply(outcome.value);
      SelectField();
      break;
  }
  ShowWindow(SW_SHOWNORMAL);
}

LRESULT CValuePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_EFFECT_REFRESH) {
    Refresh();
    return 0;
  }
  if (message == WM_NOTIFY && edit_ != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->idFrom == spec_.editId && header->code == NM_RETURN) {
      OnFieldNotice(reinterpret_cast<const NMNOTIFYEDIT*>(lParam)->key);
      return 0;
    }
    if (header->idFrom == spec_.spinId && header->code == UDN_DELTAPOS) {
      // The position before the step is what the user saw and is applied;
      // the step itself goes on.
      const int position = reinterpret_cast<const NMUPDOWN*>(lParam)->iPos;
      // With the property at 40, the first click up reports 40 and puts nothing; the next reports
      // 41, which is put. Returning 0 lets the control carry out its step.
      if (position >= 0 && position <= 100 && position != get_()) Apply(position);
      return 0;
    }
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

std::unique_ptr<CValuePage> MakeBlurPage(CWyvFilterBlur& effect, std::function<void()> propertiesUpdated) {
  return std::make_unique<CValuePage>(
      kBlurPageSpec,
      [&effect] {
        std::int32_t v = 0;
        effect.get_Blur(&v);
        return v;
      },
      [&effect](std::int32_t v) { return effect.put_Blur(v); }, std::move(propertiesUpdated));
}

std::unique_ptr<CValuePage> MakeBrightnessPage(CWyvFilterBrightness& effect, std::function<void()> propertiesUpdated) {
  return std::make_unique<CValuePage>(
      kBrightnessPageSpec,
      [&effect] {
        std::int32_t v = 0;
        effect.get_BR(&v);
        return v;
      },
      [&effect](std::int32_t v) { return effect.put_BR(v); }, std::move(propertiesUpdated));
}

}  // namespace overlay
