// The settings dialog through the modal driver: what it shows, the OK time
// table with the settings and the show it changes, Move Up and Down, Delete
// then Cancel, Import then Cancel, an import cancelled midway, and the
// dialog run by the show window.

#include "viewers/slideshow/enjoy_setting_dialog.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/list_box.h"
#include "platform/ui/window/window_qt.h"
#include "testing/ui/golden_image.h"
#include "testing/ui/modal_driver.h"
#include "testing/ui/program_look.h"
#include "viewers/slideshow/slide_show_driver.h"
#include "viewers/slideshow/tests/slide_show_test_support.h"

namespace {

using namespace slideshow_test;

// Gives any path a length of 60 s at 44100 Hz without reading it, so the fixture's small text
// files can stand in the list as music.
bool LongProbe(const std::string&, int* durationMs, int* rate) {
  *durationMs = 60000;
  *rate = 44100;
  return true;
}

// A player that plays each file until the test ends.
class EndlessPlayer : public ISlideShowMusicPlayer {
 public:
  // The counter belongs to the fixture and is raised on the music thread, hence the atomic; it
  // must outlive the player.
  explicit EndlessPlayer(std::atomic<int>* opened) : m_opened(opened) {}
  bool Open(const std::string&) override {
    ++*m_opened;
    return true;
  }
  void PlayPause() override { m_running = !m_running; }
  bool IsRunning() const override { return m_running; }
  // Complete only when not running, so RunMusic stays on the first file it opens. A further rise
  // of the counter therefore means that a new music thread has started.
  bool IsComplete() override { return !m_running; }
  void Stop() override { m_running = false; }

 private:
  std::atomic<int>* m_opened;
  bool m_running = false;
};

// Sends instead of posting, so the dialog has handled the command when this returns and its
// effects can be checked on the next line.
void DialogCommand(CWindow& window, UINT id) { window.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

std::vector<std::string> Lines(CListBox& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.GetText(i));
  return lines;
}

std::vector<std::string> DriverNames(const CSlideShowDriver& driver) {
  std::vector<std::string> names;
  // GetMusicName gives null for an index without an item, which ends the loop.
  for (int i = 0; const char* name = driver.GetMusicName(i); ++i) names.push_back(name);
  return names;
}

// Ref hands out pointers to these members, so the dialog writes straight into them. The object
// must outlive the dialog, and a test can read the results after it closes.
struct SDialogSettings {
  int pictureTime = 5000;
  int transition = 0;
  int effect = 1;
  int text = 0;
  SSlideShowSettings Ref() { return SSlideShowSettings{&pictureTime, &transition, &effect, &text}; }
};

class EnjoySettingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = corvala::testing::TestRoot() / "enjoy";
    // Clears what an earlier run left, so a list file found later was written by this test.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_file = (m_folder / "AudioAlbum.cfg").string();
    // The files have to exist on disk, because AddMusicFile refuses a path that stat cannot find.
    for (int i = 0; i < 6; ++i) Touch("m" + std::to_string(i) + ".mp3");
    ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
  }
  // Ends the driver while the counter and the parent window still exist.
  void TearDown() override { m_driver.reset(); }

  void Touch(const std::string& name) {
    std::ofstream out(Path(name));
    out << "audio";
  }
  std::string Path(const std::string& name) const { return (m_folder / name).string(); }

  // A driver whose list holds m0..m(count-1), saved to the file, and whose
  // music plays.
  void MakeDriver(int count) {
    m_driver = std::make_unique<CSlideShowDriver>(m_file, LongProbe, [this] {
      return std::make_unique<EndlessPlayer>(&m_opened);
    });
    // A failed ASSERT here leaves only MakeDriver; the test that called it goes on.
    for (int i = 0; i < count; ++i) ASSERT_TRUE(m_driver->AddMusicFile(Path("m" + std::to_string(i) + ".mp3"), true));
    ASSERT_TRUE(m_driver->SaveMusicList());
    // Needed before StartMusic, which returns without a thread when the play list is empty; adding
    // files changes only the music list.
    m_driver->RebuildPlayList();
    m_driver->StartMusic(true);
  }

  // Runs the dialog with `act` done on it; its result.
  INT_PTR Run(const std::function<void(CEnjoySettingDialog&)>& act,
              const std::function<void(CEnjoySettingDialog&)>& prepare = nullptr) {
    // `prepare` runs before the dialog is shown, which is where a test puts in the hooks that
    // `act` will trigger.
    CEnjoySettingDialog dialog(*m_driver, m_settings.Ref());
    if (prepare) prepare(dialog);
    // Set up ahead of DoModal, which does not return until the dialog has been closed from inside
    // this callback.
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* shown = dynamic_cast<CEnjoySettingDialog*>(WindowFromWidget(&widget));
      if (shown == nullptr) return;
      act(*shown);
      // Closes a dialog that `act` left open; otherwise DoModal would not return and the test
      // would hang.
      if (widget.isVisible()) DialogCommand(*shown, IDCANCEL);
    });
    const INT_PTR result = dialog.DoModal(&m_parent);
    // Without this check a callback that never ran would leave the expectations inside `act`
    // untested and the test would still pass.
    EXPECT_TRUE(driver.Acted());
    return result;
  }

  std::filesystem::path m_folder;
  std::string m_file;
  CWindow m_parent;
  SDialogSettings m_settings;
  std::atomic<int> m_opened{0};
  std::unique_ptr<CSlideShowDriver> m_driver;
};

