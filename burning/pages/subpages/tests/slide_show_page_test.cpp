// The HighMAT slide show tab: the lists' entries, the values Burn saves,
// and a page made again over a document that holds the last Burn's choice.

#include <string>

#include "burning/pages/subpages/slide_show_page.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"
#include "skin/controls/graph_combo.h"

namespace {

// Checks the slide show tab's two lists and how their selection travels to the HighMAT document
// and back. Creating a page fills the lists and selects entries from the document; SaveToProject
// writes the selection back, the transition as its entry number and the duration in milliseconds.
// Until that save the document keeps its earlier values, so a page made again shows what was last
// saved.
class SlideShowPageTest : public SubPageTest {};

TEST_F(SlideShowPageTest, ListsOfferFiveToFifteenSecondsAndNineTransitions) {
  auto project = MakeProject(kBurnKindHighMat);
  CCreateHighMATSlideShow page(*project);
  ASSERT_TRUE(Create(page));
  CGraphCombo& duration = *page.GetDurationList();
  CGraphCombo& transition = *page.GetTransitionList();
  ASSERT_EQ(duration.GetCount(), 11);
  EXPECT_EQ(duration.GetLBText(0), "5 Second");
  EXPECT_EQ(duration.GetLBText(10), "15 Second");
  // The entry's value is in seconds and starts at 5, so entry 10 stands for 5 + 10 = 15.
  EXPECT_EQ(duration.GetItemValue(10), 15);
  const char* names[] = {"Cut",           "Fade In/Fade Out", "Dissolve",           "Wipe From Top",
                         "Wipe From Bottom", "Wipe From Left", "Wipe From Right",    "Wipe Diagonal Left",
                         "Wipe Diagonal Right"};
  ASSERT_EQ(transition.GetCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(transition.GetLBText(i), names[i]);
    // Value and position are the same, so reordering the names would change which transition a
    // saved number selects.
    EXPECT_EQ(transition.GetItemValue(i), i);
  }
  EXPECT_EQ(duration.GetControlId(), static_cast<int>(CCreateHighMATSlideShow::kDurationListId));
  EXPECT_EQ(transition.GetControlId(), static_cast<int>(CCreateHighMATSlideShow::kTransitionListId));
}

TEST_F(SlideShowPageTest, BurnSavesTheTransitionAndMilliseconds) {
  struct Case {
    int transitionEntry;  // -1: untouched
    int durationEntry;
    int transition;
    int milliseconds;
  };
  const Case cases[] = {
      {-1, -1, 0, 5000},
      {8, 10, 8, 15000},
      {1, 3, 1, 8000},
  };
  for (const Case& c : cases) {
    // A new project for each case, so a choice saved by one can't become the starting selection of
    // the next.
    auto project = MakeProject(kBurnKindHighMat);
    CCreateHighMATSlideShow page(*project);
    ASSERT_TRUE(Create(page));
    if (c.transitionEntry >= 0) page.GetTransitionList()->SetCurSel(c.transitionEntry);
    if (c.durationEntry >= 0) page.GetDurationList()->SetCurSel(c.durationEntry);
    page.SaveToProject();
    EXPECT_EQ(HighMat(*project).GetTransition(), c.transition);
    // Entry 3 is 5 + 3 = 8 seconds, saved as 8000. Untouched lists save their first entries, 0 and
    // 5000.
    EXPECT_EQ(HighMat(*project).GetSlideDuration(), c.milliseconds);
  }
}

TEST_F(SlideShowPageTest, PageMadeAgainShowsTheSavedChoice) {
  auto project = MakeProject(kBurnKindHighMat);
  // A fresh document holds its untouched values: the page starts at Cut, 5 s.
  EXPECT_EQ(HighMat(*project).GetSlideDuration(), 3);
  EXPECT_EQ(HighMat(*project).GetTransition(), 255);
  {
    CCreateHighMATSlideShow page(*project);
    ASSERT_TRUE(Create(page));
    EXPECT_EQ(page.GetTransitionList()->GetCurSel(), 0);
    EXPECT_EQ(page.GetDurationList()->GetCurSel(), 0);
    page.GetTransitionList()->SetCurSel(5);
    page.GetDurationList()->SetCurSel(7);
    page.SaveToProject();
  }
  CCreateHighMATSlideShow again(*project);
  ASSERT_TRUE(Create(again));
  EXPECT_EQ(again.GetTransitionList()->GetCurSel(), 5);
  // Entry 7 was saved as (5 + 7) * 1000 = 12000 and must be turned back into entry 7 here.
  EXPECT_EQ(again.GetDurationList()->GetCurSel(), 7);
  // Burning without a change keeps the user's choice.
  again.SaveToProject();
  EXPECT_EQ(HighMat(*project).GetTransition(), 5);
  EXPECT_EQ(HighMat(*project).GetSlideDuration(), 12000);
}

}  // namespace
