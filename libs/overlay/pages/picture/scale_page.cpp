/*
 * Keeps the scale effect's properties and the page's controls in step. Typed text and up-down
 * steps both end in OnFieldNotice, which sets the property through the field table's member
 * pointers and reports it; the radio buttons and the aspect box set theirs in OnRadio and
 * OnAspect. Refresh goes the other way and reads the effect back into the controls. created_ holds
 * off Refresh and OnFieldNotice until OnCreate has made the controls, and messageShowing_ holds
 * off notices while the range message is open.
 */
#include "libs/overlay/pages/picture/scale_page.h"

#include <charconv>
#include <string>

#include "libs/overlay/pages/hosted_page.h"  // WM_EFFECT_PAGE_ENABLED
#include "libs/overlay/pages/number_field_rule.h"  // RangeMessageText
#include "libs/overlay/pages/value_page.h"         // WM_EFFECT_REFRESH
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/window/messages.h"
#include "platform/win/message_box.h"

namespace overlay {

namespace {

constexpr UINT kAngleEdit = 253;
constexpr UINT kAngleSpin = 15763;

// The whole text as a decimal number (a sign only where allowed).
bool ReadNumber(const std::string& text, bool allowSign, std::int64_t* value) {
  // from_chars skips no blanks and takes no '+', and ptr must reach the end, so " 5", "+5" and
  // "5x" all fail, as does a number too large for 64 bits.
  if (text.empty() || (!allowSign && text[0] == '-')) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// OnCreate places these rows by index, f[0] to f[7], so a row moved here would put its field
// beside another label.
const std::vector<CScalePage::Field>& CScalePage::Fields() {
  static const std::vector<Field> fields = {
      {242, 15756, 0, 10000, true, &IWyvFilterScale::get_ScaleW, &IWyvFilterScale::put_ScaleW},
      {244, 15757, 0, 10000, true, &IWyvFilterScale::get_ScaleH, &IWyvFilterScale::put_ScaleH},
      {246, 15758, -10000, 10000, false, &IWyvFilterScale::get_MoveX, &IWyvFilterScale::put_MoveX},
      {254, 15759, -10000, 10000, false, &IWyvFilterScale::get_MoveY, &IWyvFilterScale::put_MoveY},
      {kAngleEdit, kAngleSpin, -10000, 10000, false, &IWyvFilterScale::get_RotAngle, &IWyvFilterScale::put_RotAngle},
      {255, 15760, -10000, 10000, false, &IWyvFilterScale::get_Skew, &IWyvFilterScale::put_Skew},
      {256, 15761, -10000, 10000, false, &IWyvFilterScale::get_PerspH, &IWyvFilterScale::put_PerspH},
      {257, 15762, -10000, 10000, false, &IWyvFilterScale::get_PerspV, &IWyvFilterScale::put_PerspV},
  };
  return fields;
}

CScalePage::~CScalePage() {
  // Cleared first, so that Refresh and OnFieldNotice return at once should a message still arrive
  // during teardown; both dereference controls looked up by id.
  created_ = false;
  controls_.clear();
  DestroyWindow();
}

int CScalePage::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result != 0) return result;
  // The up-downs have no buddy: the page writes a step into the field.
  auto field = [this](const Field& f, RECT r) { AddNumberField(r, f.editId, f.spinId, f.lo, f.hi, 0); };
  const std::vector<Field>& f = Fields();
  AddLabel(RECT{7, 4, 160, 18}, "Scale");
  AddLabel(RECT{7, 24, 70, 38}, "Scale X:");
  field(f[0], RECT{72, 20, 132, 40});
  AddLabel(RECT{7, 48, 70, 62}, "Scale Y:");
  field(f[1], RECT{72, 44, 132, 64});
  AddButton(BS_AUTOCHECKBOX, RECT{7, 70, 170, 86}, kAspect, "Preserve Aspect Ratio");
  AddLabel(RECT{180, 4, 330, 18}, "Move");
  AddLabel(RECT{180, 24, 240, 38}, "Move X:");
  field(f[2], RECT{242, 20, 302, 40});
  AddLabel(RECT{180, 48, 240, 62}, "Move Y:");
  field(f[3], RECT{242, 44, 302, 64});
  AddLabel(RECT{7, 96, 170, 110}, "Flip or rotate");
  const char* radios[] = {"Flip horizontally", "Flip vertically", "90 degrees", "180 degrees", "270 degrees",
                          "By angle:"};
  for (int i = 0; i < 6; ++i) {
    // WS_GROUP on the first button starts the radio group. Rows are 20 pixels apart, so "By
    // angle:" (i = 5) spans 214 to 230, level with the angle field made next.
    AddButton(BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), RECT{7, 114 + 20 * i, 140, 130 + 20 * i},
           kFirstRadio + static_cast<UINT>(i), radios[i]);
  }
  field(f[4], RECT{142, 212, 202, 232});
  AddLabel(RECT{180, 96, 330, 110}, "Transforms");
  AddLabel(RECT{180, 118, 260, 132}, "Skew");
  field(f[5], RECT{262, 114, 322, 134});
  AddLabel(RECT{180, 140, 260, 168}, "Perspective\n(horizontal)");
  field(f[6], RECT{262, 142, 322, 162});
  AddLabel(RECT{180, 172, 260, 200}, "Perspective\n(vertical)");
  field(f[7], RECT{262, 174, 322, 194});
  AddButton(BS_PUSHBUTTON, RECT{242, 240, 330, 262}, kProfile, "Profile...");

