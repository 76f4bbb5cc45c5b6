// The burning status dialog running burns on the engine's pseudo-drives:
// a data project written to a blank DVD+RW to "Finished" (the disc's files
// read back with xorriso), two copies with the next-disc prompt between
// them, No after the first of three copies, and an image file target.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/disc_prompts.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "components/burnengine/tallyra.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/tests/message_box_recorder.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;

namespace {

std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class BurningStatusDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir("burn_status");
    fs::create_directories(dir / "src" / "Photos");
    std::ofstream(dir / "src" / "notes.txt") << "written by the status dialog\n";
    std::ofstream(dir / "src" / "Photos" / "beach.jpg") << std::string(50000, 'b');
  }
  void TearDown() override {
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  void UseDisc(const std::string& medium, bool blank = true) {
    disc = dir / "disc.img";
    if (blank) std::ofstream(disc).close();
    ::setenv("CORVALA_EXTRA_RECORDERS", (medium + "=" + disc.string()).c_str(), 1);
    manager.CreateMembers();
    manager.NewTaskProject(kBurnKindData);
    CBurnDeviceManager* devices = manager.GetDevices();
    ASSERT_EQ(devices->EnumRecorders(0), S_OK);
    RecorderInfo info;
    for (int i = 0; devices->GetRecorderInfo(i, &info); ++i) {
      if (info.driveLetter == 'Z') devices->SelectRecorder(i);
    }
    CBurnProject* project = manager.GetBurnProject();
    project->SetDiscCapacity(4700);
    CBurnNode* added = nullptr;
    ASSERT_EQ(project->InsertNode(project->GetRootNode(), (dir / "src").string(), 0, nullptr, &added), S_OK);
    manager.GetOptions()->SetWriteFlags(1024 + 8);
    manager.GetOptions()->SetWriteSpeed(4);
    manager.GetOptions()->SetWorkFolder(dir.string());
  }
  // Runs the dialog; every box is answered by `answer`, and once the run
  // has ended (a box other than the next-disc question) OK is pressed.
  INT_PTR Run(CBurningStatusDlg& dialog, int nextDiscAnswer) {
    CMessageBoxRecorder recorder(boxes, [&](UINT type) {
      if ((type & MB_YESNO) == MB_YESNO) {
        // A new blank disc goes in for the next copy.
        if (nextDiscAnswer == IDYES) {
          std::error_code ignored;
          fs::remove(disc.string() + ".closed", ignored);
          std::ofstream(disc).close();
        }
        return nextDiscAnswer;
      }
      dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      return IDOK;
    });
    return dialog.Run();
  }

  fs::path dir;
  fs::path disc;
  CBurnManager manager;
  std::vector<std::string> boxes;
};

TEST_F(BurningStatusDlgTest, ABlankDvdPlusRwIsWrittenToFinished) {
  UseDisc("DVD+RW");
  CBurningStatusDlg dialog(nullptr, manager, "", 0, 0);
  EXPECT_EQ(Run(dialog, IDNO), IDOK);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  // The disc was ejected: its file moved aside.
  const fs::path written = disc.string() + ".ejected";
  ASSERT_TRUE(fs::exists(written));
  const std::string files = RunTool("xorriso -indev stdio:" + written.string() + " -find / -type f");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
  EXPECT_NE(files.find("beach.jpg"), std::string::npos) << files;
}

TEST_F(BurningStatusDlgTest, CopiesAskForTheNextDiscAndNoEndsWithTheCount) {
  UseDisc("DVD+RW");
  CBurningStatusDlg dialog(nullptr, manager, "", 0, 0);
  dialog.SetCopies(3);
  Run(dialog, IDNO);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Please insert the next disc",
                                             "Made 1 copies before the process was aborted."}));
  EXPECT_EQ(dialog.GetCopyNumber(), 1);
}

TEST_F(BurningStatusDlgTest, TwoCopiesOnTwoDiscs) {
  UseDisc("DVD+R");
  CBurningStatusDlg dialog(nullptr, manager, "", 0, 0);
  dialog.SetCopies(2);
  EXPECT_EQ(Run(dialog, IDYES), IDOK);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Please insert the next disc", "Burning process completed successfully."}));
  EXPECT_EQ(dialog.GetCopyNumber(), 2);
  const std::string files = RunTool("xorriso -indev stdio:" + disc.string() + ".ejected -find / -type f");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
}

