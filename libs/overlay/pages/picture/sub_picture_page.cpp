/*
 * Edits a sub-picture's opacity, shape, size, centre, border, softness and colour on one page.
 * OnCreate builds the controls, fills them through Refresh and then has ProbePosition find out
 * whether the centre can be moved at all; EnablePage and the X and Y fields follow that result.
 * Typed values pass through the shared number field rule, up-down steps through OnSpinStep, and
 * the shape and colour through methods of their own. Each of these sets the property and then
 * calls Changed to report it.
 */
#include "libs/overlay/pages/picture/sub_picture_page.h"

#include <string>

#include "libs/overlay/contract/overlay_texts.h"
#include "libs/overlay/pages/color_swatch.h"
#include "libs/overlay/pages/hosted_page.h"  // WM_EFFECT_PAGE_ENABLED
#include "libs/overlay/pages/number_field_rule.h"
#include "libs/overlay/pages/value_page.h"  // WM_EFFECT_REFRESH
#include "platform/com/com_ptr.h"
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"
#include "imaging/model/image_buffer.h"  // the combo's item icons
#include "skin/controls/graph_combo.h"

namespace overlay {

namespace {

// Listed in the order of the Shape property: a name's index in the combo is the value that
// ApplyShape sets and Refresh selects.
constexpr UINT kShapeNames[] = {15743, 15744, 15745, 15746};

}  // namespace

// OnCreate lays these rows out by index, f[0] to f[6], so their order has to match the labels
// there.
const std::vector<CSubPicturePage::Field>& CSubPicturePage::Fields() {
  static const std::vector<Field> fields = {
      {15215, 15216, 0, 100, false, &ISubPicture::get_Alpha, &ISubPicture::put_Alpha},
      {15205, 15209, 0, 1000, false, &ISubPicture::get_Width, &ISubPicture::put_Width},
      {15207, 15212, 0, 1000, false, &ISubPicture::get_Height, &ISubPicture::put_Height},
      {kEditX, kSpinX, -1000, 1000, true, &ISubPicture::get_Center, &ISubPicture::put_Center},
      {kEditY, kSpinY, -1000, 1000, true, &ISubPicture::get_CenterY, &ISubPicture::put_CenterY},
      {15213, 15214, 0, 1000, false, &ISubPicture::get_Border, &ISubPicture::put_Border},
      {15217, 15218, 0, 10, false, &ISubPicture::get_Soft, &ISubPicture::put_Soft},
  };
  return fields;
}

CSubPicturePage::~CSubPicturePage() {
  // shape_ points at a control owned by controls_, so it must not be used after this.
  controls_.clear();
  DestroyWindow();
}

const std::vector<std::pair<UINT, std::string>>& CSubPicturePage::Tips() {
  static const std::vector<std::pair<UINT, std::string>> tips = {
      {kEditX, "Horizontal position of sub-window"},
      {kEditY, "Vertical position of sub-window"},
      {15205, "Set the width of sub-window"},
      {15207, "Set the height of sub-window"},
      {15213, "Set the size of border"},
  };
  return tips;
}

int CSubPicturePage::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result != 0) return result;
  auto field = [this](const Field& f, RECT r) { AddNumberField(r, f.editId, f.spinId, f.lo, f.hi); };
  const std::vector<Field>& f = Fields();
  // Laid out in dialog units of the page's font (220 x 100 units).
  UseDialogUnits(PageBaseUnits());
  AddLabel(DialogRect(7, 9, 40, 8), "Opacity:");
  field(f[0], DialogRect(50, 7, 28, 12));
  AddLabel(DialogRect(112, 9, 30, 8), "Shape:");
  auto shape = std::make_unique<CGraphCombo>();
  shape->CreateAt(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, Place(DialogRect(144, 7, 68, 12)),
                  kShape);
  for (UINT id : kShapeNames) shape->AddItem(nullptr, FormatOverlayText(static_cast<int>(id), ""));
  // From here on Refresh does its work; it returns early while shape_ is null.
  shape_ = AddControl(std::move(shape));
  AddLabel(DialogRect(7, 27, 40, 8), "Width:");
  field(f[1], DialogRect(50, 25, 32, 12));
  AddLabel(DialogRect(112, 27, 30, 8), "Height:");
  field(f[2], DialogRect(144, 25, 32, 12));
  AddLabel(DialogRect(7, 45, 40, 8), "X:");
  field(f[3], DialogRect(50, 43, 32, 12));
  AddLabel(DialogRect(112, 45, 30, 8), "Y:");
  field(f[4], DialogRect(144, 43, 32, 12));
  AddLabel(DialogRect(7, 63, 48, 8), "Border width:");
  field(f[5], DialogRect(58, 61, 28, 12));
  AddLabel(DialogRect(112, 63, 30, 8), "Color:");
  AddButton(BS_OWNERDRAW, DialogRect(144, 60, 20, 14), kColor, "");
  AddLabel(DialogRect(7, 81, 40, 8), "Soft :");
  field(f[6], DialogRect(50, 79, 24, 12));
  AddButton(BS_PUSHBUTTON, DialogRect(150, 78, 60, 14), kProfile, "Profile...");
  // Comes after the fields are made, because SetControlTip silently skips an id that has no
  // control yet.
  for (const auto& [id, tip] : Tips()) SetControlTip(id, tip);
  // Width and height step by 2 from the start.
  const UDACCEL byTwo{0, 2};
  Spin(15209).SetAccel(1, &byTwo);
  Spin(15212).SetAccel(1, &byTwo);

  Refresh();
  ProbePosition();
  return 0;
}

