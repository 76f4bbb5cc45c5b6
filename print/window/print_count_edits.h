#pragma once
// The two number boxes of the print window, CCopiesEdit (copies) and
// CPrintsPerImageEdit (prints of each picture on a contact sheet): each
// holds a whole number from 1 to 99 as its text. Whatever is typed, deleted
// or left behind on losing the focus is read back at once (its leading
// digits, 0 when none), held to 1..99 and written again with the caret
// after the last digit, and the window hears of it: "0" or an empty box
// shows 1, "150" shows 99, "7x" shows 7.
//
// UI thread only.

#include <string>

#include "skin/controls/graph_edit.h"

class CPrintWnd;

class CPrintCountEdit : public CGraphEdit {
 public:
  CPrintCountEdit() = default;
  void SetOwner(CPrintWnd* owner) { m_owner = owner; }
  // The text's leading digits as a number (0 when none).
  int GetValue() const;
  // Writes the value; unless silent the window hears of it. The caret goes
  // after the last digit. Returns the value.
  int SetValue(int value, int silent);

 protected:
  virtual void Notify() = 0;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  void OnKeyDown(UINT vk, UINT repeat, UINT flags) override;
  void OnKillFocus(CWindow* newFocus) override;
  void Reclamp();

  CPrintWnd* m_owner = nullptr;
};

class CCopiesEdit : public CPrintCountEdit {
 protected:
  void Notify() override;
};

class CPrintsPerImageEdit : public CPrintCountEdit {
 protected:
  void Notify() override;
};
