// The write option controller against the burning engine's pseudo-drives:
// the speeds listed for the disc, the methods, the copies, the flags that
// PrepareWrite hands to the burn options, an unsupported medium ejected,
// the image recorder's file choice, and a boot floppy imaged before a
// bootable disc is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/output/write_option_ctrl.h"
#include "components/burnengine/tallyra.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/window/window.h"
#include "platform/win/tests/message_box_recorder.h"
#include "skin/controls/graph_combo.h"
#include "skin/pages/graph_button.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ComboTexts(const CGraphCombo& combo) {
  std::vector<std::string> texts;
  for (int i = 0; i < combo.GetCount(); ++i) texts.push_back(combo.GetLBText(i));
  return texts;
}

// Runs the controller with a real CBurnManager. Drives are described through environment variables
// and backed by files in a temporary folder, and both the file chooser and the message boxes are
// replaced by recorders, so nothing waits for a user.
class WriteOptionCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir("write_option");
    ASSERT_TRUE(parent.Create(nullptr, WS_POPUP, RECT{0, 0, 300, 200}));
    ASSERT_TRUE(copies.Create(&parent, WS_CHILD | WS_VISIBLE, RECT{0, 100, 40, 120}, 1400));
  }
  void TearDown() override {
    // The controller goes first, while the manager and the controls it uses still exist. The
    // variable is then cleared, since it belongs to the process and would otherwise give the next
    // test this drive.
    ctrl.reset();
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    fs::remove_all(dir);
  }
  // A pseudo-drive with the medium (blank), chosen as the current recorder;
  // an empty medium leaves the image recorder current.
  void Make(const std::string& medium, int kind) {
    if (!medium.empty()) {
      disc = dir / "disc.img";
      // Leaves an empty file, which the pseudo-drive presents as a blank disc.
      std::ofstream(disc).close();
      ::setenv("CORVALA_EXTRA_RECORDERS", (medium + "=" + disc.string()).c_str(), 1);
    } else {
      ::unsetenv("CORVALA_EXTRA_RECORDERS");
    }
    manager.CreateMembers();
    manager.NewTaskProject(kind);
    CBurnDeviceManager* devices = manager.GetDevices();
    // The drive variable has to be set or cleared before this point, because the recorders are
    // listed here.
    ASSERT_EQ(devices->EnumRecorders(0), S_OK);
    if (!medium.empty()) {
      RecorderInfo info;
      // Walks the recorders until GetRecorderInfo returns false. The pseudo-drive is recognised by
      // its letter Z, not by its position, which depends on the drives present.
      for (int i = 0; devices->GetRecorderInfo(i, &info); ++i) {
        if (info.driveLetter == 'Z') devices->SelectRecorder(i);
      }
      ASSERT_NE(devices->GetCurrentRecorder(), kImageRecorder);
    }
    method = std::make_unique<CGraphCombo>(1);
    speed = std::make_unique<CGraphCombo>(2);
    ASSERT_TRUE(method->CreateAt(&parent, WS_CHILD | CBS_DROPDOWNLIST, RECT{0, 0, 200, 20}, 1));
    ASSERT_TRUE(speed->CreateAt(&parent, WS_CHILD | CBS_DROPDOWNLIST, RECT{0, 30, 200, 50}, 2));
    // Accessors below name the first three: finalize, write and simulation, in the order
    // WriteOptionControls receives them.
    for (auto& button : buttons) button = std::make_unique<CGraphButton>();
    ctrl = std::make_unique<CWriteOptionCtrl>(
        manager, WriteOptionControls{method.get(), speed.get(), buttons[0].get(), buttons[1].get(), buttons[2].get(),
                                     &copies, buttons[3].get(), buttons[4].get()});
    // Takes the place of the file dialog: it notes what was proposed and gives back the prepared
    // answer. An empty answer acts as a cancelled dialog.
    ctrl->SetImageFileChooser([this](const std::string& proposed, const std::string& filter,
                                     const std::string& extension, std::string* out) {
      offered.push_back({proposed, filter, extension});
      if (answer.empty()) return false;
      *out = answer;
      return true;
    });
    ctrl->SetDocumentsFolder(dir.string());
    // Neither level of this path exists yet, so PrepareWrite has to create both.
    ctrl->SetWorkFolder((dir / "work" / "deeper").string());
    // Comes last because the lists depend on the selected recorder and the project kind. After it
    // the speed list is filled too, and an unsupported medium has already been reported.
    ctrl->FillMethodCombo();
  }
  CGraphButton& Finalize() { return *buttons[0]; }
  CGraphButton& Write() { return *buttons[1]; }
  CGraphButton& Simulation() { return *buttons[2]; }

  struct Offer {
    std::string proposed, filter, extension;
  };
  fs::path dir;
  fs::path disc;
  CBurnManager manager;
  CWindow parent;
  CEdit copies;
  std::unique_ptr<CGraphCombo> method;
  std::unique_ptr<CGraphCombo> speed;
  std::unique_ptr<CGraphButton> buttons[5];
  std::unique_ptr<CWriteOptionCtrl> ctrl;
  std::vector<Offer> offered;
  std::string answer;
  std::vector<std::string> boxes;
  // Writes into boxes, so boxes has to stay declared before it: created earlier and destroyed
  // later.
  CMessageBoxRecorder recorder{boxes};
};