// Whether a moved centre sticks at the host's position: moved by one,
// reported, read back, put back and reported again, with no undo steps,
// so the properties and a key at the position end as they were.
void CSubPicturePage::ProbePosition() {
  CComPtr<IEffectKeyFrames> keys;
  effect_->QueryInterface(IID_IEffectKeyFrames, reinterpret_cast<void**>(&keys.p));
  // Mode 2 has to cover both reports below and is put back to 0 only after the second. An effect
  // without IEffectKeyFrames is probed all the same.
  if (keys) keys->SetUndoMode(2);
  LONG x = 0, y = 0;
  effect_->get_Center(&x);
  effect_->get_CenterY(&y);
  effect_->put_Center(x + 1);
  effect_->put_CenterY(y + 1);
  effect_->PropertiesUpdated(kChangedOnPage);
  // Read back only after the report, which gives the host its chance to reset the centre. With x
  // at 10, 11 is put: reading 11 means it moves, reading 10 that it is held.
  LONG movedX = 0, movedY = 0;
  effect_->get_Center(&movedX);
  effect_->get_CenterY(&movedY);
  effect_->put_Center(x);
  effect_->put_CenterY(y);
  effect_->PropertiesUpdated(kChangedOnPage);
  if (keys) keys->SetUndoMode(0);
  // One axis that moved is enough to enable both fields.
  positionMovable_ = movedX != x || movedY != y;
  for (UINT id : {kEditX, kSpinX, kEditY, kSpinY}) GetDlgItem(id)->EnableWindow(positionMovable_);
}

void CSubPicturePage::Refresh() {
  if (shape_ == nullptr) return;
  for (const Field& f : Fields()) {
    const std::int32_t v = Value(f);
    Spin(f.spinId).SetPos(v);
    Edit(f.editId).SetWindowText(FieldText(v, f.isSigned));
  }
  LONG shape = 0;
  effect_->get_Shape(&shape);
  shape_->SetCurSel(shape);
  shape_->Invalidate(FALSE);
  // The button is owner-drawn, so repainting it brings WM_DRAWITEM, where the colour is read
  // afresh from the effect.
  Button(kColor).Invalidate(TRUE);
}

void CSubPicturePage::EnablePage(bool enable) {
  for (const Field& f : Fields()) {
    const bool position = f.editId == kEditX || f.editId == kEditY;
    // X and Y need both the host's consent and a successful probe; the other fields need only
    // `enable`.
    const bool on = enable && (!position || positionMovable_);
    Edit(f.editId).EnableWindow(on);
    Spin(f.spinId).EnableWindow(on);
  }
  Button(kColor).EnableWindow(enable);
}

void CSubPicturePage::Changed() { effect_->PropertiesUpdated(kChangedOnPage); }

void CSubPicturePage::OnFieldNotice(const Field& field, DWORD key) {
  // The callback may hold `field` by reference: it runs before this call returns, and the rows
  // live in a static table.
  OnNumberFieldNotice(field.editId, field.spinId, NumberField{field.lo, field.hi, field.isSigned}, key, Value(field),
                      true,
                      [this, &field](std::int32_t value) {
                        (effect_->*field.put)(value);
                        Changed();
                      },
                      true);
}

