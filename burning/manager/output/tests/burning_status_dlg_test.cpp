// The burning status dialog running burns on the engine's pseudo-drives
// (libburn stdio: drives over files, whose list the tests rewrite to swap
// media): a blank DVD+RW to "Finished" with the disc's files read back with
// xorriso; copies and the next-disc prompt; a data project spread over two
// small CD-Rs for two copies; the disc checks before the run (a written
// DVD-R, an audio project with a DVD in the drive, a Blu-ray disc);
// overburn and span choices; erase; cancel; failure reasons; simulation;
// the USB 1.1 speed question on a made-up sysfs tree; image file targets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "browser/dialogs/check_disc_dlg.h"
#include "burning/disc_size_table.h"
#include "burning/jobs/burn_manager.h"
#include "burning/manager/dialogs/disc_prompts.h"
#include "burning/manager/output/burning_status_dlg.h"
#include "burning/manager/output/disc_check_source.h"
#include "components/burnengine/tallyra.h"
#include "components/media/tests/media_test_files.h"
#include "platform/ui/window/window_qt.h"
#include "platform/win/tests/message_box_recorder.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace fs = std::filesystem;
using corvala::testing::CommandOutput;

namespace {

// One such megabyte is 512 sectors of 2,048 bytes, the figure behind the disc sizes in these
// tests.
constexpr std::uint64_t kMB = 1048576;

// Acts on every showing of a modal dialog of class T (once per showing);
// after a generous bound every modal widget is closed so that a test fails
// instead of hanging.
template <class T>
class DialogDriver {
 public:
  // Polls from construction on, so it has to be created before the call that opens the dialog and
  // must outlive it. The timer still fires inside the dialog's own modal loop, which is what lets
  // the test act while that call blocks.
  explicit DialogDriver(std::function<void(T&)> act) : m_act(std::move(act)) {
    m_clock.start();
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start();
  }
  int Count() const { return m_count; }

 private:
  void Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    // Forgetting the widget once another one, or none, is on top lets the next showing count
    // again, even if it reuses the same address.
    if (modal != m_seen) m_seen = nullptr;
    if (auto* dialog = dynamic_cast<T*>(WindowFromWidget(modal)); dialog && modal->isVisible() && !m_seen) {
      // Marked as seen before acting, because the action may run events and bring Tick back in for
      // the same dialog.
      m_seen = modal;
      ++m_count;
      m_act(*dialog);
      return;
    }
    // The 60 seconds run from the driver's construction, not from a dialog's showing.
    if (m_clock.elapsed() < 60000) return;
    m_timer.stop();
    // The limit of 16 ends the loop even if a widget refuses to close.
    for (int i = 0; i < 16 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
  }

