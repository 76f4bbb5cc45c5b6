// The Options sheet over a settings record: only pages that were shown
// write back, OK's effects, the message board's toggle and its registry
// value, its panel and Solution Center page over a message store fed by
// the fake service, the folder choice refusing a CD-ROM folder.

#include "app/sheets/options_sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "app/app_settings.h"
#include "app/main_app.h"
#include "platform/win/drive_model.h"
#include "internet/browser/ie_browser.h"
#include "internet/messageboard/message_store.h"
#include "internet/messageboard/tests/fake_message_service.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls/edit.h"
#include "testing/ui/gui_test_environment.h"
#include "platform/win/message_box.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"

namespace {

namespace fs = std::filesystem;
namespace reg = corvala::registry;

// Drives real sheets through their public calls and WM_COMMAND messages, then compares settings,
// registry values, window positions and one ordered list of strings. The service callbacks and the
// message box handler append to that list, so an exact comparison also shows which effects did not
// happen and in what order the others came. The sheet takes the services by value in its
// constructor, where it also reads the registry switches, so a test must set both before it builds
// one. A page's controls exist only after the page has been shown, which is why tests select a
// page before they touch it.
class OptionsSheetTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, because Qt WebEngine reads these variables when it
  // starts and would not notice a later change.
  static void SetUpTestSuite() {
    // The message board's web views: no sandbox, no GPU.
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  }
  // Each test starts from its own folder and settings, and the user's product key is deleted so
  // that switches written by one test cannot decide the page count of the next.
  void SetUp() override {
    folder = corvala::testing::MakeTempDir("options");
    settings = std::make_unique<CAppSettings>(folder.string());
    // Every path differs, so a page that wrote to the wrong field or cleared one would show up in
    // the comparisons.
    settings->CapturePicPath = "/pictures";
    settings->CaptureAudioPath = "/audio";
    settings->DownloadPath = "/downloads";
    settings->TempPath = "/work";
    settings->ShowHiddenMedia = 1;
    // The services hold a plain pointer; the fixture owns the settings and must outlive every
    // sheet built from them.
    services.settings = settings.get();
    services.setShowHidden = [this](bool show) { events.push_back(show ? "hidden on" : "hidden off"); };
    services.reloadTagIcons = [this] { events.push_back("tag icons"); };
    services.refreshMediaTree = [this](int mode) { events.push_back("tree " + std::to_string(mode)); };
    ::RegDeleteTree(HKEY_CURRENT_USER, kProductKey);
    // No box waits for a user: the text is recorded and the caller gets IDOK at once.
    previousBox = SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      events.push_back("box " + text);
      return IDOK;
    });
  }
  // The installed handler captures this fixture, so it has to be replaced before the fixture is
  // destroyed.
  void TearDown() override { SetMessageBoxHandler(previousBox); }

  fs::path folder;
  std::unique_ptr<CAppSettings> settings;
  OptionsSheetServices services;
  std::vector<std::string> events;
  MessageBoxHandler previousBox;
};

TEST_F(OptionsSheetTest, OnlyPagesThatWereShownWriteBack) {
  COptionsSheet sheet("Options", services);
  EXPECT_EQ(sheet.GetPageCount(), 3);
  // The switches are made when missing: no message board, the panel shown.
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE"), 0u);
  // Both values are read before CreateModeless, so the constructor itself must have stored them.
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProductKey, "SHOWMSGPANEL"), 1u);
  ASSERT_TRUE(sheet.CreateModeless());
  EXPECT_EQ(sheet.GetToggleButton(), nullptr);
  CGeneralOptionPage& general = sheet.GetGeneralPage();
  // The shown index starts at -1, so showing tip 0 counts as a change and fills the label; a start
  // value of 0 would leave the text unset.
  EXPECT_EQ(general.GetShownTip(), 0);
  EXPECT_EQ(general.GetDlgItemText(IDC_GENERAL_TIP), "Check this button to show all hidden media files.");
  // The CDDB box is hidden but keeps its value.
  EXPECT_FALSE(general.GetDlgItem(IDC_GENERAL_CDDB)->IsWindowVisible());
  // Unchecking "Show hidden media files" rebuilds the tree.
  dynamic_cast<CButton*>(general.GetDlgItem(IDC_GENERAL_SHOW_HIDDEN))->Click();
  // Applied while the windows still exist, since the pages read their values from the controls.
  sheet.ApplyAll();
  EXPECT_EQ(settings->ShowHiddenMedia, 0);
  EXPECT_EQ(settings->ReadFromCDDB, 1);
  // The order matters: the tree takes the new flag before it is rebuilt. No "tag icons" entry
  // appears, as that box was not changed.
  EXPECT_EQ(events, (std::vector<std::string>{"hidden off", "tree 0"}));
  // Directories and Burning were never shown: untouched.
  EXPECT_EQ(settings->CapturePicPath, "/pictures");
  EXPECT_EQ(settings->TempPath, "/work");
  sheet.DestroyWindow();
}

