// The picture editor as the user sees it, against reviewed golden images:
// the page at its design size with the crop tool, the other panels with
// choices or sliders in their place, and the Save Image dialog at its own
// size. A control drawn over another, cut off or drawn
// in the wrong kind (a check box for an exclusive choice) fails.

#include <gtest/gtest.h>

#include <string>

#include "testing/ui/golden_image.h"
#include "testing/ui/program_look.h"
#include "viewers/editor/edit_operations.h"
#include "viewers/editor/fix_setting_dialog.h"
#include "viewers/editor/image_edit_wnd.h"
#include "viewers/editor/picture_saver.h"
#include "viewers/editor/tool_panels.h"
#include "viewers/picture/tests/viewer_test_support.h"

namespace {

class NoSaver : public IPictureSaver {
 public:
  bool IsOtherLibraryFile(const std::string&) override { return false; }
  int SavePicture(const char*, bool) override { return 1; }
};

class EditorGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_look = std::make_unique<ProgramLookScope>(CORVALA_UI_DIR);
    m_host.library = m_library.Get();
    const QColor colours[] = {QColor(200, 60, 40), QColor(70, 130, 200), QColor(60, 160, 80)};
    for (int i = 0; i < 3; ++i) m_ids.push_back(m_library.Add("e" + std::to_string(i) + ".jpg", 640, 480, colours[i]));
    m_host.nodeIds = m_ids;
  }
  void TearDown() override {
    m_page.reset();
    m_look.reset();
  }

  void Open() {
    m_page = std::make_unique<CImageEditWnd>(m_host);
    m_page->SetMediaId(m_ids[1]);
    ASSERT_TRUE(m_page->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 520}));
    PumpPending();
  }

  std::unique_ptr<ProgramLookScope> m_look;
  viewer_test::PictureLibrary m_library;
  viewer_test::FakeViewerHost m_host;
  std::vector<std::int32_t> m_ids;
  std::unique_ptr<CImageEditWnd> m_page;
};

TEST_F(EditorGoldenTest, ThePageWithTheCropPanelAndTheOtherChoicePanels) {
  Open();
  // The page with the crop tool: the canvas with its selection, the tool
  // column, the strip and the bars.
  m_page->SendMessage(WM_COMMAND, MAKEWPARAM(kEditToolFirst + 2, BN_CLICKED), 0);
  EXPECT_TRUE(WindowMatchesGolden(*m_page, "image_edit_crop"));
  // The other panels in their place (the rest of the page is the same).
  struct Tool {
    UINT command;
    int code;
    const char* golden;
  } tools[] = {{kEditToolFirst, kEditBrightness, "image_edit_brightness_panel"},
               {kEditToolFirst + 3, kEditResize, "image_edit_resize_panel"},
               {kEditToolFirst + 6, kEditGray, "image_edit_effects_panel"}};
  for (const Tool& tool : tools) {
    m_page->SendMessage(WM_COMMAND, MAKEWPARAM(tool.command, BN_CLICKED), 0);
    CEditToolPanel* panel = m_page->GetPanel(tool.code);
    ASSERT_NE(panel, nullptr) << tool.golden;
    EXPECT_TRUE(WindowMatchesGolden(*panel, tool.golden)) << tool.golden;
  }
}

TEST_F(EditorGoldenTest, TheSaveImageDialog) {
  // As the editor opens it: over the page, on the skin's colours.
  NoSaver saver;
  CFixSettingDialog dialog(saver, "/home/user/Pictures/harbour.jpg", kFixChoiceSuffix);
  ASSERT_TRUE(dialog.CreateModeless(nullptr));
  EXPECT_TRUE(WindowMatchesGolden(dialog, "save_image"));
}

}  // namespace
