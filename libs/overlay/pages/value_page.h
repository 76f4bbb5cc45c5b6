#pragma once
// The page of an effect with one value 0 to 100 (blur: dialog 15503,
// "Blur Factor:", edit 15509, up-down 15210; brightness: dialog 15202,
// "Brightness:", edit 15505, up-down 15206): a label, a number field and
// its up-down. The field follows the number field rule (Enter and focus
// loss apply; a text that is no number or outside 0 to 100 shows message
// 6000 with the page disabled, then the old value comes back selected and
// focused); an up-down step applies the position it reports (the value
// before the step) when it lies in the range and differs; WM_EFFECT_REFRESH
// or Refresh shows the property again.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/overlay/effects/wyv_filter_blur.h"
#include "libs/overlay/effects/wyv_filter_brightness.h"
#include "libs/overlay/pages/notify_edit.h"
#include "libs/overlay/pages/number_field_rule.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/window/window.h"

class CStaticText;

namespace overlay {

constexpr UINT WM_EFFECT_REFRESH = WM_USER + 74;

struct ValuePageSpec {
  UINT dialogId;
  const char* label;
  UINT editId;
  UINT spinId;
};
constexpr ValuePageSpec kBlurPageSpec{15503, "Blur Factor:", 15509, 15210};
constexpr ValuePageSpec kBrightnessPageSpec{15202, "Brightness:", 15505, 15206};

class CValuePage : public CWindow {
 public:
  using Getter = std::function<std::int32_t()>;
  using Setter = std::function<HRESULT(std::int32_t)>;
  // `propertiesUpdated` is the effect's PropertiesUpdated.
  CValuePage(const ValuePageSpec& spec, Getter get, Setter put, std::function<void()> propertiesUpdated);
  ~CValuePage() override;

  // A child page of `parent` with its controls.
  BOOL CreatePage(CWindow* parent, const RECT& rect);
  // The value into the up-down and the field.
  virtual void Refresh();
  // The field and the up-down follow `enable`.
  virtual void EnablePage(bool enable);

  CNotifyEdit& Edit() { return *edit_; }
  CUpDownCtrl& Spin() { return *spin_; }
  const ValuePageSpec& Spec() const { return spec_; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Puts the value and, when taken, calls PropertiesUpdated.
  void Apply(std::int32_t value);
  std::int32_t Value() const { return get_(); }
  void PropertiesUpdated() {
    if (propertiesUpdated_) propertiesUpdated_();
  }

 private:
  void OnFieldNotice(DWORD key);
  void SelectField();

  ValuePageSpec spec_;
  Getter get_;
  Setter put_;
  std::function<void()> propertiesUpdated_;
  std::unique_ptr<CStaticText> label_;
  std::unique_ptr<CNotifyEdit> edit_;
  std::unique_ptr<CUpDownCtrl> spin_;
  bool messageShowing_ = false;
};

// The two pages over their effects.
std::unique_ptr<CValuePage> MakeBlurPage(CWyvFilterBlur& effect, std::function<void()> propertiesUpdated);
std::unique_ptr<CValuePage> MakeBrightnessPage(CWyvFilterBrightness& effect, std::function<void()> propertiesUpdated);

}  // namespace overlay
