// The web album view offscreen over the shipped album templates: creation
// from Theme.cfg (and its failures), the quality edit, the estimate with its
// size and time texts, a template without a default title, the colour
// swatches through the colour chooser's handler, the output folder through
// the folder dialog, the run's outcomes (a real run to the entry page, the
// messages), a collection of documents only, Output without a current web
// template.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/collection/collection_item.h"
#include "export/webalbum/web_album_generator.h"
#include "export/webalbum/web_album_preview.h"
#include "export/webalbum/web_page_wnd.h"
#include "idl/messages.h"
#include "imaging/core/my_error.h"
#include "platform/shell/shell_launcher.h"
#include "platform/ui/dialogs/standard_dialogs.h"
#include "platform/win/message_box.h"
#include "platform/win/profile.h"
#include "print/album/album_page_layout.h"
#include "print/album/template_names.h"
#include "print/printing/tests/print_test_support.h"
#include "print/views/album_page_list_view.h"
#include "print/window/print_window_host.h"
#include "resources/strings/string_table.h"
#include "skin/controls/graph_combo.h"
#include "skin/controls/graph_list_ctrl.h"
#include "skin/pages/graph_text_button.h"
#include "skin/package/wui_package.h"
#include "testing/build_paths.h"
#include "testing/recording_launcher.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the application's window host. The two navigation calls only append their names,
// so a test can compare which were made and in what order.
class FakeWindowHost : public IPrintWindowHost {
 public:
  bool HasMainFrame() const override { return true; }
  void PopTaskPage() override { calls.push_back("PopTaskPage"); }
  void CancelTask() override { calls.push_back("CancelTask"); }
  std::string GetUserDataFolder() const override { return dataFolder; }
  // The configuration folder is the program's own and is only read here; files a test wants to
  // change or delete are copied to dataFolder instead.
  std::string GetConfigFolder() const override { return std::string(CORVALA_PROGRAM_FOLDER) + "/Config"; }

  std::vector<std::string> calls;
  // A new temporary folder for each fixture, so deleting layout.cfg in one test cannot affect
  // another.
  std::string dataFolder = corvala::testing::MakeTempDir("web_view_data").string();
};

// The album host of the web album task over the shipped templates.
class WebHost : public print_test::TemplateHost {
 public:
  int GetCurrentProjectType() override { return kProjectTypeWebAlbum; }
};

// Tests address these templates by index, so their order matters. Template 1 is the only one with
// buttons of its own (UseStandard=0), and its Back and Next points 20 and 140 are checked later.
// Template 2 is the only one without a default title. The names differ on purpose from the display
// names, which come from the icon set.
constexpr char kThemeCfg[] =
    "[Default]\nThemeNumber=4\n"
    "[Template0]\nName=Pop Up\nType=0\nUseStandard=1\nHasDefTitle=1\n"
    "[Template1]\nName=Blue Slide\nType=1\nUseStandard=0\nHasDefTitle=1\nBack=20,8\nNext=140,8\nHome=260,8\n"
    "[Template2]\nName=Film\nType=2\nUseStandard=1\nHasDefTitle=0\n"
    "[Template3]\nName=Four\nType=0\nUseStandard=1\nHasDefTitle=1\n";

