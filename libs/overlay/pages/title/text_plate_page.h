#pragma once
// The title's page (dialog 15525), over the effect's `ITextPlate` only:
// "Edit" (15603) opens the text input dialog, "Font" (15605) the font
// chooser (the chosen font always anti-aliased), the text colour (15601)
// and opacity (15523/15532, 0-100), the position check box (15241) with
// the centre fields X (15219/15228) and Y (15221/15227, -1000 to 1000,
// signed), the shadow check box (15245, which only locks the shadow's
// controls) with its colour (15502), opacity (15234/15233), softness
// (15235/15236, 0-10) and offsets (15258/15259, 15260/15261, signed), and
// "Profile..." (240). Every change is reported as PropertiesUpdated (15104).
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "idl/orlenth.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/pages/number_field_page.h"
#include "libs/overlay/pages/title/text_input_dlg.h"

class CButton;

namespace overlay {

class CTextPlatePage : public CNumberFieldPage {
 public:
  static constexpr UINT kPageId = 15525;
  static constexpr UINT kChangedOnPage = 15104;
  static constexpr UINT kEdit = 15603;
  static constexpr UINT kFont = 15605;
  static constexpr UINT kTextColor = 15601;
  static constexpr UINT kShadowColor = 15502;
  static constexpr UINT kPosition = 15241;
  static constexpr UINT kShadow = 15245;
  static constexpr UINT kProfile = 240;

  struct Field {
    UINT editId, spinId;
    int lo, hi;
    bool isSigned;
    bool refuseOutside;  // the up-down refuses a step from outside the range
    HRESULT (ITextPlate::*get)(LONG*);
    HRESULT (ITextPlate::*put)(LONG);
  };
  static const std::vector<Field>& Fields();
  // Each control's tool tip.
  static const std::vector<std::pair<UINT, std::string>>& Tips();
  // The page's size: 220 x 120 dialog units of its font.
  static RECT PageRect() { return MapDialogRect(DialogRect(0, 0, 220, 120), PageBaseUnits()); }

  // `plate` is not held: the effect owns the page.
  explicit CTextPlatePage(ITextPlate* plate);
  ~CTextPlatePage() override;

  // The fields and both swatches from the effect (also on WM_EFFECT_REFRESH).
  void Refresh();
  // Mode 0 enables, 1 and 2 disable; enabled, the position fields follow
  // their check box and the shadow's controls theirs.
  void EnablePage(int mode);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  LONG Value(const Field& field) const { return ReadProperty(plate_, field.get); }
  void OnFieldNotice(const Field& field, DWORD key);
  void Changed();
  void EditText();
  void ChooseTextFont();
  void ChooseColour(UINT id);
  void ShowPosition(bool show);
  void ShowShadow(bool show);
  // A push-like check box showing picture `pictureId`.
  void AddPictureBox(UINT id, UINT pictureId, const RECT& rect);

  ITextPlate* plate_;
  bool created_ = false;
  CTextInputDlg input_;
};

}  // namespace overlay
