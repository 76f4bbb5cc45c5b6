#pragma once
// CGraphLayout: a page's elements made from its skin package.
//
// A page names its section and hands a control table saying which records
// of the package it wants and what they become. The layout loads those
// records into elements (groups with their nested controls, loose
// rectangles), creates the controls' windows, moves them when the page is
// resized (anchor flags against the design size), paints the groups'
// background pictures and answers lookups by name or id. Records the table
// does not name are not loaded. Page geometry is never written in code: a
// page asks its layout for rectangles by name ("TreeRect", "Margin1", ...).
//
// Controls: the element of a button record (kind 0; kind hint 5 asks for a
// linked button) or of a scroll-bar record (kind 2) is made by the control
// maker installed for that kind hint (SetGraphControlMaker), which also
// applies the row's tool tip, caption and caption offsets; the layout then
// loads the record into it. Without a maker, a button record becomes a
// windowless CGraphImageElement holding its state pictures, and a
// scroll-bar record is skipped. Nested records of any other kind are
// skipped.
//
// UI thread only.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "platform/ui/gdi/gdi_types.h"
#include "skin/pages/graph_element.h"

class CRgn;
class CWindow;
class CWuiPackage;
class CWuiRecord;

// One row of a page's control table. A table is an array of rows ended by
// a row whose name is empty.
struct GraphControlRow {
  char name[32] = {};           // record name (compared without regard to case)
  std::int32_t kindHint = 0;    // 0 button, 2 scroll bar, 3 group, 4 rectangle, 5 linked button
  std::int32_t controlId = 0;   // command id of buttons and scroll bars; 0 otherwise
  std::int32_t toolTipId = 0;   // string id of the tool tip; 0 or -1: none
  std::int32_t captionId = 0;   // string id of the caption; 0 or -1: none
  std::int32_t captionX = 0;    // caption offsets inside the button; -1: centred
  std::int32_t captionY = 0;
};

// A control row as code writes it, turned into a GraphControlRow by
// MakeGraphControlTable.
struct GraphControlSpec {
  const char* name;
  std::int32_t kind;
  std::int32_t id;
  std::int32_t toolTip;
  std::int32_t caption;
  std::int32_t captionX;
  std::int32_t captionY;
};

// Fills `table` once with the rows and an empty last row and returns it; a
// caller keeps the table (a static) for as long as windows use it.
const GraphControlRow* MakeGraphControlTable(std::vector<GraphControlRow>& table,
                                             std::initializer_list<GraphControlSpec> rows);

// Kind hint of a linked button row.
constexpr std::int32_t kGraphKindLinkedButton = 5;

// Makes the (unloaded) element of a control row; the group is the one the
// control belongs to. Null: no element (the record is skipped).
using GraphControlMaker = std::unique_ptr<CGraphElement> (*)(const GraphControlRow& row, CGraphGroup* group);
// Installs the maker of kind hint 0 (buttons), 5 (linked buttons; without
// one, the maker of 0 is used) or 2 (scroll bars); null removes it. Returns
// the previous maker. Installed once at start-up by the control classes.
GraphControlMaker SetGraphControlMaker(std::int32_t kindHint, GraphControlMaker maker);

class CGraphLayout {
 public:
  // Opens the package of the section (skin folder) and loads its records.
  // EMyUIError when the package cannot be opened (and from the package
  // when it is damaged).
  CGraphLayout(std::string_view sectionName, const GraphControlRow* controlTable);
  // Uses an open package (not owned: it must outlive the layout) and loads
  // its records.
  CGraphLayout(CWuiPackage* package, const GraphControlRow* controlTable);
  ~CGraphLayout();
  CGraphLayout(const CGraphLayout&) = delete;
  CGraphLayout& operator=(const CGraphLayout&) = delete;

  // Walks the package in file order and makes the elements the table
  // names (the constructors call it).
  void LoadRecords();
  // The element of a nested record, loaded; null when the record's name is
  // empty or not in the table, or nothing makes its kind.
  std::unique_ptr<CGraphElement> CreateControl(const CWuiRecord& record, CGraphGroup* group);
  // CreateWnd(parent) of every child of every group, in load order.
  void CreateControls(CWindow* parent);

  // The row of the table for a name, null when none.
  const GraphControlRow* FindRow(std::string_view name) const;

  // (x, y, x + width, y + height) in page coordinates of the first element
  // of that name: loose rectangles first (value: the rectangle's value),
  // then each group (value 0) followed by its children (value: a
  // rectangle's value, else 0). False when none.
  bool FindRect(std::string_view name, RECT* rect, std::int32_t* value = nullptr) const;
  // The button element of that name (kind 0) among the children of all
  // groups; elements of that name but another kind are passed over.
  CGraphElement* FindButtonElement(std::string_view name) const;
  // Its control window, null when none (or when the element has no window
  // object).
  CWindow* FindButton(std::string_view name) const;
  // The element of that name (of that control id) among the children of
  // the group named groupName, or of all groups when groupName is empty.
  CGraphElement* FindElement(std::string_view name, std::string_view groupName = {}) const;
  CGraphElement* FindElementById(std::int32_t id, std::string_view groupName = {}) const;
  CGraphGroup* FindGroup(std::string_view name) const;

  // Moves every child of every group for a client area of (cx, cy): dx and
  // dy are the differences to the design size.
  void Resize(int clientWidth, int clientHeight);
  // Paints the visible groups' background pictures into the window through
  // a GDI display (with the clip region when one is set): at the group's
  // position, moved by dx (anchor 1) and dy (anchor 2); unscaled when the
  // group has no stretch position, else stretched to the picture's size
  // plus (dx, dy). Nothing when the client area is empty.
  void Paint(CWindow* window);

  // The union of the rectangles of all groups and loose rectangles (not
  // their children), in load order; (0, 0, 0, 0) without any.
  RECT ComputeBounds() const;
  // Shifts every group, child and loose rectangle by (-origin.left,
  // -origin.top); a coordinate that comes out negative or beyond 2000
  // becomes 0.
  void MoveToOrigin(const RECT& origin);

  // Deletes the owned package (a shared one is left alone).
  void FreePackage();

  const std::string& GetSectionName() const { return m_sectionName; }
  int GetDesignWidth() const { return m_designWidth; }
  int GetDesignHeight() const { return m_designHeight; }
  void SetDesignSize(int width, int height);
  COwnedPtrArray<CGraphGroup>& GetGroups() { return m_groups; }
  const COwnedPtrArray<CGraphGroup>& GetGroups() const { return m_groups; }
  COwnedPtrArray<CGraphRect>& GetRects() { return m_rects; }
  const COwnedPtrArray<CGraphRect>& GetRects() const { return m_rects; }
  CWuiPackage* GetPackage() const { return m_package; }
  // Painting is clipped to the region (owned; null: no clip).
  void SetClipRegion(std::unique_ptr<CRgn> region);
  CRgn* GetClipRegion() const { return m_clipRegion.get(); }

 private:
  std::string m_sectionName;
  int m_designWidth = 0;
  int m_designHeight = 0;
  COwnedPtrArray<CGraphGroup> m_groups{5};
  COwnedPtrArray<CGraphRect> m_rects{4};
  const GraphControlRow* m_controlTable = nullptr;
  std::unique_ptr<CWuiPackage> m_ownedPackage;
  CWuiPackage* m_package = nullptr;
  std::unique_ptr<CRgn> m_clipRegion;
};
