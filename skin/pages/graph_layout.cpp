/*
 * Turns the records of a skin package into groups, controls and loose rectangles, then places,
 * paints and finds them. The constructors open the package, take the design size from it and load
 * the records. The control table decides which records are kept, and a process-wide set of makers
 * decides which class a button or scroll bar gets. Windows come later, with CreateControls, so
 * lookups work on elements that have no window yet. Resize and Paint both measure the client area
 * against the design size.
 */
#include "skin/pages/graph_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imaging/core/my_error.h"
#include "imaging/display/gdi_display.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/region.h"
#include "platform/ui/window/window.h"
#include "skin/pages/skin_bitmap_painter.h"
#include "skin/package/wui_package.h"

namespace {

// A coordinate moved to the origin that comes out negative or beyond this
// is placed at 0.
constexpr int kMaxOriginCoordinate = 2000;

// One slot per kind hint that can have a maker. A null slot means none is installed, and
// CreateControl then falls back or skips the record.
struct ControlMakers {
  GraphControlMaker button = nullptr;
  GraphControlMaker linkedButton = nullptr;
  GraphControlMaker scrollBar = nullptr;
};

// A function-local static is built on first use, so makers can be installed during static
// initialisation of other source files.
ControlMakers& Makers() {
  static ControlMakers makers;
  return makers;
}

// A button record without a button class: the state pictures alone.
std::unique_ptr<CGraphElement> MakeWindowlessButton(const GraphControlRow& row, CGraphGroup*) {
  // The row supplies only the control id, which keeps the element reachable through
  // FindElementById. Its tool tip and caption are not used.
  auto element = std::make_unique<CGraphImageElement>();
  element->SetControlId(row.controlId);
  return element;
}

// Visits children group by group and skips empty slots. GetUpper() serves here as one past the
// last slot, not as the last index. The walk cannot be stopped early, so a visitor that wants the
// first match has to ignore the later ones itself.
template <class Visit>
void ForEachChild(const COwnedPtrArray<CGraphGroup>& groups, Visit visit) {
  for (int g = 0; g < groups.GetUpper(); ++g) {
    CGraphGroup* group = groups.GetAt(g);
    if (!group) continue;
    const auto& children = group->GetChildren();
    for (int c = 0; c < children.GetUpper(); ++c) {
      if (CGraphElement* child = children.GetAt(c)) visit(*group, *child);
    }
  }
}

int MoveCoordinate(int value, int origin) {
  // The cast to 16 bits folds the negative case into the upper limit: 10 - 30 = -20 becomes 65516,
  // which is above 2000 and so gives 0, while 50 - 30 gives 20.
  const auto moved = static_cast<std::uint16_t>(value - origin);
  return moved > kMaxOriginCoordinate ? 0 : moved;
}

// Changes the position only; width and height stay as loaded.
void MoveElement(CGraphElement& element, const RECT& origin) {
  element.SetPosition(MoveCoordinate(element.GetX(), origin.left), MoveCoordinate(element.GetY(), origin.top));
}

}  // namespace

const GraphControlRow* MakeGraphControlTable(std::vector<GraphControlRow>& table,
                                             std::initializer_list<GraphControlSpec> rows) {
  // A table that already has rows is returned unchanged, whatever rows are passed. The vector must
  // not grow afterwards, because layouts keep the pointer returned by data().
  if (table.empty()) {
    for (const GraphControlSpec& spec : rows) {
      GraphControlRow row;
      // Names longer than 31 characters are cut to fit the array with its terminator, and a cut
      // name no longer matches the full record name.
      std::snprintf(row.name, sizeof(row.name), "%s", spec.name);
      row.kindHint = spec.kind;
      row.controlId = spec.id;
      row.toolTipId = spec.toolTip;
      row.captionId = spec.caption;
      row.captionX = spec.captionX;
      row.captionY = spec.captionY;
      table.push_back(row);
    }
    // The default row has an empty name, which is what stops the loop in FindRow.
    table.push_back(GraphControlRow{});
  }
  return table.data();
}

