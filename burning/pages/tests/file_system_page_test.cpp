// The File System tab over a real project: its seven id blocks, the clicks
// that change the flag word, the Blu-ray and bootable and imported-session
// rules at load, and the label's characters under each mode.

#include <string>

#include "burning/manager/output/file_system_option_ctrl.h"
#include "burning/pages/file_system_page.h"
#include "burning/pages/tests/sub_page_fixture.h"
#include "skin/controls/graph_edit.h"
#include "skin/pages/graph_button.h"

namespace {

// Clicks on this tab act on the project at once, with no save step, so the tests compare the flag
// word, the Mode 2 value and the name straight after a message. In the flag word kFsJoliet means
// ISO 9660 with Joliet and kFsIso means ISO 9660 without it, while UDF adds kFsUdf and a version.
// The recorder type, the project kind and an imported session take effect while the tab is
// created, so they have to be set before Make. The same flag word decides which characters the
// label accepts.
class FileSystemPageTest : public SubPageTest {
 protected:
  CGraphButton& Button(CFileSystemPage& page, const char* name) {
    auto* button = dynamic_cast<CGraphButton*>(page.GetLayout().FindButton(name));
    EXPECT_NE(button, nullptr) << name;
    return *button;
  }
  void Click(CFileSystemPage& page, const char* name) {
    page.SendMessage(WM_COMMAND, MAKEWPARAM(Button(page, name).GetDlgCtrlID(), 0), 0);
  }
  bool Checked(CFileSystemPage& page, const char* name) { return Button(page, name).GetCheck() != 0; }
  bool Enabled(CFileSystemPage& page, const char* name) { return Button(page, name).IsEnabled() != 0; }
  // Types the characters into the label one by one.
  void Type(CFileSystemPage& page, const std::string& text) {
    // The cast keeps a character above 127 from turning into a negative value, and the last
    // argument is the repeat count. One message for each character lets the edit accept or refuse
    // them singly.
    for (char c : text) page.GetLabelEdit()->SendMessage(WM_CHAR, static_cast<unsigned char>(c), 1);
  }
};

TEST_F(FileSystemPageTest, EachClassHasItsSectionAndIdBlock) {
  struct Case {
    std::unique_ptr<CFileSystemPage> (*make)();
    const char* section;
    int iso;
    // The label id has its own column because its distance from the ISO id varies: 10 for
    // CreateMPVFileSystem (9030 and 9040), 8 for the others.
    int label;
  };
  const Case cases[] = {
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateMPVFileSystem); }, "CreateMPVFileSystem", 9030, 9040},
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateMP3FileSystem); }, "CreateMP3FileSystem", 9175, 9183},
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateDataCDFileSystem); }, "CreateDataCDFileSystem", 9280,
       9288},
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateBootableCDFileSystem); }, "CreateBootableCDFileSystem",
       9330, 9338},
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateWMAFileSystem); }, "CreateWMAFileSystem", 9380, 9388},
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateEnhanceFileSystem); }, "CreateEnhanceFileSystem", 9430,
       9438},
      {[] { return std::unique_ptr<CFileSystemPage>(new CCreateMixModeCDFileSystem); }, "CreateMixModeCDFileSystem",
       9480, 9488},
  };
  const char* names[8] = {"ISO", "UDF", "Joliet", "UDF10", "UDF15", "UDF20", "Mode1", "Mode2"};
  const char* captions[8] = {"ISO 9660 (MAX 11 = 8 + 3 chars)", "UDF (Support long file name and unicode)",
                             "Joliet (Support long file)", "UDF1.02", "UDF1.50", "UDF2.00", "Mode 1 : CD_ROM",
                             "Mode 2 : CD_ROM XA"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::unique_ptr<CFileSystemPage> page = c.make();
    EXPECT_EQ(page->GetLayout().GetSectionName(), c.section);
    ASSERT_TRUE(page->CreateAt(&parent, WS_CHILD | WS_CLIPCHILDREN, 0, 0, -1, -1));
    for (int i = 0; i < 8; ++i) {
      // The order of names is the order of the ids, so with 9280 for ISO the last button, Mode2,
      // is 9287.
      EXPECT_EQ(static_cast<int>(Button(*page, names[i]).GetDlgCtrlID()), c.iso + i) << names[i];
      EXPECT_EQ(LoadResString(static_cast<unsigned>(Button(*page, names[i]).GetCaptionId())), captions[i]);
    }
    EXPECT_EQ(static_cast<int>(page->GetLabelEdit()->GetDlgCtrlID()), c.label);
    ASSERT_NE(page->GetController(), nullptr);
  }
}

