#pragma once
// CGraphWnd: the base window of every skinned page and panel.
//
// A page owns one layout built from its section's skin package and its
// control table. Constructing the page reads the package, makes the
// elements, sets the design rectangle to the elements' bounds and moves the
// elements so that the bounds start at (0, 0). Creating the window creates
// the controls' windows (WM_CREATE); WM_SIZE moves them by their anchor
// flags; WM_PAINT paints the groups' background pictures.
//
// UI thread only.

#include <cstdint>
#include <string_view>

#include "platform/ui/window/window.h"
#include "skin/pages/graph_layout.h"

class CGraphWnd : public CWindow {
 public:
  // The layout of the named section (skin folder); EMyUIError when its
  // package cannot be opened or is damaged.
  CGraphWnd(std::string_view sectionName, const GraphControlRow* controlTable);
  // The layout over an open package shared with other pages (not freed by
  // the page; it must outlive the page).
  CGraphWnd(CWuiPackage* package, const GraphControlRow* controlTable);
  ~CGraphWnd() override;

  using CWindow::Create;
  // Creates the window with style | WS_CLIPCHILDREN (the caller decides
  // WS_CHILD), control id 0, at rect (parent client coordinates for a
  // child) or, when rect is null, at the design rectangle.
  BOOL Create(CWindow* parent, DWORD style, const RECT* rect);
  // Creates the window at edges resolved against the design rectangle D
  // and design size (W, H):
  // - left < 0: left = right - W when right > 0, else left and right from D;
  // - left >= 0 and right < 1: right = left + W;
  // - top < 0: top and bottom from D when bottom < 1, else top = bottom - H;
  // - top >= 0 and bottom < 1: bottom = top + H.
  BOOL CreateAt(CWindow* parent, DWORD style, int left, int top, int right, int bottom);
  // The edges CreateAt would use.
  RECT ResolveEdges(int left, int top, int right, int bottom) const;

  // Registers the page and its controls with the focus manager; empty in
  // the base.
  virtual void RegisterFocus();

  // Fills the client area with the colour of the right edge of the named
  // group's picture (its middle row), so that a page stretched beyond its
  // design size continues its picture's colour; nothing for a missing group
  // or a picture that is not 24 or 32 bits.
  void FillWithGroupEdgeColour(CDC& dc, const char* groupName);

  CGraphLayout& GetLayout() { return m_layout; }
  const CGraphLayout& GetLayout() const { return m_layout; }
  // The elements' bounds in package coordinates.
  const RECT& GetDesignRect() const { return m_designRect; }
  bool IsPackageShared() const { return m_sharedPackage; }
  // How many WM_SIZE messages the page has handled.
  int GetSizeCount() const { return m_sizeCount; }
  // Moves a child to the corner of its layout rectangle `rectName` shifted
  // right by `dx`, keeping the child's present size (for controls that
  // follow the right edge of a page wider than its design); nothing for a
  // child without a window or a rectangle the layout lacks.
  void MoveChildRightBy(CWindow* child, const char* rectName, int dx);

 protected:
  int OnCreate(const CREATESTRUCT& create) override;
  void OnPaint(CDC& dc) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  // Design rectangle from the bounds, elements moved to the origin.
  void ApplyBounds();

  CGraphLayout m_layout;
  bool m_sharedPackage = false;
  int m_sizeCount = 0;
  RECT m_designRect{};
};

// The control's window rectangle in its parent's client coordinates; FALSE
// (rect untouched) when the control has no window.
BOOL GetChildRectInParent(const CWindow* control, RECT* rect);
// The same as a value: an empty rectangle for a control without a window.
RECT ChildRectInParent(const CWindow* control);
// Shows and enables the window, or hides and disables it; nothing for a
// window that does not exist.
void ShowAndEnable(CWindow* window, bool on);
// A point of the control's client area in its parent's client coordinates.
void ClientPointToParent(const CWindow* control, POINT* point);
