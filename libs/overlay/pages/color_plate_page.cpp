/*
 * Shows a colour plate's properties and writes the user's edits back to it. The six number fields
 * are driven by one table that gives their control ids, range, getter and setter; creation,
 * Refresh and notification handling all read it. The mode list, swatches and check box have their
 * own branches in WindowProc. An edit runs through the plate's setter and then Changed, which
 * tells the owner. The plate is the single source of values, so Refresh can rebuild the display
 * from it at any time after creation.
 */
#include "libs/overlay/pages/color_plate_page.h"

#include <string>

#include "libs/overlay/pages/color_swatch.h"
#include "libs/overlay/pages/picture_check_box.h"
#include "libs/overlay/pages/number_field_rule.h"
#include "libs/overlay/pages/value_page.h"  // WM_EFFECT_REFRESH
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"
#include "imaging/model/image_buffer.h"  // the combo's item icons
#include "skin/controls/graph_combo.h"

namespace overlay {

namespace {

// Controls that matter only with a gradient: the second swatch and its opacity field with up-down.
constexpr UINT kSecondColour[] = {CColorPlatePage::kColor2, 15734, 15733};
// The edit and up-down ids of the centre and size fields, which follow the "Position:" box.
constexpr UINT kPositionControls[] = {15719, 15728, 15721, 15727, 15720, 15725, 15722, 15726};

// Turns a getter with an out parameter into a plain return value; the result is 0 if the getter
// writes nothing.
std::int32_t Read(HRESULT (CColorPlate::*getter)(std::int32_t*) const, const CColorPlate& p) {
  std::int32_t v = 0;
  (p.*getter)(&v);
  return v;
}

}  // namespace

// The order is fixed: OnCreate places the entries by index, as opacity 1, opacity 2, X, Y, width,
// height. The table is static, so references to its entries captured by the callbacks stay valid.
const std::vector<CColorPlatePage::Field>& CColorPlatePage::Fields() {
  static const std::vector<Field> fields = {
      {15723, 15732, 0, 100, false, false, [](const CColorPlate& p) { return Read(&CColorPlate::get_Alpha1, p); },
       [](CColorPlate& p, std::int32_t v) { p.put_Alpha1(v); }},
      {15734, 15733, 0, 100, false, false, [](const CColorPlate& p) { return Read(&CColorPlate::get_Alpha2, p); },
       [](CColorPlate& p, std::int32_t v) { p.put_Alpha2(v); }},
      {15719, 15728, -1000, 1000, true, true, [](const CColorPlate& p) { return Read(&CColorPlate::get_Center, p); },
       [](CColorPlate& p, std::int32_t v) { p.put_Center(v); }},
      {15721, 15727, -1000, 1000, true, true, [](const CColorPlate& p) { return Read(&CColorPlate::get_CenterY, p); },
       [](CColorPlate& p, std::int32_t v) { p.put_CenterY(v); }},
      {15720, 15725, 0, 1000, false, true, [](const CColorPlate& p) { return Read(&CColorPlate::get_Width, p); },
       [](CColorPlate& p, std::int32_t v) { p.put_Width(v); }},
      {15722, 15726, 0, 1000, false, true, [](const CColorPlate& p) { return Read(&CColorPlate::get_Height, p); },
       [](CColorPlate& p, std::int32_t v) { p.put_Height(v); }},
  };
  return fields;
}

CColorPlatePage::CColorPlatePage(CColorPlate& plate, std::function<void(unsigned)> propertiesUpdated)
    : CNumberFieldPage(kPageId), plate_(plate), propertiesUpdated_(std::move(propertiesUpdated)) {}

// Controls and window are torn down here, while the members of this class still exist.
CColorPlatePage::~CColorPlatePage() {
  controls_.clear();
  DestroyWindow();
}

int CColorPlatePage::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result != 0) return result;
  auto field = [this](const Field& f, RECT r) { AddNumberField(r, f.editId, f.spinId, f.lo, f.hi); };

  AddLabel(RECT{7, 9, 80, 23}, "Color Plate:");
  auto mode = std::make_unique<CGraphCombo>();
  mode->CreateAt(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, RECT{82, 6, 190, 26}, kMode);
  // The index of an item is the mode it stands for.
  mode->AddItem(nullptr, "Uniform");
  mode->AddItem(nullptr, "Horizontal");
  mode->AddItem(nullptr, "Vertical");
  // This pointer does not own the list. Being null until now, it also tells Refresh that the page
  // is not built yet.
  mode_ = AddControl(std::move(mode));

  const std::vector<Field>& f = Fields();
  AddLabel(RECT{7, 34, 60, 48}, "Color 1:");
  AddButton(BS_OWNERDRAW, RECT{62, 30, 92, 50}, kColor1, "");
  AddLabel(RECT{100, 34, 150, 48}, "Opacity:");
  field(f[0], RECT{152, 30, 192, 50});
  AddLabel(RECT{7, 58, 60, 72}, "Color 2:");
  AddButton(BS_OWNERDRAW, RECT{62, 54, 92, 74}, kColor2, "");
  AddLabel(RECT{100, 58, 150, 72}, "Opacity:");
  field(f[1], RECT{152, 54, 192, 74});
  AddLabel(RECT{7, 82, 60, 98}, "Position:");
  // A check box showing the position picture beside its square.
  auto position = std::make_unique<CPictureCheckBox>(kPositionPicture);
  position->CreateBox(this, false, RECT{62, 80, 100, 100}, kPosition);
  AddControl(std::move(position));
  AddLabel(RECT{7, 106, 25, 120}, "X:");
  field(f[2], RECT{27, 102, 77, 122});
  AddLabel(RECT{100, 106, 118, 120}, "Y:");
  field(f[3], RECT{120, 102, 170, 122});
  AddLabel(RECT{7, 130, 50, 144}, "Width:");
  field(f[4], RECT{52, 126, 102, 146});
  AddLabel(RECT{110, 130, 155, 144}, "Height:");
  field(f[5], RECT{157, 126, 207, 146});
  AddButton(BS_PUSHBUTTON, RECT{7, 154, 90, 176}, kProfile, "Profile...");

  // Runs once all controls exist, because it touches every field and both swatches. It leaves the
  // check box and the enabled states alone, so those are set afterwards.
  Refresh();
  std::int32_t enabled = 0;
  plate_.get_Enable_Pos_Change(&enabled);
  Button(kPosition).SetCheck(enabled != 0);
  ShowPosition(enabled != 0);
  std::int32_t direction = 0;
  plate_.get_Gradient_Direction(&direction);
  ShowSecondColour(direction != 0);
  return 0;
}

