/*
 * Builds burn trees from hand-made nodes and from real files in a temporary directory, then checks
 * child order, sizes, counts, flags and stored file records. The first tests attach nodes to a
 * project's root themselves; most of those on the fixture go through InsertNode, whose handler
 * gets a question number and may write an answer that steers the insertion. SetKind has to run
 * before the root is used, because it creates the root. The audio reader hook is shared by the
 * whole process, so the test that sets it also clears it.
 */
#include "burning/project/burn_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "burning/project/burn_project.h"

namespace fs = std::filesystem;

namespace {

// The content is filler; the tests look at the size alone.
void WriteFile(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(size, 'x');
}

// Owns a fresh directory for one test and removes it with its content at the end. mkdtemp writes
// the final name into the array it is given, so the pattern must be a writable array and not a
// string literal.
class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/burn_node_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    // Owner rights are put back before removal, since a directory without them can be neither
    // listed nor emptied. The top comes first so that the walk can start; inside the walk, a
    // folder gets its rights before the iterator steps into it.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path, ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Makes a node that has no parent yet and is still owned by the caller; AddChild or InsertChild
// takes it over. Despite the name it also makes folders, when given folder flags.
std::unique_ptr<CBurnNode> Leaf(CBurnProject* project, const char* name, std::uint32_t flags = kNodeFile | kNodeData) {
  auto node = std::make_unique<CBurnNode>(nullptr, project);
  node->SetDiscName(name);
  node->SetFlags(flags);
  return node;
}

// Besides collecting names, this checks that each child's index equals its position and that its
// parent pointer leads back to the node. Comparing names after an edit therefore also proves the
// renumbering and the links.
std::vector<std::string> ChildNames(const CBurnNode* node) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < node->GetChildCount(); ++i) {
    names.push_back(node->GetChild(i)->GetName(0));
    EXPECT_EQ(node->GetChild(i)->GetIndex(), static_cast<int>(i));
    EXPECT_EQ(node->GetChild(i)->GetParent(), node);
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(BurnNodeTree, ChildListOperations) {
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  CBurnNode* root = project.GetRootNode();
  root->AddChild(Leaf(&project, "a"));
  root->AddChild(Leaf(&project, "c"));
  // An index equal to the child count gives null and not an error, and so does asking the last
  // child or the root for a next sibling.
  EXPECT_EQ(root->GetChild(2), nullptr);
  EXPECT_EQ(root->GetChild(1)->GetNextSibling(), nullptr);
  EXPECT_EQ(root->GetNextSibling(), nullptr);
  // With 1 as the last argument the new node goes in front of the reference node: "b" takes index
  // 1 and "c" moves to 2. With 0, as below, it goes behind.
  root->InsertChild(root->GetChild(1), Leaf(&project, "b"), 1);
  EXPECT_EQ(ChildNames(root), (Names{"a", "b", "c"}));
  // Behind the last: appended.
  root->InsertChild(root->GetChild(2), Leaf(&project, "d"), 0);
  EXPECT_EQ(ChildNames(root), (Names{"a", "b", "c", "d"}));
  // Detaching hands ownership back to the caller and clears the parent and the index, while the
  // siblings behind the gap move up by one.
  auto detached = root->DetachChild(root->GetChild(1));
  EXPECT_EQ(detached->GetParent(), nullptr);
  EXPECT_EQ(detached->GetIndex(), 0);
  EXPECT_EQ(ChildNames(root), (Names{"a", "c", "d"}));
  root->DeleteChild(root->GetChild(0));
  EXPECT_EQ(ChildNames(root), (Names{"c", "d"}));
  EXPECT_EQ(root->HasChildNamed("c"), 1);
  // The lookup by name distinguishes case, unlike the check that gives added files unique names.
  EXPECT_EQ(root->HasChildNamed("C"), 0);
  // The argument is the supposed ancestor and the object the descendant: the root is an ancestor
  // of its child, not the other way round.
  EXPECT_EQ(root->GetChild(0)->IsAncestor(root, 0), 1);
  EXPECT_EQ(root->IsAncestor(root->GetChild(0), 0), 0);
  EXPECT_EQ(CBurnNode::GetFileNamePart("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(CBurnNode::GetFileNamePart("/a/b/"), "");
  EXPECT_EQ(CBurnNode::GetFileNamePart("plain"), "plain");
}

// Sizes are rounded up to 2048-byte sectors, and imported entries stay out of the folder's total.
// The one-byte file gives 2048, and the imported 5000 bytes add nothing, although the imported
// node reports them itself.
TEST(BurnNodeTree, SizesAndCountsWithImportedFile) {
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  CBurnNode* root = project.GetRootNode();
  auto folder = Leaf(&project, "folder", kNodeFolder | kNodeData);
  CBurnNode* f = folder.get();
  root->AddChild(std::move(folder));
  auto one = Leaf(&project, "one");
  one->FileRecord().size = 1;
  f->AddChild(std::move(one));
  CBurnNode* imported = nullptr;
  ASSERT_EQ(f->AddImportedChild("Z:/old.bin", "Z:/OLD.BIN", 265, &imported, 5000), S_OK);
  EXPECT_EQ(f->GetSize(1), 2048u);
  EXPECT_EQ(imported->GetSize(0), 5000u);
  // With 0 the imported entry is left out of the count; with 1 it is included.
  EXPECT_EQ(f->GetFileCount(0), 1);
  EXPECT_EQ(f->GetFileCount(1), 2);
  EXPECT_EQ(root->GetFolderCount(0), 1);
  // A sibling's name is refused.
  EXPECT_EQ(f->AddImportedChild("Z:/other/old.bin", "", 265, nullptr, 1), E_FAIL);
  EXPECT_EQ(f->GetChildCount(), 2u);
  // Sizes are 64-bit: a file of 5 GiB is counted whole.
  auto big = Leaf(&project, "big");
  // 5 GiB is 5,368,709,120 bytes, more than 32 bits can hold, so a narrower sum anywhere on the
  // way to the root would show. It is a whole number of sectors and gains nothing by rounding.
  big->FileRecord().size = 5ull << 30;
  f->AddChild(std::move(big));
  EXPECT_EQ(f->GetSize(1), 2048u + (5ull << 30));
  EXPECT_EQ(root->GetSize(1), 2048u + (5ull << 30));
}

// The three queries between them clear the root's dirty bits. Marking the child must set them all
// again on the root, or a later query there would miss a change further down.
TEST(BurnNodeTree, QueriesClearTheirDirtyBit) {
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  CBurnNode* root = project.GetRootNode();
  root->AddChild(Leaf(&project, "a"));
  EXPECT_EQ(root->GetDirty(), kDirtyAll);
  root->GetSize(1);
  root->GetFileCount(1);
  root->GetFolderCount(1);
  EXPECT_EQ(root->GetDirty(), 0u);
  // The mark is put on the child, but it is the root that is checked, so it must travel up the
  // parent chain.
  root->GetChild(0)->MarkDirty();
  EXPECT_EQ(root->GetDirty(), kDirtyAll);
}

TEST(BurnNodeTree, Overhead) {
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  CBurnNode* root = project.GetRootNode();
  // An empty tree costs nothing, not even the fixed part of the overhead.
  EXPECT_EQ(root->GetFsOverhead(), 0u);
  root->AddChild(Leaf(&project, "one"));
  // 532480 bytes are 130 blocks of 4096, one more than the 129 that appear in the sum further
  // down.
  EXPECT_EQ(root->GetFsOverhead(), 532480u);
  root->DeleteChildren();
  for (int i = 0; i < 51; ++i) {
    std::string name = "d" + std::to_string(i);
    root->AddChild(Leaf(&project, name.c_str(), kNodeFolder | kNodeData));
  }
  // 51 + 4 + 129 are 184 blocks, or 753,664 bytes. The middle term grows in steps: it is 4 for 51
  // folders.
  EXPECT_EQ(root->GetFsOverhead(), (51u + 4 + 129) * 4096);
}

TEST(BurnNodeTree, AudioTracks) {
  TempDir dir;
  WriteFile(dir.path / "long.wav", 10);
  WriteFile(dir.path / "empty.wav", 10);
  // Stands in for the real reader, so the ten filler bytes in the files need not be sound. Only a
  // path containing "long" gets a length, and the empty title makes the track fall back to its
  // file name.
  SetAudioInfoReader([](const std::string& path, AudioInfo* info) {
    info->lengthMs = path.find("long") != std::string::npos ? 61000 : 0;
    info->title = "";
    return true;
  });
  CBurnProject project;
  project.SetKind(kBurnKindAudioCd, "");
  CBurnNode* root = project.GetRootNode();
  CBurnNode* added = nullptr;
  // A track of zero length is left out without being an error: the call returns S_FALSE and the
  // root stays empty.
  EXPECT_EQ(project.InsertNode(root, (dir.path / "empty.wav").string(), 0, nullptr, &added), S_FALSE);
  EXPECT_EQ(root->GetChildCount(), 0u);
  ASSERT_EQ(project.InsertNode(root, (dir.path / "long.wav").string(), 0, nullptr, &added), S_OK);
  auto* track = static_cast<CAudioTrackNode*>(added);
  // The text is minutes, seconds and frames of 1/75 s. 61000 ms are 1 min 1 s and no frames.
  EXPECT_EQ(track->FormatLength(), "01:01.00");
  EXPECT_EQ(track->GetName(0), "long");
  // The size of a track is in milliseconds and is 2000 above its length, so 61000 becomes 63000.
  EXPECT_EQ(track->GetSize(1), 63000u);
  EXPECT_EQ(project.GetSizeInSectors(0), 4725u);  // 63 s x 75
  track->SetTrack(247500);
  // 247500 ms are 4 min 7.5 s. The half second is 37.5 frames, and the fraction is dropped to give
  // 37.
  EXPECT_EQ(track->FormatLength(), "04:07.37");
  SetAudioInfoReader(nullptr);
}

TEST(BurnNodeTree, PartsOfMixedAndEnhancedCds) {
  CBurnProject enhanced;
  // The name is given before SetKind builds the parts, and the data part then carries it.
  enhanced.SetVolumeName("VOL", 0);
  enhanced.SetKind(kBurnKindEnhancedCd, "Audio Project");
  CBurnNode* root = enhanced.GetRootNode();
  EXPECT_EQ(root->GetName(0), "Enhanced-Mode CD Project");
  EXPECT_EQ(root->GetFlags(), 0xC0u);
  // Order matters to code that picks a part by index: an enhanced CD has audio at 0 and data at 1,
  // a mixed-mode CD the reverse. The enhanced data part also starts with two folders, while the
  // mixed one starts empty.
  ASSERT_EQ(root->GetChildCount(), 2u);
  EXPECT_EQ(root->GetChild(0)->GetName(0), "Audio Project");
  EXPECT_EQ(root->GetChild(0)->GetFlags(), 0x94u);
  EXPECT_EQ(root->GetChild(1)->GetName(0), "VOL");
  EXPECT_EQ(root->GetChild(1)->GetFlags(), 0x0Cu);
  EXPECT_EQ(ChildNames(root->GetChild(1)), (Names{"CDPLUS", "PICTURES"}));
  EXPECT_EQ(root->GetChild(1)->GetChild(0)->GetFlags(), 0x8Au);

  CBurnProject mixed;
  mixed.SetKind(kBurnKindMixedMode, "Audio Project");
  root = mixed.GetRootNode();
  EXPECT_EQ(root->GetName(0), "Mixed-Mode CD Project");
  EXPECT_EQ(root->GetChild(0)->GetFlags(), 0x0Cu);
  EXPECT_EQ(root->GetChild(0)->GetChildCount(), 0u);
  EXPECT_EQ(root->GetChild(1)->GetFlags(), 0x94u);
}

// Sets up a folder "top" with three files, one of them hidden, and a subfolder holding one file
// and a link back to "top". That link makes a cycle that a walk following links without a check
// would not leave.
class AddFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path / "top" / "sub");
    WriteFile(dir.path / "top" / "a.txt", 1);
    WriteFile(dir.path / "top" / ".hidden", 3);
    WriteFile(dir.path / "top" / "b", 2);
    WriteFile(dir.path / "top" / "sub" / "c.txt", 4000);
    fs::create_directory_symlink(dir.path / "top", dir.path / "top" / "sub" / "loop");
    project.SetKind(kBurnKindData, "");
  }
  // Declared before the project, the directory is destroyed after it, so the files outlive the
  // nodes that refer to them.
  TempDir dir;
  CBurnProject project;
};

