#pragma once
// The elements of a skinned page: what a page's layout makes from the
// records of its skin package.
//
// CGraphElement is the element part that every skinned control carries
// beside its window part (a skinned button is both a CWindow and a
// CGraphElement); plain elements (rectangles, groups) have no window. An
// element holds the record's name, kind, position and size in page
// coordinates, stretch position and anchor flags, its control id and the
// handle of its control window, and the enabled, visible and focused flags
// that the controls read when they draw.
//
// Anchor flags: 1 follow the right edge, 2 follow the bottom edge, 4 keep
// centred horizontally, 8 keep centred vertically.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/core/owned_ptr_array.h"
#include "platform/ui/gdi/gdi_types.h"

class CDC;
class CImageBuffer;
class CWindow;
class CWuiRecord;

// Anchor flags of an element.
constexpr std::int32_t kAnchorRight = 1;
constexpr std::int32_t kAnchorBottom = 2;
constexpr std::int32_t kAnchorCentreX = 4;
constexpr std::int32_t kAnchorCentreY = 8;

// Where a control ends after a resize by (dx, dy) for anchor flags 0-15
// (higher bits are ignored): its offset from the design position. h and v
// are dx and dy halved by an arithmetic shift, so growing by 41 moves a
// centred control by 20 and shrinking by 41 moves it by -21.
POINT AnchorOffset(std::int32_t flags, int dx, int dy);

// The colour of the focus mark (red 255, green 241, blue 61).
constexpr COLORREF kFocusMarkColour = RGB(255, 241, 61);

class CGraphElement {
 public:
  CGraphElement() = default;
  virtual ~CGraphElement();
  CGraphElement(const CGraphElement&) = delete;
  CGraphElement& operator=(const CGraphElement&) = delete;

  // ---- the element operations ---------------------------------------------
  // Places the control window at its design position plus the anchor
  // offset (AnchorOffset) with its size, above its siblings. Nothing for
  // flags 0, without a control window, or when that window is gone.
  virtual void ApplyResize(int dx, int dy);
  // The base stores the flag.
  virtual void SetEnabled(BOOL enabled, BOOL redraw);
  // The base stores the flag.
  virtual void SetVisible(BOOL visible);
  // The base stores the flags.
  virtual void SetAnchor(std::int32_t flags);
  // Copies name, kind, record length, position, size, stretch position and
  // anchor flags from the record; returns 1 (a group returns the offset of
  // its nested list inside the record).
  virtual int LoadRecord(const CWuiRecord& record);
  // Makes the control window under parent; the base has none and returns 1.
  virtual BOOL CreateWnd(CWindow* parent);
  // The focus mark: a dotted rectangle in kFocusMarkColour, a 2-pixel pen
  // centred on the rectangle's edges, dots and gaps of 2 pixels starting at
  // each corner. Nothing for an empty rectangle.
  virtual void DrawFocus(CDC& dc, const RECT& rect);

  // ---- state -----------------------------------------------------------------------
  const std::string& GetName() const { return m_name; }
  // Cut to 31 characters.
  void SetName(std::string_view name);
  std::int32_t GetKind() const { return m_kind; }
  void SetKind(std::int32_t kind) { m_kind = kind; }
  HWND GetHwnd() const { return m_hwnd; }
  void SetHwnd(HWND hwnd) { m_hwnd = hwnd; }
  std::int32_t GetControlId() const { return m_controlId; }
  void SetControlId(std::int32_t id) { m_controlId = id; }
  std::int32_t GetRecordLength() const { return m_recordLength; }
  BOOL IsEnabled() const { return m_enabled; }
  BOOL IsVisible() const { return m_visible; }
  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  // Positions and sizes are kept as unsigned 16-bit values.
  void SetPosition(int x, int y);
  void SetSize(int width, int height);
  // (x, y, x + width, y + height) in page coordinates.
  RECT GetRect() const;
  std::int32_t GetStretchPos() const { return m_stretchPos; }
  void SetStretchPos(std::int32_t position) { m_stretchPos = position; }
  std::int32_t GetAnchor() const { return m_anchor; }
  BOOL IsFocused() const { return m_focused; }
  // Set and cleared by the focus manager.
  void SetFocused(BOOL focused) { m_focused = focused; }

 protected:
  std::string m_name;
  std::int32_t m_kind = 0;
  HWND m_hwnd = nullptr;
  std::int32_t m_controlId = 0;
  std::int32_t m_recordLength = 0;
  BOOL m_enabled = TRUE;
  BOOL m_visible = TRUE;
  std::uint16_t m_x = 0;
  std::uint16_t m_y = 0;
  std::uint16_t m_width = 0;
  std::uint16_t m_height = 0;
  std::int32_t m_stretchPos = -1;
  std::int32_t m_anchor = 0;
  BOOL m_focused = FALSE;
};

// A named rectangle (kind 4) and its value.
class CGraphRect : public CGraphElement {
 public:
  int LoadRecord(const CWuiRecord& record) override;
  std::int32_t GetValue() const { return m_value; }

 private:
  std::int32_t m_value = 0;
};

// The element part with the eight state pictures of a button (kind 0):
// normal, highlight, down, disabled, checked, checked highlight, checked
// down, checked disabled. A slot is null when the package has no picture
// for it.
class CGraphImageElement : public CGraphElement {
 public:
  static constexpr int kStates = 8;

  CGraphImageElement();
  ~CGraphImageElement() override;

  // The base record, then the 8 picture blocks (a non-empty block becomes
  // an image of its width, height and depth).
  int LoadRecord(const CWuiRecord& record) override;

  // Null for an empty slot or an index outside 0-7.
  CImageBuffer* GetPicture(int state) const;
  // Replaces (and frees) the slot's picture.
  void SetPicture(int state, std::unique_ptr<CImageBuffer> picture);

 private:
  std::unique_ptr<CImageBuffer> m_pictures[kStates];
};

// A group (kind 3): a background picture and the controls nested in it.
class CGraphGroup : public CGraphElement {
 public:
  CGraphGroup();
  ~CGraphGroup() override;

  // Its own flag, then every child's.
  void SetEnabled(BOOL enabled, BOOL redraw) override;
  void SetVisible(BOOL visible) override;
  // Stores the flags; every child's flags become its own | (flags & 3).
  void SetAnchor(std::int32_t flags) override;
  // The base record, orientation, second stretch position and background
  // picture; returns the offset of the nested list inside the record.
  int LoadRecord(const CWuiRecord& record) override;

  // Non-zero: the picture stretches across; 0: down.
  std::int32_t GetOrientation() const { return m_orientation; }
  std::int32_t GetStretch2() const { return m_stretch2; }
  // Null when the record has none.
  CImageBuffer* GetPicture() const { return m_picture.get(); }

  // The elements made from the nested records, in load order (owned).
  COwnedPtrArray<CGraphElement>& GetChildren() { return m_children; }
  const COwnedPtrArray<CGraphElement>& GetChildren() const { return m_children; }
  // Appends a child (the group owns it); returns its index.
  int AddChild(std::unique_ptr<CGraphElement> child);

 private:
  std::int32_t m_orientation = 1;
  std::int32_t m_stretch2 = -1;
  std::unique_ptr<CImageBuffer> m_picture;
  COwnedPtrArray<CGraphElement> m_children{8};
};
