#include "libs/overlay/pages/title/text_plate_page.h"

#include <string>

#include "libs/overlay/pages/color_swatch.h"
#include "libs/overlay/pages/hosted_page.h"
#include "libs/overlay/pages/number_field_rule.h"
#include "libs/overlay/pages/value_page.h"  // WM_EFFECT_REFRESH
#include "platform/com/bstr.h"
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/font_dialog.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"

namespace overlay {

namespace {

constexpr UINT kTextPlatePositionControls[] = {15219, 15228, 15221, 15227};
constexpr UINT kShadowControls[] = {CTextPlatePage::kShadowColor, 15234, 15233, 15235, 15236, 15258, 15259, 15260,
                                    15261};

}  // namespace

const std::vector<CTextPlatePage::Field>& CTextPlatePage::Fields() {
  static const std::vector<Field> fields = {
      {15523, 15532, 0, 100, false, false, &ITextPlate::get_Alpha1, &ITextPlate::put_Alpha1},
      {15219, 15228, -1000, 1000, true, true, &ITextPlate::get_Center, &ITextPlate::put_Center},
      {15221, 15227, -1000, 1000, true, true, &ITextPlate::get_CenterY, &ITextPlate::put_CenterY},
      {15234, 15233, 0, 100, false, false, &ITextPlate::get_Alpha2, &ITextPlate::put_Alpha2},
      {15235, 15236, 0, 10, false, true, &ITextPlate::get_Soft, &ITextPlate::put_Soft},
      {15258, 15259, -1000, 1000, true, true, &ITextPlate::get_Offset_X, &ITextPlate::put_Offset_X},
      {15260, 15261, -1000, 1000, true, true, &ITextPlate::get_Offset_Y, &ITextPlate::put_Offset_Y},
  };
  return fields;
}

CTextPlatePage::CTextPlatePage(ITextPlate* plate) : CNumberFieldPage(kPageId), plate_(plate) {}

CTextPlatePage::~CTextPlatePage() {
  controls_.clear();
  DestroyWindow();
}

int CTextPlatePage::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  if (result != 0) return result;
  auto field = [this](const Field& f, RECT r) { AddNumberField(r, f.editId, f.spinId, f.lo, f.hi); };
  const std::vector<Field>& f = Fields();
  AddLabel(RECT{7, 9, 90, 23}, "Text/Caption");
  AddButton(BS_PUSHBUTTON, RECT{92, 5, 152, 27}, kEdit, "Edit");
  AddButton(BS_PUSHBUTTON, RECT{158, 5, 218, 27}, kFont, "Font");
  AddLabel(RECT{7, 37, 50, 51}, "Color:");
  AddButton(BS_OWNERDRAW, RECT{52, 33, 82, 53}, kTextColor, "");
  AddLabel(RECT{92, 37, 150, 51}, "Opacity:");
  field(f[0], RECT{152, 33, 198, 53});
  AddLabel(RECT{7, 63, 70, 77}, "Position:");
  AddButton(BS_AUTOCHECKBOX, RECT{72, 60, 92, 80}, kPosition, "");
  AddLabel(RECT{96, 63, 110, 77}, "X:");
  field(f[1], RECT{112, 60, 162, 80});
  AddLabel(RECT{182, 63, 196, 77}, "Y:");
  field(f[2], RECT{198, 60, 248, 80});
  AddLabel(RECT{7, 91, 70, 105}, "Shadow:");
  AddButton(BS_AUTOCHECKBOX, RECT{72, 88, 92, 108}, kShadow, "");
  AddButton(BS_OWNERDRAW, RECT{96, 88, 126, 108}, kShadowColor, "");
  AddLabel(RECT{132, 91, 190, 105}, "Opacity:");
  field(f[3], RECT{192, 88, 238, 108});
  AddLabel(RECT{7, 119, 50, 133}, "Soft:");
  field(f[4], RECT{52, 116, 92, 136});
  AddLabel(RECT{112, 119, 170, 133}, "Offset X:");
  field(f[5], RECT{172, 116, 222, 136});
  AddLabel(RECT{112, 145, 170, 159}, "Offset Y:");
  field(f[6], RECT{172, 142, 222, 162});
  AddButton(BS_PUSHBUTTON, RECT{7, 170, 90, 192}, kProfile, "Profile...");

  created_ = true;
  Refresh();
  Button(kPosition).SetCheck(TRUE);
  plate_->put_Enable_Pos_Change(1);
  Button(kShadow).SetCheck(FALSE);
  ShowShadow(false);
  return 0;
}

void CTextPlatePage::Refresh() {
  if (!created_) return;
  for (const Field& f : Fields()) {
    const LONG v = Value(f);
    Spin(f.spinId).SetPos(v);
    Edit(f.editId).SetWindowText(FieldText(v, f.isSigned));
  }
  Button(kTextColor).Invalidate(TRUE);
  Button(kShadowColor).Invalidate(TRUE);
}