  std::function<void(T&)> m_act;
  QWidget* m_seen = nullptr;
  QElapsedTimer m_clock;
  QTimer m_timer;
  int m_count = 0;
};

// Runs a real burn manager on one pseudo-drive whose medium is a file in a temporary folder.
// UseDisc prepares drive, project and options; SetupAndRun answers the boxes and swaps discs. An
// ejected disc is found under its name with ".ejected" added, and discs swapped out before the
// last are kept as written1.img, written2.img and so on.
class BurningStatusDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir("burn_status");
    fs::create_directories(dir / "src" / "Photos");
    std::ofstream(dir / "src" / "notes.txt") << "written by the status dialog\n";
    std::ofstream(dir / "src" / "Photos" / "beach.jpg") << std::string(50000, 'b');
    disc = dir / "disc.img";
    list = dir / "recorders.txt";
  }
  void TearDown() override {
    ::unsetenv("CORVALA_EXTRA_RECORDERS");
    // The variable is cleared above first, so a later test does not look for drives in a list that
    // is gone.
    fs::remove_all(dir);
  }
  // The pseudo-drive's medium ("DVD+RW", "CD-R:94720").
  void SetMedium(const std::string& medium) { std::ofstream(list) << medium << "=" << disc.string() << "\n"; }
  // A new blank disc in the drive (the earlier one and its closed mark go).
  void InsertBlank() {
    // The marks often do not exist; the error code keeps their removal from throwing.
    std::error_code ignored;
    fs::remove(disc.string() + ".closed", ignored);
    fs::remove(disc.string() + ".ejected", ignored);
    // Opening for output cuts the file to zero length, and an empty file is a blank disc to the
    // drive.
    std::ofstream(disc).close();
  }
  // Can be called again within a test, as the case loops do, and starts a new project each time.
  // Pass false for `blank` to keep content or a closed mark written beforehand, which InsertBlank
  // would delete. The list and the environment variable have to be in place before the recorders
  // are enumerated.
  void UseDisc(const std::string& medium, int kind = kBurnKindData, bool blank = true, bool addFiles = true) {
    SetMedium(medium);
    if (blank) InsertBlank();
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
    manager.CreateMembers();
    manager.NewTaskProject(kind);
    CBurnDeviceManager* devices = manager.GetDevices();
    // A failed ASSERT leaves only this function; the calling test still goes on.
    ASSERT_EQ(devices->EnumRecorders(0), S_OK);
    RecorderInfo info;
    for (int i = 0; devices->GetRecorderInfo(i, &info); ++i) {
      // The pseudo-drive is recognised by its letter Z, since other recorders, such as the image
      // recorder at index 0, may be listed too.
      if (info.driveLetter == 'Z') devices->SelectRecorder(i);
    }
    devices->RefreshDiscInfo(devices->GetCurrentRecorder());
    CBurnProject* project = manager.GetBurnProject();
    // Roomy enough for the small source folder; tests that need a tighter limit change it after
    // this call.
    project->SetDiscCapacity(4700);
    if (addFiles) Add(dir / "src");
    // 1024 is the Disc-At-Once bit; tests for other methods set the flags again after this call.
    manager.GetOptions()->SetWriteFlags(1024 + 8);
    manager.GetOptions()->SetWriteSpeed(4);
    manager.GetOptions()->SetWorkFolder(dir.string());
  }
  void Add(const fs::path& path) {
    CBurnProject* project = manager.GetBurnProject();
    CBurnNode* added = nullptr;
    // Inserts under the project's root, where a folder brings its content along.
    ASSERT_EQ(project->InsertNode(project->GetRootNode(), path.string(), 0, nullptr, &added), S_OK);
  }
  // A folder of sparse files of the sizes (MB).
  fs::path SparseFolder(const std::string& name, const std::vector<int>& sizes) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const fs::path file = folder / ("part" + std::to_string(i + 1) + ".bin");
      std::ofstream(file).close();
      // Growing an empty file writes no data, so projects of hundreds of megabytes are quick to
      // make and take little room where sparse files are supported.
      fs::resize_file(file, static_cast<std::uint64_t>(sizes[i]) * kMB);
    }
    return folder;
  }
  // Setup, then the dialog when Setup agreed. Every box is recorded; a
  // Yes/No box is answered by `yesNo` (IDYES swaps in a blank disc first);
  // any other box once the run is over presses OK.
  INT_PTR SetupAndRun(CBurningStatusDlg& dialog, int copies, int yesNo, int* setup = nullptr) {
    QObject alive;  // what is still queued when the run is over is dropped
    CMessageBoxRecorder recorder(boxes, [&](UINT type) {
      if ((type & MB_YESNO) == MB_YESNO) {
        // Relies on the recorder adding the box's text before it asks for the answer, so the last
        // entry is the box now open. Other Yes/No boxes get the answer without a disc swap.
        if (yesNo == IDYES && boxes.back() == "Please insert the next disc") {
          ++swapped;
          std::error_code ignored;
          // Keeps the finished disc for later checks. The last disc of a run is not followed by a
          // prompt and stays under its ".ejected" name. A failed rename is ignored, as with the
          // image writer, which leaves no such file.
          fs::rename(disc.string() + ".ejected", dir / ("written" + std::to_string(swapped) + ".img"), ignored);
          InsertBlank();
        }
        return yesNo;
      }
      // After the box the dialog shows its final status; then OK.
      QTimer::singleShot(0, &alive, [this, &dialog] {
        // A box shown while Setup has not yet made a window needs no OK.
        if (!dialog.GetSafeHwnd()) return;
        // The checks run before OK is posted, while the dialog and its controls still exist.
        if (onEnd) onEnd(dialog);
        dialog.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      });
      return IDOK;
    });
    const int prepared = dialog.Setup("8x ", copies);
    if (setup) *setup = prepared;
    // When Setup refuses, the dialog is not run and the result is the same as a cancel.
    return prepared ? dialog.Run() : IDCANCEL;
  }
  std::string FilesOn(const fs::path& image) {
    // Lists the paths of the regular files in the image. Error output is dropped, so an unreadable
    // image gives an empty or short list and the searches in it fail.
    return CommandOutput("xorriso -indev stdio:" + image.string() + " -find / -type f 2>/dev/null");
  }

  fs::path dir;
  fs::path disc;
  fs::path list;
  CBurnManager manager;
  std::vector<std::string> boxes;
  // Discs swapped in so far; it also numbers the kept images.
  int swapped = 0;
  // Optional look at the dialog in its final state, called just before OK is posted.
  std::function<void(CBurningStatusDlg&)> onEnd;
};

// Covers a whole run on one disc, the final texts of the dialog, its Details part and the files on
// the ejected disc.
TEST_F(BurningStatusDlgTest, ABlankDvdPlusRwIsWrittenToFinished) {
  UseDisc("DVD+RW");
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  // The details part: hidden at first, Details shows it and hides it again.
  std::vector<int> heights;
  std::vector<std::string> buttons;
  onEnd = [&](CBurningStatusDlg& shown) {
    // Three readings with two clicks between them: hidden, shown, hidden again.
    for (int i = 0; i < 3; ++i) {
      RECT window{};
      shown.GetWindowRect(&window);
      heights.push_back(window.bottom - window.top);
      buttons.push_back(shown.GetDlgItemText(IDC_STATUS_DETAILS));
      if (i < 2) shown.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATUS_DETAILS, 0), 0);
    }
    // Escape and the window system's close leave the dialog open.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(shown.GetWidget(), &escape);
    QCloseEvent close;
    QApplication::sendEvent(shown.GetWidget(), &close);
    // -1 means that no result was set, so neither event ended the dialog.
    EXPECT_EQ(shown.GetResult(), -1);
    EXPECT_TRUE(shown.GetWidget()->isVisible());
    EXPECT_EQ(shown.GetDlgItemText(IDC_STATUS_LINE), "Finished");
    EXPECT_EQ(shown.GetDlgItemText(IDC_STATUS_FORMAT), "Data Disc");
    EXPECT_EQ(shown.GetDlgItemText(IDC_STATUS_METHOD), "Disc-At-Once");
    // The speed comes from the option UseDisc set to 4, not from the "8x " text handed to Setup.
    EXPECT_EQ(shown.GetDlgItemText(IDC_STATUS_SPEED), "4x");
    EXPECT_EQ(shown.GetDlgItemText(IDC_STATUS_TRACKS), "1");
    EXPECT_NE(shown.GetDlgItemText(IDC_STATUS_RECORD_TO).find("Z:"), std::string::npos);
  };
  EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDOK);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  EXPECT_EQ(dialog.GetTitles(), std::vector<std::string>{"Burning Status - Copy : 1 / 1 - Disc : 1 / 1"});
  // The heights are read by index below, so a callback that did not run must stop the test here.
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_LT(heights[0], heights[1]);
  // Hiding the details has to restore the very height the dialog opened with.
  EXPECT_EQ(heights[0], heights[2]);
  EXPECT_EQ(buttons, (std::vector<std::string>{"Details >>", "<< Details", "Details >>"}));
  EXPECT_FALSE(BurnRunning());
  // The disc was ejected: its file moved aside.
  const std::string files = FilesOn(disc.string() + ".ejected");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
  EXPECT_NE(files.find("beach.jpg"), std::string::npos) << files;
}

