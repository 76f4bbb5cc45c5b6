#pragma once
// The sub-picture's page (dialog 15201): opacity (15215/15216, 0-100),
// width and height (15205/15209, 15207/15212, 0-1000, steps of 2), the
// centre X and Y (15501/15204, 15203/15211, -1000-1000, signed), border
// width (15213/15214, 0-1000), the border colour's swatch (216), softness
// (15217/15218, 0-10), the shape list (217: "Rectangle", "Round",
// "Ellipse", "Diamond"; the index is the shape) and "Profile..." (233).
// Every accepted change is written into the effect through ISubPicture,
// followed by PropertiesUpdated(15104).
//
// At creation the page probes whether the position may move here: the
// centre moved by one pixel, reported, read back and put back, reported
// again, all without undo steps; the X and Y fields are enabled only when
// the moved centre stuck.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "idl/orlenth.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/pages/notify_edit.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/window/window.h"

class CButton;
class CGraphCombo;

namespace overlay {

class CSubPicturePage : public CWindow {
 public:
  static constexpr UINT kPageId = 15201;
  static constexpr UINT kChangedOnPage = 15104;
  static constexpr UINT kColor = 216;
  static constexpr UINT kShape = 217;
  static constexpr UINT kProfile = 233;
  static constexpr UINT kEditX = 15501;
  static constexpr UINT kSpinX = 15204;
  static constexpr UINT kEditY = 15203;
  static constexpr UINT kSpinY = 15211;

  // A number field with its up-down and the property behind it.
  struct Field {
    UINT editId, spinId;
    int lo, hi;
    bool isSigned;
    HRESULT (ISubPicture::*get)(LONG*);
    HRESULT (ISubPicture::*put)(LONG);
  };
  static const std::vector<Field>& Fields();

  // `effect` is not held: the effect owns the page.
  explicit CSubPicturePage(ISubPicture* effect) : effect_(effect) {}
  ~CSubPicturePage() override;

  BOOL CreatePage(CWindow* parent, const RECT& rect);
  void SetProfiles(IEffectProfiles* profiles) { profiles_ = profiles; }
  // The properties into the fields, the swatch and the list (also on
  // WM_EFFECT_REFRESH).
  void Refresh();
  // Fields, up-downs and the swatch follow `enable`; the shape list and
  // "Profile..." stay as they are. X and Y stay off when the probe found
  // the position fixed.
  void EnablePage(bool enable);
  bool PositionMovable() const { return positionMovable_; }

  CNotifyEdit& Edit(UINT id);
  CUpDownCtrl& Spin(UINT id);
  CButton& Button(UINT id);
  CGraphCombo& ShapeList() { return *shape_; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  const Field* FieldOfEdit(UINT id) const;
  const Field* FieldOfSpin(UINT id) const;
  std::int32_t Value(const Field& field) const;
  void ProbePosition();
  void OnFieldNotice(const Field& field, DWORD key);
  // 1 refuses the step.
  LRESULT OnSpinStep(const Field& field, int position, int delta);
  void Changed();
  void ApplyShape();
  void ChooseColour();
  void SelectField(CNotifyEdit& edit);

  ISubPicture* effect_;
  std::vector<std::unique_ptr<CWindow>> controls_;
  CGraphCombo* shape_ = nullptr;
  IEffectProfiles* profiles_ = nullptr;
  bool messageShowing_ = false;
  bool positionMovable_ = true;
};

}  // namespace overlay