// Opens a real view over temporary folders, with message boxes, the shell launcher and the colour
// chooser replaced. SetUp prepares everything creation reads, so a test can remove or change a
// file before it calls Open.
class WebPageWndTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite; skin folder and button makers are process-wide and have to be
  // in place before the first view is created.
  static void SetUpTestSuite() {
    SetSkinFolder(CORVALA_UI_DIR);
    InstallGraphButtonMakers();
  }
  void SetUp() override {
    // The host only borrows the set. The templates member owns it and, being declared before
    // fixture, is destroyed after it.
    fixture.host.set = templates.set.get();
    templateFolder = fixture.host.ProgramPath("WebTemplate");
    // This also makes the template folder itself, which the later write of Theme.cfg needs,
    // because an ofstream creates no folders.
    fs::create_directories(fs::path(templateFolder) / "style_thumb" / "Common");
    // The shipped templates' icon set: four built-in templates.
    fs::create_directories(fixture.host.ProgramPath("Icons"));
    // This form of copy_file throws when the source is missing or the target exists, so a broken
    // set-up stops the test here instead of showing up later as an odd template list.
    fs::copy_file(std::string(CORVALA_PROGRAM_FOLDER) + "/Icons/Theme.tlb",
                  fs::path(fixture.host.ProgramPath("Icons")) / "Theme.tlb");
    WriteText(fs::path(templateFolder) / "Theme.cfg", kThemeCfg);
    // The thumbnail layouts the preview's caption lines come from.
    fs::copy_file(std::string(CORVALA_PROGRAM_FOLDER) + "/Config/layout.cfg", fs::path(host.dataFolder) / "layout.cfg");
    fs::copy_file(std::string(CORVALA_PROGRAM_FOLDER) + "/Config/RoreDoz.cfg", fs::path(host.dataFolder) / "RoreDoz.cfg");
    // Every message box is answered with Yes and its text kept, so none blocks the run. The
    // handler captures this fixture, which is why TearDown must put the previous one back.
    previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      messages.push_back(text);
      return IDYES;
    });
    previousLauncher = SetShellLauncher(&launcher);
    // Has to be set before a view exists, since the default output folder is derived from it. Each
    // SetUp points it at a new folder.
    setenv("XDG_DOCUMENTS_DIR", corvala::testing::MakeTempDir("documents").string().c_str(), 1);
  }
  void TearDown() override {
    // The view goes first, while the host, collection, message handler and launcher it refers to
    // are still in place.
    window.reset();
    SetMessageBoxHandler(previousBox);
    SetShellLauncher(previousLauncher);
    // Drops a handler a test may have installed; those capture the test's local variables by
    // reference and must not outlive it.
    SetChooseColorHandler({});
  }
  static void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // Pictures go into the collection before the view is built from it. Tests wanting other items
  // append them first and pass 0. A false result means creation failed and window is not fit for
  // use, hence the ASSERT_TRUE around each call.
  bool Open(int pictures) {
    fixture.AddPictures(pictures);
    window = std::make_unique<CWebPageWnd>(host, &fixture.host, &fixture.collection);
    if (!window->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr)) return false;
    window->Reset();
    return true;
  }
  // Sends what a button click sends: the control id in the low word and BN_CLICKED in the high
  // word. SendMessage returns after the handler has run, so the result can be checked on the next
  // line.
  void Command(UINT id) { window->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  void Type(CWindow& edit, const std::string& characters) {
    // One WM_CHAR for each character, so the edit reacts to every intermediate text: "250" arrives
    // as 2, 25, 250. The cast through unsigned char keeps a character above 127 from being
    // sign-extended into a huge WPARAM.
    for (char c : characters) edit.SendMessage(WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
  }
  // Valid only after a successful Open, as it goes through the window and its preview without a
  // check.
  CAlbumPageList& Pages() const { return *window->GetPreview()->GetPageList(); }

  print_test::TemplateSetFixture templates;
  struct Fixture : print_test::PrintFixture {
    WebHost host;
    void AddPictures(int count) {
      for (int i = 0; i < count; ++i) {
        // The name is numbered from ids.size(), so a second call does not reuse names. The hue
        // moves by 50 degrees and wraps at 360: pictures 0 to 7 get 0 to 350, picture 8 gets 40.
        const std::int32_t id = host.AddPicture("w" + std::to_string(ids.size()) + ".jpg", 320, 240,
                                                QColor::fromHsv((i * 50) % 360, 255, 220));
        ids.push_back(id);
        CCollectionItem item;
        item.libraryId = id;
        item.kind = kCollectionKindPicture;
        collection.Append(item, false);
      }
    }
  } fixture;
  FakeWindowHost host;
  CRecordingLauncher launcher;
  IShellLauncher* previousLauncher = nullptr;
  std::string templateFolder;
  // Declared after the fixture, host and launcher it uses, so it would be destroyed before them
  // even without TearDown.
  std::unique_ptr<CWebPageWnd> window;
  MessageBoxHandler previousBox;
  std::vector<std::string> messages;
};

TEST_F(WebPageWndTest, CreationListsTheTemplatesAndShowsTheAlbum) {
  ASSERT_TRUE(Open(3));
  CGraphListCtrl& list = *window->GetTemplateList();
  ASSERT_EQ(window->GetTemplates().GetCount(), 4);
  ASSERT_EQ(list.GetItemCount(), 4);
  // The built-in templates show the names of the album templates' icons.
  EXPECT_EQ(window->GetTemplates().GetAt(1)->name, "Blue Slide");
  EXPECT_EQ(window->GetTemplates().GetAt(1)->displayName, "Two Photos");
  // The expected text goes through the same string table lookup as the list, so the check does not
  // depend on the wording of the resource.
  EXPECT_EQ(list.GetItemText(1, 0), TemplateDisplayName("Two Photos", [](int id) {
              return LoadResString(static_cast<UINT>(id));
            }));
  EXPECT_EQ(list.GetSelectedItem(), 0);
  // Template 0 proposes its display name as the title.
  EXPECT_EQ(window->GetTitleEdit()->GetText(), "One Photo");
  EXPECT_EQ(window->GetQualityEdit()->GetText(), "75");
  CGraphCombo& speeds = *window->GetSpeedCombo();
  ASSERT_EQ(speeds.GetCount(), 4);
  EXPECT_EQ(speeds.GetLBText(0), "Dial up 53.3Kbps");
  // Each entry carries its line speed as item value; the estimate depends on that number and not
  // on the text shown.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(speeds.GetItemValue(i), kWebLineSpeeds[static_cast<std::size_t>(i)]);
  EXPECT_EQ(speeds.GetCurSel(), 0);
  // One picture a page on the first shipped template.
  EXPECT_EQ(Pages().GetPageCount(), 3);
  EXPECT_TRUE(window->IsOutputEnabled());
  // The pages lie on the page colour, navy.
  CAlbumPageListView& pageView = *window->GetPreview()->GetPageView();
  pageView.Redraw();
  const QImage seen = pageView.GetWidget()->grab().toImage();
  ASSERT_FALSE(seen.isNull());
  // One pixel from the left and one row above the bottom lies outside the page, so it shows the
  // surrounding colour and not page content.
  EXPECT_EQ(seen.pixelColor(1, seen.height() - 2), QColor(0, 0, 128));
  EXPECT_EQ(window->GetOutputFolder(), (fs::path(getenv("XDG_DOCUMENTS_DIR")) / "Brannock Webs").string());
  EXPECT_EQ(window->GetFolderEdit()->GetText(), window->GetOutputFolder());
  // The standard buttons lie on the template's pages (97 x 42 without the
  // pictures).
  const CAlbumTemplate* shown = window->GetPreview()->GetTemplate();
  // An ASSERT, as the following lines dereference the pointer.
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->pictures.GetCount(), 2);
  EXPECT_NE(shown->pictures.GetAt(0)->path.find("previous.jpg"), std::string::npos);
  // Fitted with the 600-pixel page to the preview.
  EXPECT_NEAR(shown->pictures.GetAt(1)->rect.right - shown->pictures.GetAt(1)->rect.left,
              kWebNavFallbackWidth * shown->Width / 600.0, 1.0);
}