TEST_F(AddFolderTest, RecursesOverHiddenFilesAndLinkLoops) {
  CBurnNode* added = nullptr;
  ASSERT_EQ(project.InsertNode(project.GetRootNode(), (dir.path / "top").string(), 0, nullptr, &added), S_OK);
  // Children come in byte order of their names, not in the order the directory yields them. The
  // fixed indexes below rely on this.
  EXPECT_EQ(ChildNames(added), (Names{".hidden", "a.txt", "b", "sub"}));
  CBurnNode* sub = added->GetChild(3);
  // The link back to "top" would never end: it is left out and named, not
  // kept as a file that no disc could be written with.
  EXPECT_EQ(ChildNames(sub), (Names{"c.txt"}));
  EXPECT_EQ(project.TakeLeftOut(), (Names{(dir.path / "top" / "sub" / "loop").string()}));
  // The four files are .hidden, a.txt, b and c.txt; the two folders are "top" itself and "sub".
  EXPECT_EQ(project.GetFileCount(1), 4);
  EXPECT_EQ(project.GetFolderCount(1), 2);
  FileStatus status;
  sub->GetChild(0)->GetFileRecord(&status);
  EXPECT_EQ(status.size, 4000u);
  EXPECT_EQ(status.attributes & kFileAttrArchive, kFileAttrArchive);
  added->GetChild(0)->GetFileRecord(&status);
  EXPECT_EQ(status.attributes & kFileAttrHidden, kFileAttrHidden);
}