// Three copies are asked for and the first prompt is answered No, so one disc is written and the
// closing box gives that count instead of success.
TEST_F(BurningStatusDlgTest, CopiesAskForTheNextDiscAndNoEndsWithTheCount) {
  UseDisc("DVD+RW");
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  SetupAndRun(dialog, 3, IDNO);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Please insert the next disc",
                                             "Made 1 copies before the process was aborted."}));
  // The copy number stays at the last one written and does not move on to the refused one.
  EXPECT_EQ(dialog.GetCopyNumber(), 1);
}

// One prompt lies between the two discs. The first ends up as written1.img through the swap, the
// second stays under the ejected name, and both must hold the files.
TEST_F(BurningStatusDlgTest, TwoCopiesOnTwoDiscs) {
  UseDisc("DVD+R");
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  EXPECT_EQ(SetupAndRun(dialog, 2, IDYES), IDOK);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Please insert the next disc", "Burning process completed successfully."}));
  EXPECT_EQ(dialog.GetTitles(), (std::vector<std::string>{"Burning Status - Copy : 1 / 2 - Disc : 1 / 1",
                                                          "Burning Status - Copy : 2 / 2 - Disc : 1 / 1"}));
  EXPECT_NE(FilesOn(dir / "written1.img").find("notes.txt"), std::string::npos);
  EXPECT_NE(FilesOn(disc.string() + ".ejected").find("notes.txt"), std::string::npos);
}

TEST_F(BurningStatusDlgTest, ADataProjectSpansTwoSmallCdsForTwoCopies) {
  // 200 MB on 185 MB discs: two discs a copy, four in all.
  UseDisc("CD-R:94720", kBurnKindData, true, false);
  // 94,720 sectors are 185 MB, so one 100 MB file fits on a disc but two do not.
  Add(SparseFolder("big", {100, 100}));
  CBurningStatusDlg dialog(nullptr, manager, 0, "", 0, 0);
  EXPECT_EQ(SetupAndRun(dialog, 2, IDYES), IDOK);
  EXPECT_EQ(dialog.GetDiscCount(), 2);
  // Four discs need three prompts: between the two discs of a copy, between the copies, and within
  // the second copy.
  EXPECT_EQ(boxes, (std::vector<std::string>{"Please insert the next disc", "Please insert the next disc",
                                             "Please insert the next disc",
                                             "Burning process completed successfully."}));
  EXPECT_EQ(dialog.GetTitles(), (std::vector<std::string>{"Burning Status - Copy : 1 / 2 - Disc : 1 / 2",
                                                          "Burning Status - Copy : 1 / 2 - Disc : 2 / 2",
                                                          "Burning Status - Copy : 2 / 2 - Disc : 1 / 2",
                                                          "Burning Status - Copy : 2 / 2 - Disc : 2 / 2"}));
  // Each disc holds one of the two files; each copy holds both.
  const std::vector<fs::path> written = {dir / "written1.img", dir / "written2.img", dir / "written3.img",
                                         disc.string() + ".ejected"};
  // The images are in writing order, so entries 0 and 1 belong to the first copy and 2 and 3 to
  // the second.
  for (int copy = 0; copy < 2; ++copy) {
    const std::string first = FilesOn(written[copy * 2]);
    const std::string second = FilesOn(written[copy * 2 + 1]);
    EXPECT_NE((first + second).find("part1.bin"), std::string::npos) << first << second;
    EXPECT_NE((first + second).find("part2.bin"), std::string::npos) << first << second;
    // True only if exactly one of the two files is on the copy's first disc; which one is left
    // open.
    EXPECT_TRUE((first.find("part1.bin") == std::string::npos) != (first.find("part2.bin") == std::string::npos))
        << first;
  }
}

TEST_F(BurningStatusDlgTest, AProjectLargerThanASmallCdSpansDiscsOfThatCdsSize) {
  // 8 MB of 1 MB files on a CD-R of 2,000 sectors: no file is larger than
  // the disc, and the discs are as large as the one in the recorder, not as
  // its type's 185 MB. (Track-At-Once: no overburn to offer.)
  UseDisc("CD-R:2000", kBurnKindData, true, false);
  // 512 is the Track-At-Once bit.
  manager.GetOptions()->SetWriteFlags(512 + 8);
  Add(SparseFolder("many", std::vector<int>(8, 1)));
  CBurningStatusDlg dialog(nullptr, manager, 0, "", 0, 0);
  EXPECT_EQ(SetupAndRun(dialog, 1, IDYES), IDOK);
  const int discs = dialog.GetDiscCount();
  // A 1 MB file takes 512 sectors, so at most three fit into 2,000 (1,536, while four need 2,048).
  // Eight files therefore need at least three discs; the file system's own sectors may push the
  // number up.
  EXPECT_GE(discs, 3);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Burning process completed successfully.");
  // One prompt before each disc except the first.
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Please insert the next disc"), discs - 1);
  // Every file on exactly one disc.
  std::string all;
  // All discs but the last were renamed by the swap; the last one is added from its ejected name.
  for (int n = 1; n < discs; ++n) all += FilesOn(dir / ("written" + std::to_string(n) + ".img"));
  all += FilesOn(disc.string() + ".ejected");
  for (int part = 1; part <= 8; ++part) {
    const std::string name = "/part" + std::to_string(part) + ".bin";
    const std::size_t first = all.find(name);
    EXPECT_NE(first, std::string::npos) << name << " in\n" << all;
    // A second hit after the first would mean that the file was written to two discs.
    EXPECT_EQ(all.find(name, first + 1), std::string::npos) << name << " twice in\n" << all;
  }
}

