// The MPV and HighMAT General tabs' options: the background music and the
// player page of an MPV disc, the background image of a HighMAT disc with
// its stretched preview, and a HighMAT page made again over a document that
// already holds the user's image.

#include <string>

#include "burning/manager/dialogs/context_menu_edit.h"
#include "burning/pages/subpages/highmat_general_page.h"
#include "burning/pages/subpages/mpv_general_page.h"
#include "burning/pages/subpages/tests/sub_page_fixture.h"
#include "components/media/tests/media_test_files.h"

namespace {

// Drives the option controls of the MPV and HighMAT General pages and compares three places after
// each step: the page's own state, its edit or button, and the project's document. File dialogs
// are replaced by a chooser that takes its answers from a queue in the fixture, so a test fills
// the queue before it sends the browse command. Browsing writes to the document at once, whereas
// the player choice reaches it through SaveToProject. The chooser refers to the fixture's members,
// so a page holding it must not outlive the test; the pages here are locals.
class OptionPagesTest : public SubPageTest {
 protected:
  // A chooser answering with the queued paths (an empty one: cancelled),
  // remembering the requests.
  SubPageFileChooser Chooser() {
    return [this](const SubPageFileRequest& request, std::string* path) {
      // Recorded before the answer is looked at, so a cancelled dialog leaves its request behind
      // too and back() is the latest dialog opened.
      m_requests.push_back(request);
      if (m_answers.empty() || m_answers.front().empty()) {
        // An empty entry is used up by one cancelled dialog, while an empty queue cancels every
        // further one. In both cases the path is left untouched.
        if (!m_answers.empty()) m_answers.erase(m_answers.begin());
        return false;
      }
      *path = m_answers.front();
      m_answers.erase(m_answers.begin());
      return true;
    };
  }
  // The program folder with the player page and the default image.
  std::string ProgramFolder() {
    Write("program/MPVPlayer/player.htm", "<html><body>player</body></html>");
    // Plain green, so the default picture can't pass for the red and blue ones that the preview
    // tests choose.
    Jpeg("program/HighMATBKImage/HighBK.jpg", 64, 48, Qt::green, Qt::green);
    return (m_dir / "program").string();
  }