void CColorPlatePage::Refresh() {
  if (mode_ == nullptr) return;
  for (const Field& f : Fields()) {
    const std::int32_t v = f.get(plate_);
    // The up-down and the text are set separately, so both have to be given the same value.
    Spin(f.spinId).SetPos(v);
    Edit(f.editId).SetWindowText(FieldText(v, f.isSigned));
  }
  std::int32_t direction = 0;
  plate_.get_Gradient_Direction(&direction);
  mode_->SetCurSel(direction);
  mode_->Invalidate(FALSE);
  Button(kColor1).Invalidate(TRUE);
  Button(kColor2).Invalidate(TRUE);
}

// The lookups are dereferenced, so the controls must already exist; the same holds for
// ShowPosition.
void CColorPlatePage::ShowSecondColour(bool show) {
  for (UINT id : kSecondColour) GetDlgItem(id)->EnableWindow(show);
}

void CColorPlatePage::ShowPosition(bool show) {
  for (UINT id : kPositionControls) GetDlgItem(id)->EnableWindow(show);
}

void CColorPlatePage::EnablePage(bool enable) {
  // Everything is switched first and then narrowed down. When disabling, the early return matters:
  // the two Show calls below could turn their fields on again in a page that should be off.
  for (const auto& control : controls_) control->EnableWindow(enable);
  if (!enable) return;
  ShowPosition(Button(kPosition).GetCheck() != FALSE);
  std::int32_t direction = 0;
  plate_.get_Gradient_Direction(&direction);
  ShowSecondColour(direction != 0);
}

void CColorPlatePage::Changed() {
  // The callback may be empty; changes then reach the plate without a report.
  if (propertiesUpdated_) propertiesUpdated_(kChangedOnPage);
}