TEST_F(BurningStatusDlgTest, AWrittenDvdMinusRAsksForAnotherDisc) {
  // A closed DVD-R holding an earlier session cannot be written again.
  fs::create_directories(dir / "old");
  std::ofstream(dir / "old" / "old.txt") << "an earlier session\n";
  CommandOutput("xorriso -outdev stdio:" + disc.string() + " -map " + (dir / "old").string() + " / -commit");
  // The mark beside the image makes the drive report the disc as closed. UseDisc is then called
  // without blanking, which would remove both the mark and the session.
  std::ofstream(disc.string() + ".closed").close();
  UseDisc("DVD-R", kBurnKindData, false);
  DialogDriver<CCheckDiscDLg> prompt([&](CCheckDiscDLg& shown) {
    // The tray opened: a blank disc goes in and the frame reports it.
    EXPECT_TRUE(fs::exists(disc.string() + ".ejected"));
    // The new disc has to be in place before the message is posted, because the dialog looks at
    // the drive again when it arrives.
    InsertBlank();
    shown.PostMessage(kDiscChangedMessage, 0, 0);
  });
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  // The answer IDNO is not used for the exchange: the disc is changed through the prompt dialog,
  // not a Yes/No box, and the run goes on to success.
  EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDOK);
  EXPECT_EQ(prompt.Count(), 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  const std::string files = FilesOn(disc.string() + ".ejected");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
  // The old file's absence shows that the new disc was written and not the one first inserted.
  EXPECT_EQ(files.find("old.txt"), std::string::npos) << files;
}

// Only Setup is run, as the check of the medium happens there. The same prompt is either
// cancelled, which makes Setup return 0, or satisfied with a CD-R, which makes it return 1.
TEST_F(BurningStatusDlgTest, AnAudioProjectWithADvdInTheDrive) {
  struct Case {
    const char* name;
    bool insertCd;
    int setup;
  };
  for (const Case& c : {Case{"Cancel at the prompt ends the run", false, 0},
                        Case{"a CD-R put in lets the run go on", true, 1}}) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    UseDisc("DVD+R", kBurnKindAudioCd, true, false);
    DialogDriver<CCheckDiscDLg> prompt([&](CCheckDiscDLg& shown) {
      EXPECT_EQ(shown.GetDlgItemText(IDC_MEDIA_REQUIRED), "Blank CD-R CD-RW");
      if (!c.insertCd) {
        shown.PostMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return;
      }
      // The medium changes from DVD+R to CD-R in the drive list first; a blank file alone would
      // still be a DVD.
      SetMedium("CD-R");
      InsertBlank();
      shown.PostMessage(kDiscChangedMessage, 0, 0);
    });
    CBurningStatusDlg dialog(nullptr, manager, kDiscType80Min, "", 0, 0);
    CMessageBoxRecorder recorder(boxes);
    EXPECT_EQ(dialog.Setup("8x", 1), c.setup);
    EXPECT_EQ(prompt.Count(), 1);
    // The prompt is a dialog of its own, so no message box may appear in either case.
    EXPECT_EQ(boxes, std::vector<std::string>{});
  }
}