TEST_F(WriteOptionCtrlTest, SpeedsOfTheDiscInTheRecorder) {
  struct Case {
    const char* medium;
    std::vector<std::string> speeds;
    const char* selectedText;
    std::uint32_t speed;
    bool simulation;
  };
  // The rates are multiples of 176 KB/S for CD, 1385 for DVD and 4496 for BD, for example 8 x 176
  // = 1408; the 2.4x row shows 3 x 1385 = 4155. The fastest speed is selected at first, and the
  // DVD+R offers no simulation.
  const Case cases[] = {
      {"CD-R", {"4x (704 KB/S)", "8x (1408 KB/S)", "16x (2816 KB/S)", "24x (4224 KB/S)"}, "24x ", 24, true},
      {"DVD+R", {"2.4x (4155 KB/S)", "4x (5540 KB/S)", "8x (11080 KB/S)"}, "8x ", 8, false},
      {"BD-R", {"2x (8992 KB/S)", "4x (17984 KB/S)"}, "4x ", 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    Make(c.medium, kBurnKindData);
    EXPECT_EQ(ComboTexts(*speed), c.speeds);
    EXPECT_EQ(SelectedSpeedText(), c.selectedText);
    EXPECT_EQ(manager.GetOptions()->GetWriteSpeed(), c.speed);
    EXPECT_EQ(Simulation().IsEnabled() != 0, c.simulation);
    EXPECT_TRUE(boxes.empty());
  }
  // The choice survives a refill.
  speed->SetCurSel(0);
  ASSERT_EQ(ctrl->FillSpeedCombo(), S_OK);
  EXPECT_EQ(speed->GetCurSel(), 0);
  EXPECT_EQ(manager.GetOptions()->GetWriteSpeed(), 2u);
}

TEST_F(WriteOptionCtrlTest, AMediumWithoutSpeedsIsEjectedAndWriteStops) {
  Make("DVD-RAM", kBurnKindData);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Unsupported media type!");
  // The pseudo-drive shows an eject by renaming its image file, which is how the tests see it and
  // how they put the disc back.
  EXPECT_TRUE(fs::exists(disc.string() + ".ejected"));
  // Put back in, the disc is checked again at Write: ejected, and Write stops.
  fs::rename(disc.string() + ".ejected", disc);
  // Removes the message from Make, so the comparison below sees just the two boxes of PrepareWrite
  // and their order.
  boxes.clear();
  EXPECT_EQ(ctrl->PrepareWrite(), 0);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Unsupported media type!", "Burning failed!"}));
  EXPECT_TRUE(fs::exists(disc.string() + ".ejected"));
}

TEST_F(WriteOptionCtrlTest, MethodsAndTheFlagsPrepared) {
  Make("CD-RW", kBurnKindData);
  EXPECT_EQ(ComboTexts(*method), (std::vector<std::string>{"Disc-At-Once", "Session-At-Once", "Track-At-Once"}));
  // Row 2 is Track-At-Once, the one method of the three that leaves the finalize choice to the
  // user.
  EXPECT_EQ(method->GetCurSel(), 2);
  EXPECT_TRUE(Write().GetCheck());
  EXPECT_TRUE(Finalize().IsEnabled());
  // Track-At-Once, a simulation, finalized.
  ctrl->SetSimulation(1);
  ctrl->ToggleFinalize();
  EXPECT_TRUE(Finalize().GetCheck());
  ASSERT_EQ(ctrl->PrepareWrite(), 1);
  // 521 is 512 + 8 + 1. Disc-At-Once without simulation gives 1024 + 8 further down: the 8 stays
  // while finalize is checked in both, and the 512 and the 1 are gone.
  EXPECT_EQ(manager.GetOptions()->GetWriteFlags(), 521u);
  EXPECT_EQ(ctrl->GetWriteTarget(), kWriteTargetDisc);
  // The options hold the folder with a closing slash, although SetWorkFolder was given none.
  EXPECT_EQ(manager.GetOptions()->GetWorkFolder(), (dir / "work" / "deeper").string() + "/");
  EXPECT_TRUE(fs::is_directory(dir / "work" / "deeper"));
  EXPECT_EQ(ctrl->GetSelectedSpeedText(), "24x ");
  // Disc-At-Once finalizes by itself.
  method->SetCurSel(0);
  // Has to follow a selection made in code, because this call brings the finalize box in line with
  // the method.
  ctrl->UpdateMethodOptions();
  EXPECT_TRUE(Finalize().GetCheck());
  EXPECT_FALSE(Finalize().IsEnabled());
  ctrl->SetSimulation(0);
  ASSERT_EQ(ctrl->PrepareWrite(), 1);
  EXPECT_EQ(manager.GetOptions()->GetWriteFlags(), 1024u + 8u);
  // Back to Track-At-Once: the finalize choice comes back.
  method->SetCurSel(2);
  ctrl->UpdateMethodOptions();
  EXPECT_TRUE(Finalize().IsEnabled());
  EXPECT_TRUE(Finalize().GetCheck());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WriteOptionCtrlTest, AudioWithCdTextOffersNoTrackAtOnce) {
  Make("CD-R", kBurnKindAudioCd);
  const std::string texts[6] = {"Title", "Artist", "", "", "", ""};
  // The text is added after Make has filled the list for a project without it, so the rows are
  // cleared and filled again. CD-Text is stored in the lead-in, which Track-At-Once does not let
  // the program supply.
  manager.GetBurnProject()->SetCdText(1, texts);
  method->ResetContent();
  ctrl->FillMethodCombo();
  EXPECT_EQ(ComboTexts(*method), (std::vector<std::string>{"Disc-At-Once", "Session-At-Once"}));
  // With Track-At-Once gone the selection falls on Disc-At-Once, and finalize is checked and
  // locked as for any Disc-At-Once write.
  EXPECT_EQ(method->GetCurSel(), 0);
  EXPECT_TRUE(Finalize().GetCheck());
  EXPECT_FALSE(Finalize().IsEnabled());
}

TEST_F(WriteOptionCtrlTest, Copies) {
  Make("CD-R", kBurnKindData);
  // Sets the text and then reports the edit, so the controller sees each entry as if it had been
  // typed.
  auto type = [&](const char* text) {
    copies.SetWindowText(text);
    ctrl->OnCopiesEdited();
  };
  type("5");
  EXPECT_EQ(ctrl->GetCopies(), 5);
  // An entry of 0 is refused and the last good number put back, while a leading zero is merely
  // removed: "05" becomes "5".
  type("0");
  EXPECT_EQ(copies.GetWindowText(), "5");
  EXPECT_EQ(ctrl->GetCopies(), 5);
  type("05");
  EXPECT_EQ(copies.GetWindowText(), "5");
  ctrl->AddCopy();
  EXPECT_EQ(copies.GetWindowText(), "6");
  EXPECT_EQ(ctrl->GetCopies(), 6);
  // The upper end: 98 goes to 99, and a further step leaves it there.
  type("98");
  ctrl->AddCopy();
  EXPECT_EQ(ctrl->GetCopies(), 99);
  ctrl->AddCopy();
  EXPECT_EQ(copies.GetWindowText(), "99");
  // The lower end works the same way: 2 goes to 1 and stays.
  type("2");
  ctrl->MinusCopy();
  EXPECT_EQ(ctrl->GetCopies(), 1);
  ctrl->MinusCopy();
  EXPECT_EQ(copies.GetWindowText(), "1");
  // Left empty: it shows 1 again, and the next AddCopy only restores that.
  type("");
  ctrl->OnCopiesChanged();
  EXPECT_EQ(copies.GetWindowText(), "1");
  type("1");
  // This step is used up by the restore after the empty entry, so the text stays at 1 and only the
  // second step reaches 2.
  ctrl->AddCopy();
  EXPECT_EQ(copies.GetWindowText(), "1");
  ctrl->AddCopy();
  EXPECT_EQ(copies.GetWindowText(), "2");
  // An empty edit at Write is refused.
  type("");
  // An empty text is tolerated while editing but not at Write, where PrepareWrite returns 0 after
  // showing the allowed range.
  ASSERT_EQ(ctrl->PrepareWrite(), 0);
  EXPECT_EQ(boxes.back(), "Please enter an integer between 1 and 99.");
}

TEST_F(WriteOptionCtrlTest, TheImageRecorderAsksForTheImageFile) {
  struct Case {
    int kind;
    const char* answer;
    int result;
    int format;
    const char* filter;
    const char* extension;
  };
  // The format follows the extension of the chosen file, whatever its case: "out.ISO" gives 0 and
  // a .cue file 1. Audio is offered cue sheets only. The last row is a cancelled dialog, which
  // makes PrepareWrite return 0.
  const Case cases[] = {
      {kBurnKindData, "out.ISO", 1, 0, "ISO Image Files (*.iso)|*.iso|CUE Sheet Images (*.cue)|*.cue||", "iso"},
      {kBurnKindData, "out.cue", 1, 1, "ISO Image Files (*.iso)|*.iso|CUE Sheet Images (*.cue)|*.cue||", "iso"},
      {kBurnKindAudioCd, "songs.cue", 1, 1, "CUE Sheet Images (*.cue)|*.cue|", "cue"},
      {kBurnKindData, "", 0, 0, "ISO Image Files (*.iso)|*.iso|CUE Sheet Images (*.cue)|*.cue||", "iso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    offered.clear();
    // The folder must not be added to an empty answer, or the chooser would no longer report a
    // cancel.
    answer = c.answer[0] ? (dir / c.answer).string() : std::string();
    Make("", c.kind);
    EXPECT_EQ(ctrl->PrepareWrite(), c.result);
    ASSERT_EQ(offered.size(), 1u);
    // The proposal joins the documents folder with the name of a new project and leaves the
    // extension to the separate argument.
    EXPECT_EQ(offered[0].proposed, (dir / "untitled").string());
    EXPECT_EQ(offered[0].filter, c.filter);
    EXPECT_EQ(offered[0].extension, c.extension);
    if (c.result) {
      EXPECT_EQ(ctrl->GetWriteTarget(), kWriteTargetImage);
      EXPECT_EQ(ctrl->GetImageFormat(), c.format);
      EXPECT_EQ(ctrl->GetImageFile(), answer);
    } else {
      // The target changes to an image only once a file has been chosen.
      EXPECT_EQ(ctrl->GetWriteTarget(), kWriteTargetDisc);
    }
  }
}

TEST_F(WriteOptionCtrlTest, TheFloppyEmulationFollowsTheDriveHoldingTheFloppy) {
  // A: holds a 1.44 MB floppy; B: (examined last) a file of no floppy size.
  const fs::path a = dir / "a.img";
  const fs::path b = dir / "b.img";
  std::ofstream(a).close();
  // 1474560 bytes are 2880 sectors of 512, the exact size of a 1.44 MB floppy; the drive's file is
  // judged by its size.
  fs::resize_file(a, 1474560);
  std::ofstream(b).close();
  fs::resize_file(b, 1000);
  ::setenv("CORVALA_EXTRA_FLOPPIES", ("A=" + a.string() + ";B=" + b.string()).c_str(), 1);
  Make("CD-R", kBurnKindBootable);
  EXPECT_EQ(ctrl->FindFloppyDrives(), 1);
  // Must still be the value for the 1.44 MB floppy in A: although B: was looked at afterwards and
  // holds none.
  EXPECT_EQ(ctrl->GetFloppyEmulation(), 2);
  EXPECT_EQ(manager.GetBurnProject()->GetBootDrive(), "A");
  // The controller is not rebuilt here, so the second search has to look at the drives again; with
  // no floppy in either it returns -1.
  fs::resize_file(a, 1000);
  EXPECT_EQ(ctrl->FindFloppyDrives(), -1);
  ::unsetenv("CORVALA_EXTRA_FLOPPIES");
}

TEST_F(WriteOptionCtrlTest, ABootableProjectBootingFromAFloppyHasTheFloppyImaged) {
  // A 1.44 MB floppy in A: with a pattern that must come back byte for byte.
  const fs::path floppy = dir / "floppy.img";
  std::string bytes(1474560, '\0');
  // Adding the sector number i / 512 makes neighbouring sectors differ. 512 x 7 = 3584 is a
  // multiple of 256, so i * 7 alone would repeat the same bytes in each sector and a misplaced
  // sector would not show. With it, sector 0 starts with 0 and sector 1 with 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 512) & 0xFF);
  const fs::path work = dir / "work" / "deeper";
  const fs::path keep = dir / "keep";
  struct Case {
    const char* name;
    bool floppyIn;
    bool retain;
    bool keepFolderExists;
    bool imageBlocked;  // a folder already stands where the image goes
    int result;
    std::vector<std::string> boxes;
  };
  // A missing floppy or an image that cannot be made stops the write with 0. Failing to keep a
  // copy only shows a message, and PrepareWrite still returns 1.
  const Case cases[] = {
      {"no floppy", false, false, false, false, 0, {"There is no floppy disk in drive A:"}},
      {"imaged", true, false, false, false, 1, {}},
      {"imaged and kept", true, true, true, false, 1, {}},
      {"kept in a missing folder", true, true, false, false, 1, {"Failed to retain image file!"}},
      {"image cannot be made", true, false, false, true, 0, {"Failed to generate image!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // Both folders must be gone before each case: a leftover image, the blocking folder or an
    // existing keep folder would change the next result.
    fs::remove_all(dir / "work");
    fs::remove_all(keep);
    // Opening the stream cuts the file to nothing first, so each case gets exactly the full floppy
    // or the 1000 bytes that count as no floppy.
    std::ofstream(floppy, std::ios::binary) << (c.floppyIn ? bytes : std::string(1000, 'x'));
    ::setenv("CORVALA_EXTRA_FLOPPIES", ("A=" + floppy.string()).c_str(), 1);
    Make("CD-R", kBurnKindBootable);
    // Fetched again after each Make, which starts a new project; the boot settings below have to
    // be made on that one.
    CBurnProject* project = manager.GetBurnProject();
    project->SetBootFromFloppy(1);
    project->SetRetainBootImage(c.retain ? 1 : 0);
    project->SetBootImagePath(keep.string());
    if (c.keepFolderExists) fs::create_directories(keep);
    // A folder with the image's own name keeps the file from being created there.
    if (c.imageBlocked) fs::create_directories(work / "BOOT.img");
    EXPECT_EQ(ctrl->PrepareWrite(), c.result);
    EXPECT_EQ(boxes, c.boxes);
    // A stopped write leaves no image to compare.
    if (c.result == 0) continue;
    const CBurnProject::BootParameters boot = project->GetBootParameters();
    EXPECT_EQ(boot.imageFile, (work / "BOOT.img").string());
    EXPECT_EQ(boot.emulation, 2);  // 1.44 MB
    std::ifstream image(work / "BOOT.img", std::ios::binary);
    // Compares the whole image, length included. The plain == keeps a mismatch from printing both
    // 1.4 MB strings.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(image), std::istreambuf_iterator<char>()) == bytes);
    // The copy may exist only if it was asked for and its folder was there; PrepareWrite does not
    // create the folder.
    EXPECT_EQ(fs::exists(keep / "BOOT.img"), c.retain && c.keepFolderExists);
    if (fs::exists(keep / "BOOT.img")) {
      EXPECT_EQ(fs::file_size(keep / "BOOT.img"), bytes.size());
    }
  }
  ::unsetenv("CORVALA_EXTRA_FLOPPIES");
}

}  // namespace