TEST_F(OptionsSheetTest, HiddenControlsAreWrittenBackAndOkWithoutChangesStillRefreshes) {
  COptionsSheet sheet("Options", services);
  ASSERT_TRUE(sheet.CreateModeless());
  // General is made with the sheet; selecting pages 1 and 2 makes the other two, so all three
  // write back here.
  ASSERT_TRUE(sheet.SetActivePage(1));
  ASSERT_TRUE(sheet.SetActivePage(2));
  CDirectoryOptionPage& directories = sheet.GetDirectoryPage();
  EXPECT_FALSE(directories.GetEdit(IDC_DIR_RIP)->IsWindowVisible());
  EXPECT_EQ(directories.GetDlgItemText(1392), "Audio Rip Settings:");
  // 401 characters, beyond the 260 of MAX_PATH, so a fixed path buffer on the way would cut it.
  const std::string longPath = "/" + std::string(400, 'x');
  directories.GetEdit(IDC_DIR_SNAPSHOT)->SetText(longPath);
  sheet.GetBurningPage().GetEdit(IDC_BURN_TEMP)->SetText("/other");
  // With start position 0, rfind can match only at the beginning, so a result of 0 means the text
  // starts with these words.
  EXPECT_EQ(sheet.GetBurningPage().GetDlgItemText(IDC_BURN_TEXT).rfind("When burning files to disc", 0), 0u);
  sheet.ApplyAll();
  EXPECT_EQ(settings->CapturePicPath, longPath);
  // The rip edit is hidden but still written back, so it must have been filled when the page was
  // made; an empty one would wipe this path.
  EXPECT_EQ(settings->CaptureAudioPath, "/audio");
  EXPECT_EQ(settings->DownloadPath, "/downloads");
  EXPECT_EQ(settings->TempPath, "/other");
  // The tree is refreshed even with the hidden flag unchanged, while setShowHidden is not called.
  EXPECT_EQ(events, (std::vector<std::string>{"tree 0"}));
  sheet.DestroyWindow();
}

TEST_F(OptionsSheetTest, AFolderOnACdRomIsRefused) {
  const fs::path mounts = folder / "mounts";
  const fs::path block = folder / "block";
  fs::create_directories(block / "sr0");
  fs::create_directories(folder / "disc");
  {
    // The inner scope closes the stream, so the mount line is on disk before the drive model is
    // given the file.
    std::ofstream out(mounts);
    out << "/dev/sr0 " << (folder / "disc").string() << " iso9660 ro 0 0\n";
  }
  std::ofstream(block / "sr0" / "removable") << "1\n";
  const CDriveModel drives(mounts.string(), block.string());
  services.drives = &drives;
  // Only the parent "disc" exists and is the mount point, so the drive has to be found from the
  // path's leading part.
  std::string offered = (folder / "disc" / "photos").string();
  // Captures by reference, so the later assignment to offered reaches the copy of this callback
  // that the sheet holds.
  services.browseForFolder = [&](CWindow*, const std::string& title, const std::string& start, std::string& chosen) {
    events.push_back("browse " + title + " " + start);
    chosen = offered;
    return true;
  };
  COptionsSheet sheet("Options", services);
  ASSERT_TRUE(sheet.CreateModeless());
  ASSERT_TRUE(sheet.SetActivePage(2));
  CBurningOptionPage& burning = sheet.GetBurningPage();
  // Two missing levels, so making the start folder must create parents as well.
  const std::string start = (folder / "new" / "work").string();
  burning.GetEdit(IDC_BURN_TEMP)->SetText(start);
  if (drives.GetDriveType(offered) == DRIVE_CDROM) {
    // Sent to the page itself, because the Directories page uses the same id, 1312, for its
    // snapshot browse button.
    burning.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_TEMP_BROWSE, BN_CLICKED), 0);
    EXPECT_EQ(burning.GetEdit(IDC_BURN_TEMP)->GetText(), start);
    // Stops the test unless both entries exist, as the next line reads the second one.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "box Can't select CDROM as storage path!");
  } else {
    ADD_FAILURE() << "the fake mount table gives no CD-ROM drive";
  }
  // The start folder was made; another folder is taken.
  EXPECT_TRUE(fs::is_directory(start));
  EXPECT_EQ(events[0], "browse Please select a folder " + start);
  offered = (folder / "elsewhere").string();
  burning.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BURN_TEMP_BROWSE, BN_CLICKED), 0);
  EXPECT_EQ(burning.GetEdit(IDC_BURN_TEMP)->GetText(), offered);
  sheet.DestroyWindow();
}

