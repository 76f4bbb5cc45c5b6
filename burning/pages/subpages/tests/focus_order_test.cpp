// The keyboard order each sub-page gives the focus manager: Tab walks the
// page's controls in this order (the write page asks a sub-page only while
// it is on show).

#include <string>
#include <vector>

#include "burning/manager/dialogs/context_menu_edit.h"
#include "burning/pages/subpages/cd_text_pages.h"
#include "burning/pages/subpages/file_info_pages.h"
#include "burning/pages/subpages/highmat_general_page.h"
#include "burning/pages/subpages/mpv_general_page.h"
#include "burning/pages/subpages/slide_show_page.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/focus_manager.h"

namespace {

class FocusOrderTest : public SubPageTest {
 protected:
  // The controls of the page Tab reaches from its first one, up to where
  // the ring leaves the page (other tests' pages may still be registered).
  static std::vector<CWindow*> Walk(CGraphWnd& page, CWindow* first) {
    CGraphFocusManager& focus = GetGraphFocusManager();
    page.RegisterFocus();
    focus.SetFocusControl(&page, first);
    std::vector<CWindow*> order{focus.GetFocusControl()};
    for (int step = 0; step < 30; ++step) {
      focus.FocusNext(FALSE);
      CWindow* control = focus.GetFocusControl();
      if (control == nullptr || control == order.front() || control->GetParent() != &page) break;
      order.push_back(control);
    }
    return order;
  }
};

TEST_F(FocusOrderTest, EveryPageOffersItsControlsInOrder) {
  Write("p/MPVPlayer/player.htm", "x");
  const std::string program = (m_dir / "p").string();
  auto mpvProject = MakeProject(kBurnKindMpv);
  auto highMatProject = MakeProject(kBurnKindHighMat);
  auto audioProject = MakeProject(kBurnKindAudioCd);

  {
    CCreateMPVGeneral page(*mpvProject, program);
    ASSERT_TRUE(Create(page));
    CWindow* browse = page.GetLayout().FindButton("Browse");
    CWindow* addPlayer = page.GetLayout().FindButton("AddPlayer");
    EXPECT_EQ(Walk(page, page.GetMusicEdit()), (std::vector<CWindow*>{page.GetMusicEdit(), browse, addPlayer}));
  }
  {
    CCreateHighMATGeneral page(*highMatProject, program);
    ASSERT_TRUE(Create(page));
    CWindow* browse = page.GetLayout().FindButton("Browse");
    EXPECT_EQ(Walk(page, page.GetImageEdit()), (std::vector<CWindow*>{page.GetImageEdit(), browse}));
  }
  {
    CCreateMPVFileInfo page(*mpvProject);
    ASSERT_TRUE(Create(page));
    std::vector<CWindow*> expected{page.GetFileList()};
    for (int i = 0; i < CCreateMPVFileInfo::kEditCount; ++i) expected.push_back(page.GetEdit(i));
    EXPECT_EQ(Walk(page, page.GetFileList()), expected);
  }
  {
    CCreateHighMATFileInfo page(*highMatProject);
    ASSERT_TRUE(Create(page));
    std::vector<CWindow*> expected{page.GetFileList()};
    for (int i = 0; i < CCreateHighMATFileInfo::kEditCount; ++i) expected.push_back(page.GetEdit(i));
    EXPECT_EQ(Walk(page, page.GetFileList()), expected);
  }
  {
    CCreateHighMATSlideShow page(*highMatProject);
    ASSERT_TRUE(Create(page));
    EXPECT_EQ(Walk(page, page.GetDurationList()),
              (std::vector<CWindow*>{page.GetDurationList(), page.GetTransitionList()}));
  }
  {
    CCreateAudioCDAudio page(*audioProject);
    ASSERT_TRUE(Create(page));
    CWindow* writeCdText = page.GetLayout().FindButton("WriteCDText");
    // Switched off, the edits are disabled and Tab passes them by.
    EXPECT_EQ(Walk(page, writeCdText), (std::vector<CWindow*>{writeCdText}));
    page.SendMessage(WM_COMMAND, page.GetWriteCdTextId(), 0);
    std::vector<CWindow*> expected{writeCdText};
    for (int i = 0; i < CCdTextCtrl::kFieldCount; ++i) expected.push_back(page.GetEdit(i));
    EXPECT_EQ(Walk(page, writeCdText), expected);
  }
}

}  // namespace