TEST_F(WebPageWndTest, NoThemeCfgOrNoTemplatesMakesNoView) {
  // Two ways to have no templates: no file at all, and a file whose ThemeNumber is 0. The second
  // still holds a Template0 section, which shows that the number decides and not the sections
  // present.
  for (const char* text : {static_cast<const char*>(nullptr), "[Default]\nThemeNumber=0\n[Template0]\nName=A\n"}) {
    // In the second round the file is already gone; fs::remove then just returns false.
    fs::remove(fs::path(templateFolder) / "Theme.cfg");
    if (text != nullptr) WriteText(fs::path(templateFolder) / "Theme.cfg", text);
    CWebPageWnd view(host, &fixture.host, &fixture.collection);
    // The null check is needed again here because streaming a null char pointer is not allowed.
    EXPECT_FALSE(view.Create(nullptr, WS_POPUP, nullptr)) << (text ? text : "(no file)");
  }
}

TEST_F(WebPageWndTest, QualityEditHoldsOneToHundred) {
  ASSERT_TRUE(Open(2));
  CQualityEdit& quality = *window->GetQualityEdit();
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The value is held in range while typing: "250" passes 2 and 25 and ends at 100, "0" is lifted
  // to 1, and a letter typed into the empty edit also leaves 1.
  for (const Case& c : {Case{"0", "1"}, Case{"250", "100"}, Case{"42", "42"}, Case{"x", "1"}}) {
    quality.SetText("");
    quality.SetSel(0, 0);
    Type(quality, c.typed);
    EXPECT_EQ(quality.GetText(), c.shown) << c.typed;
    int start = -1;
    int end = -1;
    quality.GetSel(&start, &end);
    // The caret must end behind the corrected text, for instance at 3 after "250" became "100", or
    // the next key would land inside the number.
    EXPECT_EQ(start, static_cast<int>(std::string(c.shown).size()));
  }
  // At the upper limit the plus button must change nothing; the minus button then gives 99, in the
  // edit as well as in the stored quality.
  quality.SetText("100");
  Command(kWebAddQuality);
  EXPECT_EQ(quality.GetText(), "100");
  Command(kWebMinusQuality);
  EXPECT_EQ(quality.GetText(), "99");
  EXPECT_EQ(window->GetQuality(), 99);
}