// A link stands for what it leads to, once: a file, or a folder whose files
// are added; a dangling link is left out and named.
TEST_F(AddFolderTest, LinksToFilesAndFoldersAreFollowedADanglingOneIsLeftOut) {
  // This folder lies beside "top", not in it, so its file can enter the tree through the links
  // alone. The file is reached twice, by "filelink" and by "folderlink", and both entries are
  // kept.
  fs::create_directories(dir.path / "elsewhere");
  WriteFile(dir.path / "elsewhere" / "far.txt", 7);
  fs::create_directory_symlink(dir.path / "elsewhere", dir.path / "top" / "folderlink");
  fs::create_symlink(dir.path / "elsewhere" / "far.txt", dir.path / "top" / "filelink");
  fs::create_symlink(dir.path / "nowhere", dir.path / "top" / "dangling");
  CBurnNode* added = nullptr;
  ASSERT_EQ(project.InsertNode(project.GetRootNode(), (dir.path / "top").string(), 0, nullptr, &added), S_OK);
  EXPECT_EQ(ChildNames(added), (Names{".hidden", "a.txt", "b", "filelink", "folderlink", "sub"}));
  const CBurnNode* fileLink = added->GetChild(3);
  EXPECT_TRUE(fileLink->IsFile());
  FileStatus status;
  fileLink->GetFileRecord(&status);
  EXPECT_EQ(status.size, 7u);
  const CBurnNode* folderLink = added->GetChild(4);
  EXPECT_FALSE(folderLink->IsFile());
  EXPECT_EQ(ChildNames(folderLink), (Names{"far.txt"}));
  // The names come in the order of the walk, "dangling" before "sub". Taking the list also empties
  // it, as the second call shows.
  EXPECT_EQ(project.TakeLeftOut(), (Names{(dir.path / "top" / "dangling").string(),
                                          (dir.path / "top" / "sub" / "loop").string()}));
  EXPECT_TRUE(project.TakeLeftOut().empty());
}

