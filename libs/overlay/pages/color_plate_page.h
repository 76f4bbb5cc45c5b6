#pragma once
// The colour plate's page (dialog 15504): the mode list (15506: "Uniform",
// "Horizontal", "Vertical", the index being the mode), the two colours'
// swatches (15701, 15702) with their opacities (15723/15732, 15734/15733,
// 0 to 100), the centre (X 15719/15728 and Y 15721/15727, -1000 to 1000,
// signed) and size (15720/15725, 15722/15726, 0 to 1000), "Position:"
// (15741, whether the position may change) and "Profile..." (241). Every
// change made here is reported as PropertiesUpdated(15104).
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "libs/overlay/effects/color_plate.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/pages/number_field_page.h"

class CButton;
class CGraphCombo;

namespace overlay {

class CColorPlatePage : public CNumberFieldPage {
 public:
  static constexpr UINT kPageId = 15504;
  static constexpr unsigned kChangedOnPage = 15104;
  static constexpr UINT kMode = 15506;
  static constexpr UINT kColor1 = 15701;
  static constexpr UINT kColor2 = 15702;
  static constexpr UINT kPosition = 15741;
  static constexpr UINT kProfile = 241;

  // A number field with its up-down.
  struct Field {
    UINT editId, spinId;
    int lo, hi;
    bool isSigned;
    bool refuseOutside;  // the up-down refuses a step from outside the range
    std::function<std::int32_t(const CColorPlate&)> get;
    std::function<void(CColorPlate&, std::int32_t)> put;
  };
  static const std::vector<Field>& Fields();

  CColorPlatePage(CColorPlate& plate, std::function<void(unsigned)> propertiesUpdated);
  ~CColorPlatePage() override;

  // Re-reads the properties into the fields, the list and the swatches
  // (also on WM_EFFECT_REFRESH).
  void Refresh();
  // The whole page follows `enable`; enabled, the position fields only
  // while "Position:" is checked and the second colour only when the mode
  // is not uniform.
  void EnablePage(bool enable);
  CGraphCombo& ModeList() { return *mode_; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnFieldNotice(const Field& field, DWORD key);
  void Changed();
  void ApplyMode();
  void ChooseColour(UINT id);
  void ShowSecondColour(bool show);
  void ShowPosition(bool show);

  CColorPlate& plate_;
  std::function<void(unsigned)> propertiesUpdated_;
  CGraphCombo* mode_ = nullptr;
};

}  // namespace overlay
