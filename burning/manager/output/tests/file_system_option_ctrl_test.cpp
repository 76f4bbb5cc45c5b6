// The file-system controller: the boxes as a project loads, the clicks'
// rules and the flags saved, the label keys, and the refresh after a change.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "burning/burn_services.h"
#include "burning/manager/output/file_system_option_ctrl.h"
#include "burning/project/burn_project.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window.h"
#include "skin/pages/graph_button.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Records the keepList argument of each call in order, so a test can check how often a refresh
// came and with which value.
struct Refresh : IFileSystemRefresh {
  void RefreshAfterFileSystemChange(bool keepList) override { calls.push_back(keepList); }
  std::vector<bool> calls;
};

class FileSystemOptionCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 100}));
    ASSERT_TRUE(label.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 20}, 1300));
  }
  // Builds a fresh project, set of buttons and controller, so no check state from one table case
  // reaches the next. The project gets its flags and session before LoadFromProject turns them
  // into checks; bluRay is captured by value in the callback handed to the controller.
  void Make(int kind, int flags, bool bluRay, int imported) {
    project = std::make_unique<CBurnProject>();
    project->SetKind(kind, "");
    project->SetFileSystemFlags(flags);
    project->SetImportedSession(imported, imported ? 1 : 0);
    for (auto& button : buttons) button = std::make_unique<CGraphButton>();
    ctrl = std::make_unique<CFileSystemOptionCtrl>(
        *project, [bluRay] { return bluRay; },
        FileSystemButtons{buttons[0].get(), buttons[1].get(), buttons[2].get(), buttons[3].get(), buttons[4].get(),
                          buttons[5].get(), buttons[6].get(), buttons[7].get()},
        &label);
    // Attached before the load, so a refresh made while loading is recorded as well; a test that
    // counts calls has to clear the list first.
    ctrl->SetRefresh(&refresh);
    ctrl->LoadFromProject();
  }
  CGraphButton& Iso() { return *buttons[0]; }
  CGraphButton& Joliet() { return *buttons[1]; }
  CGraphButton& Udf() { return *buttons[2]; }
  CGraphButton& Udf102() { return *buttons[3]; }
  CGraphButton& Udf15() { return *buttons[4]; }
  CGraphButton& Udf20() { return *buttons[5]; }

  CWindow parent;
  CEdit label;
  std::unique_ptr<CGraphButton> buttons[8];
  std::unique_ptr<CBurnProject> project;
  // Declared after the label, the buttons and the project it works on, so it is destroyed before
  // them.
  std::unique_ptr<CFileSystemOptionCtrl> ctrl;
  Refresh refresh;
};

TEST_F(FileSystemOptionCtrlTest, BoxesAsTheProjectLoads) {
  struct Case {
    const char* name;
    int kind;
    int flags;
    bool bluRay;
    int imported;
    bool iso, isoEnabled, joliet, jolietEnabled, udf, udfEnabled, versionsEnabled;
    int version;  // the checked version radio: 0, 1, 2 or -1 none
    int savedFlags;
  };
  // In these rows 0x1 is UDF, 0x2 ISO without Joliet and 0x4 ISO with Joliet, while 0x10, 0x20 and
  // 0x40 choose UDF 1.02, 1.5 and 2.0. So 0x25 is 0x4 + 0x1 + 0x20, and the Blu-ray data row goes
  // from 0x4 to 0x4 + 0x1 + 0x10 = 0x15.
  const Case cases[] = {
      {"ISO only", kBurnKindData, 0x2, false, 0, true, true, false, true, false, true, false, 0, 0x2},
      {"Joliet", kBurnKindData, 0x4, false, 0, true, true, true, true, false, true, false, 0, 0x4},
      {"Joliet and UDF 1.5", kBurnKindData, 0x25, false, 0, true, true, true, true, true, true, true, 1, 0x25},
      {"UDF 2.0 alone", kBurnKindData, 0x41, false, 0, false, true, false, false, true, true, true, 2, 0x41},
      {"Blu-ray drive adds UDF 1.02", kBurnKindData, 0x4, true, 0, true, true, true, true, true, true, true, 0, 0x15},
      {"Blu-ray drive, MP3 disc", kBurnKindMp3, 0x4, true, 0, true, true, true, true, false, true, false, 0, 0x4},
      {"bootable: no UDF", kBurnKindBootable, 0x5, false, 0, true, true, true, true, false, false, true, -1, 0x4},
      {"imported session", kBurnKindData, 0x4, false, 1, true, false, true, true, false, false, false, 0, 0x4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.kind, c.flags, c.bluRay, c.imported);
    EXPECT_EQ(Iso().GetCheck() != 0, c.iso);
    EXPECT_EQ(Iso().IsEnabled() != 0, c.isoEnabled);
    EXPECT_EQ(Joliet().GetCheck() != 0, c.joliet);
    EXPECT_EQ(Joliet().IsEnabled() != 0, c.jolietEnabled);
    EXPECT_EQ(Udf().GetCheck() != 0, c.udf);
    EXPECT_EQ(Udf().IsEnabled() != 0, c.udfEnabled);
    if (c.version >= 0) {
      EXPECT_EQ(Udf102().IsEnabled() != 0, c.versionsEnabled);
      EXPECT_EQ(Udf102().GetCheck() != 0, c.version == 0);
      EXPECT_EQ(Udf15().GetCheck() != 0, c.version == 1);
      EXPECT_EQ(Udf20().GetCheck() != 0, c.version == 2);
    } else {
      // With no version expected the radios must be both unchecked and disabled; versionsEnabled
      // is not read on this path.
      for (CGraphButton* radio : {&Udf102(), &Udf15(), &Udf20()}) {
        EXPECT_FALSE(radio->GetCheck());
        EXPECT_FALSE(radio->IsEnabled());
      }
    }
    // Loading also writes the adjusted flags back: the bootable row enters with 0x5 and must leave
    // the project with 0x4.
    EXPECT_EQ(project->GetFileSystemFlags(), c.savedFlags);
  }
}

