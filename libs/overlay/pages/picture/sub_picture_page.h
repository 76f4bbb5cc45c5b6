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
#include <string>
#include <utility>
#include <vector>

#include "idl/orlenth.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/pages/number_field_page.h"

class CButton;
class CGraphCombo;

namespace overlay {

class CSubPicturePage : public CNumberFieldPage {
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
  // The tool tips of the controls that have one.
  static const std::vector<std::pair<UINT, std::string>>& Tips();
  // The page's size: 220 x 100 dialog units of its font.
  static RECT PageRect() { return MapDialogRect(DialogRect(0, 0, 220, 100), PageBaseUnits()); }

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
  explicit CSubPicturePage(ISubPicture* effect) : CNumberFieldPage(kPageId), effect_(effect) {}
  ~CSubPicturePage() override;

  // The properties into the fields, the swatch and the list (also on
  // WM_EFFECT_REFRESH).
  void Refresh();
  // Fields, up-downs and the swatch follow `enable`; the shape list and
  // "Profile..." stay as they are. X and Y stay off when the probe found
  // the position fixed.
  void EnablePage(bool enable);
  bool PositionMovable() const { return positionMovable_; }
  CGraphCombo& ShapeList() { return *shape_; }

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::int32_t Value(const Field& field) const { return ReadProperty(effect_, field.get); }
  void ProbePosition();
  void OnFieldNotice(const Field& field, DWORD key);
  // 1 refuses the step.
  LRESULT OnSpinStep(const Field& field, int position, int delta);
  void Changed();
  void ApplyShape();
  void ChooseColour();

  ISubPicture* effect_;
  CGraphCombo* shape_ = nullptr;
  bool positionMovable_ = true;
};

}  // namespace overlay