TEST_F(BurningStatusDlgTest, CancelWhileATrackIsWrittenAborts) {
  // Enough data that the write is still on its track at the first poll.
  const fs::path big = dir / "src" / "big.bin";
  std::ofstream(big).close();
  fs::resize_file(big, 1500ULL * 1048576);
  UseDisc("DVD+RW");
  CBurningStatusDlg dialog(nullptr, manager, "", 0, 0);
  bool cancelled = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!cancelled && dialog.GetSafeHwnd() && dialog.GetDlgItemText(IDC_STATUS_LINE) == "Writing Track ...") {
      cancelled = true;
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATUS_CANCEL, 0), 0);
    }
  });
  watch.start();
  Run(dialog, IDNO);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(boxes, std::vector<std::string>{"Aborting burning process..."});
}

TEST_F(BurningStatusDlgTest, AUsedRewritableDiscIsErasedThenWritten) {
  fs::create_directories(dir / "old");
  std::ofstream(dir / "old" / "old.txt") << "an earlier session\n";
  disc = dir / "disc.img";
  RunTool("xorriso -outdev stdio:" + disc.string() + " -map " + (dir / "old").string() + " / -commit");
  ASSERT_NE(RunTool("xorriso -indev stdio:" + disc.string() + " -find / -type f").find("old.txt"), std::string::npos);
  UseDisc("DVD+RW", false);
  CBurningStatusDlg dialog(nullptr, manager, "", 0, 0);
  // The action prompt: Erase and Proceed both offered for a data project.
  bool eraseOffered = false;
  bool proceedOffered = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* ask = dynamic_cast<CBurnOptionDlg*>(WindowFromWidget(QApplication::activeModalWidget()));
    if (!ask || !ask->GetDlgItem(IDC_BURN_OPTION_ERASE)) return;
    watch.stop();
    eraseOffered = ask->GetDlgItem(IDC_BURN_OPTION_ERASE)->IsWindowEnabled() != 0;
    proceedOffered = ask->GetDlgItem(IDC_BURN_OPTION_PROCEED)->IsWindowEnabled() != 0;
    ask->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_OPTION_ERASE, 0), 0);
  });
  watch.start();
  EXPECT_EQ(Run(dialog, IDNO), IDOK);
  EXPECT_TRUE(eraseOffered);
  EXPECT_TRUE(proceedOffered);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  const std::vector<std::string>& phases = dialog.GetPhases();
  EXPECT_NE(std::find(phases.begin(), phases.end(), "Erasing finished"), phases.end());
  const std::string files = RunTool("xorriso -indev stdio:" + disc.string() + ".ejected -find / -type f");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
  EXPECT_EQ(files.find("old.txt"), std::string::npos) << files;
}

TEST_F(BurningStatusDlgTest, AnImageFileTarget) {
  UseDisc("DVD+RW");
  manager.GetDevices()->SelectRecorder(kImageRecorder);
  const fs::path image = dir / "out.iso";
  CBurningStatusDlg dialog(nullptr, manager, image.string(), 4, 0);
  EXPECT_EQ(Run(dialog, IDNO), IDOK);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  const std::string files = RunTool("xorriso -indev stdio:" + image.string() + " -find / -type f");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
}

TEST(BurningStatusTextsTest, FormatAndMethod) {
  EXPECT_EQ(CBurningStatusDlg::FormatText(kBurnKindData), "Data Disc");
  EXPECT_EQ(CBurningStatusDlg::FormatText(kBurnKindHighMat), "HighMAT CD");
  EXPECT_EQ(CBurningStatusDlg::FormatText(99), "Unknown");
  EXPECT_EQ(CBurningStatusDlg::MethodText(0x400 | 8), "Disc-At-Once");
  EXPECT_EQ(CBurningStatusDlg::MethodText(0x200 | 1), "Track-At-Once");
  EXPECT_EQ(CBurningStatusDlg::MethodText(0x500), "Session-At-Once");
}

}  // namespace