TEST_F(FileSystemOptionCtrlTest, ClicksKeepIsoOrUdfAndSaveTheFlags) {
  Make(kBurnKindData, 0x2, false, 0);
  // ISO alone cannot be unchecked.
  ctrl->OnIsoClicked();
  EXPECT_TRUE(Iso().GetCheck());
  EXPECT_EQ(project->GetFileSystemFlags(), 0x2);
  // Joliet takes the place of the plain ISO bit, so 0x2 becomes 0x4 and not 0x6.
  ctrl->OnJolietClicked();
  EXPECT_EQ(project->GetFileSystemFlags(), 0x4);
  // UDF comes on with version 1.02 chosen: 0x4 + 0x1 + 0x10 = 0x15.
  ctrl->OnUdfClicked();
  EXPECT_TRUE(Udf().GetCheck());
  EXPECT_EQ(project->GetFileSystemFlags(), 0x15);
  // The argument 20 picks UDF 2.0 and 1 picks UDF 1.5. The old version bit is dropped each time,
  // so 0x15 becomes 0x45 and then 0x25.
  ctrl->SelectUdfVersion(20);
  EXPECT_EQ(project->GetFileSystemFlags(), 0x45);
  ctrl->SelectUdfVersion(1);
  EXPECT_EQ(project->GetFileSystemFlags(), 0x25);
  // Both checked: ISO goes, Joliet with it.
  ctrl->OnIsoClicked();
  EXPECT_FALSE(Iso().GetCheck());
  EXPECT_FALSE(Joliet().IsEnabled());
  EXPECT_EQ(project->GetFileSystemFlags(), 0x21);
  // UDF alone cannot be unchecked either.
  ctrl->OnUdfClicked();
  EXPECT_TRUE(Udf().GetCheck());
  // ISO has to come back before UDF may go. Joliet returns with it, which is why the flags end at
  // 0x4 and not at 0x2.
  ctrl->OnIsoClicked();
  ctrl->OnUdfClicked();
  EXPECT_FALSE(Udf().GetCheck());
  EXPECT_FALSE(Udf15().IsEnabled());
  EXPECT_EQ(project->GetFileSystemFlags(), 0x4);
  ctrl->SelectMode(1);
  EXPECT_EQ(project->GetMode2(), 1);
  ctrl->SelectMode(0);
  EXPECT_EQ(project->GetMode2(), 0);
  // Every change of the flags renamed the nodes and refreshed the window
  // without keeping its list.
  ASSERT_FALSE(refresh.calls.empty());
  // An empty list would pass this loop unnoticed, hence the check before it.
  for (bool keep : refresh.calls) EXPECT_FALSE(keep);
}

TEST_F(FileSystemOptionCtrlTest, ANewLabelRefreshesKeepingTheList) {
  Make(kBurnKindData, 0x4, false, 0);
  // Drops what Make recorded, so the single call expected below belongs to the new label.
  refresh.calls.clear();
  label.SetWindowText("Holiday 2026");
  ctrl->SaveToProject();
  EXPECT_EQ(project->GetName(), "Holiday 2026");
  EXPECT_EQ(refresh.calls, std::vector<bool>{true});
  // Without a window to refresh nothing is called.
  ctrl->SetRefresh(nullptr);
  label.SetWindowText("Other");
  // The name must still reach the project when there is nobody to notify.
  ctrl->SaveToProject();
  EXPECT_EQ(project->GetName(), "Other");
}

TEST(VolumeLabelKeysTest, ByFileSystems) {
  struct Case {
    // Unsigned, so 0xC3 stays 195 whatever the sign of char.
    unsigned c;
    int flags;
    unsigned result;
  };
  // A result of 0 refuses the key. Plain ISO (0x2) turns letters to upper case and refuses '-' and
  // the space, while Joliet or UDF leaves 'a' alone: 0x3 holds the ISO bit too but follows the
  // looser rule because UDF is there. Backspace (8) passes under both.
  const Case cases[] = {
      {'a', 0x2, 'A'}, {'Z', 0x2, 'Z'}, {'_', 0x2, '_'}, {'-', 0x2, 0},   {' ', 0x2, 0},   {8, 0x2, 8},
      {0xC3, 0x2, 0},  {'a', 0x4, 'a'}, {'-', 0x4, '-'}, {' ', 0x4, ' '}, {'*', 0x4, 0},   {':', 0x4, 0},
      {0xC3, 0x4, 0xC3}, {'?', 0x2, 0}, {'a', 0x3, 'a'}, {'a', 0x41, 'a'}, {8, 0x4, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CFileSystemOptionCtrl::LabelCharacter(c.c, c.flags), c.result) << c.c << " flags " << c.flags;
  }
}

}  // namespace
