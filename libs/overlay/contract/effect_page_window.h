#pragma once
// The page window an effect shows inside a window of its host, as the
// effect contract sees it: made and driven by the pages library on the
// window layer, seen here without it.

#include "platform/win/types.h"

namespace overlay {

// The control under a point of the page.
struct PageHit {
  int controlId = -1;      // -1: none
  HWND control = nullptr;  // its window
  bool button = false;     // its WM_GETDLGCODE answer has DLGC_BUTTON
};

class CEffectPageWindow {
 public:
  virtual ~CEffectPageWindow() = default;
  // A child of the host's window `parent`, shown, with the focus given
  // back to `parent`; false when it cannot be made (no such window, or the
  // program does not lend its windows).
  virtual bool Create(HWND parent) = 0;
  virtual void Destroy() = 0;
  virtual bool Exists() const = 0;
  virtual SIZE Size() const = 0;
  // Moves the page in its parent, size kept.
  virtual void MoveTo(int x, int y) = 0;
  virtual PageHit HitTest(POINT screenPoint) const = 0;
  // The page's controls follow `enable`.
  virtual void Enable(bool enable) = 0;
};

}  // namespace overlay