  LONG w = 0, h = 0;
  effect_->get_ScaleW(&w);
  effect_->get_ScaleH(&h);
  // The box mirrors no property of its own: it starts checked when both scales are equal, and
  // Refresh leaves it alone afterwards.
  Button(kAspect).SetCheck(w == h);
  // Set only now that every control exists, because Refresh looks all of them up.
  created_ = true;
  Refresh();
  return 0;
}

void CScalePage::Refresh() {
  if (!created_) return;
  for (const Field& f : Fields()) {
    const std::int32_t v = Value(f);
    if (Spin(f.spinId).GetPos() != v) Spin(f.spinId).SetPos(v);
    std::int64_t shown = 0;
    // The text is compared as a number, so "007" stays as typed while the property is 7; text that
    // does not parse is replaced.
    if (!ReadNumber(Edit(f.editId).GetWindowText(), !f.isScale, &shown) || shown != v)
      Edit(f.editId).SetWindowText(FieldText(v, !f.isScale));
  }
  // Starts at 5, so "By angle:" is checked if the getter fails without writing a value.
  LONG flip = 5;
  effect_->get_FlipRot(&flip);
  // 0 to 4 select buttons 247 to 251, for example 3 gives 250; anything else, negative values
  // included, selects "By angle:".
  const UINT checked = flip >= 0 && flip <= 4 ? kFirstRadio + static_cast<UINT>(flip) : kByAngle;
  for (UINT id = kFirstRadio; id <= kByAngle; ++id) Button(id).SetCheck(id == checked);
  Edit(kAngleEdit).EnableWindow(checked == kByAngle);
  Spin(kAngleSpin).EnableWindow(checked == kByAngle);
}

void CScalePage::EnablePage(bool enable) {
  for (const Field& f : Fields()) {
    // The angle depends on the checked radio button, which Refresh and the WM_EFFECT_PAGE_ENABLED
    // handler look at.
    if (f.editId == kAngleEdit) continue;
    Edit(f.editId).EnableWindow(enable);
    Spin(f.spinId).EnableWindow(enable);
  }
}

