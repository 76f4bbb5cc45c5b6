/*
 * Builds a skinned page with three radio buttons and a date and a time picker, where the user
 * chooses the date for written files. The base class creates the radios from a control table;
 * OnCreate then finds them by name, places the pickers in rectangles of the layout and hands
 * everything to a controller if the parent supplies a project. Radio clicks reach that controller
 * as mode 0, 1 or 2. The concrete pages at the end differ just in skin section and button ids.
 */
#include "burning/pages/file_date_page.h"

#include <vector>

#include "burning/manager/output/date_option_ctrl.h"
#include "burning/pages/write_sub_page.h"
#include "burning/project/burn_project.h"
#include "platform/ui/controls/date_time_picker.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/graph_button.h"

namespace {

constexpr unsigned kFileDateCaption = 12695;
constexpr COLORREF kDateCaptionColour = RGB(0, 0, 0);
// The index is the mode: the same order is used for the radios given to the controller and for the
// ids in OnCommand. The names must match the button rows of DateTable.
constexpr const char* kRadioNames[3] = {"OriginalDate", "CurrentDate", "SpecifyDate"};

// One table per section (the ids differ); kept for the windows' lifetime.
const GraphControlRow* DateTable(const FileDatePageIds& ids) {
  // The pointers handed out must stay valid. When the outer vector grows it moves the inner ones,
  // and a moved vector keeps its buffer, so earlier tables stay where they are.
  static std::vector<std::vector<GraphControlRow>> tables;
  for (const auto& table : tables) {
    // Row 2 is "OriginalDate", so its id serves as the key of the table. Two sections with the
    // same original id would share one table and get the wrong ids for the other radios.
    if (table.size() > 2 && table[2].controlId == ids.original) return table.data();
  }
  tables.emplace_back();
  return MakeGraphControlTable(tables.back(), {
                                                  {"Info", 3, 0, 0, 0, 0, 0},
                                                  {"Rect_FileDate", 4, 0, 0, 0, 0, 0},
                                                  {"OriginalDate", 0, ids.original, -1, 12696, 20, -1},
                                                  {"CurrentDate", 0, ids.current, -1, 12697, 20, -1},
                                                  {"SpecifyDate", 0, ids.specified, -1, 12698, 20, -1},
                                                  {"Rect_DateEdit", 4, 0, 0, 0, 0, 0},
                                                  {"Rect_TimeEdit", 4, 0, 0, 0, 0, 0},
                                              });
}

}  // namespace

// The table is made from the parameter, not from m_ids, because the base class is initialised
// before the members.
CFileDatePage::CFileDatePage(const FileDatePageIds& ids)
    : CGraphWnd(ids.section, DateTable(ids)),
      m_ids(ids),
      m_captionFont(CFont::CreateFontIndirect(WritePageFont(-12, FW_BOLD))) {}

// The controller goes first because it was given raw pointers to the pickers. The pickers' windows
// follow while their parent window still exists, and the page's own window comes last.
CFileDatePage::~CFileDatePage() {
  m_ctrl.reset();
  for (auto* picker : {&m_date, &m_time}) {
    // Creation may have stopped halfway: without "Rect_TimeEdit" the date picker exists and the
    // time picker is null.
    if (*picker && (*picker)->GetSafeHwnd()) (*picker)->DestroyWindow();
    picker->reset();
  }
  DestroyWindow();
}

// Returns -1, which fails the window's creation, when a radio, a rectangle or a picker is not
// available. The controller is made after all of these steps, so a failed creation leaves it null.
int CFileDatePage::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  CGraphButton* radios[3] = {};
  for (int i = 0; i < 3; ++i) {
    radios[i] = dynamic_cast<CGraphButton*>(GetLayout().FindButton(kRadioNames[i]));
    if (!radios[i]) return -1;
  }
  RECT date{};
  if (!GetLayout().FindRect("Rect_DateEdit", &date)) return -1;
  m_date = std::make_unique<CDateTimeCtrl>();
  if (!m_date->Create(this, WS_CHILD | WS_VISIBLE | DTS_UPDOWN, date, 0)) return -1;
  RECT time{};
  if (!GetLayout().FindRect("Rect_TimeEdit", &time)) return -1;
  m_time = std::make_unique<CDateTimeCtrl>();
  if (!m_time->Create(this, WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT, time, 0)) return -1;
  IWriteSubPageParent* parent = WriteSubPageParentOf(*this);
  CBurnProject* project = parent ? parent->GetWriteProject() : nullptr;
  // Without a project the tab shows its controls and saves nothing.
  if (!project) return 0;
  m_ctrl = std::make_unique<CDateOptionCtrl>(*project, radios[0], radios[1], radios[2], m_date.get(), m_time.get());
  m_ctrl->LoadFromProject();
  return 0;
}

void CFileDatePage::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  // The old font is selected back at the end, so the device context doesn't keep a font that this
  // page owns and will delete.
  CFont* previous = m_captionFont ? dc.SelectObject(m_captionFont.get()) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kDateCaptionColour);
  const WriteCaption caption{"Rect_FileDate", kFileDateCaption};
  DrawWriteCaptions(dc, GetLayout(), &caption, 1);
  if (m_captionFont) dc.SelectObject(previous);
}

// Turns a radio's id into its mode: in the MP3 page 9186 is ids[1], so mode 1. A click without a
// controller still counts as handled and does not reach the base class.
BOOL CFileDatePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = static_cast<int>(LOWORD(wParam));
  const int ids[3] = {m_ids.original, m_ids.current, m_ids.specified};
  for (int mode = 0; mode < 3; ++mode) {
    if (id != ids[mode]) continue;
    if (m_ctrl) m_ctrl->SetMode(mode);
    return TRUE;
  }
  return CGraphWnd::OnCommand(wParam, lParam);
}

void CFileDatePage::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // Adds the radios in mode order and skips one that is absent from the layout or has no window.
  for (const char* name : kRadioNames) {
    CWindow* button = GetLayout().FindButton(name);
    if (button && button->GetSafeHwnd()) focus.AddControl(this, button, GetLayout().FindButtonElement(name));
  }
}

// The original id, second in each list, must differ between classes because DateTable finds a
// section's table by it.
CCreateMP3Date::CCreateMP3Date() : CFileDatePage({"CreateMP3Date", 9185, 9186, 9187}) {}
CCreateDataCDDate::CCreateDataCDDate() : CFileDatePage({"CreateDataCDDate", 9275, 9276, 9277}) {}
CCreateBootableCDDate::CCreateBootableCDDate() : CFileDatePage({"CreateBootableCDDate", 9325, 9326, 9327}) {}
CCreateWMADate::CCreateWMADate() : CFileDatePage({"CreateWMADate", 9375, 9376, 9377}) {}
CCreateEnhanceDate::CCreateEnhanceDate() : CFileDatePage({"CreateEnhanceDate", 9425, 9426, 9427}) {}
CCreateMixModeCDDate::CCreateMixModeCDDate() : CFileDatePage({"CreateMixModeCDDate", 9475, 9476, 9477}) {}