  std::vector<SubPageFileRequest> m_requests;
  std::vector<std::string> m_answers;
};

TEST_F(OptionPagesTest, FiltersOfTheStringTableBecomeTheDialogsTypeList) {
  using Entries = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // The string alternates names and patterns between bars, and the double bar at the end adds no
  // empty entry.
  EXPECT_EQ(SplitFileFilter(LoadResString(CCreateMPVGeneral::kFilterText)),
            (Entries{{"mp3 File (*.mp3)", {"*.mp3"}}, {"wma file (*.wma)", {"*.wma"}}}));
  EXPECT_EQ(SplitFileFilter(LoadResString(CCreateHighMATGeneral::kFilterText)),
            (Entries{{"JPEG Image File (*.jpg)", {"*.jpg"}}}));
  // One closing bar is enough as well, and semicolons split a single pattern field into several
  // patterns.
  EXPECT_EQ(SplitFileFilter("Pictures|*.jpg;*.png|"), (Entries{{"Pictures", {"*.jpg", "*.png"}}}));
  EXPECT_EQ(SplitFileFilter(""), Entries{});
}

TEST_F(OptionPagesTest, AddPlayerDecidesThePlayerPageAtBurn) {
  auto project = MakeProject(kBurnKindMpv);
  const std::string program = ProgramFolder();
  CCreateMPVGeneral page(*project, program);
  ASSERT_TRUE(Create(page));
  auto* button = dynamic_cast<CGraphButton*>(page.GetLayout().FindButton("AddPlayer"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->GetCheck());
  EXPECT_EQ(LoadResString(CCreateMPVGeneral::kAddPlayerText), "Add MPV player to output disc");

  // The steps run on one page in sequence, so each expected flag depends on the clicks before it:
  // 1 at the start, 0 after the first click, 1 after the second.
  struct Step {
    bool click;
    int flag;
    const char* player;  // expected after Burn's save, relative to the program folder ("" none)
  };
  const Step steps[] = {
      {false, 1, "MPVPlayer/player.htm"},
      {true, 0, ""},
      {true, 1, "MPVPlayer/player.htm"},
  };
  for (const Step& s : steps) {
    if (s.click) {
      // Press and release are sent to the button itself, at a point inside it, so the click passes
      // through the button's own mouse handling instead of being handed to the page as a ready
      // WM_COMMAND.
      button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
      button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
      PumpPending();
    }
    EXPECT_EQ(page.GetAddPlayer(), s.flag);
    EXPECT_EQ(button->GetCheck() != FALSE, s.flag != 0);
    // Saving after each step also shows that an unticked button clears the player path stored by
    // the step before, and that ticking it again restores the path.
    page.SaveToProject();
    const std::string expected = *s.player ? PathJoin(program, s.player) : std::string();
    EXPECT_EQ(Mpv(*project).GetPlayerFile(), expected);
  }
}

TEST_F(OptionPagesTest, BrowseSetsTheMusicAndRefusedFilesChangeNothing) {
  auto project = MakeProject(kBurnKindMpv);
  CCreateMPVGeneral page(*project, ProgramFolder());
  page.SetFileChooser(Chooser());
  ASSERT_TRUE(Create(page));
  ASSERT_NE(page.GetMusicEdit(), nullptr);
  const std::string music = corvala::testing::MakeTone("subpage music.mp3", 1.0, "-c:a libmp3lame -b:a 128k");
  ASSERT_FALSE(music.empty());
  // A path the shell cannot resolve to a file.
  const std::string fake = (m_dir / "missing" / "song.mp3").string();

  // One entry per browse: accepted, refused, cancelled. The fourth is never reached, because the
  // queue is replaced before the next dialog opens.
  m_answers = {music, fake, "", music};
  page.SendMessage(WM_COMMAND, CCreateMPVGeneral::kBrowseId, 0);
  EXPECT_EQ(m_requests.back().filter, "mp3 File (*.mp3)|*.mp3|wma file (*.wma)|*.wma||");
  EXPECT_EQ(m_requests.back().defaultExtension, "*.mp3");
  EXPECT_EQ(page.GetMusicEdit()->GetText(), music);
  ASSERT_EQ(Mpv(*project).GetBackgroundCount(), 1u);
  EXPECT_EQ(Mpv(*project).GetBackgroundPath(0), music);
  EXPECT_TRUE(m_boxes.empty());

  // A refused file: the message, and the music stays.
  page.SendMessage(WM_COMMAND, CCreateMPVGeneral::kBrowseId, 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "The music file can not be added as mpv background music!");
  EXPECT_EQ(page.GetMusicEdit()->GetText(), music);
  ASSERT_EQ(Mpv(*project).GetBackgroundCount(), 1u);
  EXPECT_EQ(Mpv(*project).GetBackgroundPath(0), music);
  // The page remembers the refused path although the edit and the document keep the old music, so
  // GetMusicPath can differ from what will be burned.
  EXPECT_EQ(page.GetMusicPath(), fake);

  // The next dialog offers the refused file; cancelling changes nothing.
  page.SendMessage(WM_COMMAND, CCreateMPVGeneral::kBrowseId, 0);
  EXPECT_EQ(m_requests.back().initialFile, fake);
  EXPECT_EQ(page.GetMusicEdit()->GetText(), music);

  // A file the document refuses (a name it cannot put on the disc): the
  // same message, and the document keeps the music it had.
  const std::string accented = Write("caf\xC3\xA9.mp3", "x");
  m_answers = {accented};
  page.SendMessage(WM_COMMAND, CCreateMPVGeneral::kBrowseId, 0);
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[1], "The music file can not be added as mpv background music!");
  EXPECT_EQ(page.GetMusicEdit()->GetText(), music);
  ASSERT_EQ(Mpv(*project).GetBackgroundCount(), 1u);
  EXPECT_EQ(Mpv(*project).GetBackgroundPath(0), music);
}

// The page is made twice over one project. The first page ends with its block, so the second can
// learn the chosen image from the document alone.
TEST_F(OptionPagesTest, HighMatPageStartsAtTheDefaultImageOnlyWhileTheDocumentHasNone) {
  auto project = MakeProject(kBurnKindHighMat);
  const std::string program = ProgramFolder();
  const std::string defaultImage = PathJoin(program, "HighMATBKImage/HighBK.jpg");
  const std::string chosen = Jpeg("chosen.jpg", 80, 60, Qt::red, Qt::blue);
  {
    CCreateHighMATGeneral page(*project, program);
    page.SetFileChooser(Chooser());
    ASSERT_TRUE(Create(page));
    EXPECT_EQ(page.GetImagePath(), defaultImage);
    EXPECT_EQ(page.GetImageEdit()->GetText(), defaultImage);
    // The default image is in the document as soon as the page is created, without a
    // SaveToProject. The same holds for the chosen image after browsing.
    EXPECT_EQ(HighMat(*project).GetBackgroundImage(), defaultImage);
    m_answers = {chosen};
    page.SendMessage(WM_COMMAND, CCreateHighMATGeneral::kBrowseId, 0);
    EXPECT_EQ(m_requests.back().filter, "JPEG Image File (*.jpg)|*.jpg||");
    EXPECT_EQ(HighMat(*project).GetBackgroundImage(), chosen);
  }
  // The write page made again: the user's image stays.
  CCreateHighMATGeneral again(*project, program);
  ASSERT_TRUE(Create(again));
  EXPECT_EQ(again.GetImagePath(), chosen);
  EXPECT_EQ(again.GetImageEdit()->GetText(), chosen);
  EXPECT_EQ(HighMat(*project).GetBackgroundImage(), chosen);
}

TEST_F(OptionPagesTest, MissingDefaultImageShowsItsPathAndAnEmptyPreview) {
  auto project = MakeProject(kBurnKindHighMat);
  // This folder is never made, so the default image can't be found. The edit still names its path,
  // but the document is left without an image.
  const std::string program = (m_dir / "bare").string();
  CCreateHighMATGeneral page(*project, program);
  page.SetFileChooser(Chooser());
  ASSERT_TRUE(Create(page));
  EXPECT_EQ(page.GetImageEdit()->GetText(), PathJoin(program, "HighMATBKImage/HighBK.jpg"));
  EXPECT_EQ(HighMat(*project).GetBackgroundImage(), "");
  RECT preview{};
  ASSERT_TRUE(page.GetLayout().FindRect("Rect_Preview", &preview));
  const QColor before = Grab(page).pixelColor(preview.left + 5, preview.top + 5);
  // The two states can't be confused: here red exceeds blue by less than 60, while the later
  // limits of over 200 red and under 80 blue mean a gap of more than 120.
  EXPECT_LT(before.red() - before.blue(), 60) << "no picture: the skin shows";
  m_answers = {Jpeg("chosen.jpg", 64, 48, Qt::red, Qt::red)};
  page.SendMessage(WM_COMMAND, CCreateHighMATGeneral::kBrowseId, 0);
  const QColor after = Grab(page).pixelColor(preview.left + 5, preview.top + 5);
  EXPECT_GT(after.red(), 200);
  EXPECT_LT(after.blue(), 80);
}

TEST_F(OptionPagesTest, HighMatBrowseRefusesPathsWithoutAFile) {
  auto project = MakeProject(kBurnKindHighMat);
  const std::string program = ProgramFolder();
  CCreateHighMATGeneral page(*project, program);
  page.SetFileChooser(Chooser());
  ASSERT_TRUE(Create(page));
  // The first answer lies in a folder that doesn't exist, the second cancels.
  m_answers = {(m_dir / "missing" / "nothing.jpg").string(), ""};
  page.SendMessage(WM_COMMAND, CCreateHighMATGeneral::kBrowseId, 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "The image file can not be added as HighMAT background image!");
  // Unlike the MPV page's music path, the image path goes back to or stays at the last accepted
  // file after a refusal.
  EXPECT_EQ(page.GetImagePath(), PathJoin(program, "HighMATBKImage/HighBK.jpg"));
  page.SendMessage(WM_COMMAND, CCreateHighMATGeneral::kBrowseId, 0);  // cancelled
  EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(OptionPagesTest, PreviewStretchesThePictureOverTheRectangle) {
  auto project = MakeProject(kBurnKindHighMat);
  const std::string program = ProgramFolder();
  CCreateHighMATGeneral page(*project, program);
  page.SetFileChooser(Chooser());
  ASSERT_TRUE(Create(page));
  RECT preview{};
  ASSERT_TRUE(page.GetLayout().FindRect("Rect_Preview", &preview));
  struct Case {
    int width, height;
  };
  // A wide and a tall picture: each fills the whole rectangle, left half
  // red, right half blue, without bands.
  for (const Case c : {Case{200, 100}, Case{60, 180}}) {
    // The width is part of the name, giving pic200.jpg and pic60.jpg, so the second picture
    // doesn't overwrite the first.
    m_answers = {Jpeg("pic" + std::to_string(c.width) + ".jpg", c.width, c.height, Qt::red, Qt::blue)};
    page.SendMessage(WM_COMMAND, CCreateHighMATGeneral::kBrowseId, 0);
    const QImage image = Grab(page);
    const int w = preview.right - preview.left;
    const int h = preview.bottom - preview.top;
    // Rows near the top and bottom edges would reveal bands above and below, and the columns near
    // the sides would reveal bands left and right. The right and bottom edges are exclusive, so -
    // 2 lands one pixel inside the last one.
    for (int y : {preview.top + 1, preview.top + h / 2, preview.bottom - 2}) {
      const QColor left = image.pixelColor(preview.left + 1, y);
      const QColor right = image.pixelColor(preview.right - 2, y);
      EXPECT_GT(left.red(), 200) << c.width << " y " << y;
      EXPECT_LT(left.blue(), 80) << c.width << " y " << y;
      EXPECT_GT(right.blue(), 200) << c.width << " y " << y;
      EXPECT_LT(right.red(), 80) << c.width << " y " << y;
      // The colour change must sit at the middle of the rectangle. Three pixels are left on each
      // side because JPEG compression and scaling blur the edge.
      EXPECT_GT(image.pixelColor(preview.left + w / 2 - 3, y).red(), 200);
      EXPECT_GT(image.pixelColor(preview.left + w / 2 + 3, y).blue(), 200);
    }
  }
  EXPECT_EQ(LoadResString(CCreateHighMATGeneral::kTipText).substr(0, 4), "Tip\n");
}

}  // namespace