GraphControlMaker SetGraphControlMaker(std::int32_t kindHint, GraphControlMaker maker) {
  ControlMakers& makers = Makers();
  GraphControlMaker* slot = nullptr;
  switch (kindHint) {
    case kWuiKindButton: slot = &makers.button; break;
    case kGraphKindLinkedButton: slot = &makers.linkedButton; break;
    case kWuiKindScrollBar: slot = &makers.scrollBar; break;
    // An unknown kind hint changes nothing and returns null, the same answer as for a slot that
    // was empty.
    default: return nullptr;
  }
  GraphControlMaker previous = *slot;
  *slot = maker;
  return previous;
}

// ---- construction ----------------------------------------------------------------------

CGraphLayout::CGraphLayout(std::string_view sectionName, const GraphControlRow* controlTable)
    : m_sectionName(sectionName), m_controlTable(controlTable) {
  m_ownedPackage = std::make_unique<CWuiPackage>(sectionName);
  // When this throws, the destructor does not run, but the members already built do clean up, so
  // the package object is still deleted.
  if (!m_ownedPackage->Open()) throw EMyUIError();
  m_package = m_ownedPackage.get();
  m_designWidth = m_package->GetDesignWidth();
  m_designHeight = m_package->GetDesignHeight();
  LoadRecords();
}

CGraphLayout::CGraphLayout(CWuiPackage* package, const GraphControlRow* controlTable)
    : m_controlTable(controlTable), m_package(package) {
  if (!m_package) throw EMyUIError();
  m_sectionName = m_package->GetSectionName();
  // A package that is still closed is opened here. It stays the caller's, since m_ownedPackage
  // remains empty.
  if (!m_package->IsOpen() && !m_package->Open()) throw EMyUIError();
  m_designWidth = m_package->GetDesignWidth();
  m_designHeight = m_package->GetDesignHeight();
  LoadRecords();
}

// Members are destroyed in reverse order of declaration, which would delete an owned package
// before the groups and rectangles. Emptying the arrays here lets the elements go first.
CGraphLayout::~CGraphLayout() {
  m_clipRegion.reset();
  m_groups.RemoveAll();
  m_rects.RemoveAll();
}

const GraphControlRow* CGraphLayout::FindRow(std::string_view name) const {
  if (!m_controlTable || name.empty()) return nullptr;
  // The first matching row wins when a name occurs twice.
  for (const GraphControlRow* row = m_controlTable; row->name[0] != '\0'; ++row) {
    // strnlen keeps the read inside the array even if a row fills all 32 characters without a
    // terminator.
    if (WuiNamesEqual(std::string_view(row->name, strnlen(row->name, sizeof(row->name))), name)) return row;
  }
  return nullptr;
}

void CGraphLayout::LoadRecords() {
  if (!m_package) return;
  // A shared package may already have been read by someone else, so the walk starts again from its
  // first record. The arrays are not emptied: a second call appends the elements again behind the
  // first ones.
  m_package->Rewind();
  for (CWuiRecord record = m_package->NextRecord(); record; record = m_package->NextRecord()) {
    // A group missing from the table is dropped together with its nested records, even if those
    // are named in it.
    if (!FindRow(record.GetName())) continue;
    switch (record.GetKind()) {
      case kWuiKindGroup: {
        auto group = std::make_unique<CGraphGroup>();
        // The group gets its own data before its children are made, so a maker receives a loaded
        // group.
        group->LoadRecord(record);
        for (const CWuiRecord& nested : record.GetChildren()) {
          if (std::unique_ptr<CGraphElement> element = CreateControl(nested, group.get())) {
            group->AddChild(std::move(element));
          }
        }
        // GetUpper() is the first free index, so this appends and keeps file order, which is also
        // paint and lookup order.
        m_groups.SetAtGrow(std::move(group), m_groups.GetUpper());
        break;
      }
      case kWuiKindRect: {
        auto rect = std::make_unique<CGraphRect>();
        rect->LoadRecord(record);
        m_rects.SetAtGrow(std::move(rect), m_rects.GetUpper());
        break;
      }
      default: break;  // buttons and scroll bars live only inside groups
    }
  }
}