void CScalePage::OnFieldNotice(const Field& field) {
  // The message box can take the focus from the edit, and that focus-loss notice must not open a
  // second box.
  if (!created_ || messageShowing_) return;
  CNotifyEdit& edit = Edit(field.editId);
  std::int64_t value = 0;
  // An unfinished text such as "" or "-" changes nothing, which matters because each reported key
  // release lands here, not just Enter.
  if (!ReadNumber(edit.GetWindowText(), !field.isScale, &value)) return;
  const std::int32_t old = Value(field);
  if (field.isScale) {
    // Compared in 64 bits, before any cast: 4294967396 would wrap to 100 as a 32-bit number and
    // pass.
    if (value < field.lo || value > field.hi) {
      messageShowing_ = true;
      MessageBox(GetSafeHwnd(), RangeMessageText(field.lo, field.hi), "", MB_OK | MB_ICONWARNING);
      messageShowing_ = false;
      edit.SetWindowText(FieldText(old, false));
      edit.SetFocus();
      return;
    }
    if (value == old) return;
    (effect_->*field.put)(static_cast<LONG>(value));
    // With the aspect box checked the other scale gets the same number, not a proportional one.
    // Both are set before the single PropertiesUpdated, and Refresh then shows the partner's new
    // value.
    if (Button(kAspect).GetCheck()) {
      if (field.editId == 242) {
        effect_->put_ScaleH(static_cast<LONG>(value));
      } else {
        effect_->put_ScaleW(static_cast<LONG>(value));
      }
    }
    effect_->PropertiesUpdated();
    Refresh();
    return;
  }
  // The 32-bit check guards the cast to LONG below; an unchanged value is not reported again.
  if (value < INT32_MIN || value > INT32_MAX || value == old) return;
  (effect_->*field.put)(static_cast<LONG>(value));
  effect_->PropertiesUpdated();
}

void CScalePage::OnRadio(UINT id) {
  const LONG flip = static_cast<LONG>(id - kFirstRadio);
  effect_->put_FlipRot(flip);
  // The fixed flips and rotations (0 to 4) reset the angle, while "By angle:" (5) keeps it.
  // Refresh at the end then enables or disables the angle field to match.
  if (flip <= 4) effect_->put_RotAngle(0);
  effect_->PropertiesUpdated();
  Refresh();
}

void CScalePage::OnAspect() {
  // An auto check box has already toggled when its click arrives, so this is the new state.
  // Checking it copies the X scale to Y, so 150 and 80 become 150 and 150; unchecking changes
  // nothing.
  if (!Button(kAspect).GetCheck()) return;
  LONG w = 0;
  effect_->get_ScaleW(&w);
  effect_->put_ScaleH(w);
  effect_->PropertiesUpdated();
  Refresh();
}

LRESULT CScalePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_EFFECT_REFRESH:
      Refresh();
      return 0;
    case WM_EFFECT_PAGE_ENABLED: {
      // The host switched every control; only the scale, move, skew and
      // perspective fields follow it, the angle follows "By angle:".
      for (CWindow* child : GetChildren()) child->EnableWindow(TRUE);
      // Has to follow the loop that enables every child, which would otherwise undo it.
      EnablePage(wParam != 0);
      const bool byAngle = Button(kByAngle).GetCheck() != FALSE;
      Edit(253).EnableWindow(byAngle);
      Spin(15763).EnableWindow(byAngle);
      return 0;
    }
    case WM_NOTIFY: {
      // The property plus the step goes into the field and is handled as
      // typed; the up-down's own move is refused (Refresh sets it).
      const auto step = [this](const Field& field, const NMUPDOWN& notice) -> LRESULT {
        // Added in 64 bits so the sum cannot overflow. A scale of 100 stepped by 1 is written as
        // "101"; a scale of 0 stepped by -1 becomes "4294967295", which OnFieldNotice turns down
        // as out of range.
        const std::int64_t value = static_cast<std::int64_t>(Value(field)) + notice.iDelta;
        Edit(field.editId).SetWindowText(field.isScale ? std::to_string(static_cast<std::uint32_t>(value))
                                                       : std::to_string(value));
        OnFieldNotice(field);
        return 1;
      };
      const auto notice = [this](const Field& field, DWORD) { OnFieldNotice(field); };
      if (const std::optional<LRESULT> answer = RouteFieldNotify(Fields(), lParam, notice, step)) return *answer;
      break;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      if (code == BN_CLICKED && id >= kFirstRadio && id <= kByAngle) {
        OnRadio(id);
        return 0;
      }
      if (code == BN_CLICKED && id == kAspect) {
        OnAspect();
        return 0;
      }
      if (code == BN_CLICKED && id == kProfile) {
        OpenProfiles();
        return 0;
      }
      break;
    }
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace overlay