void CColorPlatePage::OnFieldNotice(const Field& field, DWORD key) {
  OnNumberFieldNotice(field.editId, field.spinId, NumberField{field.lo, field.hi, field.isSigned}, key,
                      field.get(plate_), true,
                      [this, &field](std::int32_t value) {
                        field.put(plate_, value);
                        Changed();
                      },
                      true);
}

void CColorPlatePage::ApplyMode() {
  const int index = mode_->GetCurSel();
  std::int32_t direction = 0;
  plate_.get_Gradient_Direction(&direction);
  // A choice counts once the list is closed. Moving from Uniform to Vertical in the open list
  // changes nothing yet; when it closes, index 2 differs from direction 0 and is applied. A
  // further notification finds 2 equal to 2 and stops, so one choice makes one change.
  if (mode_->GetDroppedState() || index < 0 || index == direction) return;
  plate_.put_Gradient_Direction(index);  // an undo step
  ShowSecondColour(index != 0);
  Changed();
  Refresh();
}

void CColorPlatePage::ChooseColour(UINT id) {
  CHOOSECOLOR choose;
  choose.hwndOwner = GetSafeHwnd();
  // Cancelling the dialog leaves the plate untouched and sends no report.
  if (!ChooseColor(&choose)) return;
  std::uint32_t current = 0;
  if (id == kColor1) {
    plate_.get_Color_1(&current);
  } else {
    plate_.get_Color_2(&current);
  }
  // Picking the present colour again is not a change, so it causes no setter call.
  if (choose.rgbResult == current) return;
  if (id == kColor1) {
    plate_.put_Color_1(choose.rgbResult);
  } else {
    plate_.put_Color_2(choose.rgbResult);
  }
  Changed();
  Refresh();
}

LRESULT CColorPlatePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Lets code outside the page ask for a re-read after it has changed the plate itself.
    case WM_EFFECT_REFRESH:
      Refresh();
      return 0;
    case WM_NOTIFY: {
      // Handles an up-down's step: the entry's limits, its refusal flag and the plate's present
      // value go in, and an accepted value comes back through the callback to be stored and
      // reported.
      const auto step = [this](const Field& field, const NMUPDOWN& notice) {
        return ApplySpinPosition(notice.iPos, field.lo, field.hi, field.refuseOutside, field.get(plate_),
                                 [this, &field](std::int32_t value) {
                                   field.put(plate_, value);
                                   Changed();
                                 });
      };
      const auto notice = [this](const Field& field, DWORD key) { OnFieldNotice(field, key); };
      // An empty answer means the notification was not settled by the fields, and it goes on to
      // the base window.
      if (const std::optional<LRESULT> answer = RouteFieldNotify(Fields(), lParam, notice, step)) return *answer;
      break;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      const UINT code = HIWORD(wParam);
      // Both notifications lead to ApplyMode, which sorts out which of them really carries a new
      // choice.
      if (id == kMode && (code == CBN_CLOSEUP || code == CBN_SELCHANGE)) {
        ApplyMode();
        return 0;
      }
      if (code == BN_CLICKED && (id == kColor1 || id == kColor2)) {
        ChooseColour(id);
        return 0;
      }
      if (code == BN_CLICKED && id == kProfile) {
        OpenProfiles();
        return 0;
      }
      if (code == BN_CLICKED && id == kPosition) {
        const bool checked = Button(kPosition).GetCheck() != FALSE;
        plate_.put_Enable_Pos_Change(checked ? 1 : 0);
        // Only the enabled states depend on this flag, so the fields need no re-read.
        ShowPosition(checked);
        Changed();
        return 0;
      }
      break;
    }
    case WM_DRAWITEM:
      // For this message wParam is the control's id. The colour is read at paint time, so
      // invalidating a swatch is enough to update it.
      if (wParam == kColor1 || wParam == kColor2) {
        std::uint32_t color = 0;
        if (wParam == kColor1) {
          plate_.get_Color_1(&color);
        } else {
          plate_.get_Color_2(&color);
        }
        DrawColorSwatch(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), color);
        return TRUE;
      }
      break;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace overlay