TEST_F(FileSystemPageTest, ANewDataProjectShowsIsoAndJoliet) {
  auto page = Make<CCreateDataCDFileSystem>();
  // The ISO box is checked although kFsIso is not in the word, since kFsJoliet alone stands for
  // both boxes.
  EXPECT_EQ(project->GetFileSystemFlags(), kFsJoliet);
  EXPECT_TRUE(Checked(*page, "ISO"));
  EXPECT_TRUE(Checked(*page, "Joliet"));
  EXPECT_FALSE(Checked(*page, "UDF"));
  // A version is already chosen while UDF is off; its radio stays disabled until UDF is checked.
  EXPECT_TRUE(Checked(*page, "UDF10"));
  EXPECT_FALSE(Enabled(*page, "UDF10"));
  EXPECT_TRUE(Checked(*page, "Mode1"));
  EXPECT_FALSE(Checked(*page, "Mode2"));
  EXPECT_EQ(page->GetLabelEdit()->GetText(), project->GetName());
}

TEST_F(FileSystemPageTest, ClicksToFlags) {
  struct Case {
    const char* name;
    std::vector<const char*> clicks;
    int flags;
    bool jolietEnabled;
  };
  // Clicks toggle, and the rows build on that. ISO can go only when UDF is there to remain, and
  // with it go kFsJoliet and the use of the Joliet box. In the row with UDF20, the third click
  // turns UDF off and the fourth turns it on again with 1.02, not with the 2.00 chosen before.
  const Case cases[] = {
      {"ISO alone cannot be cleared", {"ISO"}, kFsJoliet, true},
      {"UDF then ISO off", {"UDF", "ISO"}, kFsUdf | kFsUdf102, false},
      {"ISO back on", {"UDF", "ISO", "ISO"}, kFsJoliet | kFsUdf | kFsUdf102, true},
      {"Joliet off: ISO 9660 only", {"Joliet"}, kFsIso, true},
      {"UDF 1.50 with Joliet", {"UDF", "UDF15"}, 0x25, true},
      {"every UDF click selects 1.02", {"UDF", "UDF20", "UDF", "UDF"}, kFsJoliet | kFsUdf | kFsUdf102, true},
      {"Mode 2", {"Mode2"}, kFsJoliet, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewProject(130);
    auto page = Make<CCreateDataCDFileSystem>();
    for (const char* click : c.clicks) Click(*page, click);
    EXPECT_EQ(project->GetFileSystemFlags(), c.flags);
    EXPECT_EQ(Enabled(*page, "Joliet"), c.jolietEnabled);
    // Joliet keeps its check mark even when turning ISO off disables it, which is why turning ISO
    // back on brings kFsJoliet back. It is unchecked only in the row that clicks it, where kFsIso
    // is left.
    EXPECT_TRUE(Checked(*page, "Joliet") || c.flags == kFsIso);
    // Mode 2 is kept apart from the flag word, which stays kFsJoliet in that row.
    EXPECT_EQ(project->GetMode2(), std::string(c.name) == "Mode 2" ? 1 : 0);
  }
}

TEST_F(FileSystemPageTest, LoadRulesOfTheRecorderAndTheProject) {
  // A Blu-ray recorder adds UDF 1.02 to a data project.
  parent.bluRay = true;
  // Creating the tab is enough to change the project's flags; no click is needed.
  auto data = Make<CCreateDataCDFileSystem>();
  EXPECT_EQ(project->GetFileSystemFlags(), kFsJoliet | kFsUdf | kFsUdf102);
  EXPECT_TRUE(Checked(*data, "UDF"));
  EXPECT_TRUE(Enabled(*data, "UDF15"));
  // The tab goes first, because NewProject frees the project it was made over.
  data.reset();
  // Not to a bootable one, which never gets UDF.
  NewProject(7);
  auto bootable = Make<CCreateBootableCDFileSystem>();
  EXPECT_FALSE(Enabled(*bootable, "UDF"));
  for (const char* radio : {"UDF10", "UDF15", "UDF20"}) EXPECT_FALSE(Checked(*bootable, radio)) << radio;
  // The command goes straight to the page, past the disabled button, so the page itself has to
  // refuse UDF for this kind.
  Click(*bootable, "UDF");
  EXPECT_EQ(project->GetFileSystemFlags() & kFsUdf, 0);
  bootable.reset();
  // A project that continues an imported session keeps ISO and UDF.
  parent.bluRay = false;
  NewProject(130);
  // Set before the tab is made, and with the Blu-ray answer off, so the locked boxes come from the
  // session alone.
  project->SetImportedSession(1, 1);
  auto imported = Make<CCreateDataCDFileSystem>();
  EXPECT_FALSE(Enabled(*imported, "ISO"));
  EXPECT_FALSE(Enabled(*imported, "UDF"));
  EXPECT_TRUE(Enabled(*imported, "Joliet"));
  EXPECT_TRUE(Enabled(*imported, "Mode2"));
}

TEST_F(FileSystemPageTest, LabelCharactersInBothModes) {
  auto page = Make<CCreateDataCDFileSystem>();
  // The label starts out with the project's name, so it is emptied before typing.
  page->GetLabelEdit()->SetText("");
  // Joliet: lower case and "-" go in; "/", ":" and "?" never.
  Type(*page, "ab-/:?");
  EXPECT_EQ(page->GetLabelEdit()->GetText(), "ab-");
  // ISO 9660 alone: upper case, "-" refused.
  Click(*page, "Joliet");
  // The label's rules follow the flag word, so the rest makes sense only if Joliet is really off.
  ASSERT_EQ(project->GetFileSystemFlags(), kFsIso);
  page->GetLabelEdit()->SetText("");
  // The "a" and "b" are raised, "-" is dropped, and "_" and "1" pass, which leaves AB_1.
  Type(*page, "a-b_1");
  EXPECT_EQ(page->GetLabelEdit()->GetText(), "AB_1");
  // At most 15 characters.
  page->GetLabelEdit()->SetText("");
  // 17 characters are typed, so P and Q are the two refused.
  Type(*page, "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(page->GetLabelEdit()->GetText(), "ABCDEFGHIJKLMNO");
}

TEST_F(FileSystemPageTest, TheLabelReachesTheProjectWhenTheEditLosesFocusOrAButtonIsClicked) {
  auto page = Make<CCreateDataCDFileSystem>();
  const std::string before = project->GetName();
  page->GetLabelEdit()->SetText("HOLIDAY");
  // Changing the text alone leaves the project's name as it was.
  EXPECT_EQ(project->GetName(), before);
  // The edit's notice has the label id in the low word and the lost-focus code in the high word.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(page->GetIds().label, kEditKillFocus), 0);
  EXPECT_EQ(project->GetName(), "HOLIDAY");
  page->GetLabelEdit()->SetText("SUMMER");
  // Mode1 is already the checked radio, so it is the click itself, not a change of mode, that
  // hands the label over.
  Click(*page, "Mode1");
  EXPECT_EQ(project->GetName(), "SUMMER");
}

}  // namespace