TEST_F(OptionsSheetTest, TheMachinesSwitchesStandInForMissingUserValues) {
  // The message board switched on for every user of the machine, the panel
  // hidden there.
  ::RegDeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, kProductKey, "PROMOTION_SERVICE", 1), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteDword(HKEY_LOCAL_MACHINE, kProductKey, "SHOWMSGPANEL", 0), ERROR_SUCCESS);
  {
    // No window is created: the page count and both switches are settled in the constructor.
    COptionsSheet sheet("Options", services);
    EXPECT_EQ(sheet.GetPageCount(), 4);
    EXPECT_TRUE(sheet.IsPromotionOn());
    EXPECT_FALSE(sheet.IsPanelShown());
    sheet.DestroyWindow();
  }
  // The user's own value wins.
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE", 0), ERROR_SUCCESS);
  {
    // A new sheet is needed to see the user's 0 override the machine's 1, which drops the count
    // from 4 to 3.
    COptionsSheet sheet("Options", services);
    EXPECT_EQ(sheet.GetPageCount(), 3);
    sheet.DestroyWindow();
  }
  ::RegDeleteTree(HKEY_LOCAL_MACHINE, kProductKey);
}

TEST_F(OptionsSheetTest, TheMessageBoardToggleReturnsTheSheetAndWritesItsValue) {
  reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE", 1);
  COptionsSheet sheet("Options", services);
  EXPECT_EQ(sheet.GetPageCount(), 4);
  ASSERT_TRUE(sheet.CreateModeless());
  ASSERT_NE(sheet.GetToggleButton(), nullptr);
  EXPECT_TRUE(sheet.IsPanelShown());
  // The tip shows over the button.
  const POINT over{5, 5};
  EXPECT_EQ(sheet.GetToggleButton()->GetToolTipAt(over), "Hide Message Board");
  // Beside OK, in its row and with its size.
  RECT toggle{}, ok{};
  sheet.GetToggleButton()->GetWindowRect(&toggle);
  sheet.GetOkButton()->GetWindowRect(&ok);
  EXPECT_EQ(toggle.top, ok.top);
  EXPECT_EQ(toggle.right - toggle.left, ok.right - ok.left);
  RECT before{}, okBefore{};
  sheet.GetWindowRect(&before);
  // Kept aside because ok is overwritten with the button's position after the toggle.
  okBefore = ok;
  const UINT toggleId = IDC_OPTIONS_TOGGLE;
  sheet.SendMessage(WM_COMMAND, MAKEWPARAM(toggleId, BN_CLICKED), 0);
  EXPECT_FALSE(sheet.IsPanelShown());
  EXPECT_EQ(sheet.GetToggleButton()->GetToolTipAt(over), "Show Message Board");
  EXPECT_EQ(sheet.GetToggleToolTip(), "Show Message Board");
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProductKey, "SHOWMSGPANEL"), 0u);
  RECT hidden{};
  sheet.GetWindowRect(&hidden);
  // The panel takes up the left side: hiding it moves the left edge inwards and leaves the right
  // edge in place.
  EXPECT_GT(hidden.left, before.left);
  EXPECT_EQ(hidden.right, before.right);
  // The buttons stay where they were on the screen.
  sheet.GetOkButton()->GetWindowRect(&ok);
  // These are screen coordinates; since the window's left edge moved, the button must have been
  // shifted inside the window by the same distance.
  EXPECT_EQ(ok.left, okBefore.left);
  sheet.SendMessage(WM_COMMAND, MAKEWPARAM(toggleId, BN_CLICKED), 0);
  EXPECT_TRUE(sheet.IsPanelShown());
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProductKey, "SHOWMSGPANEL"), 1u);
  RECT after{};
  sheet.GetWindowRect(&after);
  // All four edges match, so hiding and showing again leaves no drift in position or size.
  EXPECT_EQ(after, before);
  sheet.DestroyWindow();
}