TEST(WebEstimateTest, SizeAndTimeTexts) {
  struct Case {
    std::int64_t bytes;
    int speed;
    const char* size;
    const char* time;
  };
  const Case cases[] = {
      {4000LL * 1024, 533, "4000 KB", "12 min 30 sec"},  // 750 seconds by dial-up
      {0, 533, "0 KB", "0 min 1 sec"},                   // below 2 seconds: 1
      {523, 533, "0 KB", "0 min 1 sec"},                 // (523 + 500) / 1024 rounds down
      {524, 533, "1 KB", "0 min 1 sec"},
      {4000LL * 1024, 15360, "4000 KB", "0 min 26 sec"},
      {100LL * 1024 * 1024, 3840, "102400 KB", "44 min 26 sec"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatWebSize(c.bytes), c.size) << c.bytes;
    // The time function takes kilobytes, so the size rounding is repeated here. Adding 500 and not
    // 512 puts the step at 524 bytes: 1023 / 1024 is 0, 1024 / 1024 is 1.
    const std::int64_t kb = (c.bytes + 500) / 1024;
    // The expected times fit kb * 100 / speed, rounded down, with at least 1 second. 4000 * 100 /
    // 533 gives 750 seconds, or 12 min 30 sec; 102400 * 100 / 3840 gives 2666, or 44 min 26 sec.
    EXPECT_EQ(FormatWebTime(WebDownloadSeconds(kb, c.speed)), c.time) << c.bytes;
  }
}

TEST_F(WebPageWndTest, EstimateFollowsQualitySpeedAndDeletion) {
  ASSERT_TRUE(Open(1));
  // The library's estimate of the one picture, on a 450 x 600 box.
  EXPECT_NE(window->GetSizeText(), "0 KB");
  // The baseline at the default quality of 75; only the comparison with it matters, since the byte
  // count itself depends on the library's estimate.
  const std::int64_t at75 = window->GetEstimatedBytes();
  EXPECT_GT(at75, 0);
  // A higher quality estimates more.
  window->GetQualityEdit()->SetText("");
  Type(*window->GetQualityEdit(), "100");
  EXPECT_GT(window->GetEstimatedBytes(), at75);
  // A faster line estimates less time (forced).
  window->GetSpeedCombo()->SetCurSel(3);
  // The notice is sent by hand because, as with a Win32 combo box, setting the selection from code
  // does not report a change.
  window->SendMessage(WM_COMMAND, MAKEWPARAM(kWebSpeedCombo, CBN_SELCHANGE), 0);
  EXPECT_EQ(window->GetTimeText(), "0 min 1 sec");
  // Deleting the last frame forces the estimate: nothing left.
  CAlbumPageListView& view = *window->GetPreview()->GetPageView();
  view.DeleteCurrentPage();
  EXPECT_EQ(Pages().GetPageCount(), 0);
  EXPECT_EQ(window->GetSizeText(), "0 KB");
  EXPECT_EQ(window->GetTimeText(), "0 min 1 sec");
  EXPECT_FALSE(window->IsOutputEnabled());
}

