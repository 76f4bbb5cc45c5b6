/*
 * Builds two drop-down lists, one of picture durations and one of transitions, and carries the
 * choices to and from the project's HighMAT document. Each list entry holds a number beside its
 * text, and loading and saving work on that number, so the wording of an entry does not matter.
 * The lists count in whole seconds while the document counts in milliseconds, so the factor of
 * 1000 is applied on both ways. The lists must be filled before the document's choice is looked up
 * in them. Nothing reaches the document until SaveToProject runs.
 */
#include "burning/pages/subpages/slide_show_page.h"

#include <string>
#include <vector>

#include "burning/pages/subpages/sub_page_support.h"
#include "burning/project/burn_project.h"
#include "burning/project/highmat_document.h"
#include "imaging/model/image_buffer.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/focus_manager.h"

namespace {

// What a HighMAT document holds before any page saved into it.
constexpr std::int32_t kUntouchedDuration = 3;
constexpr std::uint16_t kUntouchedTransition = 255;

// The table is static because the returned pointer leads into its storage and must outlive this
// call; pages made later get the same rows.
const GraphControlRow* SlideShowTable() {
  static std::vector<GraphControlRow> table;
  return MakeSubPageTable(table, {{"Info", 3, 0, 0, 0, 0, 0},
                                  {"Rect_DurationCombo", 4, 0, 0, 0, 0, 0},
                                  {"Rect_Duration", 4, 0, 0, 0, 0, 0},
                                  {"Rect_TransitionCombo", 4, 0, 0, 0, 0, 0},
                                  {"Rect_Transition", 4, 0, 0, 0, 0, 0}});
}

// Searches by the stored number and gives the entry's index, or -1 when no entry holds it.
int FindValue(const CGraphCombo& combo, std::int32_t value) {
  for (int i = 0; i < combo.GetCount(); ++i) {
    if (combo.GetItemValue(i) == value) return i;
  }
  return -1;
}

}  // namespace

CCreateHighMATSlideShow::CCreateHighMATSlideShow(CBurnProject& project)
    : CGraphWnd("CreateHighMATSlideShow", SlideShowTable()), m_project(project), m_font(SubPageFont(-11, 0)) {}

// The lists' windows are children of the page's window, so they are destroyed and released before
// it goes.
CCreateHighMATSlideShow::~CCreateHighMATSlideShow() {
  for (auto* list : {&m_durationList, &m_transitionList}) {
    if (*list && (*list)->GetSafeHwnd() != nullptr) (*list)->DestroyWindow();
    list->reset();
  }
  DestroyWindow();
}

// A missing layout rectangle or a list that cannot be made returns -1, which makes the creation of
// the window fail.
int CCreateHighMATSlideShow::OnCreate(const CREATESTRUCT& create) {
  if (CGraphWnd::OnCreate(create) < 0) return -1;
  RECT duration{};
  if (!GetLayout().FindRect("Rect_DurationCombo", &duration)) return -1;
  // The lists take a larger font than the labels.
  const LOGFONT listFont = SubPageFont(-12, 0);
  m_durationList = MakeSubPageCombo(this, duration, kDurationListId, listFont);
  if (!m_durationList) return -1;
  RECT transition{};
  if (!GetLayout().FindRect("Rect_TransitionCombo", &transition)) return -1;
  m_transitionList = MakeSubPageCombo(this, transition, kTransitionListId, listFont);
  if (!m_transitionList) return -1;
  // The entry's value is the transition number itself, 0 to 8, and its text id follows from it:
  // number 8 takes text 13129 + 8 = 13137.
  for (int i = 0; i < kTransitionCount; ++i) {
    const int entry = m_transitionList->AddItem(nullptr, LoadResString(kFirstTransitionText + static_cast<UINT>(i)));
    m_transitionList->SetItemValue(entry, i);
  }
  m_transitionList->SetCurSel(0);
  const std::string second = LoadResString(kSecondText);
  for (int seconds = kShortestSeconds; seconds <= kLongestSeconds; ++seconds) {
    const int entry = m_durationList->AddItem(nullptr, std::to_string(seconds) + " " + second);
    m_durationList->SetItemValue(entry, seconds);
  }
  m_durationList->SetCurSel(0);
  // Comes last because it searches the filled lists and overrides the first entries selected
  // above.
  SelectDocumentChoice();
  return 0;
}

void CCreateHighMATSlideShow::SelectDocumentChoice() {
  // A page made again shows what the last Burn saved; the untouched values
  // leave "Cut" and 5 seconds.
  auto* document = dynamic_cast<CHighMATDocument*>(m_project.GetHighMatDocument());
  if (document == nullptr) return;
  if (document->GetTransition() != kUntouchedTransition) {
    const int entry = FindValue(*m_transitionList, document->GetTransition());
    if (entry >= 0) m_transitionList->SetCurSel(entry);
  }
  // 8000 ms gives 8, which stands at entry 3 of a list starting at 5. A duration outside the list,
  // such as 20000 ms, finds no entry and leaves 5 seconds selected.
  if (document->GetSlideDuration() != kUntouchedDuration) {
    const int entry = FindValue(*m_durationList, document->GetSlideDuration() / 1000);
    if (entry >= 0) m_durationList->SetCurSel(entry);
  }
}

void CCreateHighMATSlideShow::SaveToProject() {
  auto* document = dynamic_cast<CHighMATDocument*>(m_project.GetHighMatDocument());
  // The lists are null until OnCreate has made them, so a page without its window saves nothing.
  if (document == nullptr || !m_durationList || !m_transitionList) return;
  const int transition = m_transitionList->GetCurSel();
  const int duration = m_durationList->GetCurSel();
  if (transition >= 0) document->SetTransition(static_cast<std::uint16_t>(m_transitionList->GetItemValue(transition)));
  if (duration >= 0) document->SetSlideDuration(m_durationList->GetItemValue(duration) * 1000);
}

void CCreateHighMATSlideShow::OnPaint(CDC& dc) {
  CGraphWnd::OnPaint(dc);
  DrawSubPageLabels(dc, GetLayout(), m_font, m_labelColour,
                    {{"Rect_Duration", kDurationText}, {"Rect_Transition", kTransitionText}});
}

void CCreateHighMATSlideShow::RegisterFocus() {
  CGraphFocusManager& focus = GetGraphFocusManager();
  focus.RegisterPage(this, TRUE);
  // The order here is the Tab order; a list without a window is left out.
  for (CGraphCombo* list : {m_durationList.get(), m_transitionList.get()}) {
    if (list != nullptr && list->GetSafeHwnd() != nullptr) focus.AddControl(this, list, list);
  }
}