std::unique_ptr<CGraphElement> CGraphLayout::CreateControl(const CWuiRecord& record, CGraphGroup* group) {
  const std::string name = record.GetName();
  const GraphControlRow* row = FindRow(name);
  if (!row) return nullptr;
  std::unique_ptr<CGraphElement> element;
  const ControlMakers& makers = Makers();
  // The kind stored in the record chooses the case, not the row's kind hint. The hint matters only
  // for a button record, where it can ask for the linked maker: hint 5 without such a maker uses
  // the plain one.
  switch (record.GetKind()) {
    case kWuiKindButton: {
      GraphControlMaker maker = makers.button;
      if (row->kindHint == kGraphKindLinkedButton && makers.linkedButton) maker = makers.linkedButton;
      element = maker ? maker(*row, group) : MakeWindowlessButton(*row, group);
      break;
    }
    case kWuiKindScrollBar:
      if (makers.scrollBar) element = makers.scrollBar(*row, group);
      break;
    case kWuiKindRect: element = std::make_unique<CGraphRect>(); break;
    default: break;  // no nested groups
  }
  // Loading comes after the maker has applied the row, and also covers the windowless button and
  // the rectangle.
  if (element) element->LoadRecord(record);
  return element;
}

void CGraphLayout::CreateControls(CWindow* parent) {
  ForEachChild(m_groups, [parent](CGraphGroup&, CGraphElement& child) { child.CreateWnd(parent); });
}

// ---- lookups -----------------------------------------------------------------------------------

bool CGraphLayout::FindRect(std::string_view name, RECT* rect, std::int32_t* value) const {
  // Both outputs are optional, and they are written only on a match, so a failed search leaves the
  // caller's variables untouched.
  auto found = [&](const CGraphElement& element, std::int32_t v) {
    if (rect) *rect = element.GetRect();
    if (value) *value = v;
    return true;
  };
  for (int i = 0; i < m_rects.GetUpper(); ++i) {
    const CGraphRect* r = m_rects.GetAt(i);
    if (r && WuiNamesEqual(r->GetName(), name)) return found(*r, r->GetValue());
  }
  for (int g = 0; g < m_groups.GetUpper(); ++g) {
    const CGraphGroup* group = m_groups.GetAt(g);
    if (!group) continue;
    if (WuiNamesEqual(group->GetName(), name)) return found(*group, 0);
    const auto& children = group->GetChildren();
    for (int c = 0; c < children.GetUpper(); ++c) {
      const CGraphElement* child = children.GetAt(c);
      if (!child || !WuiNamesEqual(child->GetName(), name)) continue;
      // Children are of mixed classes and only a rectangle carries a value, hence the check of the
      // actual type.
      const auto* asRect = dynamic_cast<const CGraphRect*>(child);
      return found(*child, asRect ? asRect->GetValue() : 0);
    }
  }
  return false;
}

CGraphElement* CGraphLayout::FindButtonElement(std::string_view name) const {
  CGraphElement* result = nullptr;
  ForEachChild(m_groups, [&](CGraphGroup&, CGraphElement& child) {
    // Testing result first keeps the earliest match in load order.
    if (!result && child.GetKind() == kWuiKindButton && WuiNamesEqual(child.GetName(), name)) result = &child;
  });
  return result;
}

CWindow* CGraphLayout::FindButton(std::string_view name) const {
  // This casts sideways from the element to its window base class. It gives null for a null
  // element and for one that is not a window, such as the windowless button.
  return dynamic_cast<CWindow*>(FindButtonElement(name));
}

CGraphElement* CGraphLayout::FindElement(std::string_view name, std::string_view groupName) const {
  CGraphElement* result = nullptr;
  ForEachChild(m_groups, [&](CGraphGroup& group, CGraphElement& child) {
    if (result || (!groupName.empty() && !WuiNamesEqual(group.GetName(), groupName))) return;
    if (WuiNamesEqual(child.GetName(), name)) result = &child;
  });
  return result;
}

CGraphElement* CGraphLayout::FindElementById(std::int32_t id, std::string_view groupName) const {
  CGraphElement* result = nullptr;
  ForEachChild(m_groups, [&](CGraphGroup& group, CGraphElement& child) {
    if (result || (!groupName.empty() && !WuiNamesEqual(group.GetName(), groupName))) return;
    // Ids need not be unique; the first child in load order is returned.
    if (child.GetControlId() == id) result = &child;
  });
  return result;
}

CGraphGroup* CGraphLayout::FindGroup(std::string_view name) const {
  for (int g = 0; g < m_groups.GetUpper(); ++g) {
    CGraphGroup* group = m_groups.GetAt(g);
    if (group && WuiNamesEqual(group->GetName(), name)) return group;
  }
  return nullptr;
}

