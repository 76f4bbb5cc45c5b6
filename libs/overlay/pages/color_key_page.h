#pragma once
// The colour key's page (dialog 214): the tolerance as a trackbar (220), a
// number field (15505) and its up-down (15206); "Default:" (229, the key
// picked from each frame); the manual key colour's swatch (219, enabled
// only while 229 is clear, opening the colour dialog); "Shape" (231) and
// the stored flags Erode (227) and Dilate (228, exclusive with 227) and
// Blur (230).
//
// UI thread only.

#include <functional>
#include <memory>

#include "libs/overlay/effects/color_key.h"
#include "libs/overlay/pages/value_page.h"
#include "platform/ui/controls/slider_ctrl.h"

class CButton;

namespace overlay {

constexpr ValuePageSpec kColorKeyPageSpec{214, "Transparency Tolerance :", 15505, 15206};

class CColorKeyPage : public CValuePage {
 public:
  static constexpr UINT kTrackbar = 220;
  static constexpr UINT kDefault = 229;
  static constexpr UINT kSwatch = 219;
  static constexpr UINT kErode = 227;
  static constexpr UINT kDilate = 228;
  static constexpr UINT kShape = 231;
  static constexpr UINT kBlur = 230;

  CColorKeyPage(CColorKey& effect, std::function<void()> propertiesUpdated);
  ~CColorKeyPage() override;

  void Refresh() override;
  void EnablePage(bool enable) override;

  CSliderCtrl& Trackbar() { return *trackbar_; }
  CButton& Button(UINT id);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Clicked(UINT id);

  CColorKey& effect_;
  std::unique_ptr<CSliderCtrl> trackbar_;
  std::vector<std::unique_ptr<CWindow>> controls_;
};

}  // namespace overlay