TEST_F(WebPageWndTest, TemplateWithoutDefaultTitleEmptiesTheTitle) {
  ASSERT_TRUE(Open(3));
  CGraphListCtrl& list = *window->GetTemplateList();
  // Selecting in code is followed by the list's notification, sent by hand, which makes the view
  // act on the new selection.
  list.SelectItem(2);
  NMHDR header;
  header.idFrom = kWebTemplateList;
  header.code = LVN_ITEMCHANGED;
  window->SendMessage(WM_NOTIFY, kWebTemplateList, reinterpret_cast<LPARAM>(&header));
  // The view passes the choice on to the shared template set, which the host and preview also use.
  EXPECT_EQ(templates.set->CurrentTemplate, 2);
  EXPECT_EQ(window->GetTitleEdit()->GetText(), "");
  // The frames template puts no buttons on its pages.
  EXPECT_EQ(window->GetPreview()->GetTemplate()->pictures.GetCount(), 0);
  // Back to one with a default title; the slide template's own buttons.
  list.SelectItem(1);
  // The same header serves again: id and code are unchanged, and only the list's selection
  // differs.
  window->SendMessage(WM_NOTIFY, kWebTemplateList, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(window->GetTitleEdit()->GetText(), "Two Photos");
  const CAlbumTemplate* shown = window->GetPreview()->GetTemplate();
  ASSERT_EQ(shown->pictures.GetCount(), 2);
  // The space in the template name becomes a hyphen in both folder and file name: "Blue Slide"
  // gives "Blue-Slide".
  EXPECT_NE(shown->pictures.GetAt(0)->path.find("Blue-Slide/Blue-SlideBack_normal.jpg"), std::string::npos);
  // The points of Theme.cfg, fitted with the 600-pixel page to the preview.
  EXPECT_EQ(shown->pictures.GetAt(0)->rect.left, 20 * shown->Width / 600);
  EXPECT_EQ(shown->pictures.GetAt(1)->rect.left, 140 * shown->Width / 600);
}

TEST_F(WebPageWndTest, ColoursComeFromTheChooser) {
  ASSERT_TRUE(Open(2));
  std::vector<COLORREF> offered;
  SetChooseColorHandler([&](CHOOSECOLOR& choose) {
    // rgbResult holds the starting colour on entry and the chosen one on return, so it is recorded
    // before being overwritten.
    offered.push_back(choose.rgbResult);
    EXPECT_EQ(choose.Flags, CC_RGBINIT | CC_ANYCOLOR);
    choose.rgbResult = RGB(10, 20, 200);
    return TRUE;
  });
  // The order of these three commands fixes the indexes in offered: page, title, caption.
  Command(kWebPageSwatch);
  Command(kWebTitleSwatch);
  Command(kWebCaptionSwatch);
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[0], RGB(0, 0, 128));
  EXPECT_EQ(offered[1], RGB(255, 255, 255));
  EXPECT_EQ(window->GetPageColour(), RGB(10, 20, 200));
  // The page view shows the chosen colour around the page.
  CAlbumPageListView& pageView = *window->GetPreview()->GetPageView();
  EXPECT_EQ(pageView.GetBackgroundColor(), RGB(10, 20, 200));
  pageView.Redraw();
  const QImage shown = pageView.GetWidget()->grab().toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(1, shown.height() - 2), QColor(10, 20, 200));
  // Every page's title takes the title colour, every frame the caption colour.
  for (int i = 0; i < Pages().GetPageCount(); ++i) {
    ASSERT_NE(Pages().GetPage(i)->GetCaption(), nullptr);
    // COLORREF is unsigned while the stored colour is compared as a signed 32-bit value; the cast
    // keeps both sides of the same type.
    EXPECT_EQ(Pages().GetPage(i)->GetCaption()->color, static_cast<std::int32_t>(RGB(10, 20, 200)));
    EXPECT_EQ(Pages().GetPage(i)->GetFrame(0)->lineColor, static_cast<std::int32_t>(RGB(10, 20, 200)));
  }
  // A cancelled chooser changes nothing.
  SetChooseColorHandler([](CHOOSECOLOR&) { return FALSE; });
  Command(kWebTitleSwatch);
  EXPECT_EQ(window->GetTitleColour(), RGB(10, 20, 200));
}

