// The burn's questions about the disc: which of Erase and Proceed the
// action dialog offers, the overburn dialog's span button, the answers of
// the file-exists dialog and the session read of the disc-loading dialog.

#include <gtest/gtest.h>

#include "burning/manager/dialogs/disc_prompts.h"
#include "burning/manager/dialogs/file_existed_info_dlg.h"
#include "burning/project/burn_project.h"
#include "burning/table_burn_services.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Feeds the disc prompts made-up recorders, discs and callbacks, opens them and presses buttons by
// sending WM_COMMAND, then reads the result and the state left behind. Most dialogs are created
// modeless, so a null window handle shows that a press closed the dialog and a live one that it
// was ignored. The disc-loading dialog is run to its end instead, with a callback standing in for
// the session read. The tables pair each input with the expected buttons or answer.
DiscInfo Disc(std::uint32_t medium, int state) {
  DiscInfo disc;
  disc.mediaType = medium;
  disc.state = state;
  // The sizes are the same in every case, so differences between the rows come from the medium,
  // state, kind and flags.
  disc.capacitySectors = 359844;
  disc.usedSectors = 1000;
  return disc;
}

bool Enabled(CDialogBase& dialog, UINT id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

TEST(BurnOptionDlgTest, EraseAndProceedByDiscKindAndFlags) {
  struct Case {
    std::uint32_t medium;
    int state;
    int kind;
    int spanning;
    int overburn;
    bool erase;
    bool proceed;
  };
  // In these rows Erase follows the medium alone: the rewritable ones offer it even when complete
  // or unreadable, CD-R does not. Proceed needs an incomplete disc, a data project, and neither
  // spanning nor overburn; changing one of these is enough to lose it.
  const Case cases[] = {
      {kMediaCdRw, kDiscIncomplete, kBurnKindData, 0, 0, true, true},
      {kMediaCdR, kDiscIncomplete, kBurnKindData, 0, 0, false, true},
      {kMediaCdRw, kDiscComplete, kBurnKindData, 0, 0, true, false},
      {kMediaDvdPlusRw, kDiscIncomplete, kBurnKindMp3, 0, 0, true, false},
      {kMediaCdRw, kDiscIncomplete, kBurnKindAudioCd, 0, 0, true, false},
      {kMediaCdRw, kDiscIncomplete, kBurnKindBootable, 0, 0, true, false},
      {kMediaCdRw, kDiscIncomplete, kBurnKindHighMat, 0, 0, true, false},
      {kMediaCdRw, kDiscIncomplete, kBurnKindData, 1, 0, true, false},
      {kMediaCdRw, kDiscIncomplete, kBurnKindData, 0, 0x800, true, false},
      {kMediaCdR, kDiscUnreadable, kBurnKindData, 0, 0, false, false},
      {kMediaDvdRw, kDiscUnreadable, kBurnKindData, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "medium " << c.medium << " state " << c.state << " kind " << c.kind);
    TableRecorder writer = MakeTableRecorder('E', kMediaCdR | kMediaCdRw | kMediaDvdRw, "Vendor", "Writer");
    writer.writer = true;
    writer.disc = Disc(c.medium, c.state);
    CTableBurnServices burn({MakeImageRecorder(), writer});
    // Index 0 is the image recorder, so 1 selects the writer whose disc is described above.
    burn.SelectRecorder(1);
    CBurnOptionDlg dialog(nullptr, burn.GetDeviceManager(), c.kind, c.spanning, c.overburn);
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(Enabled(dialog, IDC_BURN_OPTION_ERASE), c.erase);
    EXPECT_EQ(Enabled(dialog, IDC_BURN_OPTION_PROCEED), c.proceed);
    EXPECT_TRUE(Enabled(dialog, IDCANCEL));
    EXPECT_EQ(dialog.GetDlgItemText(IDC_BURN_OPTION_TEXT),
              "The disc in drive E: Vendor Writer contains multiple sessions and not blank");
    // A disabled button does not answer.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_OPTION_PROCEED, 0), 0);
    // The command goes to the dialog itself, past the greyed button, so the dialog has to refuse
    // it on its own. It closes exactly when Proceed was offered.
    EXPECT_EQ(dialog.GetSafeHwnd() == nullptr, c.proceed);
    if (c.proceed) {
      EXPECT_EQ(dialog.GetResult(), IDC_BURN_OPTION_PROCEED);
    }
  }
}

TEST(BurnOptionDlgTest, EraseReturnsItsId) {
  TableRecorder writer = MakeTableRecorder('F', kMediaCdRw, "A", "B");
  writer.writer = true;
  writer.disc = Disc(kMediaCdRw, kDiscComplete);
  CTableBurnServices burn({MakeImageRecorder(), writer});
  burn.SelectRecorder(1);
  CBurnOptionDlg dialog(nullptr, burn.GetDeviceManager(), kBurnKindData, 0, 0);
  ASSERT_TRUE(dialog.CreateModeless());
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_OPTION_ERASE, 0), 0);
  // The result is the id of the button, so the caller can tell Erase from Proceed and Cancel.
  EXPECT_EQ(dialog.GetResult(), IDC_BURN_OPTION_ERASE);
}

