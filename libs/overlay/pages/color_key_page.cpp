/*
 * Builds the colour key's property page on top of a base page that holds the tolerance field,
 * adding a trackbar, five check boxes and an owner-drawn swatch. User input arrives in WindowProc,
 * goes to the effect through its setters and is then reported. The effect holds the real state:
 * Refresh re-reads the tolerance, and the swatch asks for its colour whenever it is painted. The
 * base must create its controls first.
 */
#include "libs/overlay/pages/color_key_page.h"

#include "libs/overlay/pages/color_swatch.h"
#include "platform/ui/controls/menu.h"  // WM_DRAWITEM
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/ui/window/messages.h"

namespace overlay {

// The effect is kept by reference, here and in both lambdas handed to the base, so it must outlive
// the page.
CColorKeyPage::CColorKeyPage(CColorKey& effect, std::function<void()> propertiesUpdated)
    : CValuePage(
          kColorKeyPageSpec,
          [&effect] {
            std::int32_t v = 0;
            effect.get_BR(&v);
            return v;
          },
          [&effect](std::int32_t v) { return effect.put_BR(v); }, std::move(propertiesUpdated)),
      effect_(effect) {}

// The child controls go first, while the base part of the page still exists.
CColorKeyPage::~CColorKeyPage() {
  controls_.clear();
  trackbar_.reset();
}

// The cast is unchecked and the lookup is dereferenced, so call it after OnCreate and with a
// button's id.
CButton& CColorKeyPage::Button(UINT id) { return *static_cast<CButton*>(GetDlgItem(id)); }

int CColorKeyPage::OnCreate(const CREATESTRUCT& create) {
  // The field, its up-down and the tolerance's label come from the base.
  const int result = CValuePage::OnCreate(create);
  if (result != 0) return result;
  // Refresh and EnablePage test this pointer, so a call made before this point reaches the base
  // part alone.
  trackbar_ = std::make_unique<CSliderCtrl>();
  trackbar_->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{7, 30, 160, 54}, kTrackbar);
  trackbar_->SetRange(0, 100, TRUE);
  trackbar_->SetPos(Value());
  auto add = [this](DWORD style, RECT rect, UINT id, const char* text) {
    auto control = std::make_unique<CButton>();
    control->Create(this, WS_CHILD | WS_VISIBLE | style, rect, id, text);
    controls_.push_back(std::move(control));
  };
  auto label = std::make_unique<CStaticText>();
  label->Create(this, WS_CHILD | WS_VISIBLE, RECT{7, 62, 60, 76}, 0xFFFF, "Default:");
  controls_.push_back(std::move(label));
  add(BS_AUTOCHECKBOX, RECT{62, 60, 80, 78}, kDefault, "");
  auto manual = std::make_unique<CStaticText>();
  manual->Create(this, WS_CHILD | WS_VISIBLE, RECT{90, 62, 140, 76}, 0xFFFF, "Manual:");
  controls_.push_back(std::move(manual));
  add(BS_OWNERDRAW, RECT{142, 58, 172, 78}, kSwatch, "");
  add(BS_AUTOCHECKBOX, RECT{7, 84, 80, 100}, kShape, "Shape");
  add(BS_AUTOCHECKBOX, RECT{7, 104, 80, 120}, kErode, "Erode");
  add(BS_AUTOCHECKBOX, RECT{90, 104, 160, 120}, kDilate, "Dilate");
  add(BS_AUTOCHECKBOX, RECT{90, 84, 160, 100}, kBlur, "Blur");
  Button(kDefault).SetCheck(effect_.Default() != 0);
  Button(kBlur).SetCheck(effect_.Blur() != 0);
  Button(kErode).SetCheck(effect_.Erode() != 0);
  Button(kDilate).SetCheck(effect_.Dilate() != 0);
  Button(kShape).SetCheck(effect_.Shape() != 0);
  Button(kSwatch).EnableWindow(FALSE);
  return 0;
}

void CColorKeyPage::Refresh() {
  CValuePage::Refresh();
  if (trackbar_ == nullptr) return;
  trackbar_->SetPos(Value());
  trackbar_->Invalidate(TRUE);
  // The swatch stores no colour; repainting it makes WM_DRAWITEM fetch the current one.
  if (CWindow* swatch = GetDlgItem(kSwatch)) swatch->Invalidate(TRUE);
}

void CColorKeyPage::EnablePage(bool enable) {
  CValuePage::EnablePage(enable);
  if (trackbar_ == nullptr) return;
  trackbar_->EnableWindow(enable);
  for (UINT id : {kDefault, kErode, kDilate, kShape, kBlur}) Button(id).EnableWindow(enable);
  // With Default checked the swatch is left as it stands, because a manual colour has no use while
  // the key is picked from the frame.
  if (!Button(kDefault).GetCheck()) Button(kSwatch).EnableWindow(enable);
}

void CColorKeyPage::Clicked(UINT id) {
  // An auto check box has already toggled when its click arrives, so this is the new state.
  const std::int32_t checked = Button(id).GetCheck() ? 1 : 0;
  switch (id) {
    case kErode:
      // The opposite flag is cleared in both the box and the effect before this one is set, so the
      // two are not on together. Unchecking leaves the other alone.
      if (checked) {
        Button(kDilate).SetCheck(FALSE);
        effect_.put_Dilate(0);
      }
      effect_.put_Erode(checked);
      break;
    case kDilate:
      if (checked) {
        Button(kErode).SetCheck(FALSE);
        effect_.put_Erode(0);
      }
      effect_.put_Dilate(checked);
      break;
    case kShape: effect_.put_Shape(checked); break;
    case kBlur: effect_.put_Blur(checked); break;
    case kDefault:
      effect_.put_Default(checked);
      Button(kSwatch).EnableWindow(!checked);
      break;
    case kSwatch: {
      CHOOSECOLOR choose;
      choose.hwndOwner = GetSafeHwnd();
      choose.rgbResult = 0;
      choose.Flags = 0;
      if (!ChooseColor(&choose)) return;
      std::uint32_t current = 0;
      effect_.get_Color(&current);
      // Choosing the colour already in use is not an edit, so nothing is written or reported.
      if (choose.rgbResult == current) return;
      effect_.put_Color(choose.rgbResult);
      PropertiesUpdated();
      Refresh();
      // Returns rather than breaks, since the report after the switch would be a second one.
      return;
    }
    default: return;
  }
  PropertiesUpdated();
}

LRESULT CColorKeyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The value is applied when the mouse lets go, not during the drag. From 30, a drag released
      // at 45 gives one Apply(45); released back at 30 it gives none.
      if (trackbar_ != nullptr && header->idFrom == kTrackbar && header->code == NM_RELEASEDCAPTURE) {
        const int position = trackbar_->GetPos();
        if (position >= 0 && position <= 100 && position != Value()) Apply(position);
        return 0;
      }
      break;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        Clicked(LOWORD(wParam));
        return 0;
      }
      break;
    case WM_DRAWITEM:
      if (wParam == kSwatch) {
        std::uint32_t color = 0;
        effect_.get_Color(&color);
        DrawColorSwatch(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), color);
        return TRUE;
      }
      break;
    default: break;
  }
  return CValuePage::WindowProc(message, wParam, lParam);
}

}  // namespace overlay
