#pragma once
// What the effects' pages built of number fields share: the controls they
// make and own (labels, buttons, a field with its up-down beside it), the
// controls by id, a field found by its edit or up-down id, a field's text,
// the range message shown with the page disabled, and "Profile..."
// opening the filter profile dialog on the effect's profiles.
//
// UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/overlay/effects/effect_profiles.h"
#include "libs/overlay/pages/dialog_units.h"
#include "libs/overlay/pages/notify_edit.h"
#include "libs/overlay/pages/number_field_rule.h"
#include "platform/ui/controls/up_down_ctrl.h"
#include "platform/ui/window/window.h"

class CButton;

namespace overlay {

// A field's text: signed, or the value's 32 bits read as unsigned.
std::string FieldText(std::int32_t value, bool isSigned);

class CNumberFieldPage : public CWindow {
 public:
  // `pageId`: the page window's own control id.
  explicit CNumberFieldPage(UINT pageId) : pageId_(pageId) {}
  ~CNumberFieldPage() override;

  // The page as a visible child of `parent` at `rect`.
  BOOL CreatePage(CWindow* parent, const RECT& rect) { return Create(parent, WS_CHILD | WS_VISIBLE, rect, pageId_); }
  // The effect's profiles, which "Profile..." opens the profile dialog on
  // (not held; null: the dialog lists nothing).
  void SetProfiles(IEffectProfiles* profiles) { profiles_ = profiles; }

  CNotifyEdit& Edit(UINT id);
  CUpDownCtrl& Spin(UINT id);
  CButton& Button(UINT id);
  // The tip the page shows for control `id` when the mouse rests on it;
  // empty when it has none.
  std::string ControlTip(UINT id) const;

 protected:
  // The id every label shares.
  static constexpr UINT kLabelId = 0xFFFF;
  // The up-down style of most pages' fields.
  static constexpr DWORD kBuddySpin = UDS_AUTOBUDDY | UDS_SETBUDDYINT;

  // From here the rectangles the Add functions take are in dialog units of
  // `base` (the pages laid out as dialog templates), the up-downs 10 units
  // wide; before, pixels.
  void UseDialogUnits(DialogBaseUnits base) { units_ = base; }
  // `rect` in pixels of the page.
  RECT Place(const RECT& rect) const { return units_ ? MapDialogRect(rect, *units_) : rect; }
  // Control `id`'s tip: shown when the mouse rests on it, the page's mouse
  // relayed to its tool tips from the first tip on.
  void SetControlTip(UINT id, std::string_view tip);

  void AddLabel(const RECT& rect, const char* text);
  void AddButton(DWORD style, const RECT& rect, UINT id, const char* text);
  // The field `editId` at `rect` with its up-down `spinId` (`spinStyle`
  // added, 16 pixels or 10 dialog units wide) at its right, ranging lo..hi.
  void AddNumberField(const RECT& rect, UINT editId, UINT spinId, int lo, int hi, DWORD spinStyle = kBuddySpin);
  // Another control, made; the page owns it from here.
  template <class Control>
  Control* AddControl(std::unique_ptr<Control> control) {
    Control* added = control.get();
    controls_.push_back(std::move(control));
    return added;
  }

  // A 32-bit property of `effect` through its getter (0 where it fails).
  template <class Interface>
  static std::int32_t ReadProperty(Interface* effect, HRESULT (Interface::*get)(LONG*)) {
    LONG value = 0;
    (effect->*get)(&value);
    return value;
  }

  // The field among `fields` whose id member `id` is `value`; null for none.
  template <class Field>
  static const Field* FindField(const std::vector<Field>& fields, UINT Field::*id, UINT value) {
    for (const Field& f : fields)
      if (f.*id == value) return &f;
    return nullptr;
  }

  // A field's WM_NOTIFY among `fields`: its edit's NM_RETURN handed to
  // `onReturn(field, key)` (answered 0), its up-down's UDN_DELTAPOS to
  // `onStep(field, step)` (answered as it says); nullopt for another.
  template <class Field, class OnReturn, class OnStep>
  static std::optional<LRESULT> RouteFieldNotify(const std::vector<Field>& fields, LPARAM lParam, OnReturn onReturn,
                                                 OnStep onStep) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    const UINT id = static_cast<UINT>(header->idFrom);
    if (header->code == NM_RETURN) {
      if (const Field* field = FindField(fields, &Field::editId, id)) {
        onReturn(*field, reinterpret_cast<const NMNOTIFYEDIT*>(lParam)->key);
        return 0;
      }
    }
    if (header->code == UDN_DELTAPOS) {
      if (const Field* field = FindField(fields, &Field::spinId, id)) {
        return onStep(*field, *reinterpret_cast<const NMUPDOWN*>(lParam));
      }
    }
    return std::nullopt;
  }
  // An up-down's step applying its position (before the step) to a field
  // holding `current`: a position outside lo..hi is refused (1) where
  // `refuseOutside`, else passes changing nothing (0); a new value goes to
  // `apply`.
  static LRESULT ApplySpinPosition(int position, int lo, int hi, bool refuseOutside, std::int32_t current,
                                   const std::function<void(std::int32_t)>& apply) {
    if (position < lo || position > hi) return refuseOutside ? 1 : 0;
    if (position != current) apply(position);
    return 0;
  }

  // Message 6000 for lo..hi, the page disabled while it shows (and
  // `messageShowing_` set, which the field rule ignores notices by).
  void ShowRangeMessage(int lo, int hi);
  // A field's notice (`key` of its NM_RETURN) under the number field rule
  // over the property's `current` value: out of range, the range message
  // and the old value back, selected and focused; a value moved or applied
  // goes to the up-down, an applied one also to `apply`, and is selected
  // (`scrollCaret`: scrolled to as well).
  void OnNumberFieldNotice(UINT editId, UINT spinId, const NumberField& rule, DWORD key, std::int32_t current,
                           bool pageReady, const std::function<void(std::int32_t)>& apply, bool scrollCaret);
  // The filter profile dialog over the effect's profiles, modal.
  void OpenProfiles();

  std::vector<std::unique_ptr<CWindow>> controls_;
  bool messageShowing_ = false;

 private:
  UINT pageId_;
  IEffectProfiles* profiles_ = nullptr;
  std::optional<DialogBaseUnits> units_;
  std::unique_ptr<CToolTipCtrl> tips_;
};

}  // namespace overlay