TEST_F(OptionsSheetTest, TheMessageBoardShowsTheStoresMessages) {
  // The program folder's default pages and a store of one news message
  // and one solution message, merged before the sheet opens.
  const fs::path program = folder / "program";
  fs::create_directories(program / "HTML" / "Default Message");
  std::ofstream(program / "HTML" / "Default Message" / "CorvalaDefault.htm") << "<html><body>default</body></html>";
  std::ofstream(program / "HTML" / "Default Message" / "Default_cross_Promotion.htm") << "<html><body>cross</body></html>";
  std::ofstream(folder / "news.htm") << "<html><body><table id=\"news\"></table></body></html>";
  std::ofstream(folder / "solution.htm") << "<html><body><table id=\"solution\"><img src=\"s.gif\"></table></body></html>";
  auto service = std::make_shared<CFakeService>();
  service->lists["news"] = {{"file://" + (folder / "news.htm").string(), ""}};
  service->lists["solution"] = {{"file://" + (folder / "solution.htm").string(), ""}};
  // An empty feature list is what disables the panel's view switch below.
  service->lists["feature"] = {};
  CMessageStore store(service, folder.string());
  store.StartMerge(0, 7);
  // The sheet is built only once the merge has finished, so the panel opens on a complete result.
  ASSERT_TRUE(store.WaitIdle(5000));
  services.messageStore = &store;
  services.programFolder = program.string();
  reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "PROMOTION_SERVICE", 1);
  reg::WriteDword(HKEY_CURRENT_USER, kProductKey, "SHOWMSGPANEL", 1);

  COptionsSheet sheet("Options", services);
  ASSERT_TRUE(sheet.CreateModeless());
  CPromotionMessagePage* panel = sheet.GetPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsWindowVisible());
  EXPECT_EQ(panel->GetDefaultPage(), (program / kDefaultMessagePage).string());
  const auto shows = [](CCorvalaIEBrowser* browser, const fs::path& path) {
    return PumpUntil([&] { return browser->GetLocationURL() == "file://" + path.string(); }, 20000);
  };
  // The default page exists on disk too, so reaching this address shows that the store's message
  // was preferred.
  EXPECT_TRUE(shows(panel->GetBrowser(), folder / "news.htm"));
  // No features: the view switch is off and names the feature list.
  EXPECT_EQ(panel->GetButton(IDC_PROMOTION_SWITCH)->GetWindowText(), "Add-On Pack List");
  EXPECT_FALSE(panel->GetButton(IDC_PROMOTION_SWITCH)->IsWindowEnabled());
  // The controls over the panel: the browser above, the switch two thirds
  // of the width, "<" and ">" a seventh plus 3 each.
  RECT client{}, toggle{}, next{};
  panel->GetClientRect(&client);
  panel->GetButton(IDC_PROMOTION_SWITCH)->GetWindowRect(&toggle);
  panel->GetButton(IDC_PROMOTION_NEXT)->GetWindowRect(&next);
  // Integer arithmetic, multiplied first: a width of 300 gives 200 here and 300 / 7 + 3 = 45 for
  // the next button, whereas 2 / 3 taken first would be 0.
  EXPECT_EQ(toggle.right - toggle.left, client.right * 2 / 3);
  EXPECT_EQ(next.right - next.left, client.right / 7 + 3);
  // The Solution Center page: the merged page.
  ASSERT_EQ(sheet.GetPageCount(), 4);
  EXPECT_EQ(sheet.GetPage(3)->GetTitle(), "Solution Center");
  sheet.SetActivePage(3);
  ASSERT_TRUE(sheet.GetSolutionPage().GetBrowser()->GetSafeHwnd());
  // The address is the merge's output in the store's folder, not the solution.htm it was built
  // from.
  EXPECT_TRUE(shows(sheet.GetSolutionPage().GetBrowser(), folder / "SolutionMergeTemp.html"));
  sheet.DestroyWindow();
}

}  // namespace
