#pragma once
// The scale effect's page (dialog 15752): "Scale X:" and "Scale Y:"
// (242/15756, 244/15757, 0-10000, unsigned, message 6000 outside), "Move
// X:" and "Move Y:" (246/15758, 254/15759), the angle (253/15763), "Skew"
// (255/15760) and the perspectives (256/15761, 257/15762), all signed in
// -10000-10000; the flip or rotate radio buttons 247-252 ("By angle:"
// enables the angle), "Preserve Aspect Ratio" (243) and "Profile..."
// (258). Every accepted change is set through IWyvFilterScale and followed
// by PropertiesUpdated.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "idl/orlenth.h"
#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/pages/number_field_page.h"

class CButton;

namespace overlay {

class CScalePage : public CNumberFieldPage {
 public:
  static constexpr UINT kPageId = 15752;
  static constexpr UINT kAspect = 243;
  static constexpr UINT kFirstRadio = 247;  // 247-252: FlipRot 0-5
  static constexpr UINT kByAngle = 252;
  static constexpr UINT kProfile = 258;

  struct Field {
    UINT editId, spinId;
    int lo, hi;
    bool isScale;  // unsigned, range-checked with message 6000
    HRESULT (IWyvFilterScale::*get)(LONG*);
    HRESULT (IWyvFilterScale::*put)(LONG);
  };
  static const std::vector<Field>& Fields();

  // `effect` is not held: the effect owns the page.
  explicit CScalePage(IWyvFilterScale* effect) : CNumberFieldPage(kPageId), effect_(effect) {}
  ~CScalePage() override;

  void Refresh();
  // The scale, move, skew and perspective fields follow `enable`; the
  // radio buttons and the angle do not.
  void EnablePage(bool enable);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::int32_t Value(const Field& field) const { return ReadProperty(effect_, field.get); }
  void OnFieldNotice(const Field& field);
  void OnRadio(UINT id);
  void OnAspect();

  IWyvFilterScale* effect_;
  bool created_ = false;
};

}  // namespace overlay