TEST(OverBurnDlgTest, SpanOnlyWhenAllowed) {
  for (int allowed : {0, 1}) {
    COverBurnDlg dialog(nullptr, allowed);
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(Enabled(dialog, IDC_OVERBURN_SPAN), allowed != 0);
    EXPECT_TRUE(Enabled(dialog, IDOK));
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_OVERBURN_SPAN, 0), 0);
    // When spanning is not allowed the press must leave the dialog open, since the OK sent further
    // down still has to reach it.
    EXPECT_EQ(dialog.GetSafeHwnd() == nullptr, allowed != 0);
    if (allowed) {
      EXPECT_EQ(dialog.GetResult(), IDC_OVERBURN_SPAN);
    } else {
      dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
      EXPECT_EQ(dialog.GetResult(), IDOK);
    }
  }
}

TEST(FileExistedInfoDlgTest, EachButtonGivesItsAnswer) {
  const struct {
    UINT id;
    // The answers run from 0 to 3 in this order; closing with Cancel is an answer of its own, 3.
    int answer;
  } cases[] = {{IDOK, 0}, {IDC_FILE_EXISTED_YES_ALL, 1}, {IDC_FILE_EXISTED_NO, 2}, {IDCANCEL, 3}};
  for (const auto& c : cases) {
    CFileExistedInfoDlg dialog("holiday.jpg", nullptr);
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_EXISTED_NAME), "holiday.jpg");
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
    // The dialog result is the same for all four buttons, even Cancel, so a caller has to read the
    // answer to tell them apart.
    EXPECT_EQ(dialog.GetAnswer(), c.answer) << c.id;
    // Every answer closes through OK.
    EXPECT_EQ(dialog.GetResult(), IDOK) << c.id;
  }
}

TEST(LoadDiscDlgTest, TheSessionReadSetsOrClearsTheImportedState) {
  for (long result : {0L, -1L}) {
    CBurnProject project;
    // Each round starts from the opposite of what it expects: a successful read from no imported
    // session, a failed one from a session with 4 tracks. A dialog that left the project alone
    // would fail both.
    project.SetImportedSession(result < 0 ? 1 : 0, result < 0 ? 4 : 0);
    std::uint32_t key = 0;
    int tracks = 0;
    CLoadDiscDlg dialog(nullptr, project,
                        [&](std::uint32_t k, int t) {
                          key = k;
                          tracks = t;
                          return result;
                        },
                        'E', 3);
    // A negative value from the callback makes Run return 2; zero makes it return 1.
    EXPECT_EQ(dialog.Run(), result < 0 ? 2 : 1);
    // The drive letter and the track count given to the constructor reach the callback unchanged.
    EXPECT_EQ(key, static_cast<std::uint32_t>('E'));
    EXPECT_EQ(tracks, 3);
    int trackCount = -1;
    EXPECT_EQ(project.GetImportedSession(&trackCount), result < 0 ? 0 : 1);
    // The count is compared only after a successful read, where it is the 3 passed in; after a
    // failure only the cleared session is required.
    if (result >= 0) {
      EXPECT_EQ(trackCount, 3);
    }
  }
}

}  // namespace
