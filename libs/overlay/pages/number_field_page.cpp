/*
 * Creates and looks up the controls of number field pages and carries out the outcome of the
 * number field rule. A page adds its controls first, and they stay in controls_; Edit, Spin and
 * Button then find them by id. OnNumberFieldNotice hands the field's text to ApplyNumberFieldRule
 * and acts on the answer: it shows the range message, moves the up-down or calls the page's
 * setter. messageShowing_ links the message to the rule, so notices that arrive while the box is
 * open are ignored.
 */
#include "libs/overlay/pages/number_field_page.h"

#include "libs/overlay/pages/filter_profile_dlg.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"

namespace overlay {

// For example, -1 reads "-1" when signed and "4294967295" when unsigned.
std::string FieldText(std::int32_t value, bool isSigned) {
  return isSigned ? std::to_string(value) : std::to_string(static_cast<std::uint32_t>(value));
}

CNumberFieldPage::~CNumberFieldPage() = default;

std::string CNumberFieldPage::ControlTip(UINT id) const {
  CWindow* control = GetDlgItem(id);
  if (control == nullptr) return {};
  RECT client{};
  control->GetClientRect(&client);
  // The control is asked at the middle of its client area: (30, 10) for one of 60 by 20.
  return control->GetToolTipAt(POINT{client.right / 2, client.bottom / 2});
}

void CNumberFieldPage::SetControlTip(UINT id, std::string_view tip) {
  CWindow* control = GetDlgItem(id);
  if (control == nullptr) return;
  if (!tips_) {
    tips_ = std::make_unique<CToolTipCtrl>();
    tips_->RelayMouseOf(this);
  }
  tips_->AddTool(control, tip, nullptr, id);
}

// These three lookups cast unchecked and dereference the result, so the id must belong to a
// control of that type that already exists.
CNotifyEdit& CNumberFieldPage::Edit(UINT id) { return *static_cast<CNotifyEdit*>(GetDlgItem(id)); }
CUpDownCtrl& CNumberFieldPage::Spin(UINT id) { return *static_cast<CUpDownCtrl*>(GetDlgItem(id)); }
CButton& CNumberFieldPage::Button(UINT id) { return *static_cast<CButton*>(GetDlgItem(id)); }

void CNumberFieldPage::AddLabel(const RECT& rect, const char* text) {
  auto label = std::make_unique<CStaticText>();
  label->Create(this, WS_CHILD | WS_VISIBLE, Place(rect), kLabelId, text);
  controls_.push_back(std::move(label));
}

void CNumberFieldPage::AddButton(DWORD style, const RECT& rect, UINT id, const char* text) {
  auto button = std::make_unique<CButton>();
  button->Create(this, WS_CHILD | WS_VISIBLE | style, Place(rect), id, text);
  controls_.push_back(std::move(button));
}

void CNumberFieldPage::AddNumberField(const RECT& rect, UINT editId, UINT spinId, int lo, int hi, DWORD spinStyle) {
  auto edit = std::make_unique<CNotifyEdit>();
  edit->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, Place(rect), editId);
  controls_.push_back(std::move(edit));
  // The edit has to be created just before its up-down, since UDS_AUTOBUDDY takes the previous
  // window in the z-order as the buddy.
  auto spin = std::make_unique<CUpDownCtrl>();
  const int spinWidth = units_ ? 10 : 16;
  spin->Create(this, WS_CHILD | WS_VISIBLE | spinStyle,
               Place(RECT{rect.right, rect.top, rect.right + spinWidth, rect.bottom}), spinId);
  spin->SetRange(lo, hi);
  controls_.push_back(std::move(spin));
}

void CNumberFieldPage::ShowRangeMessage(int lo, int hi) {
  // Set before the box opens: if the box takes the focus from the edit, the focus-loss notice
  // would otherwise validate the same bad text and open a second box.
  messageShowing_ = true;
  EnableWindow(FALSE);
  MessageBox(GetSafeHwnd(), RangeMessageText(lo, hi), "", MB_OK | MB_ICONWARNING);
  EnableWindow(TRUE);
  messageShowing_ = false;
}

void CNumberFieldPage::OnNumberFieldNotice(UINT editId, UINT spinId, const NumberField& rule, DWORD key,
                                           std::int32_t current, bool pageReady,
                                           const std::function<void(std::int32_t)>& apply, bool scrollCaret) {
  CNotifyEdit& edit = Edit(editId);
  const NumberFieldOutcome outcome =
      ApplyNumberFieldRule(rule, static_cast<int>(key), edit.GetWindowText(), current, pageReady, messageShowing_);
  const auto select = [&edit, scrollCaret] {
    edit.SendMessage(EM_SETSEL, 0, 65535);
    if (scrollCaret) edit.SendMessage(EM_SCROLLCARET, 0, 0);
  };
  switch (outcome.kind) {
    case NumberFieldOutcome::kIgnored:
    case NumberFieldOutcome::kEnded:
    case NumberFieldOutcome::kUnchanged:
      return;
    case NumberFieldOutcome::kOutOfRange:
      ShowRangeMessage(rule.lo, rule.hi);
      // For this outcome the value is the property's current one, not the number typed.
      edit.SetWindowText(FieldText(outcome.value, rule.isSigned));
      select();
      edit.SetFocus();
      return;
    case NumberFieldOutcome::kSpinMoved:
      // The property keeps its old value here; only Enter or a focus loss leads to apply.
      Spin(spinId).SetPos(outcome.value);
      return;
    case NumberFieldOutcome::kApplied:
      Spin(spinId).SetPos(outcome.value);
      apply(outcome.value);
      select();
      return;
  }
}

void CNumberFieldPage::OpenProfiles() {
  CFilterProfileDlg dialog(profiles_);
  dialog.DoModal(this);
}

}  // namespace overlay