// The refusal must happen in Setup with a single box, and the busy state that was switched on has
// to be switched off again.
TEST_F(BurningStatusDlgTest, ABluRayDiscIsRefused) {
  UseDisc("BD-R");
  std::vector<bool> busy;
  int setup = -1;
  {
    BurningStatusHooks hooks;
    hooks.setBusy = [&](bool b) { busy.push_back(b); };
    CBurningStatusDlg hooked(nullptr, manager, kDiscTypeDvd, "", 0, 0, hooks);
    CMessageBoxRecorder recorder(boxes);
    // The dialog and the recorder end with this block, so the checks below see all that was
    // reported up to their destruction.
    setup = hooked.Setup("8x", 1);
  }
  EXPECT_EQ(setup, 0);
  EXPECT_EQ(boxes,
            std::vector<std::string>{"The current version of Tervel RodEdu Reriro does not support Blu-Ray Disc!"});
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

// The files of 100 and 91 MB make 97,792 sectors, 3,072 more than the disc's 94,720. Whether
// overburning is offered depends on the write method, and whether spanning is offered on the kind
// of project.
TEST_F(BurningStatusDlgTest, ACdAFewSectorsTooLarge) {
  // 94,720 sectors hold the disc; the project is about 3,000 sectors more.
  struct Case {
    const char* name;
    int kind;
    std::uint32_t method;
    UINT answer;          // the overburn dialog's button (0: it must not show)
    bool spanOffered;
    int setup;
    std::vector<std::string> boxes;
    bool overburn;
    int discs;
  };
  const std::string noSpace = "There is not enough space on the disc.\nPlease insert another disc...";
  const Case cases[] = {
      {"bootable, Disc-At-Once: write overburn", kBurnKindBootable, 1024, IDOK, false, 1, {}, true, 1},
      {"bootable, Disc-At-Once: cancel", kBurnKindBootable, 1024, IDCANCEL, false, 0, {}, false, 1},
      {"bootable, Track-At-Once: no overburn", kBurnKindBootable, 512, 0, false, 0, {noSpace}, false, 1},
      {"data, Disc-At-Once: span", kBurnKindData, 1024, IDC_OVERBURN_SPAN, true, 1, {}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    UseDisc("CD-R:94720", c.kind, true, false);
    Add(SparseFolder("over", {100, 91}));
    // Set after UseDisc, which would put the method back to Disc-At-Once.
    manager.GetOptions()->SetWriteFlags(c.method + 8);
    bool spanOffered = false;
    DialogDriver<COverBurnDlg> ask([&](COverBurnDlg& shown) {
      CWindow* span = shown.GetDlgItem(IDC_OVERBURN_SPAN);
      // Counts as offered only if the button exists, is visible and is enabled.
      spanOffered = span && span->IsWindowVisible() && span->IsWindowEnabled();
      shown.PostMessage(WM_COMMAND, MAKEWPARAM(c.answer, 0), 0);
    });
    CBurningStatusDlg dialog(nullptr, manager, 0, "", 0, 0);
    CMessageBoxRecorder recorder(boxes);
    EXPECT_EQ(dialog.Setup("8x", 1), c.setup);
    // With answer 0 the overburn dialog must not appear at all; otherwise it appears once.
    EXPECT_EQ(ask.Count(), c.answer ? 1 : 0);
    EXPECT_EQ(spanOffered, c.spanOffered);
    EXPECT_EQ(boxes, c.boxes);
    // 0x800 is the overburn flag, which is to be set only when the user agreed to overburn.
    EXPECT_EQ((manager.GetOptions()->GetWriteFlags() & 0x800) != 0, c.overburn);
    EXPECT_EQ(dialog.GetDiscCount(), c.discs);
    if (c.overburn) {
      // Agreeing also raises the project's capacity: 99,220 sectors over 512 give 193 MB, enough
      // for the 191 MB of files.
      EXPECT_EQ(manager.GetBurnProject()->GetDiscCapacity(), (94720 + 4500) / 512);
    }
    // The folder is made anew for each case.
    fs::remove_all(dir / "over");
  }
}

TEST_F(BurningStatusDlgTest, ASimulationOfThreeCopiesStopsAfterTheFirstDisc) {
  UseDisc("CD-R");
  // The added 1 turns the run into a simulation.
  manager.GetOptions()->SetWriteFlags(1024 + 8 + 1);
  CBurningStatusDlg dialog(nullptr, manager, kDiscType80Min, "", 0, 0);
  // The answer would be Yes, so a prompt for the second disc would be accepted and recorded; its
  // absence below shows that the run itself stopped after one disc.
  EXPECT_EQ(SetupAndRun(dialog, 3, IDYES), IDOK);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  EXPECT_EQ(dialog.GetCopyNumber(), 1);
}

TEST_F(BurningStatusDlgTest, CancelWhileATrackIsWrittenAborts) {
  // Enough data that the write is still on its track at the first poll.
  const fs::path big = dir / "src" / "big.bin";
  std::ofstream(big).close();
  // The file is sparse, but its full 1,500 MB go through the writer, which leaves time to cancel.
  fs::resize_file(big, 1500ULL * kMB);
  UseDisc("DVD+RW");
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  bool cancelled = false;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The window check skips the ticks before the dialog is created and after it is gone. The flag
    // makes sure that Cancel is pressed once, even if the timer fires again while the abort box is
    // handled.
    if (!cancelled && dialog.GetSafeHwnd() && dialog.GetDlgItemText(IDC_STATUS_LINE) == "Writing Track ...") {
      cancelled = true;
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATUS_CANCEL, 0), 0);
    }
  });
  watch.start();
  std::string status;
  onEnd = [&](CBurningStatusDlg& shown) { status = shown.GetResultText(); };
  SetupAndRun(dialog, 1, IDNO);
  // Without this, a write that finished before a tick saw the track line would not be recognised
  // as the cause of a failure.
  EXPECT_TRUE(cancelled);
  // The box about aborting is the only one: neither success nor failure may be reported after it.
  EXPECT_EQ(boxes, std::vector<std::string>{"Aborting burning process..."});
  EXPECT_EQ(status, "Aborted");
}

// The target is an image file, which a cancelled run has to remove because it is incomplete. The
// neighbours check that the removal goes by the image's own name and not by a pattern such as
// "untitled*", or by the base name with another extension.
TEST_F(BurningStatusDlgTest, AnAbortedImageWriteDeletesOnlyItsOwnImage) {
  const fs::path big = dir / "src" / "big.bin";
  std::ofstream(big).close();
  fs::resize_file(big, 1500ULL * kMB);
  UseDisc("DVD+RW");
  // Overrides the drive UseDisc selected, so the target is the image path given to the dialog.
  manager.GetDevices()->SelectRecorder(kImageRecorder);
  // Files of similar names next to the image are not the run's.
  const fs::path image = dir / "untitled.iso";
  std::ofstream(dir / "untitled2.iso") << "another image";
  std::ofstream(dir / "untitled.cue") << "another sheet";
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, image.string(), 4, 0);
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
  SetupAndRun(dialog, 1, IDNO);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(boxes, std::vector<std::string>{"Aborting burning process..."});
  // The unfinished image is gone, while the two files made beforehand remain.
  EXPECT_FALSE(fs::exists(image));
  EXPECT_TRUE(fs::exists(dir / "untitled2.iso"));
  EXPECT_TRUE(fs::exists(dir / "untitled.cue"));
}