TEST_F(WebPageWndTest, FolderComesFromTheFolderDialog) {
  ASSERT_TRUE(Open(2));
  const fs::path target = corvala::testing::MakeTempDir("web_out");
  {
    // The driver has to exist before the command, because the command does not return until the
    // dialog closes and only the driver's callback closes it.
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle().toStdString(), LoadResString(IDS_WEB_FOLDER_TITLE));
      dialog.selectFile(QString::fromStdString(target.string()));
      // QFileDialog::accept is protected, but the same virtual function is public in QDialog.
      // Calling it through the base still runs the file dialog's own version.
      static_cast<QDialog&>(dialog).accept();
    });
    Command(kWebBrowseFolder);
    // Shows that the dialog really appeared; without this a command that opened nothing would only
    // show up as a wrong path below.
    EXPECT_TRUE(driver.Acted());
  }
  // Compared as paths and not as strings, so a doubled separator makes no difference.
  EXPECT_EQ(fs::path(window->GetOutputFolder()), target);
  EXPECT_EQ(fs::path(window->GetFolderEdit()->GetText()), target);
}

TEST_F(WebPageWndTest, OutcomesOpenTheEntryPageOrSayWhatHappened) {
  ASSERT_TRUE(Open(2));
  const fs::path out = corvala::testing::MakeTempDir("web_outcome");
  // A completed run opens the entry page; the title names the album folder.
  window->GetTitleEdit()->SetText("Summer");
  {
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
      dialog.selectFile(QString::fromStdString(out.string()));
      static_cast<QDialog&>(dialog).accept();
    });
    Command(kWebBrowseFolder);
  }
  Command(kWebOutput);
  // Output only starts the generator. Its final notice reaches the view through the event loop, so
  // the test pumps events, for at most 60 seconds, until the launcher is called.
  ASSERT_TRUE(PumpUntil([&] { return !launcher.opened.empty(); }, 60000));
  EXPECT_EQ(launcher.opened[0], (out / "Summer" / "base0.html").string());
  EXPECT_TRUE(fs::exists(out / "Summer" / "base0.html"));
  // A separate wait, because the generator may still be held when the entry page is opened.
  EXPECT_TRUE(PumpUntil([&] { return window->GetGenerator() == nullptr; }));
  EXPECT_EQ(window->GetProgressWindow(), nullptr);
  // The user is told the album is written, and where.
  EXPECT_EQ(messages, std::vector<std::string>{"The web album is written to " + (out / "Summer").string() + "."});
  // The message checks compare the whole list, so it is emptied before each further run.
  messages.clear();

  // A title of spaces: the template's display name names the folder.
  window->GetTitleEdit()->SetText("   ");
  Command(kWebOutput);
  // The recording launcher keeps the first run's entry, so the second run is done when there are
  // two.
  ASSERT_TRUE(PumpUntil([&] { return launcher.opened.size() == 2; }, 60000));
  EXPECT_EQ(launcher.opened[1], (out / "One Photo" / "base0.html").string());
  EXPECT_TRUE(PumpUntil([&] { return window->GetGenerator() == nullptr; }));

  messages.clear();

  // No browser can be started: said, with the album's place and its page.
  struct CNoBrowser : CRecordingLauncher {
    // Records the path as its base does, so the wait below still has something to watch, but
    // reports that no program is associated.
    int Open(const std::string& path, const std::string& folder) override {
      CRecordingLauncher::Open(path, folder);
      return kShellNoAssociation;
    }
  } noBrowser;
  SetShellLauncher(&noBrowser);
  window->GetTitleEdit()->SetText("Winter");
  Command(kWebOutput);
  ASSERT_TRUE(PumpUntil([&] { return !noBrowser.opened.empty(); }, 60000));
  EXPECT_TRUE(PumpUntil([&] { return window->GetGenerator() == nullptr; }));
  EXPECT_EQ(messages, std::vector<std::string>{"The web album is written to " + (out / "Winter").string() +
                                               ", but no web browser could be started to show it. Open " +
                                               (out / "Winter" / "base0.html").string() + " in a web browser."});
  // noBrowser is local to this test, so the fixture's launcher must be back before it goes out of
  // scope.
  SetShellLauncher(&launcher);
  messages.clear();

  // With no run in progress, the two remaining outcomes are delivered straight to the view; each
  // must give its own text and open no page.
  window->SendMessage(WM_WEBALBUM_PROGRESS, 0, kWebAlbumCancelled);
  window->SendMessage(WM_WEBALBUM_PROGRESS, 0, kWebAlbumFailed);
  EXPECT_EQ(messages, (std::vector<std::string>{"Web page exporting was cancelled", "Web page exporting failed"}));
  EXPECT_EQ(launcher.opened.size(), 2u);
}