TEST_F(EnjoySettingDialogTest, ItShowsTheSettingsAndTheList) {
  MakeDriver(3);
  // Each value differs from the fixture's default, so a control left at a default would be
  // noticed. The edit shows seconds: 7000 ms reads as "7".
  m_settings.pictureTime = 7000;
  m_settings.transition = 1;
  m_settings.effect = 0;
  m_settings.text = 1;
  Run([](CEnjoySettingDialog& dialog) {
    EXPECT_EQ(dialog.GetWindowText(), "Slideshow Settings");
    EXPECT_EQ(dialog.GetTimeEdit()->GetText(), "7");
    EXPECT_TRUE(dialog.GetCheck(kEnjoyTransition)->GetCheck());
    EXPECT_FALSE(dialog.GetCheck(kEnjoyEffect)->GetCheck());
    EXPECT_TRUE(dialog.GetCheck(kEnjoyText)->GetCheck());
    EXPECT_EQ(dialog.GetCheck(kEnjoyTransition)->GetWindowText(), "Enable Transition");
    EXPECT_EQ(Lines(*dialog.GetMusicList()), (std::vector<std::string>{"m0.mp3", "m1.mp3", "m2.mp3"}));
    for (const UINT id : {kEnjoyImport, kEnjoyMoveUp, kEnjoyMoveDown, kEnjoyDelete, UINT{IDOK}, UINT{IDCANCEL}})
      EXPECT_NE(dialog.GetDlgItem(id), nullptr) << id;
  });
}