// ---- resizing and painting ---------------------------------------------------------------------------

void CGraphLayout::Resize(int clientWidth, int clientHeight) {
  // For a design size of 800 x 600 and a client area of 1000 x 700, dx is 200 and dy is 100. Both
  // turn negative when the client area is smaller than the design.
  const int dx = clientWidth - m_designWidth;
  const int dy = clientHeight - m_designHeight;
  ForEachChild(m_groups, [dx, dy](CGraphGroup&, CGraphElement& child) { child.ApplyResize(dx, dy); });
}

void CGraphLayout::Paint(CWindow* window) {
  if (!window || !window->GetSafeHwnd()) return;
  RECT client;
  window->GetClientRect(&client);
  if (client.IsEmpty()) return;
  CGdiDisplay display(window->GetSafeHwnd());
  display.SetClipRegion(m_clipRegion.get());
  const int dx = client.Width() - m_designWidth;
  const int dy = client.Height() - m_designHeight;
  for (int g = 0; g < m_groups.GetUpper(); ++g) {
    CGraphGroup* group = m_groups.GetAt(g);
    if (!group || !group->IsVisible()) continue;
    CImageBuffer* picture = group->GetPicture();
    if (!picture) continue;
    // Resize moves only children, so a group's anchor is applied here on each paint and its stored
    // position stays unchanged. With dx = 200, a right-anchored group at x = 700 is painted at
    // 900.
    const int x = group->GetX() + ((group->GetAnchor() & kAnchorRight) ? dx : 0);
    const int y = group->GetY() + ((group->GetAnchor() & kAnchorBottom) ? dy : 0);
    if (group->GetStretchPos() < 0) {
      display.Present(picture, x, y, nullptr);
    } else {
      // The target size grows by the full difference whatever the anchor: a picture 300 wide with
      // dx = 200 is drawn 500 wide.
      DrawStretchedPicture(*picture, group->GetOrientation() != 0, group->GetStretchPos(), group->GetStretch2(),
                           display, x, y, picture->GetWidth() + dx, picture->GetHeight() + dy);
    }
  }
}

// ---- bounds and origin -------------------------------------------------------------------------------------

RECT CGraphLayout::ComputeBounds() const {
  RECT bounds{};
  // The first rectangle is copied as it is. Merging it with the zero rectangle would pull left and
  // top to 0 for elements starting at, say, (50, 40).
  bool any = false;
  auto add = [&](const CGraphElement& element) {
    const RECT r = element.GetRect();
    if (!any) {
      bounds = r;
      any = true;
      return;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  };
  for (int g = 0; g < m_groups.GetUpper(); ++g) {
    if (const CGraphGroup* group = m_groups.GetAt(g)) add(*group);
  }
  for (int i = 0; i < m_rects.GetUpper(); ++i) {
    if (const CGraphRect* rect = m_rects.GetAt(i)) add(*rect);
  }
  return bounds;
}

void CGraphLayout::MoveToOrigin(const RECT& origin) {
  for (int g = 0; g < m_groups.GetUpper(); ++g) {
    CGraphGroup* group = m_groups.GetAt(g);
    if (!group) continue;
    MoveElement(*group, origin);
    auto& children = group->GetChildren();
    for (int c = 0; c < children.GetUpper(); ++c) {
      // Children hold page coordinates, not offsets from their group, so they need the same shift
      // themselves.
      if (CGraphElement* child = children.GetAt(c)) MoveElement(*child, origin);
    }
  }
  for (int i = 0; i < m_rects.GetUpper(); ++i) {
    if (CGraphRect* rect = m_rects.GetAt(i)) MoveElement(*rect, origin);
  }
}

void CGraphLayout::FreePackage() {
  if (m_ownedPackage) {
    m_ownedPackage.reset();
    // The pointer referred to the deleted object. Once it is null, LoadRecords returns at once,
    // while the elements already loaded remain.
    m_package = nullptr;
  }
}

// Moves nothing by itself; the new size counts from the next Resize or Paint.
void CGraphLayout::SetDesignSize(int width, int height) {
  m_designWidth = width;
  m_designHeight = height;
}

// The previous region is deleted by the assignment, so a pointer from GetClipRegion must not be
// kept across this call.
void CGraphLayout::SetClipRegion(std::unique_ptr<CRgn> region) { m_clipRegion = std::move(region); }
