/*
 * Binds a page of controls to a text effect through one table that pairs each number field with
 * its range and its getter and setter. The effect holds the values: Refresh reads them into the
 * controls, and an edit, spin step, click or colour choice writes back through a put method.
 * WindowProc routes the messages, matching field notices against the table and button clicks by
 * id. Two check boxes decide whether the position and shadow controls are enabled, and EnablePage
 * combines them with the state of the whole page.
 */
#include "libs/overlay/pages/title/text_plate_page.h"

#include <string>

#include "libs/overlay/pages/color_swatch.h"
#include "libs/overlay/pages/hosted_page.h"
#include "libs/overlay/pages/number_field_rule.h"
#include "libs/overlay/pages/picture_check_box.h"
#include "libs/overlay/pages/value_page.h"  // WM_EFFECT_REFRESH
#include "platform/com/bstr.h"
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/font_dialog.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"

namespace overlay {

namespace {

// Edit and up-down ids of X, then of Y. Both halves of a field are listed so that they are enabled
// and disabled together.
constexpr UINT kTextPlatePositionControls[] = {15219, 15228, 15221, 15227};
constexpr UINT kShadowControls[] = {CTextPlatePage::kShadowColor, 15234, 15233, 15235, 15236, 15258, 15259, 15260,
                                    15261};

}  // namespace

// Columns are edit id, up-down id, lowest, highest, isSigned, refuseOutside, getter, setter. Row
// order matters: OnCreate places the rows by index, so f[1] must stay X and f[2] Y. A row inserted
// in the middle would shift the later fields beside the wrong labels.
const std::vector<CTextPlatePage::Field>& CTextPlatePage::Fields() {
  // Static, so the references to a row that the callbacks below capture stay valid for as long as
  // the page runs.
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

const std::vector<std::pair<UINT, std::string>>& CTextPlatePage::Tips() {
  // A number field has two entries, one for its edit and one for its up-down, so the tip shows
  // over either half.
  static const std::vector<std::pair<UINT, std::string>> tips = {
      {kEdit, "Edit text"},
      {kFont, "Select font"},
      {kTextColor, "Select color for text"},
      {15523, "Transparency of the text (0~100)"},
      {15532, "Transparency of the text (0~100)"},
      {kPosition, "Enable position change"},
      {15219, "Horizontal position of text"},
      {15228, "Horizontal position of text"},
      {15221, "Vertical position of text"},
      {15227, "Vertical position of text"},
      {kShadow, "Shadow Lock/Unlock"},
      {kShadowColor, "Select color for the shadow"},
      {15234, "Transparency of the shadow (0~100)"},
      {15233, "Transparency of the shadow (0~100)"},
      {15235, "Shadow softness (0~10)"},
      {15236, "Shadow softness (0~100)"},
      {15258, "Shadow horizontal offset (-200~200)"},
      {15259, "Shadow horizontal offset (-200~200)"},
      {15260, "Shadow vertical offset (-200~200)"},
      {15261, "Shadow vertical offset (-200~200)"},
  };
  return tips;
}

void CTextPlatePage::AddPictureBox(UINT id, UINT pictureId, const RECT& rect) {
  auto box = std::make_unique<CPictureCheckBox>(pictureId);
  // The box is created as a child of the page here, before AddControl takes ownership; after the
  // move, `box` is null.
  box->CreateBox(this, true, Place(rect), id);
  AddControl(std::move(box));
}

CTextPlatePage::CTextPlatePage(ITextPlate* plate) : CNumberFieldPage(kPageId), plate_(plate) {}

CTextPlatePage::~CTextPlatePage() {
  // The child controls go first, while the page's window still exists. Doing both in this body
  // means that WindowProc and the members are still intact for messages sent during the teardown.
  controls_.clear();
  DestroyWindow();
}

int CTextPlatePage::OnCreate(const CREATESTRUCT& create) {
  const int result = CWindow::OnCreate(create);
  // A non-zero result from the base ends creation before any control is added, and created_ stays
  // false.
  if (result != 0) return result;
  auto field = [this](const Field& f, RECT r) { AddNumberField(r, f.editId, f.spinId, f.lo, f.hi); };
  const std::vector<Field>& f = Fields();
  // Laid out in dialog units of the page's font (220 x 120 units).
  UseDialogUnits(PageBaseUnits());
  AddLabel(DialogRect(7, 9, 50, 8), "Text/Caption");
  AddButton(BS_PUSHBUTTON, DialogRect(60, 6, 40, 14), kEdit, "Edit");
  AddButton(BS_PUSHBUTTON, DialogRect(104, 6, 40, 14), kFont, "Font");
  AddLabel(DialogRect(7, 27, 24, 8), "Color:");
  AddButton(BS_OWNERDRAW, DialogRect(33, 24, 20, 14), kTextColor, "");
  AddLabel(DialogRect(62, 27, 30, 8), "Opacity:");
  field(f[0], DialogRect(94, 25, 28, 12));
  AddLabel(DialogRect(7, 45, 34, 8), "Position:");
  AddPictureBox(kPosition, kPositionPicture, DialogRect(43, 42, 18, 14));
  AddLabel(DialogRect(66, 45, 8, 8), "X:");
  field(f[1], DialogRect(76, 43, 32, 12));
  AddLabel(DialogRect(124, 45, 8, 8), "Y:");
  field(f[2], DialogRect(134, 43, 32, 12));
  AddLabel(DialogRect(7, 63, 34, 8), "Shadow:");
  AddPictureBox(kShadow, kShadowPicture, DialogRect(43, 60, 18, 14));
  AddButton(BS_OWNERDRAW, DialogRect(66, 60, 20, 14), kShadowColor, "");
  AddLabel(DialogRect(92, 63, 30, 8), "Opacity:");
  field(f[3], DialogRect(124, 61, 28, 12));
  AddLabel(DialogRect(7, 81, 24, 8), "Soft:");
  field(f[4], DialogRect(33, 79, 24, 12));
  AddLabel(DialogRect(80, 81, 32, 8), "Offset X:");
  field(f[5], DialogRect(114, 79, 32, 12));
  AddButton(BS_PUSHBUTTON, DialogRect(7, 97, 50, 14), kProfile, "Profile...");
  AddLabel(DialogRect(80, 99, 32, 8), "Offset Y:");
  field(f[6], DialogRect(114, 97, 32, 12));
  for (const auto& [id, tip] : Tips()) SetControlTip(id, tip);

  // Set only once all the controls exist, and before Refresh, which returns at once while this is
  // false.
  created_ = true;
  Refresh();
  // The page opens with position on, in the box and in the effect alike. The position fields need
  // no call, as nothing has disabled them.
  Button(kPosition).SetCheck(TRUE);
  plate_->put_Enable_Pos_Change(1);
  Button(kShadow).SetCheck(FALSE);
  // Matches the unchecked box: the colour button and the four shadow fields start disabled.
  ShowShadow(false);
  return 0;
}

void CTextPlatePage::Refresh() {
  // A refresh message may come before the controls are built, when there is nothing to fill.
  if (!created_) return;
  for (const Field& f : Fields()) {
    const LONG v = Value(f);
    Spin(f.spinId).SetPos(v);
    Edit(f.editId).SetWindowText(FieldText(v, f.isSigned));
  }
  // The swatches keep no colour of their own. Repainting them raises WM_DRAWITEM, which reads the
  // colour from the effect again.
  Button(kTextColor).Invalidate(TRUE);
  Button(kShadowColor).Invalidate(TRUE);
}

void CTextPlatePage::ShowPosition(bool show) {
  // Greys the fields rather than hiding them. The ids must belong to controls already added, as
  // the result of GetDlgItem is used directly.
  for (UINT id : kTextPlatePositionControls) GetDlgItem(id)->EnableWindow(show);
}

void CTextPlatePage::ShowShadow(bool show) {
  for (UINT id : kShadowControls) GetDlgItem(id)->EnableWindow(show);
}

void CTextPlatePage::EnablePage(int mode) {
  // Only 0 enables; any other mode disables.
  const bool enable = mode == 0;
  for (UINT id : {kEdit, kFont, kTextColor, kPosition, kShadow, 15523u, 15532u}) GetDlgItem(id)->EnableWindow(enable);
  // The check marks survive a disabled spell, so enabling the page again restores the right state.
  // In mode 0 with position checked and shadow unchecked, X and Y come back and the shadow's
  // controls stay grey.
  ShowPosition(enable && Button(kPosition).GetCheck() != FALSE);
  ShowShadow(enable && Button(kShadow).GetCheck() != FALSE);
}

void CTextPlatePage::Changed() { plate_->PropertiesUpdated(kChangedOnPage); }

void CTextPlatePage::OnFieldNotice(const Field& field, DWORD key) {
  // The effect's present value goes in with the key, and created_ tells the shared handler whether
  // the page is complete.
  OnNumberFieldNotice(field.editId, field.spinId, NumberField{field.lo, field.hi, field.isSigned}, key, Value(field),
                      created_,
                      [this, &field](std::int32_t value) {
                        (plate_->*field.put)(value);
                        // Follows the put, so the effect already holds the new value when it is
                        // told of the change.
                        Changed();
                      },
                      false);
}

void CTextPlatePage::EditText() {
  BSTR text = nullptr;
  plate_->get_TextInput(&text);
  input_.SetText(BstrToUtf8(text));
  // The getter hands over a string that the caller must free; by now its text has been converted
  // for the dialog. SysFreeString accepts null.
  SysFreeString(text);
  // Cancel leaves the effect's text alone. The dialog object is reused, but SetText reloads it
  // from the effect at each opening.
  if (input_.DoModal(this) != IDOK) return;
  CComBSTR chosen(input_.Text());
  plate_->put_TextInput(chosen.m_str);  // the effect renders and notifies
}

void CTextPlatePage::ChooseTextFont() {
  LOGFONT font;
  plate_->get_TextFont(&font);
  CHOOSEFONT choose;
  choose.hwndOwner = GetSafeHwnd();
  // The same LOGFONT serves both ways: with CF_INITTOLOGFONTSTRUCT the chooser starts from the
  // effect's font, and on OK it writes the choice back into it.
  choose.lpLogFont = &font;
  choose.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  if (!ChooseFont(&choose)) return;
  // Must come after the chooser, which fills the structure and would overwrite a quality set
  // earlier.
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
  // Choosing the colour already in use ends here, with no put and no change notice.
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
      // The message carries a flag while EnablePage takes a mode, so the sense is inverted:
      // non-zero wParam becomes mode 0, enabled.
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
      // Finds the row that the notice belongs to and calls `notice` or `step` with it. An empty
      // answer means that no field claimed it, and the base class gets the message.
      if (const std::optional<LRESULT> answer = RouteFieldNotify(Fields(), lParam, notice, step)) return *answer;
      break;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      // Other notifications sent as WM_COMMAND go on to the base class.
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
          // The effect takes the new state before Changed reports it; the shadow case keeps the
          // same order.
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
      // For WM_DRAWITEM, wParam is the control's id. Only the two swatches are drawn here, and
      // TRUE tells the system that the drawing is done.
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