// Two files whose names differ only in case are two files: both are kept,
// the second under a name of its own, and no question is asked.
TEST_F(AddFolderTest, NamesThatDifferOnlyInCaseAreBothKept) {
  fs::create_directories(dir.path / "twins");
  WriteFile(dir.path / "twins" / "Readme.txt", 5);
  WriteFile(dir.path / "twins" / "README.TXT", 6);
  int questions = 0;
  // The handler writes no answer and just counts questions 1 and 2, the two that are asked about a
  // name already present.
  auto handler = [&](const std::string&, int, int*, int question) {
    if (question == 1 || question == 2) ++questions;
    return 1;
  };
  CBurnNode* added = nullptr;
  ASSERT_EQ(project.InsertNode(project.GetRootNode(), (dir.path / "twins").string(), 0, handler, &added), S_OK);
  EXPECT_EQ(questions, 0);
  ASSERT_EQ(added->GetChildCount(), 2u);
  // "README.TXT" sorts first because upper-case letters have smaller byte values, so it keeps its
  // name. "Readme.txt" comes second and gets a 2 in front of its extension.
  EXPECT_EQ(ChildNames(added), (Names{"README.TXT", "Readme2.txt"}));
  EXPECT_EQ(added->GetChild(0)->GetSourcePath(), (dir.path / "twins" / "README.TXT").string());
  EXPECT_EQ(added->GetChild(1)->GetSourcePath(), (dir.path / "twins" / "Readme.txt").string());
  // A file of the same name from another folder is a third file.
  fs::create_directories(dir.path / "other");
  WriteFile(dir.path / "other" / "readme.txt", 7);
  CBurnNode* third = nullptr;
  ASSERT_EQ(project.InsertNode(added, (dir.path / "other" / "readme.txt").string(), 0, handler, &third), S_OK);
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(added->GetChildCount(), 3u);
  // The number 2 is taken by then, ignoring case, so the search goes on to 3. The file keeps its
  // own spelling otherwise.
  EXPECT_EQ(third->GetName(0), "readme3.txt");
}