TEST_F(BurningStatusDlgTest, AUsedRewritableDiscIsErasedThenWritten) {
  fs::create_directories(dir / "old");
  std::ofstream(dir / "old" / "old.txt") << "an earlier session\n";
  CommandOutput("xorriso -outdev stdio:" + disc.string() + " -map " + (dir / "old").string() + " / -commit");
  // Makes sure the old session is on the disc; otherwise the check that erasing removed it would
  // prove nothing.
  ASSERT_NE(FilesOn(disc).find("old.txt"), std::string::npos);
  // Not blanked, as that would throw away the session just written.
  UseDisc("DVD+RW", kBurnKindData, false);
  // The action prompt: Erase and Proceed both offered for a data project.
  bool eraseOffered = false;
  bool proceedOffered = false;
  DialogDriver<CBurnOptionDlg> ask([&](CBurnOptionDlg& shown) {
    eraseOffered = shown.GetDlgItem(IDC_BURN_OPTION_ERASE)->IsWindowEnabled() != 0;
    proceedOffered = shown.GetDlgItem(IDC_BURN_OPTION_PROCEED)->IsWindowEnabled() != 0;
    // Posted, not sent, so the dialog handles the choice in its own loop after this callback has
    // returned.
    shown.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_OPTION_ERASE, 0), 0);
  });
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDOK);
  EXPECT_TRUE(eraseOffered);
  EXPECT_TRUE(proceedOffered);
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  const std::vector<std::string>& phases = dialog.GetPhases();
  // The phase list records that the erase step ran; the clean result alone could also come from
  // overwriting.
  EXPECT_NE(std::find(phases.begin(), phases.end(), "Erasing finished"), phases.end());
  const std::string files = FilesOn(disc.string() + ".ejected");
  EXPECT_NE(files.find("notes.txt"), std::string::npos) << files;
  EXPECT_EQ(files.find("old.txt"), std::string::npos) << files;
}

// A DVD+R that is not marked closed can take another session, so the prompt offers to proceed but
// not to erase.
TEST_F(BurningStatusDlgTest, ProceedOnAnAppendableDiscWritesASecondSession) {
  fs::create_directories(dir / "old");
  std::ofstream(dir / "old" / "old.txt") << "an earlier session\n";
  CommandOutput("xorriso -outdev stdio:" + disc.string() + " -map " + (dir / "old").string() + " / -commit");
  UseDisc("DVD+R", kBurnKindData, false);
  // Starts as true, so the test also fails if the prompt does not appear.
  bool eraseOffered = true;
  DialogDriver<CBurnOptionDlg> ask([&](CBurnOptionDlg& shown) {
    eraseOffered = shown.GetDlgItem(IDC_BURN_OPTION_ERASE)->IsWindowEnabled() != 0;
    shown.PostMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_OPTION_PROCEED, 0), 0);
  });
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
  EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDOK);
  EXPECT_FALSE(eraseOffered);  // a write-once disc
  EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
  const fs::path written = disc.string() + ".ejected";
  // Both output streams are joined, so the session count is found whichever of them carries it.
  const std::string toc = CommandOutput("xorriso -indev stdio:" + written.string() + " -toc 2>&1");
  EXPECT_NE(toc.find("2 sessions"), std::string::npos) << toc;
  EXPECT_NE(FilesOn(written).find("notes.txt"), std::string::npos);
}

// Each case spoils one thing after a valid project has been prepared, and must end as cancelled
// with exactly the box that names that cause.
TEST_F(BurningStatusDlgTest, FailureReasonsNameTheirCause) {
  struct Case {
    const char* name;
    // Runs after UseDisc, which would otherwise replace the project and reset its capacity.
    std::function<void(CBurnProject&)> spoil;
    // A function and not a string, because one message contains the temporary path of this run.
    std::function<std::string()> message;
  };
  const fs::path gone = dir / "src" / "gone.txt";
  const Case cases[] = {
      {"0: a file larger than the disc",
       [&](CBurnProject& project) { project.SetDiscCapacity(1); },
       [] { return std::string("The file size is larger than the disc size!"); }},
      {"1: not the disc of the imported session",
       [&](CBurnProject& project) { project.SetImportedSession(1, 1); },
       [] { return std::string("This disc is not the previous one!"); }},
      {"2: a source that went away",
       [&](CBurnProject&) { fs::remove(gone); },
       [&] { return "Folder or file " + gone.string() + " is invalid!"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // Written again for every case, and before UseDisc adds the folder; the third case removes it
    // once it is in the project.
    std::ofstream(gone) << "here at first\n";
    std::ofstream(dir / "src" / "big.bin").close();
    // At 3 MB it is larger than the 1 MB disc capacity the first case sets.
    fs::resize_file(dir / "src" / "big.bin", 3 * kMB);
    UseDisc("DVD+RW");
    c.spoil(*manager.GetBurnProject());
    CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0);
    EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDCANCEL);
    EXPECT_EQ(boxes, std::vector<std::string>{c.message()});
    fs::remove(dir / "src" / "big.bin");
  }
}