void CTextPlatePage::ShowPosition(bool show) {
  for (UINT id : kTextPlatePositionControls) GetDlgItem(id)->EnableWindow(show);
}

void CTextPlatePage::ShowShadow(bool show) {
  for (UINT id : kShadowControls) GetDlgItem(id)->EnableWindow(show);
}

void CTextPlatePage::EnablePage(int mode) {
  const bool enable = mode == 0;
  for (UINT id : {kEdit, kFont, kTextColor, kPosition, kShadow, 15523u, 15532u}) GetDlgItem(id)->EnableWindow(enable);
  ShowPosition(enable && Button(kPosition).GetCheck() != FALSE);
  ShowShadow(enable && Button(kShadow).GetCheck() != FALSE);
}

void CTextPlatePage::Changed() { plate_->PropertiesUpdated(kChangedOnPage); }

void CTextPlatePage::OnFieldNotice(const Field& field, DWORD key) {
  OnNumberFieldNotice(field.editId, field.spinId, NumberField{field.lo, field.hi, field.isSigned}, key, Value(field),
                      created_,
                      [this, &field](std::int32_t value) {
                        (plate_->*field.put)(value);
                        Changed();
                      },
                      false);
}

void CTextPlatePage::EditText() {
  BSTR text = nullptr;
  plate_->get_TextInput(&text);
  input_.SetText(BstrToUtf8(text));
  SysFreeString(text);
  if (input_.DoModal(this) != IDOK) return;
  CComBSTR chosen(input_.Text());
  plate_->put_TextInput(chosen.m_str);  // the effect renders and notifies
}

void CTextPlatePage::ChooseTextFont() {
  LOGFONT font;
  plate_->get_TextFont(&font);
  CHOOSEFONT choose;
  choose.hwndOwner = GetSafeHwnd();
  choose.lpLogFont = &font;
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFont(&choose)) return;
  font.lfQuality = ANTIALIASED_QUALITY;
  plate_->put_TextFont(font);
}

void CTextPlatePage::ChooseColour(UINT id) {
  CHOOSECOLOR choose;
  choose.hwndOwner = GetSafeHwnd();
  if (!ChooseColor(&choose)) return;
  LONG current = 0;
  if (id == kTextColor) {
    plate_->get_Color_1(&current);
  } else {
    plate_->get_Color_2(&current);
  }
  if (static_cast<COLORREF>(current) == choose.rgbResult) return;
  if (id == kTextColor) {
    plate_->put_Color_1(static_cast<LONG>(choose.rgbResult));
  } else {
    plate_->put_Color_2(static_cast<LONG>(choose.rgbResult));
  }
  Changed();
  Refresh();
}

LRESULT CTextPlatePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_EFFECT_REFRESH:
      Refresh();
      return 0;
    case WM_EFFECT_PAGE_ENABLED:
      EnablePage(wParam != 0 ? 0 : 1);
      return 0;
    case WM_NOTIFY: {
      const auto step = [this](const Field& field, const NMUPDOWN& notice) {
        return ApplySpinPosition(notice.iPos, field.lo, field.hi, field.refuseOutside, Value(field),
                                 [this, &field](std::int32_t value) {
                                   (plate_->*field.put)(value);
                                   Changed();
                                 });
      };
      const auto notice = [this](const Field& field, DWORD key) { OnFieldNotice(field, key); };
      if (const std::optional<LRESULT> answer = RouteFieldNotify(Fields(), lParam, notice, step)) return *answer;
      break;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (id) {
        case kEdit: EditText(); return 0;
        case kFont: ChooseTextFont(); return 0;
        case kTextColor:
        case kShadowColor: ChooseColour(id); return 0;
        case kProfile: {
          OpenProfiles();
          return 0;
        }
        case kPosition: {
          const bool checked = Button(kPosition).GetCheck() != FALSE;
          ShowPosition(checked);
          plate_->put_Enable_Pos_Change(checked ? 1 : 0);
          Changed();
          return 0;
        }
        case kShadow: {
          const bool checked = Button(kShadow).GetCheck() != FALSE;
          ShowShadow(checked);
          plate_->put_Enable_Shadow(checked ? 1 : 0);
          Changed();
          return 0;
        }
        default: break;
      }
      break;
    }
    case WM_DRAWITEM:
      if (wParam == kTextColor || wParam == kShadowColor) {
        LONG color = 0;
        if (wParam == kTextColor) {
          plate_->get_Color_1(&color);
        } else {
          plate_->get_Color_2(&color);
        }
        DrawColorSwatch(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), static_cast<std::uint32_t>(color));
        return TRUE;
      }
      break;
    default: break;
  }
  return CWindow::WindowProc(message, wParam, lParam);
}

}  // namespace overlay