TEST_F(EnjoySettingDialogTest, OkStoresTheTimeWithItsLimitsAndAppliesItToTheShow) {
  ShowLibrary library;
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(library.AddPicture("d" + std::to_string(i) + ".jpg"));
  struct Case {
    const char* text;
    bool transitions;
    int stored;
  };
  // The typed seconds are stored as ms and raised to the minimum, which is 3000 with transitions
  // and 1000 without: "1" with transitions gives 3000, "4" gives 4000. An empty text gives the
  // minimum as well, and 99 is kept in both modes.
  const std::vector<Case> cases = {
      {"1", true, 3000}, {"0", false, 1000}, {"99", false, 99000}, {"99", true, 99000},
      {"", false, 1000}, {"", true, 3000},   {"4", true, 4000},
  };
  MakeDriver(2);
  // Gives the dialog a built show, so that the checks on the driver's picture time and switches
  // see a change applied to real elements.
  ASSERT_TRUE(m_driver->BuildShow(library.Get(), ids, [](CTimelineElement* engine) { return HeadlessPlayer(engine); }));
  ASSERT_TRUE(m_driver->JumpTo(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.transitions ? " with transitions" : ""));
    // The list changed in memory reaches the file with OK.
    std::filesystem::remove(m_file);
    // Taken before the dialog runs, so a higher count afterwards shows that a new thread opened a
    // file.
    const int opened = m_opened;
    EXPECT_EQ(Run([&](CEnjoySettingDialog& dialog) {
                dialog.GetTimeEdit()->SetText(c.text);
                dialog.GetCheck(kEnjoyTransition)->SetCheck(c.transitions);
                dialog.GetCheck(kEnjoyEffect)->SetCheck(FALSE);
                dialog.GetCheck(kEnjoyText)->SetCheck(TRUE);
                DialogCommand(dialog, IDOK);
              }),
              IDOK);
    EXPECT_EQ(m_settings.pictureTime, c.stored);
    EXPECT_EQ(m_settings.transition, c.transitions ? 1 : 0);
    EXPECT_EQ(m_settings.effect, 0);
    EXPECT_EQ(m_settings.text, 1);
    EXPECT_EQ(m_driver->GetPictureDuration(), c.stored);
    EXPECT_EQ(m_driver->IsTransitionsOn(), c.transitions);
    EXPECT_FALSE(m_driver->IsEffectsOn());
    EXPECT_TRUE(m_driver->IsTextOn());
    EXPECT_TRUE(std::filesystem::exists(m_file));
    // The music starts again from the saved list; the show goes on.
    EXPECT_TRUE(m_driver->IsMusicThreadRunning());
    // A running thread alone does not prove that music was opened, since the flag is set before
    // the thread begins. The opening happens on that thread, hence the wait.
    EXPECT_TRUE(players_test::WaitFor([&] { return m_opened > opened; }, 20000));
    EXPECT_EQ(m_driver->GetPlayer()->GetState(), 0);
    EXPECT_GE(m_driver->GetCurrentElement(), 0);
  }
  m_driver->StopPlayback(false);
}

TEST_F(EnjoySettingDialogTest, MoveUpAndDownTakeTheFirstSelectedLineAlone) {
  MakeDriver(6);
  struct Case {
    const char* name;
    std::vector<int> selected;
    UINT command;
    std::vector<std::string> lines;
    std::vector<int> after;
  };
  const std::vector<Case> cases = {
      {"up with 2 and 5", {2, 5}, kEnjoyMoveUp, {"m0", "m2", "m1", "m3", "m4", "m5"}, {1}},
      {"down with 3 and 4", {3, 4}, kEnjoyMoveDown, {"m0", "m2", "m1", "m4", "m3", "m5"}, {4}},
      {"up at the top", {0, 1}, kEnjoyMoveUp, {"m0", "m2", "m1", "m4", "m3", "m5"}, {0}},
      {"down at the bottom", {5}, kEnjoyMoveDown, {"m0", "m2", "m1", "m4", "m3", "m5"}, {5}},
      {"nothing selected", {}, kEnjoyMoveUp, {"m0", "m2", "m1", "m4", "m3", "m5"}, {}},
  };
  Run([&](CEnjoySettingDialog& dialog) {
    CListBox& list = *dialog.GetMusicList();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Index -1 clears the selection of the whole list, so no selection carries over from the
      // case before.
      list.SetSel(-1, false);
      for (int line : c.selected) list.SetSel(line, true);
      DialogCommand(dialog, c.command);
      std::vector<std::string> expected;
      for (const std::string& line : c.lines) expected.push_back(line + ".mp3");
      EXPECT_EQ(Lines(list), expected);
      // The driver's list is compared too, because a move changes it at once and not only on OK.
      EXPECT_EQ(DriverNames(*m_driver), expected);
      EXPECT_EQ(list.GetSelItems(), c.after);
    }
    DialogCommand(dialog, IDCANCEL);
  });
  // Cancel: the file's order again.
  EXPECT_EQ(DriverNames(*m_driver),
            (std::vector<std::string>{"m0.mp3", "m1.mp3", "m2.mp3", "m3.mp3", "m4.mp3", "m5.mp3"}));
}