// Answers Yes to the question about the slow adapter and checks that the option then holds the
// lowest speed the engine reports.
TEST_F(BurningStatusDlgTest, YesToTheUsb11QuestionWritesTheLowestSpeed) {
  // A made-up sysfs: the recorder's block device under a USB 1.1 device.
  const fs::path sys = dir / "sys";
  const fs::path usb = sys / "devices" / "pci0000:00" / "usb1" / "1-1";
  const fs::path block = usb / "1-1:1.0" / "host6" / "block" / "sr0";
  fs::create_directories(block);
  fs::create_directories(sys / "class" / "block");
  // The device itself says 1.10 while the hub above it says 2.00, so the search has to stop at the
  // nearest USB device above the drive.
  std::ofstream(usb / "version") << " 1.10\n";
  std::ofstream(usb / "idVendor") << "1234\n";
  std::ofstream(sys / "devices" / "pci0000:00" / "usb1" / "version") << " 2.00\n";
  std::ofstream(sys / "devices" / "pci0000:00" / "usb1" / "idVendor") << "1d6b\n";
  // The class folder holds a link into the device tree, and following it gives the path whose
  // parents are searched.
  fs::create_directory_symlink(block, sys / "class" / "block" / "sr0");
  EXPECT_TRUE(IsOnUsb11(sys.string(), "sr0"));
  EXPECT_FALSE(IsOnUsb11(sys.string(), "sr1"));
  // A name that leads out of the class folder is refused.
  EXPECT_FALSE(IsOnUsb11(sys.string(), "../sr0"));

  UseDisc("DVD+RW");
  // Differs from UseDisc's 4 and gives Setup a higher speed to bring down.
  manager.GetOptions()->SetWriteSpeed(8);
  BurningStatusHooks hooks;
  hooks.sysfsRoot = sys.string();
  // Maps the pseudo-drive's letter Z to the made-up block device; other letters have none.
  hooks.blockDeviceOf = [](char letter) { return letter == 'Z' ? std::string("sr0") : std::string(); };
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0, hooks);
  CMessageBoxRecorder recorder(boxes, [](UINT type) { return (type & MB_YESNO) == MB_YESNO ? IDYES : IDOK; });
  EXPECT_EQ(dialog.Setup("8x", 1), 1);
  ASSERT_EQ(boxes.size(), 1u);
  // Compares only the start of the text, as the rest of the question follows it.
  EXPECT_EQ(boxes[0].rfind("Your recorder is in USB1.1 adapter.", 0), 0u) << boxes[0];
  // The engine's lowest DVD+RW speed.
  CBurnDeviceManager* devices = manager.GetDevices();
  ITallyra* engine = nullptr;
  ASSERT_EQ(devices->GetEngine(&engine), S_OK);
  RecorderRecord record{};
  devices->GetRecorderInfo(devices->GetCurrentRecorder(), &record);
  int kbPerX = 0;
  // Goes in as the room in the array and is then used as the number of speeds filled in.
  int count = 15;
  int speeds[15] = {};
  engine->GetSpeeds(record.key, GetMediaSpeedClass(kMediaDvdPlusRw), 1, &kbPerX, &count, speeds);
  // The reference obtained from GetEngine is given back once the speeds are copied.
  engine->Release();
  // The minimum below is dereferenced, so an empty list must stop the test here.
  ASSERT_GT(count, 0);
  // Taking the minimum avoids relying on any order in the engine's list.
  EXPECT_EQ(manager.GetOptions()->GetWriteSpeed(), static_cast<std::uint32_t>(*std::min_element(speeds, speeds + count)));
}

// Writes the same project once as a plain ISO file and once as a cue sheet with its track file,
// then reads the files back from each.
TEST_F(BurningStatusDlgTest, ImageFileTargets) {
  struct Case {
    const char* file;
    int format;
  };
  for (const Case& c : {Case{"out.iso", 0}, Case{"out.cue", 1}}) {
    SCOPED_TRACE(c.file);
    boxes.clear();
    UseDisc("DVD+RW");
    manager.GetDevices()->SelectRecorder(kImageRecorder);
    const fs::path image = dir / c.file;
    CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, image.string(), 4, c.format);
    std::string status;
    onEnd = [&](CBurningStatusDlg& shown) { status = shown.GetResultText(); };
    EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDOK);
    EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
    EXPECT_EQ(status, "Finished");
    if (c.format == 0) {
      // Format 0 gives an image that xorriso can read directly.
      EXPECT_NE(FilesOn(image).find("notes.txt"), std::string::npos);
    } else {
      // The cue sheet names its track file, which holds the ISO volume.
      std::ifstream cue(image);
      // The extra parentheses around the first iterator keep this from being parsed as a function
      // declaration.
      const std::string sheet((std::istreambuf_iterator<char>(cue)), std::istreambuf_iterator<char>());
      EXPECT_NE(sheet.find("out.bin"), std::string::npos) << sheet;
      const fs::path bin = dir / "out.bin";
      ASSERT_TRUE(fs::exists(bin));
      EXPECT_NE(sheet.find("MODE1/2352"), std::string::npos) << sheet;
      // The user data of each raw sector (after its 16-byte header) is
      // the ISO volume.
      std::ifstream raw(bin, std::ios::binary);
      std::ofstream iso(dir / "out_user_data.iso", std::ios::binary);
      // Each MODE1/2352 sector starts with 12 sync bytes and a 4-byte header; the 2,048 bytes
      // after these 16 are the data, and the rest is error detection and correction. An incomplete
      // sector at the end stops the loop and is not copied.
      std::vector<char> sector(2352);
      while (raw.read(sector.data(), 2352)) iso.write(sector.data() + 16, 2048);
      // Closed before xorriso opens the file, so the buffered end is on disk.
      iso.close();
      EXPECT_NE(FilesOn(dir / "out_user_data.iso").find("notes.txt"), std::string::npos);
    }
  }
}

// A write the engine fails on a path says which: the system's failure text
// first, the engine's reason with the path after it.
TEST_F(BurningStatusDlgTest, AFailedWriteNamesThePathToBlame) {
  UseDisc("DVD+RW");
  manager.GetDevices()->SelectRecorder(kImageRecorder);
  // The image's folder went away after the target was chosen.
  const fs::path image = dir / "gone" / "out.iso";
  CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, image.string(), 4, 0);
  std::string status;
  onEnd = [&](CBurningStatusDlg& shown) { status = shown.GetResultText(); };
  // The result is IDOK even though the write failed: it only says that the dialog was closed with
  // OK. The failure shows in the box and in the status text.
  EXPECT_EQ(SetupAndRun(dialog, 1, IDNO), IDOK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Burning failed!\n\nimage file cannot be made: " + image.string());
  EXPECT_EQ(status, "Failed");
  // The failed run must not create the missing folder or leave a partial image.
  EXPECT_FALSE(fs::exists(image));
}

