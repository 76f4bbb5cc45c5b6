/*
 * Stores what a skin record says about an element and applies resizes, flags and focus marks to
 * it. LoadRecord runs the base copy first and then adds each type's extras, so a derived version
 * has to call its base. Control windows are reached through the stored handle, and the base
 * setters only store flags. A group passes enabled, visible and part of its anchor flags on to its
 * children through virtual calls, so nested groups pass them further down.
 */
#include "skin/pages/graph_element.h"

#include <algorithm>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/window/window.h"
#include "skin/package/wui_package.h"

POINT AnchorOffset(std::int32_t flags, int dx, int dy) {
  const int h = dx >> 1;
  const int v = dy >> 1;
  // A centre flag beats an edge flag on its axis, except when both centre flags are set: then the
  // edge flag wins. With dx 40 and dy 20, flags 5 give (20, 0) but flags 13 give (40, 10).
  switch (flags & 15) {
    case 1: return POINT{dx, 0};
    case 2: return POINT{0, dy};
    case 3: return POINT{dx, dy};
    case 4:
    case 5: return POINT{h, 0};
    case 6:
    case 7: return POINT{h, dy};
    case 8:
    case 10: return POINT{0, v};
    case 9:
    case 11:
    case 13:
    case 15: return POINT{dx, v};
    case 12: return POINT{h, v};
    case 14: return POINT{h, dy};
    default: return POINT{0, 0};
  }
}

// ---- CGraphElement ---------------------------------------------------------------------

CGraphElement::~CGraphElement() = default;

void CGraphElement::ApplyResize(int dx, int dy) {
  if ((m_anchor & 15) == 0) return;
  CWindow* control = CWindow::FromHandle(m_hwnd);
  if (!control) return;
  const POINT offset = AnchorOffset(m_anchor, dx, dy);
  // The offset is added to the design position, which stays unchanged, so dx and dy must be the
  // total change from the design size; repeated calls do not add up.
  control->SetWindowPos(HWND_TOP, m_x + offset.x, m_y + offset.y, m_width, m_height, SWP_NOACTIVATE);
}

void CGraphElement::SetEnabled(BOOL enabled, BOOL) { m_enabled = enabled; }

void CGraphElement::SetVisible(BOOL visible) { m_visible = visible; }

void CGraphElement::SetAnchor(std::int32_t flags) { m_anchor = flags; }

int CGraphElement::LoadRecord(const CWuiRecord& record) {
  SetName(record.GetName());
  m_kind = record.GetKind();
  m_recordLength = record.GetLength();
  SetPosition(record.GetX(), record.GetY());
  SetSize(record.GetWidth(), record.GetHeight());
  m_stretchPos = record.GetStretchPos();
  // Written directly, not through the virtual SetAnchor, so loading a group's record does not
  // touch its children's flags.
  m_anchor = record.GetAnchor();
  return 1;
}

BOOL CGraphElement::CreateWnd(CWindow*) { return TRUE; }

void CGraphElement::DrawFocus(CDC& dc, const RECT& rect) {
  if (rect.IsEmpty()) return;
  // The pen is 2 pixels wide and centred on the edges: it covers the pixel
  // rows (columns) just outside and just inside each edge.
  auto dots = [&dc](int from, int to, bool across, int at) {
    for (int p = from; p < to; p += 4) {
      // Cuts the last dot at the end of the edge: from 9 to 22 the dots start at 9, 13, 17 and 21,
      // the last 1 pixel long.
      const int run = std::min(2, to - p);
      if (across) {
        dc.FillSolidRect(p, at - 1, run, 2, kFocusMarkColour);
      } else {
        dc.FillSolidRect(at - 1, p, 2, run, kFocusMarkColour);
      }
    }
  };
  dots(rect.left - 1, rect.right + 1, true, rect.top);
  dots(rect.left - 1, rect.right + 1, true, rect.bottom);
  dots(rect.top - 1, rect.bottom + 1, false, rect.left);
  dots(rect.top - 1, rect.bottom + 1, false, rect.right);
}

