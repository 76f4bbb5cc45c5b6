#pragma once
// A check box that shows a picture instead of a text. Push-like, it is a
// button that stays pushed in while checked; otherwise the picture stands
// beside the check box's square. A click flips it and tells the parent
// (WM_COMMAND, BN_CLICKED) as an automatic check box does.
//
// The pictures are the pages' own: the position lock (a cross of four
// arrows) and the shadow lock (a padlock).
//
// UI thread only.

#include "platform/ui/dialogs/dialog.h"

namespace overlay {

// The style bits of such a button, beside BS_AUTOCHECKBOX.
constexpr DWORD kButtonPushLike = 0x1000;
constexpr DWORD kButtonPicture = 0x0080;

// Picture ids.
constexpr UINT kPositionPicture = 15223;
constexpr UINT kShadowPicture = 15232;
// A picture's size in pixels (square).
constexpr int kCheckPictureSize = 16;

// Whether the picture `id` has ink at (x, y) of its 16 x 16 square.
bool CheckPictureInk(UINT id, int x, int y);

class CPictureCheckBox : public CButton {
 public:
  explicit CPictureCheckBox(UINT pictureId) : pictureId_(pictureId) {}
  // Made as a visible automatic check box showing the picture; `pushLike`
  // adds kButtonPushLike.
  BOOL CreateBox(CWindow* parent, bool pushLike, const RECT& rect, UINT id);
  UINT PictureId() const { return pictureId_; }
  // Where the picture's top-left pixel is drawn in the client area (one
  // pixel down and right while pushed in).
  POINT PictureOrigin() const;

 protected:
  void OnPaint(CDC& dc) override;
  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnCaptureChanged(CWindow* newCapture) override;

 private:
  bool PushLike() const { return (GetStyle() & kButtonPushLike) != 0; }
  bool PushedIn() const { return GetCheck() != FALSE || held_; }
  void SetHeld(bool held);

  UINT pictureId_;
  bool held_ = false;
};

}  // namespace overlay
