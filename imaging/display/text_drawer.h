#pragma once
// CTextDrawer: a device context while text is drawn on it, the font made for
// it (or none) and the font that was selected before that one. The drawer
// owns the context; its owner takes it back with TakeDC when done.

#include <memory>

#include "platform/ui/gdi/gdi_types.h"

class CTextDrawer {
 public:
  // dc may be null: the drawer then draws nothing.
  explicit CTextDrawer(std::unique_ptr<CDC> dc);
  // Restores the previous font first.
  ~CTextDrawer();
  CTextDrawer(const CTextDrawer&) = delete;
  CTextDrawer& operator=(const CTextDrawer&) = delete;

  // With a LOGFONT: the font made earlier is deselected and deleted, a new
  // one made from it is selected (the previous one remembered). Then the text
  // colour is set and text backgrounds are left transparent. Returns whether
  // a font made here is selected; false without a context.
  bool SetFont(COLORREF color, const LOGFONT* logFont);
  // Selects the previous font back and deletes the one made here.
  void Restore();

  CDC* GetDC() const { return m_dc.get(); }
  // Hands the context to the caller (the drawer holds none afterwards).
  std::unique_ptr<CDC> TakeDC();

 private:
  std::unique_ptr<CDC> m_dc;
  std::unique_ptr<CFont> m_font;
  CFont* m_previousFont = nullptr;
};