// An MP3 disc needs the WAV track converted first, which points the track at a temporary copy.
// Whether the burn completes or the conversion is stopped, the copy must be deleted and the track
// must point at the WAV file again.
TEST_F(BurningStatusDlgTest, AnMp3DiscConvertsItsTracksAndDeletesTheCopiesAfterwards) {
  const std::string wav = corvala::testing::MakeTone("status_song.wav", 1.0, "-ac 1 -ar 22050 -c:a pcm_s16le");
  ASSERT_FALSE(wav.empty());
  struct Case {
    const char* name;
    bool realDialog;  // else the conversion is stopped after one copy was made
    int setup;
  };
  for (const Case& c : {Case{"converted, written, copies deleted at OK", true, 1},
                        Case{"conversion stopped: copies deleted at once", false, 0}}) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    UseDisc("DVD+RW", kBurnKindMp3, true, false);
    Add(wav);
    // Fetched in each case, because UseDisc starts a new project with its own nodes.
    CBurnNode* track = manager.GetBurnProject()->GetRootNode()->GetChild(0);
    ASSERT_NE(track, nullptr);
    std::string copy;
    BurningStatusHooks hooks;
    if (!c.realDialog) {
      // Stands in for the conversion dialog: it leaves one finished copy attached to the track and
      // then reports a cancel, the state Setup has to undo.
      hooks.runTranscode = [&](CWindow*) {
        copy = (dir / "status_song.mp3").string();
        std::ofstream(copy) << "converted";
        track->SetConvertedSource(copy);
        track->SetTranscoded(1);
        return static_cast<INT_PTR>(IDCANCEL);
      };
    }
    // Taken before OK is posted, since the source path is put back once the dialog closes. In the
    // stopped case the run does not start, and the hook has set the path already.
    onEnd = [&](CBurningStatusDlg&) { copy = track->GetSourcePath(); };
    CBurningStatusDlg dialog(nullptr, manager, kDiscTypeDvd, "", 0, 0, hooks);
    // Starts at -1 so that a value Setup did not deliver matches neither case.
    int setup = -1;
    SetupAndRun(dialog, 1, IDNO, &setup);
    EXPECT_EQ(setup, c.setup);
    // While the disc was written the track pointed at its MP3 copy.
    EXPECT_NE(copy, wav);
    EXPECT_EQ(fs::path(copy).extension(), ".mp3");
    if (c.realDialog) {
      EXPECT_EQ(boxes, std::vector<std::string>{"Burning process completed successfully."});
      EXPECT_NE(FilesOn(disc.string() + ".ejected").find("status_song.mp3"), std::string::npos);
    }
    // The path was saved in `copy`, as the track no longer knows it at this point.
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(track->GetSourcePath(), wav);
    EXPECT_EQ(track->GetTranscoded(), 0);
  }
}

// Two files of 100 MB on discs of 185 MB again need two discs, but here a Yes to the prompt is
// enough to go on without a disc being swapped.
TEST_F(BurningStatusDlgTest, ASpannedProjectOnTheImageWriterMakesOneImagePerDisc) {
  // The image writer's discs are always blank: each one becomes an ISO
  // file in its folder.
  const fs::path out = dir / "images";
  fs::create_directories(out);
  UseDisc("CD-R:94720", kBurnKindData, false, false);
  // Replaces the drive's single file by an output folder. The disc information is read again below
  // because UseDisc read it for the earlier list.
  std::ofstream(list) << "CD-R:94720=imagewriter:" << out.string() << "\n";
  manager.GetDevices()->RefreshDiscInfo(manager.GetDevices()->GetCurrentRecorder());
  Add(SparseFolder("big", {100, 100}));
  CBurningStatusDlg dialog(nullptr, manager, 0, "", 0, 0);
  EXPECT_EQ(SetupAndRun(dialog, 1, IDYES), IDOK);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Please insert the next disc", "Burning process completed successfully."}));
  std::vector<fs::path> images;
  for (const auto& entry : fs::directory_iterator(out)) images.push_back(entry.path());
  // Directory order is unspecified; sorting by name puts the images in a fixed order, and the
  // checks expect the first disc's image to come first.
  std::sort(images.begin(), images.end());
  ASSERT_EQ(images.size(), 2u);
  const std::string first = FilesOn(images[0]);
  const std::string second = FilesOn(images[1]);
  EXPECT_NE(first.find("part1.bin"), std::string::npos) << first;
  EXPECT_NE(second.find("part2.bin"), std::string::npos) << second;
}

// Checks the static text helpers without a dialog or a drive.
TEST(BurningStatusTextsTest, FormatMethodAndImagePath) {
  EXPECT_EQ(CBurningStatusDlg::FormatText(kBurnKindData), "Data Disc");
  EXPECT_EQ(CBurningStatusDlg::FormatText(kBurnKindHighMat), "HighMAT CD");
  EXPECT_EQ(CBurningStatusDlg::FormatText(99), "Unknown");
  EXPECT_EQ(CBurningStatusDlg::MethodText(0x400 | 8), "Disc-At-Once");
  EXPECT_EQ(CBurningStatusDlg::MethodText(0x200 | 1), "Track-At-Once");
  // 0x500 holds both 0x400 and 0x100, and the session bit 0x100 wins over Disc-At-Once.
  EXPECT_EQ(CBurningStatusDlg::MethodText(0x500), "Session-At-Once");
  EXPECT_EQ(CBurningStatusDlg::ShortImagePath("/home/u/disc.iso"), "/home/u/disc.iso");
  // A short path stays as it is. In a longer one the folders give way to "...", and if the file
  // name is too long as well, its end is kept: here the last 20 characters, with the extension.
  EXPECT_EQ(CBurningStatusDlg::ShortImagePath("/home/someone/Documents/disc.iso"), "/.../disc.iso");
  EXPECT_EQ(CBurningStatusDlg::ShortImagePath("/home/u/a_rather_long_image_file_name.iso"),
            "/.../..._image_file_name.iso");
}

}  // namespace