TEST_F(WebPageWndTest, AFolderThatCannotBeMadeIsSaidAndTheViewStaysUsable) {
  ASSERT_TRUE(Open(2));
  // A folder inside the temporary one, so that it can be deleted and replaced by a file of the
  // same name.
  const fs::path out = corvala::testing::MakeTempDir("web_blocked") / "out";
  fs::create_directories(out);
  {
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
      dialog.selectFile(QString::fromStdString(out.string()));
      static_cast<QDialog&>(dialog).accept();
    });
    Command(kWebBrowseFolder);
  }
  ASSERT_EQ(fs::path(window->GetOutputFolder()), out);
  // The chosen folder became a file: no album folder can be made in it.
  fs::remove(out);
  WriteText(out, "not a folder");
  Command(kWebOutput);
  // No pumping is needed: this failure is reported before Output returns.
  ASSERT_EQ(messages.size(), 1u);
  // Only the start and end are compared, since the folder name between them comes from the title
  // the template proposed.
  EXPECT_TRUE(messages[0].starts_with("The album folder " + out.string() + "/")) << messages[0];
  EXPECT_TRUE(messages[0].ends_with(" could not be made.")) << messages[0];
  messages.clear();
  // A title that is not one folder name is refused in words.
  window->GetTitleEdit()->SetText("../elsewhere");
  Command(kWebOutput);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("\"../elsewhere\" cannot name a folder"), std::string::npos) << messages[0];
  // This is where "../elsewhere" would lead from the output folder; nothing may have been made
  // there.
  EXPECT_FALSE(fs::exists(out.parent_path() / "elsewhere"));
  // After both refusals the view must be back to rest: no progress window, no generator, and its
  // window enabled for another try.
  EXPECT_EQ(window->GetProgressWindow(), nullptr);
  EXPECT_EQ(window->GetGenerator(), nullptr);
  EXPECT_TRUE(window->IsWindowEnabled());
  EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(WebPageWndTest, DocumentsOnlyGiveNoPagesAndOutputStartsNothing) {
  CCollectionItem document;
  document.libraryId = 0;
  document.kind = kCollectionKindDocument;
  fixture.collection.Append(document, false);
  // A copy of the document item in which only the kind differs, so both entries are items without
  // a picture.
  CCollectionItem music = document;
  music.kind = kCollectionKindAudio;
  fixture.collection.Append(music, false);
  ASSERT_TRUE(Open(0));
  EXPECT_EQ(Pages().GetPageCount(), 0);
  EXPECT_EQ(window->GetSizeText(), "0 KB");
  // Unlike the album emptied by deletion, which shows 1 second for 0 KB, an album that never had a
  // page shows 0 seconds.
  EXPECT_EQ(window->GetTimeText(), "0 min 0 sec");
  Command(kWebOutput);
  EXPECT_EQ(window->GetProgressWindow(), nullptr);
  EXPECT_EQ(window->GetGenerator(), nullptr);
}

TEST_F(WebPageWndTest, WithoutACurrentWebTemplateOutputStartsNothing) {
  ASSERT_TRUE(Open(2));
  // A current album template past the web template list.
  templates.set->CurrentTemplate = 7;
  // The index was changed directly in the set, without any notice to the view, so the update has
  // to be asked for.
  window->UpdateEstimate(true);
  EXPECT_FALSE(window->IsOutputEnabled());
  Command(kWebOutput);
  EXPECT_EQ(window->GetProgressWindow(), nullptr);
  EXPECT_EQ(window->GetGenerator(), nullptr);
}

