/*
 * Builds two skin button bars, one for browsing pictures and one for slide-show control, and turns
 * their button commands into calls on the owner's view, strip or slide-show window. Static rows of
 * name, command and tool tip are expanded once into the control tables that CGraphWnd is
 * constructed with. Neither bar keeps the view, strip or show: each asks its IThumbnailStripOwner
 * at every use and copes with null. After a command the button states are worked out afresh from
 * those objects, except in editor mode, where the browsing bar leaves zoom and rotation buttons as
 * they were set.
 */
#include "viewers/picture/picture_tool_bars.h"

#include <cstdio>
#include <iterator>

#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_element.h"
#include "viewers/picture/picture_view_wnd.h"
#include "viewers/picture/slide_show_window.h"
#include "viewers/picture/thumbnail_strip.h"

namespace {

struct ToolRow {
  const char* name;
  UINT command;
  int toolTip;
};

// Commands here must lie between kBrowsePrev and kBrowseActualSize, because OnCommand passes
// anything outside that range to the base class.
constexpr ToolRow kBrowseButtons[] = {
    {"Prev", kBrowsePrev, 12721},       {"Next", kBrowseNext, 12722},       {"RotateLeft", kBrowseRotateLeft, 12723},
    {"RotateRight", kBrowseRotateRight, 12724}, {"ZoomOut", kBrowseZoomOut, 12725}, {"ZoomIn", kBrowseZoomIn, 12726},
    {"FitIn", kBrowseFitIn, 12727},     {"ActualSize", kBrowseActualSize, 12728},
};

// The tool tip ids do not follow the row order (DecTime has 12731, IncTime 12730), so they are
// spelled out and not computed.
constexpr ToolRow kEnjoyButtons[] = {
    {"Setting", kEnjoySetting, 12729},
    {"DecTime", kEnjoyDecTime, 12731},
    {"IncTime", kEnjoyIncTime, 12730},
    {"EffectSwitch", kEnjoyEffectSwitch, 12732},
};

// The table: the group "Tool", then one button row per tool.
template <std::size_t N>
const GraphControlRow* ToolTable(const ToolRow (&buttons)[N], GraphControlRow (&table)[N + 2]) {
  // The table is static and so starts zeroed; an empty first name means it has not been filled
  // yet. Later calls return it unchanged.
  if (table[0].name[0] == 0) {
    std::snprintf(table[0].name, sizeof(table[0].name), "Tool");
    table[0].kindHint = 3;
    for (std::size_t i = 0; i < N; ++i) {
      std::snprintf(table[i + 1].name, sizeof(table[i + 1].name), "%s", buttons[i].name);
      table[i + 1].controlId = static_cast<std::int32_t>(buttons[i].command);
      table[i + 1].toolTipId = buttons[i].toolTip;
    }
  }
  return table;
}

// Eight buttons give ten rows: row 0 is the group, rows 1 to 8 the buttons, and row 9 stays
// zeroed. CGraphWnd gets the bare pointer without a count. Being static, the table outlives every
// bar built from it.
const GraphControlRow* BrowseTable() {
  static GraphControlRow table[std::size(kBrowseButtons) + 2];
  return ToolTable(kBrowseButtons, table);
}

const GraphControlRow* EnjoyTable() {
  static GraphControlRow table[std::size(kEnjoyButtons) + 2];
  return ToolTable(kEnjoyButtons, table);
}

// Works because ToolTable stores each button's command as its control id, so one number serves for
// both lookup and OnCommand.
CGraphElement* ButtonById(const CGraphLayout& layout, UINT id) {
  return layout.FindElementById(static_cast<std::int32_t>(id));
}

void EnableElement(const CGraphLayout& layout, UINT id, bool enabled) {
  if (CGraphElement* element = ButtonById(layout, id)) element->SetEnabled(enabled ? TRUE : FALSE, TRUE);
}

// The element is cast across to its window side to read the enabled state; a missing element, or
// one that is not a window, counts as disabled.
bool ElementEnabled(const CGraphLayout& layout, UINT id) {
  CGraphElement* element = ButtonById(layout, id);
  auto* window = dynamic_cast<CWindow*>(element);
  return window != nullptr && window->IsWindowEnabled() != FALSE;
}

}  // namespace

// ---- browsing bar ---------------------------------------------------------------------------------

CPictureBrowseTool::CPictureBrowseTool(IThumbnailStripOwner& owner)
    : CGraphWnd("PictureBrowseTool", BrowseTable()), m_owner(owner) {}

void CPictureBrowseTool::SetButtonEnabled(UINT id, bool enabled) { EnableElement(GetLayout(), id, enabled); }

bool CPictureBrowseTool::IsButtonEnabled(UINT id) const { return ElementEnabled(GetLayout(), id); }

// Without a strip both navigation buttons go off; without a view the other six take the defaults
// of PictureToolState. It does not check for editor mode, so callers must.
void CPictureBrowseTool::RefreshState() {
  CPictureViewWnd* view = m_owner.GetBrowseView();
  CThumbnailStrip* strip = m_owner.GetBrowseStrip();
  const PictureToolState state = view != nullptr ? view->GetToolState() : PictureToolState{};
  bool previous = false;
  bool next = false;
  if (strip != nullptr) strip->GetNavState(&previous, &next);
  SetButtonEnabled(kBrowseFitIn, state.fit);
  SetButtonEnabled(kBrowseActualSize, state.actualSize);
  SetButtonEnabled(kBrowseZoomOut, state.zoomOut);
  SetButtonEnabled(kBrowseZoomIn, state.zoomIn);
  SetButtonEnabled(kBrowseRotateLeft, state.rotateLeft);
  SetButtonEnabled(kBrowseRotateRight, state.rotateRight);
  SetButtonEnabled(kBrowsePrev, previous);
  SetButtonEnabled(kBrowseNext, next);
}