TEST_F(EnjoySettingDialogTest, DeleteThenCancelRestoresTheListAndRestartsTheMusic) {
  MakeDriver(4);
  // Waits for the first thread to open its file before the count is taken; otherwise that late
  // opening could pass for the restart checked at the end.
  ASSERT_TRUE(players_test::WaitFor([&] { return m_opened > 0; }, 20000));
  const int opened = m_opened;
  bool stoppedByDelete = false;
  EXPECT_EQ(Run([&](CEnjoySettingDialog& dialog) {
              CListBox& list = *dialog.GetMusicList();
              // Two lines apart from each other: once m1 is gone m3 sits at index 2, so removing
              // by stale indexes would leave the wrong files.
              list.SetSel(1, true);
              list.SetSel(3, true);
              DialogCommand(dialog, kEnjoyDelete);
              EXPECT_EQ(Lines(list), (std::vector<std::string>{"m0.mp3", "m2.mp3"}));
              EXPECT_EQ(DriverNames(*m_driver), (std::vector<std::string>{"m0.mp3", "m2.mp3"}));
              EXPECT_TRUE(dialog.IsListChanged());
              // Read before Cancel, which starts the music again; the result is kept for the check
              // after the dialog has closed.
              stoppedByDelete = !m_driver->IsMusicThreadRunning();
              DialogCommand(dialog, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_TRUE(stoppedByDelete);
  EXPECT_EQ(DriverNames(*m_driver), (std::vector<std::string>{"m0.mp3", "m1.mp3", "m2.mp3", "m3.mp3"}));
  // The play list is checked apart from the music list, since it changes only when it is rebuilt.
  EXPECT_EQ(m_driver->GetPlayList().size(), 4u);
  EXPECT_TRUE(m_driver->IsMusicThreadRunning());
  EXPECT_TRUE(players_test::WaitFor([&] { return m_opened > opened; }, 20000));
}

TEST_F(EnjoySettingDialogTest, ImportThenCancelDiscardsTheFilesAndResumesTheMusic) {
  MakeDriver(2);
  // Sets the control to 1 before the dialog opens, so the 0 expected at the end shows that the
  // music was resumed.
  m_driver->PauseMusic();
  Touch("new.wav");
  Touch("other.wma");
  Run(
      [&](CEnjoySettingDialog& dialog) {
        DialogCommand(dialog, kEnjoyImport);
        // Listed already and missing files are passed over silently.
        EXPECT_EQ(Lines(*dialog.GetMusicList()),
                  (std::vector<std::string>{"m0.mp3", "m1.mp3", "new.wav", "other.wma"}));
        EXPECT_EQ(m_driver->GetMusicCount(), 4);
        // Unlike a delete, an import does not count as a changed list, although the driver already
        // holds four files here.
        EXPECT_FALSE(dialog.IsListChanged());
        DialogCommand(dialog, IDCANCEL);
      },
      [&](CEnjoySettingDialog& dialog) {
        // Takes the place of the file chooser. Of the four paths two are new, m0.mp3 is already
        // listed and gone.mp3 was never created.
        dialog.SetFileAsker([&](std::vector<std::string>* paths) {
          *paths = {Path("new.wav"), Path("m0.mp3"), Path("gone.mp3"), Path("other.wma")};
          return true;
        });
        // True lets the import go on to the next file.
        dialog.SetImportProgress([](int, int) { return true; });
      });
  EXPECT_EQ(DriverNames(*m_driver), (std::vector<std::string>{"m0.mp3", "m1.mp3"}));
  EXPECT_TRUE(m_driver->IsMusicThreadRunning());
  EXPECT_EQ(m_driver->GetMusicControl(), 0);
}

TEST_F(EnjoySettingDialogTest, CancellingTheImportKeepsTheFilesAddedSoFar) {
  MakeDriver(1);
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    Touch("i" + std::to_string(i) + ".mp3");
    files.push_back(Path("i" + std::to_string(i) + ".mp3"));
  }
  std::vector<std::pair<int, int>> asked;
  bool cancelled = false;
  Run(
      [&](CEnjoySettingDialog& dialog) {
        DialogCommand(dialog, kEnjoyImport);
        EXPECT_EQ(Lines(*dialog.GetMusicList()), (std::vector<std::string>{"m0.mp3", "i0.mp3", "i1.mp3"}));
        // A cancelled file choice adds nothing.
        cancelled = true;
        DialogCommand(dialog, kEnjoyImport);
        EXPECT_EQ(dialog.GetMusicList()->GetCount(), 3);
        DialogCommand(dialog, IDOK);
      },
      [&](CEnjoySettingDialog& dialog) {
        dialog.SetFileAsker([&](std::vector<std::string>* paths) {
          if (cancelled) return false;
          *paths = files;
          return true;
        });
        dialog.SetImportProgress([&](int current, int total) {
          asked.emplace_back(current, total);
          // The progress is asked before a file is added: calls 1 and 2 return true and add i0 and
          // i1, and call 3 returns false, so i2 is not added and calls 4 and 5 do not come.
          return current <= 2;
        });
      });
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
  // A second driver reads the list back from the file, which shows that OK saved it and that it is
  // not just in the first driver's memory.
  CSlideShowDriver saved(m_file, LongProbe);
  saved.LoadMusicList();
  EXPECT_EQ(DriverNames(saved), (std::vector<std::string>{"m0.mp3", "i0.mp3", "i1.mp3"}));
}

TEST_F(EnjoySettingDialogTest, TheShowWindowRunsTheDialogAndSaysWhetherItEndedWithOk) {
  int pictureTime = 5000, transition = 0, effect = 1, text = 0;
  // No dialog runner is set, so RunSettingsDialog opens the real dialog. The library function
  // returns null, as no show is built here.
  CSlideShowWnd show([] { return nullptr; }, SSlideShowSettings{&pictureTime, &transition, &effect, &text}, m_file,
                     LongProbe);
  // OK comes first and stores the typed 8 as 8000 ms; the pass with Cancel must return false.
  for (const UINT button : {UINT{IDOK}, UINT{IDCANCEL}}) {
    ModalDriver<QDialog> driver([&](QDialog& widget) {
      auto* shown = dynamic_cast<CEnjoySettingDialog*>(WindowFromWidget(&widget));
      if (shown == nullptr) return;
      shown->GetTimeEdit()->SetText("8");
      DialogCommand(*shown, button);
    });
    EXPECT_EQ(show.RunSettingsDialog(&m_parent), button == IDOK);
    EXPECT_TRUE(driver.Acted());
  }
  EXPECT_EQ(pictureTime, 8000);
}

// The dialog as the user sees it, against a reviewed golden image: its own
// size over the program's look, three pieces of music in the list.
TEST_F(EnjoySettingDialogTest, AsDrawn) {
  // Declared before the dialog so that the look is still in force when the dialog is drawn and
  // when it is destroyed.
  const ProgramLookScope look(CORVALA_UI_DIR);
  MakeDriver(3);
  CEnjoySettingDialog dialog(*m_driver, m_settings.Ref());
  // Shown modeless because the comparison needs control back while the dialog is still open;
  // EndDialog closes it afterwards.
  ASSERT_TRUE(dialog.CreateModeless(&m_parent));
  EXPECT_TRUE(WindowMatchesGolden(dialog, "slide_show_settings"));
  dialog.EndDialog(IDCANCEL);
}

}  // namespace
