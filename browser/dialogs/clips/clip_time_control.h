#pragma once
// CClipTimeControl: the time edit of a storyboard clip dialog with its two
// step buttons. The edit (100 x 20) starts 6 pixels right of its label, at
// the label's top; the up and down buttons ("btnAdd", "btnReduce": pictures
// only, no caption, repeating while held) stand 7 to 16 pixels right of the
// edit, 8 pixels high, at its top and its bottom. The owner paints a frame
// of RGB(107, 151, 186) around the edit (grown by one pixel) and around the
// button column (5 to 18 pixels right of the edit) with PaintFrames. The
// dialogs hand it their commands (Step) and their duration (ShowDuration).
//
// UI thread only.

#include <cstdint>
#include <memory>

#include "platform/ui/gdi/gdi_types.h"
#include "platform/win/types.h"

class CDC;
class CGraphTextButton;
class CTimeCodeEdit;
class CWindow;

inline constexpr COLORREF kClipTimeFrameColour = RGB(107, 151, 186);

class CClipTimeControl {
 public:
  CClipTimeControl();
  ~CClipTimeControl();

  // The edit beside the label's rectangle (dialog coordinates) with the
  // command ids of the two buttons; false when the edit cannot be made.
  bool Create(CWindow* parent, const RECT& labelRect, UINT editId, UINT upId, UINT downId);
  void Destroy();

  CTimeCodeEdit* GetEdit() const { return m_edit.get(); }
  CGraphTextButton* GetUpButton() const { return m_up.get(); }
  CGraphTextButton* GetDownButton() const { return m_down.get(); }
  const RECT& GetEditRect() const { return m_editRect; }
  RECT GetUpRect() const;
  RECT GetDownRect() const;
  // The two frames' rectangles.
  RECT GetEditFrame() const;
  RECT GetButtonFrame() const;
  void PaintFrames(CDC& dc) const;

  // Steps the edit for a command of one of its buttons; false for any other
  // command.
  bool Step(UINT command);

  // Shows a duration, clamped to the edit's range when it lies outside.
  void ShowDuration(std::uint32_t durationMs);
  // True while a clamped duration is still shown as the dialog opened: that
  // time is no choice of the user's and must not be applied.
  bool ShowsUntouchedClamp(int timeMs) const { return m_clamped && timeMs == m_shownAtOpen; }

 private:
  std::unique_ptr<CTimeCodeEdit> m_edit;
  std::unique_ptr<CGraphTextButton> m_up;
  std::unique_ptr<CGraphTextButton> m_down;
  RECT m_editRect{};
  UINT m_upId = 0;
  UINT m_downId = 0;
  int m_shownAtOpen = 0;
  bool m_clamped = false;
};