// With `all` false, the navigation and rotation buttons keep their present state.
void CPictureBrowseTool::DisableButtons(bool all) {
  for (UINT id : {kBrowseZoomOut, kBrowseZoomIn, kBrowseFitIn, kBrowseActualSize}) SetButtonEnabled(id, false);
  if (!all) return;
  for (UINT id : {kBrowsePrev, kBrowseNext, kBrowseRotateLeft, kBrowseRotateRight}) SetButtonEnabled(id, false);
}

// From here on rotation goes to the owner, and OnCommand no longer runs RefreshState after
// rotating or stepping.
void CPictureBrowseTool::SetEditorMode(bool all) {
  DisableButtons(all);
  m_editorOwner = true;
}

void CPictureBrowseTool::RefreshNavigation() {
  if (!m_editorOwner) return;
  bool previous = false;
  bool next = false;
  if (CThumbnailStrip* strip = m_owner.GetBrowseStrip()) strip->GetNavState(&previous, &next);
  SetButtonEnabled(kBrowsePrev, previous);
  SetButtonEnabled(kBrowseNext, next);
}

BOOL CPictureBrowseTool::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id < kBrowsePrev || id > kBrowseActualSize) return CGraphWnd::OnCommand(wParam, lParam);
  CPictureViewWnd* view = m_owner.GetBrowseView();
  CThumbnailStrip* strip = m_owner.GetBrowseStrip();
  switch (id) {
    case kBrowseFitIn:
    case kBrowseActualSize:
      if (view != nullptr) view->SetFitMode(id == kBrowseFitIn);
      break;
    case kBrowseZoomOut:
    case kBrowseZoomIn:
      if (view != nullptr) view->Zoom(id == kBrowseZoomIn);
      break;
    case kBrowseRotateLeft:
    case kBrowseRotateRight:
      // Returns before RefreshState, which would set the zoom and fit buttons from the view again
      // and undo SetEditorMode.
      if (m_editorOwner) {
        m_owner.RotateEditorPicture(id == kBrowseRotateLeft);
        return TRUE;
      }
      if (view != nullptr) view->Rotate(id == kBrowseRotateLeft);
      RefreshState();
      if (strip != nullptr) strip->Invalidate(FALSE);  // it shows the rebuilt thumbnail
      return TRUE;
    case kBrowsePrev:
      // A negative id means there is no neighbour on that side, so a command arriving at the end
      // of the strip does nothing.
      if (strip != nullptr && strip->GetPrevId() >= 0) strip->Step(true);
      if (m_editorOwner) return TRUE;
      break;
    case kBrowseNext:
      if (strip != nullptr && strip->GetNextId() >= 0) strip->Step(false);
      if (m_editorOwner) return TRUE;
      break;
    default:
      break;
  }
  RefreshState();
  return TRUE;
}

// The page is registered before its controls, which are added in table order; a button the layout
// lacks is skipped.
void CPictureBrowseTool::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const ToolRow& row : kBrowseButtons) {
    if (CWindow* button = GetLayout().FindButton(row.name))
      focus.AddControl(this, button, GetLayout().FindButtonElement(row.name));
  }
}

// ---- slide-show bar -------------------------------------------------------------------------------

CPictureEnjoyTool::CPictureEnjoyTool(IThumbnailStripOwner& owner)
    : CGraphWnd("PictureEnjoyTool", EnjoyTable()), m_owner(owner) {}

void CPictureEnjoyTool::SetButtonEnabled(UINT id, bool enabled) { EnableElement(GetLayout(), id, enabled); }

bool CPictureEnjoyTool::IsButtonEnabled(UINT id) const { return ElementEnabled(GetLayout(), id); }

// With no slide-show window both buttons are disabled.
void CPictureEnjoyTool::RefreshTimeButtons() {
  bool decrease = false;
  bool increase = false;
  if (ISlideShowWindow* show = m_owner.GetSlideShowWindow()) show->GetTimeButtonState(&decrease, &increase);
  SetButtonEnabled(kEnjoyDecTime, decrease);
  SetButtonEnabled(kEnjoyIncTime, increase);
}

BOOL CPictureEnjoyTool::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (id < kEnjoySetting || id > kEnjoyEffectSwitch) return CGraphWnd::OnCommand(wParam, lParam);
  ISlideShowWindow* show = m_owner.GetSlideShowWindow();
  // The command still counts as handled when there is no show to act on.
  if (show == nullptr) return TRUE;
  switch (id) {
    case kEnjoySetting:
      // Auto-hide is held off until the dialog returns, so the window carrying this bar does not
      // slide away beneath it. The effect switch is reset only if the dialog reports true, and the
      // time buttons are refreshed because the settings may have changed.
      m_owner.SuspendAutoHide(true);
      show->PausePlayback();
      show->PauseMusic();
      if (show->RunSettingsDialog(this)) show->ResetEffectSwitched();
      m_owner.SuspendAutoHide(false);
      show->ResumePlayback();
      RefreshTimeButtons();
      break;
    case kEnjoyDecTime:
    case kEnjoyIncTime:
      // The step can reach or leave a limit, so both time buttons are read again from the show.
      show->ChangeTime(id == kEnjoyIncTime);
      RefreshTimeButtons();
      break;
    case kEnjoyEffectSwitch:
      show->EffectSwitch();
      break;
    default:
      break;
  }
  return TRUE;
}

void CPictureEnjoyTool::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  for (const ToolRow& row : kEnjoyButtons) {
    if (CWindow* button = GetLayout().FindButton(row.name))
      focus.AddControl(this, button, GetLayout().FindButtonElement(row.name));
  }
}