void CGraphElement::SetName(std::string_view name) {
  m_name = std::string(name.substr(0, kWuiMaxNameLength));
}

void CGraphElement::SetPosition(int x, int y) {
  // The cast wraps: -1 is stored as 65535.
  m_x = static_cast<std::uint16_t>(x);
  m_y = static_cast<std::uint16_t>(y);
}

void CGraphElement::SetSize(int width, int height) {
  m_width = static_cast<std::uint16_t>(width);
  m_height = static_cast<std::uint16_t>(height);
}

RECT CGraphElement::GetRect() const { return RECT{m_x, m_y, m_x + m_width, m_y + m_height}; }

// ---- CGraphRect ---------------------------------------------------------------------------------

int CGraphRect::LoadRecord(const CWuiRecord& record) {
  const int result = CGraphElement::LoadRecord(record);
  m_value = record.GetRectValue();
  return result;
}

// ---- CGraphImageElement ------------------------------------------------------------------------------

CGraphImageElement::CGraphImageElement() = default;
// Defined here because the header only forward-declares CImageBuffer, and unique_ptr needs the
// full type to delete it.
CGraphImageElement::~CGraphImageElement() = default;

int CGraphImageElement::LoadRecord(const CWuiRecord& record) {
  const int result = CGraphElement::LoadRecord(record);
  for (int state = 0; state < kStates; ++state) {
    m_pictures[state] = CreateImageFromWuiPicture(record.GetButtonPicture(state));
  }
  return result;
}

CImageBuffer* CGraphImageElement::GetPicture(int state) const {
  return state >= 0 && state < kStates ? m_pictures[state].get() : nullptr;
}

// Pointers obtained earlier from GetPicture for this slot dangle afterwards. With an index out of
// range the passed picture is freed on return.
void CGraphImageElement::SetPicture(int state, std::unique_ptr<CImageBuffer> picture) {
  if (state >= 0 && state < kStates) m_pictures[state] = std::move(picture);
}

// ---- CGraphGroup -------------------------------------------------------------------------------------

CGraphGroup::CGraphGroup() = default;
CGraphGroup::~CGraphGroup() = default;

void CGraphGroup::SetEnabled(BOOL enabled, BOOL redraw) {
  CGraphElement::SetEnabled(enabled, redraw);
  for (int i = 0; i < m_children.GetUpper(); ++i) {
    // Overwrites the child's own flag: enabling the group also enables a child that was disabled
    // separately.
    if (CGraphElement* child = m_children.GetAt(i)) child->SetEnabled(enabled, redraw);
  }
}

void CGraphGroup::SetVisible(BOOL visible) {
  CGraphElement::SetVisible(visible);
  for (int i = 0; i < m_children.GetUpper(); ++i) {
    if (CGraphElement* child = m_children.GetAt(i)) child->SetVisible(visible);
  }
}

void CGraphGroup::SetAnchor(std::int32_t flags) {
  CGraphElement::SetAnchor(flags);
  for (int i = 0; i < m_children.GetUpper(); ++i) {
    // Bits are only added, so a later call with 0 clears none of them in the children. A child
    // with 4 in a group given 3 ends with 7. Children added afterwards do not get the flags.
    if (CGraphElement* child = m_children.GetAt(i)) child->SetAnchor(child->GetAnchor() | (flags & 3));
  }
}

int CGraphGroup::LoadRecord(const CWuiRecord& record) {
  CGraphElement::LoadRecord(record);
  m_orientation = record.GetGroupOrientation();
  m_stretch2 = record.GetGroupStretch2();
  m_picture = CreateImageFromWuiPicture(record.GetGroupPicture());
  // Replaces the base's 1; the children themselves are not made here.
  return record.GetChildListOffset();
}

int CGraphGroup::AddChild(std::unique_ptr<CGraphElement> child) {
  return m_children.SetAtGrow(std::move(child), m_children.GetUpper());
}