TEST_F(AddFolderTest, UnreadableSourceIsLeftOutWithReasonTwo) {
  CBurnNode* added = nullptr;
  EXPECT_EQ(project.InsertNode(project.GetRootNode(), (dir.path / "missing").string(), 0, nullptr, &added), S_FALSE);
  EXPECT_EQ(added, nullptr);
  EXPECT_EQ(project.GetFailureReason(), 2);
  EXPECT_EQ(project.GetRootNode()->GetChildCount(), 0u);
  CBurnNode node(nullptr, &project);
  // The node itself reports the precise error code; the project turns it into S_FALSE and a
  // failure reason, as checked above.
  EXPECT_EQ(node.AddFromPath((dir.path / "missing").string(), 0), BURN_E_FILE_STATUS);
}

TEST_F(AddFolderTest, CancelAtTheThirdFileKeepsWhatWasAdded) {
  int asked = 0;
  auto handler = [&](const std::string& path, int, int* answer, int question) {
    // The counter stands last in the condition, so it rises just for files below "top". In sorted
    // order the third is "b": answering 3 there ends the walk before "b" is added and before "sub"
    // is reached.
    if (question == 0 && !path.empty() && fs::path(path).filename() != "top" && ++asked == 3) *answer = 3;
    return 0;
  };
  CBurnNode* added = nullptr;
  project.InsertNode(project.GetRootNode(), (dir.path / "top").string(), 0, handler, &added);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(ChildNames(added), (Names{".hidden", "a.txt"}));
  EXPECT_EQ(project.GetAddAnswer(), 3);
}

TEST_F(AddFolderTest, SkipAnswerLeavesOneFileOut) {
  auto handler = [&](const std::string& path, int, int* answer, int question) {
    // Answer 4 drops this one file and lets the walk go on, unlike 3, which stops it: "b" and
    // "sub" still arrive.
    if (question == 0 && fs::path(path).filename() == "a.txt") *answer = 4;
    return 0;
  };
  CBurnNode* added = nullptr;
  project.InsertNode(project.GetRootNode(), (dir.path / "top").string(), 0, handler, &added);
  EXPECT_EQ(ChildNames(added), (Names{".hidden", "b", "sub"}));
}

TEST_F(AddFolderTest, SameFileTwiceAsksAndReplaces) {
  const std::string path = (dir.path / "top" / "a.txt").string();
  std::vector<int> questions;
  int reply = 0;
  auto handler = [&](const std::string&, int, int* answer, int question) {
    if (question == 1 || question == 2) {
      questions.push_back(question);
      *answer = reply;
    }
    return 0;
  };
  CBurnNode* root = project.GetRootNode();
  CBurnNode* first = nullptr;
  ASSERT_EQ(project.InsertNode(root, path, 0, handler, &first), S_OK);
  CBurnNode* second = nullptr;
  // The reply is still 0, which replaces the existing entry. The pointer in `first` must not be
  // used after this call, so the checks compare with `second`.
  ASSERT_EQ(project.InsertNode(root, path, 0, handler, &second), S_OK);
  EXPECT_EQ(questions, (std::vector<int>{1}));
  ASSERT_EQ(root->GetChildCount(), 1u);  // the first one was replaced
  EXPECT_EQ(root->GetChild(0), second);
  reply = 2;  // keep the existing one
  CBurnNode* third = nullptr;
  EXPECT_EQ(project.InsertNode(root, path, 0, handler, &third), S_FALSE);
  EXPECT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(root->GetChild(0), second);
}

