/*
 * Checks how text becomes a name that a disc file system accepts, first through free functions on
 * strings and then through a project whose tree holds the names to clash with. The free functions
 * share no state here except the number counter behind MakeNumberedName. The fixture makes a data
 * project and hangs nodes under its root. Its tests set the file system flags before asking for
 * names, because the same request gives different lengths, letter case and results under other
 * flags.
 */
#include "burning/project/disc_name_rules.h"

#include <gtest/gtest.h>

#include "burning/project/burn_project.h"

namespace {

TEST(DiscNameRules, CharacterClasses) {
  EXPECT_TRUE(IsIsoDChar('A'));
  EXPECT_TRUE(IsIsoDChar('_'));
  EXPECT_FALSE(IsIsoDChar('a'));
  EXPECT_FALSE(IsIsoDChar('.'));
  EXPECT_TRUE(IsFileNameChar(31));
  EXPECT_FALSE(IsFileNameChar(30));
  for (unsigned char c : std::string("\"*/:<>?\\|")) EXPECT_FALSE(IsFileNameChar(c)) << c;
  EXPECT_FALSE(IsFileNameChar(200));
  EXPECT_TRUE(IsTrailingDotOrSpace("a."));
  EXPECT_TRUE(IsTrailingDotOrSpace("a "));
  // Empty text has no last character to look at, so it must be answered before the end is read.
  EXPECT_FALSE(IsTrailingDotOrSpace(""));
  // Zero still takes one digit, which a plain divide-until-zero loop would count as none.
  EXPECT_EQ(CountDecimalDigits(0), 1);
  EXPECT_EQ(CountDecimalDigits(9), 1);
  EXPECT_EQ(CountDecimalDigits(10), 2);
  EXPECT_EQ(CountDecimalDigits(4294967295u), 10);
}

TEST(DiscNameRules, LegaliseNameTable) {
  const std::string euro = "\xE2\x82\xAC";  // one 3-byte character
  // Lengths count bytes: 8 for an ISO base, 3 for an ISO extension, 15 for a volume. "ABCDEF" plus
  // the 3-byte euro sign is 9, so the cut at 8 falls inside the character and leaves "ABCDEF_".
  // Seven letters plus the sign are 10, which fits a volume name whole. In a base the dot is an
  // ordinary illegal character, hence "A_B_C_TX".
  const struct {
    std::string name;
    int mode;
    int kind;
    std::string want;
  } cases[] = {
      {"a b*c.txt", kNameModeJoliet, kNameKindBase, "a b_c.txt"},
      {"a b*c.txt", kNameModeIso, kNameKindBase, "A_B_C_TX"},
      {"", kNameModeIso, kNameKindBase, ""},
      {"name   ", kNameModeJoliet, kNameKindBase, "name"},
      {"abcdefghijklmnopq", kNameModeNone, kNameKindVolume, "abcdefghijklmno"},
      {"txt", kNameModeIso, kNameKindExtension, "TXT"},
      {"jpeg", kNameModeIso, kNameKindExtension, "JPE"},
      // A character that the cut would split becomes one "_".
      {"abcdef" + euro + "xyz", kNameModeIso, kNameKindBase, "ABCDEF_"},
      {"abcdefg" + euro, kNameModeJoliet, kNameKindVolume, "abcdefg" + euro},
      {"abcdefghijklmn" + euro, kNameModeJoliet, kNameKindVolume, "abcdefghijklmn_"},
      // Whole characters: kept on Joliet and UDF, one "_" on ISO 9660.
      {"caf\xC3\xA9", kNameModeJoliet, kNameKindBase, "caf\xC3\xA9"},
      {"caf\xC3\xA9", kNameModeUdf, kNameKindBase, "caf\xC3\xA9"},
      {"caf\xC3\xA9", kNameModeIso, kNameKindBase, "CAF_"},
      // A stray byte is illegal everywhere.
      {"a\xFF" "b", kNameModeJoliet, kNameKindBase, "a_b"},
      {"a\xC3" "b", kNameModeUdf, kNameKindBase, "a_b"},
  };
  for (const auto& c : cases) EXPECT_EQ(LegaliseName(c.name, c.mode, c.kind), c.want) << c.name << " mode " << c.mode;
}

TEST(DiscNameRules, LegaliseVolumeNameMode) {
  // With the same second argument, the last one alone decides between ISO characters in capitals
  // and the looser set that keeps case and spaces.
  EXPECT_EQ(LegaliseVolumeName("my disc*", 4, 1), "MY_DISC_");
  EXPECT_EQ(LegaliseVolumeName("my disc*", 4, 0), "my disc_");
  EXPECT_EQ(LegaliseVolumeName("my disc*", 1, 0), "my disc_");
  EXPECT_EQ(LegaliseVolumeName("0123456789abcdefgh", 7, 0), "0123456789abcde");
}

TEST(DiscNameRules, NumberedNamesCountPerProcess) {
  // Two separate statements fix which call counts first. "clip_" is five characters long, so the
  // number starts at offset 5, and stoi stops at the dot.
  const std::string first = MakeNumberedName("clip.wav");
  const std::string second = MakeNumberedName("clip.wav");
  // The counter is process-wide: whatever ran before, the next is one on.
  const int n = std::stoi(first.substr(5));
  EXPECT_EQ(first, "clip_" + std::to_string(n) + ".wav");
  EXPECT_EQ(second, "clip_" + std::to_string(n + 1) + ".wav");
  EXPECT_EQ(MakeNumberedName("noext").rfind("noext_", 0), 0u);
}

TEST(DiscNameRules, NumberedNamesStartAtZero) {
  // CTest runs every test in its own process; the exact numbers hold only
  // for the first uses in a process.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1) GTEST_SKIP() << "needs its own process";
  EXPECT_EQ(MakeNumberedName("clip.wav"), "clip_0.wav");
  EXPECT_EQ(MakeNumberedName("clip.wav"), "clip_1.wav");
}

// Names that need a project and its tree.
class ProjectNames : public ::testing::Test {
 protected:
  // The root is fetched after SetKind, so the pointer belongs to the tree of the chosen kind.
  void SetUp() override {
    project.SetKind(kBurnKindData, "Audio Project");
    root = project.GetRootNode();
  }
  CBurnNode* AddFile(const std::string& name, const std::string& alternate = "") {
    // The tree takes ownership, so the raw pointer is saved before the move and is valid while the
    // node stays in the project. Names go straight onto the node, without the project's renaming
    // calls.
    auto node = std::make_unique<CBurnNode>(root, &project);
    node->SetDiscName(name);
    node->SetAlternateName(alternate);
    node->SetFlags(kNodeFile | kNodeData);
    CBurnNode* raw = node.get();
    root->AddChild(std::move(node));
    return raw;
  }
  CBurnNode* AddFolderNode(const std::string& name) {
    CBurnNode* n = AddFile(name);
    n->SetFlags(kNodeFolder | kNodeData);
    n->FileRecord().attributes = kFileAttrDirectory;
    return n;
  }
  CBurnProject project;
  CBurnNode* root = nullptr;
};

TEST_F(ProjectNames, UniqueNamesNeverUseOne) {
  AddFile("report.txt");
  CBurnNode* fresh = AddFile("new");
  // The bare name is tried first and numbering starts at 2, so a taken "report.txt" leads to
  // "report2.txt" and then "report3.txt".
  EXPECT_EQ(project.MakeUniqueName("report", "txt", 2, fresh, kNameModeJoliet), "report2.txt");
  AddFile("report2.txt");
  EXPECT_EQ(project.MakeUniqueName("report", "txt", 2, fresh, kNameModeJoliet), "report3.txt");
  EXPECT_EQ(project.MakeUniqueName("other", "txt", 2, fresh, kNameModeJoliet), "other.txt");
  // Folders take no extension.
  EXPECT_EQ(project.MakeUniqueName("report", "txt", 1, fresh, kNameModeJoliet), "report");
}

TEST_F(ProjectNames, UniqueIsoNamesCutTheBase) {
  AddFile("x", "ABCDEFGH");
  CBurnNode* fresh = AddFile("y");
  // The clash comes from the alternate name, since the disc name "x" differs. The digit must fit
  // within eight characters, so the base gives up its "H".
  EXPECT_EQ(project.MakeUniqueName("ABCDEFGH", "", 1, fresh, kNameModeIso), "ABCDEFG2");
  // Nothing fits: empty.
  // Nothing fits (no length allowed without a mode): empty.
  AddFile("A");
  EXPECT_EQ(project.MakeUniqueName("A", "", 1, fresh, kNameModeNone), "");
}

TEST_F(ProjectNames, IsoNameCheck) {
  CBurnNode* file = AddFile("f");
  CBurnNode* folder = AddFolderNode("d");
  // A file may have eight characters before the dot and three after it: "ABCDEFGHI" has nine and
  // "TEXT" four. A folder may not contain a dot.
  EXPECT_EQ(project.IsIsoName(file, "README.TXT"), 1);
  EXPECT_EQ(project.IsIsoName(file, "readme.txt"), 0);
  EXPECT_EQ(project.IsIsoName(file, "ABCDEFGHI.TXT"), 0);
  EXPECT_EQ(project.IsIsoName(file, "A.TEXT"), 0);
  EXPECT_EQ(project.IsIsoName(folder, "ABCDEFGH"), 1);
  EXPECT_EQ(project.IsIsoName(folder, "AB.C"), 0);
}

TEST_F(ProjectNames, UserRenameTrimsAndChecks) {
  AddFile("taken.txt");
  CBurnNode* node = AddFile("old.txt");
  // Dots and spaces are stripped from both ends in any mix, while the inner space and dot stay. A
  // successful rename sets both name slots and makes a new ISO name.
  std::string name = " ..my file.txt. ";
  EXPECT_EQ(project.MakeValidNodeName(node, &name), S_OK);
  EXPECT_EQ(node->GetName(0), "my file.txt");
  EXPECT_EQ(node->GetName(1), "my file.txt");
  EXPECT_EQ(node->GetAlternateName(), "MY_FILE.TXT");
  // The comparison ignores case, so this clashes with "taken.txt". The result is 1 and the node
  // keeps its name.
  name = "TAKEN.TXT";
  EXPECT_EQ(project.MakeValidNodeName(node, &name), 1);
  EXPECT_EQ(node->GetName(0), "my file.txt");
  project.SetFileSystemFlags(2);
  // With ISO 9660 alone, a typed name that breaks the rules is refused, whereas SetNodeDiscName
  // converts it.
  name = "readme.txt";
  EXPECT_EQ(project.MakeValidNodeName(node, &name), E_FAIL);
  name = "README.TXT";
  EXPECT_EQ(project.MakeValidNodeName(node, &name), S_OK);
  EXPECT_EQ(node->GetName(0), "README.TXT");
}

TEST_F(ProjectNames, VolumeNames) {
  // A result of 0 does not mean that nothing was stored. With 0 as second argument the sixteen
  // characters are cut to fifteen and kept; with 1, "backup 2007" also returns 0 but the old name
  // stays.
  EXPECT_EQ(project.SetVolumeName("0123456789ABCDEF", 0), 0);
  EXPECT_EQ(project.GetName(), "0123456789ABCDE");
  EXPECT_EQ(root->GetName(0), "0123456789ABCDE");
  EXPECT_EQ(project.SetVolumeName("BACKUP_2007", 1), 1);
  EXPECT_EQ(project.GetName(), "BACKUP_2007");
  EXPECT_EQ(project.SetVolumeName("backup 2007", 1), 0);
  EXPECT_EQ(project.GetName(), "BACKUP_2007");
}

TEST(ProjectVolumeName, PartOfMixedModeRenamed) {
  CBurnProject project;
  project.SetVolumeName("OLD", 0);
  project.SetKind(kBurnKindMixedMode, "Audio Project");
  project.SetVolumeName("NEW", 0);
  // In a mixed-mode project the volume name belongs to the first child, and the root keeps its own
  // title.
  EXPECT_EQ(project.GetRootNode()->GetChild(0)->GetName(0), "NEW");
  EXPECT_EQ(project.GetRootNode()->GetName(0), "Mixed-Mode CD Project");
}

TEST_F(ProjectNames, LongNamesByFileSystem) {
  const std::string base70(70, 'n');
  CBurnNode* node = AddFile("x");
  // The extension survives the cut: 59 letters plus ".mp3" make 63.
  project.SetNodeDiscName(base70 + ".mp3", node, 0);
  EXPECT_EQ(node->GetName(0), std::string(59, 'n') + ".mp3");
  project.SetFileSystemFlags(5);  // UDF and Joliet: 123
  const std::string base130(130, 'n');
  project.SetNodeDiscName(base130 + ".mp3", node, 0);
  EXPECT_EQ(node->GetName(0), std::string(123, 'n') + ".mp3");
  // A folder keeps up to the limit plus four.
  project.SetFileSystemFlags(4);
  CBurnNode* folder = AddFolderNode("d");
  project.SetNodeDiscName(base70, folder, 0);
  EXPECT_EQ(folder->GetName(0), std::string(63, 'n'));
  // The cut never splits a character.
  const std::string euro = "\xE2\x82\xAC";
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += euro;
  // Each sign takes 3 bytes, so 19 of them (57 bytes) fit into 59. The one that would be split is
  // dropped here, not replaced by "_" as in LegaliseName.
  project.SetNodeDiscName(wide + ".mp3", node, 0);
  EXPECT_EQ(node->GetName(0), wide.substr(0, 57) + ".mp3");
}

TEST_F(ProjectNames, IsoOnlyNamesAndUniqueness) {
  project.SetFileSystemFlags(2);
  CBurnNode* a = AddFile("a");
  project.SetNodeDiscName("my report.text", a, 1);
  EXPECT_EQ(a->GetName(0), "MY_REPOR.TEX");
  EXPECT_EQ(a->GetAlternateName(), "MY_REPOR.TEX");
  CBurnNode* b = AddFile("b");
  // The same text clashes with the first node's name, so the number replaces the eighth character
  // of the base.
  project.SetNodeDiscName("my report.text", b, 1);
  EXPECT_EQ(b->GetName(0), "MY_REPO2.TEX");
  // This call changes the case but does not cut to 8.3, so the four-letter extension stays.
  EXPECT_EQ(project.MakeDiscNameForPath("photo.jpeg", 0), "PHOTO.JPEG");
  project.SetFileSystemFlags(4);
  EXPECT_EQ(project.MakeDiscNameForPath("photo.jpeg", 0), "photo.jpeg");
  // Names legal here but forbidden elsewhere (MPV and HighMAT documents take
  // their files' disc names from here) get "_" for the forbidden characters.
  EXPECT_EQ(project.MakeDiscNameForPath("a<b>.jpg", 0), "a_b_.jpg");
  EXPECT_EQ(project.MakeDiscNameForPath("AC\\DC: live?.mp3", 0), "AC_DC_ live_.mp3");
}

TEST_F(ProjectNames, SwitchToIsoOnlyNamesNeverRenamedNodes) {
  // Added while Joliet was chosen: no ISO name yet.
  CBurnNode* node = AddFile("holiday photo.jpeg");
  node->SetSourcePath("/pictures/holiday photo.jpeg");
  project.SetFileSystemFlags(2);
  EXPECT_EQ(project.ApplyFileSystemToNames(), S_OK);
  // "holiday " with its space is exactly eight characters. The long name must remain recoverable,
  // as switching back below restores it.
  EXPECT_EQ(node->GetName(0), "HOLIDAY_.JPE");
  EXPECT_EQ(node->GetAlternateName(), "HOLIDAY_.JPE");
  project.SetFileSystemFlags(4);
  EXPECT_EQ(project.ApplyFileSystemToNames(), S_OK);
  EXPECT_EQ(node->GetName(0), "holiday photo.jpeg");
}

TEST(ProjectNamesKinds, ApplyFileSystemRefusedWithoutDataTree) {
  for (int kind : {kBurnKindMpv, kBurnKindHighMat, kBurnKindAudioCd}) {
    CBurnProject project;
    project.SetKind(kind, "Audio Project");
    EXPECT_EQ(project.ApplyFileSystemToNames(), E_FAIL) << kind;
  }
}

TEST(ProjectNamesKinds, RenameByKind) {
  CBurnProject project;
  project.SetKind(kBurnKindMp3, "Audio Project");
  auto file = std::make_unique<CBurnNode>(project.GetRootNode(), &project);
  file->SetFlags(kNodeFile | kNodeData);
  file->SetDiscName("song.mp3");
  CBurnNode* raw = file.get();
  project.GetRootNode()->AddChild(std::move(file));
  // In an MP3 project a rename with 0 changes the title and leaves the disc name; with 1 it
  // reaches the disc name.
  raw->Rename("Title", 0);
  EXPECT_EQ(raw->GetName(0), "song.mp3");
  EXPECT_EQ(raw->GetName(1), "Title");
  raw->Rename("forced.mp3", 1);
  EXPECT_EQ(raw->GetName(0), "forced.mp3");
  CBurnNode orphan(nullptr, nullptr);
  // A node without parent or project must survive the call; its name then reads as a single space.
  orphan.Rename("x", 1);
  EXPECT_EQ(orphan.GetName(0), " ");
}

}  // namespace