TEST_F(WebPageWndTest, TextSwitchesTheFileNameLineOnAndOff) {
  ASSERT_TRUE(Open(2));
  CWebAlbumPreview& preview = *window->GetPreview();
  // From no caption line: the first Text adds the file-name line to every
  // frame, the second removes every line.
  if (preview.GetCaptionFieldCount() > 0) Command(kWebText);
  ASSERT_EQ(preview.GetCaptionFieldCount(), 0);
  Command(kWebText);
  ASSERT_EQ(preview.GetCaptionFieldCount(), 1);
  // Checked page by page, because the switch has to reach every frame and not just the one in
  // view.
  for (int i = 0; i < Pages().GetPageCount(); ++i) {
    const CAlbumFrame* frame = Pages().GetPage(i)->GetFrame(0);
    ASSERT_EQ(frame->GetLineCount(), 1);
    EXPECT_EQ(frame->GetLine(0)->fieldId, kFileNameFieldId);
  }
  Command(kWebText);
  EXPECT_EQ(preview.GetCaptionFieldCount(), 0);
  for (int i = 0; i < Pages().GetPageCount(); ++i) EXPECT_EQ(Pages().GetPage(i)->GetFrame(0)->GetLineCount(), 0);
}

TEST_F(WebPageWndTest, WithoutLayoutCfgThePreviewRaisesAndNoViewIsMade) {
  fs::remove(fs::path(host.dataFolder) / "layout.cfg");
  // Built directly, the preview lets the error out. Through the view, below, the same error ends
  // as a failed Create and one message.
  EXPECT_THROW(CWebAlbumPreview(nullptr, &fixture.host, host.dataFolder, 0, 0, 100, 100, &fixture.collection),
               EMyUserDataError);
  CWebPageWnd view(host, &fixture.host, &fixture.collection);
  EXPECT_FALSE(view.Create(nullptr, WS_POPUP, nullptr));
  // One message in all: the direct construction above only threw, so the text comes from the view.
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WebPageWndTest, AUserTemplateBecomesAStandardSlideTemplate) {
  ASSERT_TRUE(Open(3));
  // What the album template dialog leaves: a fifth template, the current one.
  const std::string file = templates.set->GetPath();
  CAlbumTemplate garden;
  // Indexes count from zero: the fourth template is read from 3, renamed, and written as the fifth
  // at 4.
  garden.Read(file, 3);
  garden.SetName("Garden");
  ASSERT_EQ(garden.Write(file, 4), 1);
  // TemplateNumber is a count and CurrentTemplate an index, hence 5 and 4 for the same new
  // template.
  WritePrivateProfileString("Default", "TemplateNumber", "5", file.c_str());
  WritePrivateProfileString("Default", "CurrentTemplate", "4", file.c_str());
  window->AdoptUserTemplate();
  // Guards the GetAt(4) on the next line.
  ASSERT_EQ(window->GetTemplates().GetUpper(), 5);
  const CWebTemplate& user = *window->GetTemplates().GetAt(4);
  EXPECT_EQ(user.name, "Garden");
  EXPECT_EQ(user.type, 1);
  EXPECT_EQ(user.useStandard, 1);
  EXPECT_EQ(user.hasDefTitle, 1);
  EXPECT_EQ(user.back.y, 5);
  EXPECT_EQ(window->GetTemplateList()->GetItemText(4, 0), "Garden");
  EXPECT_EQ(window->GetTemplateList()->GetSelectedItem(), 4);
  EXPECT_EQ(window->GetTitleEdit()->GetText(), "Garden");
  // Compares addresses: the current template must be the list's own entry and not a copy of it.
  EXPECT_EQ(window->GetCurrentWebTemplate(), &user);
  EXPECT_TRUE(window->IsOutputEnabled());
  // Its pages carry the standard buttons.
  EXPECT_EQ(window->GetPreview()->GetTemplate()->pictures.GetCount(), 2);
}

TEST_F(WebPageWndTest, BackAndCancelGoToTheHost) {
  ASSERT_TRUE(Open(1));
  Command(kWebBack);
  Command(kWebCancel);
  // The whole list is compared, so each command must reach the host exactly once and in this
  // order.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"PopTaskPage", "CancelTask"}));
}

}  // namespace