// `position` is the up-down's value before the step. The result answers UDN_DELTAPOS: 0 lets the
// up-down move, 1 cancels the step.
LRESULT CSubPicturePage::OnSpinStep(const Field& field, int position, int delta) {
  if (field.editId == kEditX || field.editId == kEditY) {
    // The centre moves from the spin's position; a move the host does not
    // keep cancels the step.
    const int value = position + delta;
    // A target beyond the range leaves the property alone and does not cancel the step.
    if (value < field.lo || value > field.hi) return 0;
    (effect_->*field.put)(value);
    Changed();
    // Read after Changed, since the host may put the centre back on the report. From 10 with a
    // step of 1, reading 11 lets the up-down move, while reading 10 cancels it.
    return Value(field) != value ? 1 : 0;
  }
  // Softness refuses a step that leaves its range; the others let it pass
  // and change nothing.
  const bool softness = field.editId == 15217;
  // At softness 10 a step of 1 would reach 11, so it is refused and the up-down stays at 10.
  if (softness && (position + delta < field.lo || position + delta > field.hi)) return 1;
  if (position < field.lo || position > field.hi) return softness ? 1 : 0;
  // The position before the step is what gets set: with width and up-down both at 200, a step of 2
  // sets nothing and the up-down goes on to 202, which the next step applies.
  if (position != Value(field)) {
    (effect_->*field.put)(position);
    Changed();
  }
  return 0;
}

void CSubPicturePage::ApplyShape() {
  const int index = shape_->GetCurSel();
  LONG shape = 0;
  effect_->get_Shape(&shape);
  // While the list is open the selection may still change, so nothing is set until it has closed.
  // A negative index means no selection, and the comparison with the current shape keeps a
  // selection change followed by a close-up from setting it twice.
  if (shape_->GetDroppedState() || index < 0 || index == shape) return;
  effect_->put_Shape(index);
  Changed();
  Refresh();
}

void CSubPicturePage::ChooseColour() {
  CHOOSECOLOR choose;
  choose.hwndOwner = GetSafeHwnd();
  LONG current = 0;
  effect_->get_Color(&current);
  // Preset so that the dialog starts from the effect's current colour.
  choose.rgbResult = static_cast<std::uint32_t>(current);
  // False when the dialog ends without a choice; the property is then untouched.
  if (!ChooseColor(&choose)) return;
  if (choose.rgbResult == static_cast<std::uint32_t>(current)) return;
  effect_->put_Color(static_cast<LONG>(choose.rgbResult));
  Changed();
  Refresh();
}

LRESULT CSubPicturePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_EFFECT_REFRESH:
      Refresh();
      return 0;
    case WM_EFFECT_PAGE_ENABLED:
      // The host switched every control; the shape list and "Profile..."
      // stay on, X and Y follow the probe.
      for (CWindow* child : GetChildren()) child->EnableWindow(TRUE);
      // Runs after the loop above, which would otherwise switch X and Y on even where the probe
      // failed.
      EnablePage(wParam != 0);
      return 0;
    case WM_NOTIFY: {
      const auto step = [this](const Field& field, const NMUPDOWN& notice) {
        return OnSpinStep(field, notice.iPos, notice.iDelta);
      };
      const auto notice = [this](const Field& field, DWORD key) { OnFieldNotice(field, key); };
      // Notices from controls outside the field table give no answer and go on to the base class.
      if (const std::optional<LRESULT> answer = RouteFieldNotify(Fields(), lParam, notice, step)) return *answer;
      break;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      // Both codes are needed: a selection change with the list closed sends no close-up, and one
      // made in the open list is applied at the close-up.
      if (id == kShape && (code == CBN_CLOSEUP || code == CBN_SELCHANGE)) {
        ApplyShape();
        return 0;
      }
      if (code == BN_CLICKED && id == kColor) {
        ChooseColour();
        return 0;
      }
      if (code == BN_CLICKED && id == kProfile) {
        OpenProfiles();
        return 0;
      }
      break;
    }
    case WM_DRAWITEM:
      if (wParam == kColor) {
        LONG color = 0;
        effect_->get_Color(&color);
        DrawColorSwatch(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), static_cast<std::uint32_t>(color));
        // TRUE tells the sender that the item has been drawn.
        return TRUE;
      }
      break;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace overlay