TEST_F(AddFolderTest, ImportedNamesAreNeverReplaced) {
  const std::string path = (dir.path / "top" / "a.txt").string();
  CBurnNode* root = project.GetRootNode();
  CBurnNode* imported = nullptr;
  // The entry gets the same name part, a.txt, as the real file, so the insertion below has to meet
  // it.
  ASSERT_EQ(root->AddImportedChild(path, "Z:/A.TXT", 265, &imported, 1), S_OK);
  std::vector<int> questions;
  auto handler = [&](const std::string&, int, int* answer, int question) {
    if (question == 1 || question == 2) {
      questions.push_back(question);
      *answer = 0;  // replace: overruled for an imported entry
    }
    return 0;
  };
  CBurnNode* added = nullptr;
  EXPECT_EQ(project.InsertNode(root, path, 0, handler, &added), S_FALSE);
  // A clash with an imported entry is asked as question 2, where a clash with an ordinary one is
  // question 1.
  EXPECT_EQ(questions, (std::vector<int>{2}));
  EXPECT_EQ(root->GetChildCount(), 1u);
  EXPECT_EQ(root->GetChild(0), imported);
}

TEST(FileStatusRecord, LongPathsAreCutBeforeAWholeCharacter) {
  TempDir dir;
  // 3-byte characters put one across the 259-byte mark.
  const std::string euro = "\xE2\x82\xAC";
  // ASCII padding so that byte 259 is the second byte of a character.
  std::string pad = "p";
  while ((259 - (dir.path.string().size() + 1 + pad.size())) % 3 != 1) pad += 'p';
  fs::path path = dir.path / pad;
  std::string name;
  while (name.size() < 300) name += euro;
  // Each component takes 198 bytes, which are 66 whole characters, so no character is split by a
  // slash and the usual 255-byte limit on a name is kept. The 300 bytes of names make the path
  // longer than 259.
  for (std::size_t at = 0; at < name.size(); at += 66 * 3) path /= name.substr(at, 66 * 3);
  // Confirms the premise: a plain cut at 259 bytes would fall inside a character. Without this the
  // checks below could pass without testing anything.
  ASSERT_EQ(static_cast<unsigned char>(path.string()[259]) & 0xC0, 0x80);
  fs::create_directories(path);
  FileStatus status;
  ASSERT_TRUE(QueryFileStatus(path.string(), &status));
  const std::string kept = status.path;
  EXPECT_LE(kept.size(), 259u);
  // What is kept must be an unchanged beginning of the path, and the first byte dropped must start
  // a character.
  EXPECT_EQ(path.string().rfind(kept, 0), 0u);
  EXPECT_NE(static_cast<unsigned char>(path.string()[kept.size()]) & 0xC0, 0x80);
  std::uint8_t record[kFileStatusRecordSize];
  EncodeFileStatus(status, record);
  FileStatus back;
  // The shortened path must also survive encoding and decoding, so that a saved record equals the
  // one in memory.
  ASSERT_TRUE(DecodeFileStatus(record, &back));
  EXPECT_TRUE(back == status);
}

TEST_F(AddFolderTest, NewFolderGetsAUniqueName) {
  CBurnNode* root = project.GetRootNode();
  CBurnNode* a = nullptr;
  CBurnNode* b = nullptr;
  project.NewFolder(root, "New Folder", &a);
  project.NewFolder(root, "New Folder", &b);
  EXPECT_EQ(a->GetName(0), "New Folder");
  // Numbering starts at 2, with no space before the digit, and the first folder is not renamed.
  EXPECT_EQ(b->GetName(0), "New Folder2");
  EXPECT_EQ(b->GetFlags(), 0x802u);
  EXPECT_EQ(project.GetFolderCount(1), 2);
}

}  // namespace
