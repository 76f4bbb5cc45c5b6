// The burn manager window's disc check over the real engine: a pseudo
// DVD+R holding a session written by xorriso is offered for adding to;
// Yes imports it through the disc-loading dialog (the files on the disc
// become imported nodes the list shows), No leaves the project empty, a
// blank disc asks nothing; another disc afterwards takes the imported
// nodes out again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "burning/jobs/burn_manager.h"
#include "burning/manager/views/burn_manager_wnd.h"
#include "burning/manager/views/burn_manager_wnd_disc_check.h"
#include "burning/manager/views/data_cd_view.h"
#include "burning/project/burn_node.h"
#include "components/burnengine/tallyra.h"
#include "platform/win/tests/message_box_recorder.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/skin_resources.h"
#include "testing/build_paths.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::CommandOutput;

namespace {

// Compared with the recorded box text by plain equality, so the missing space after "data." and
// the line breaks are part of what is expected.
const char* const kAddToDisc =
    "The disc contains existing data.Would you like to add \nadditional data to the disc?\nClick Yes to add "
    "additional data to the disc.\nClick No to insert a new disc.";

class BurnManagerDiscCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTallyraClass();
    SetSkinFolder(CORVALA_UI_DIR);
    SetSkinTextLoader(&LoadResStringInto);
    dir = corvala::testing::MakeTempDir("burn_disc_check");
    disc = dir / "disc.img";
    ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+R=" + disc.string()).c_str(), 1);
    ASSERT_TRUE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 500}));
    manager.CreateMembers();
    CBurnDeviceManager* devices = manager.GetDevices();
    // The variable naming the disc image is set before this call, so it is already in place when
    // the recorders are enumerated.
    ASSERT_EQ(devices->EnumRecorders(0), S_OK);
    RecorderInfo info;
    // The index runs until GetRecorderInfo returns false; the recorder at drive letter Z becomes
    // the selected one.
    for (int i = 0; devices->GetRecorderInfo(i, &info); ++i) {
      if (info.driveLetter == 'Z') devices->SelectRecorder(i);
    }
    window = std::make_unique<CBurnManagerWnd>();
    // The project is made inside the manager and only handed on to the window, so the window, the
    // disc check and the tests all work on the same one.
    window->SetProjectMaker([this](int kind) {
      manager.NewTaskProject(kind);
      return manager.GetBurnProject();
    });
    // window.get() is evaluated when the check runs, not when the lambda is made.
    window->SetDiscCheck([this] { return CheckDiscForImport(manager, window.get()); });
    const RECT rect{0, 0, 800, 500};
    ASSERT_TRUE(window->Create(&host, WS_CHILD | WS_VISIBLE, &rect));
  }
  void TearDown() override {
    // The window goes first, while the manager its callbacks use and the disc image still exist.
    window.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  // Maps the contents of "old" onto the disc's root, which gives two top-level entries, old.txt
  // and Photos; beach.jpg lies one level down.
  void WriteSession() {
    fs::create_directories(dir / "old" / "Photos");
    std::ofstream(dir / "old" / "old.txt") << "an earlier session\n";
    std::ofstream(dir / "old" / "Photos" / "beach.jpg") << std::string(5000, 'b');
    CommandOutput("xorriso -outdev stdio:" + disc.string() + " -map " + (dir / "old").string() + " / -commit");
  }
  std::vector<std::string> RootNames() {
    std::vector<std::string> names;
    CBurnNode* root = manager.GetBurnProject()->GetRootNode();
    for (unsigned i = 0; i < root->GetChildCount(); ++i) names.push_back(root->GetChild(i)->GetName(0));
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  fs::path disc;
  CBurnManager manager;
  CWindow host;
  std::unique_ptr<CBurnManagerWnd> window;
};

TEST_F(BurnManagerDiscCheckTest, ADiscHoldingASessionIsOfferedForAdding) {
  // boxes lists the exact texts in order; rootNodes counts top-level nodes only, so the imported
  // session gives 2 although it holds two files and a folder.
  struct Case {
    const char* name;
    bool session;
    int answer;
    std::vector<std::string> boxes;
    int imported;
    std::size_t rootNodes;
  };
  const Case cases[] = {
      {"blank disc: nothing asked", false, IDYES, {}, 0, 0},
      {"No: a new disc", true, IDNO, {kAddToDisc}, 0, 0},
      {"Yes: the session is imported", true, IDYES, {kAddToDisc}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without an image, so the Yes case does not write onto the session left by
    // the No case.
    fs::remove(disc);
    if (c.session) WriteSession();
    else std::ofstream(disc).close();
    std::vector<std::string> boxes;
    // Icon bits do not disturb the test: MB_YESNO with MB_ICONQUESTION is 0x24, and 0x24 & 4 is 4,
    // so the case's answer is returned; a plain OK box gives 0 and gets IDOK.
    CMessageBoxRecorder recorder(boxes, [&](UINT type) { return (type & MB_YESNO) == MB_YESNO ? c.answer : IDOK; });
    window->SetProjectType(37);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(window->HasImportedSession(), c.imported);
    // Fetched after SetProjectType, because the project maker creates a new project there. The
    // pointer is used again after RefreshDisc, which therefore has to keep this root node.
    CBurnNode* root = manager.GetBurnProject()->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), c.rootNodes);
    if (!c.imported) continue;
    for (unsigned i = 0; i < root->GetChildCount(); ++i) EXPECT_TRUE(root->GetChild(i)->GetFlags() & kNodeImported);
    EXPECT_EQ(RootNames().size(), 2u);
    // The list shows the disc's root.
    EXPECT_EQ(window->GetDataView().GetItemCount(), 2);

    // Another (blank) disc: the imported nodes go.
    fs::remove(disc);
    std::ofstream(disc).close();
    // The root held nothing but imported nodes, so taking them out must leave both the project and
    // the list empty.
    window->RefreshDisc();
    EXPECT_EQ(window->HasImportedSession(), 0);
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(window->GetDataView().GetItemCount(), 0);
  }
}

}  // namespace
