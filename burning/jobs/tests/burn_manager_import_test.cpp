// The manager's project and the import of a disc's last session, against
// the real engine on pseudo-drives whose discs xorriso and genisoimage
// write.
#include "burning/jobs/burn_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "components/burnengine/tallyra_unimplemented.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Returns what the command printed, with standard error folded into standard output. The exit
// status is dropped and a pipe that cannot be opened gives an empty string, so success has to be
// seen from the image the tool leaves.
std::string RunTool(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir("import");
    fs::create_directories(dir / "src" / "Photo Folder");
    std::ofstream(dir / "src" / "readme.txt") << "hello disc\n";
    // The long name with spaces does not fit plain ISO 9660 naming, so getting it back unchanged
    // shows that the extended names were read.
    std::ofstream(dir / "src" / "Photo Folder" / "Long Picture Name.jpeg") << std::string(70000, 'x');
  }
  // The variable belongs to the whole process; left set, it would offer this disc to later tests.
  void TearDown() override { ::unsetenv("CORVALA_EXTRA_RECORDERS"); }

  // Offers the image as a DVD+RW drive and then starts a fresh data project. The image must be
  // written before this call.
  void UseDisc(const fs::path& image) {
    ::setenv("CORVALA_EXTRA_RECORDERS", ("DVD+RW=" + image.string()).c_str(), 1);
    manager.CreateMembers();
    manager.NewTaskProject(kBurnKindData);
  }

  fs::path dir;
  CBurnManager manager;
};

TEST_F(ImportTest, XorrisoDiscWithJolietAndRockRidge) {
  const fs::path image = dir / "joliet.iso";
  RunTool("xorriso -as mkisofs -J -R -V OLDDISC -o " + image.string() + " " + (dir / "src").string());
  ASSERT_TRUE(fs::exists(image));
  UseDisc(image);
  CBurnProject* project = manager.GetBurnProject();
  ASSERT_EQ(manager.ImportSession('Z', 1), S_OK);
  // 6 is 2 + 4: the same folder written without -J and -R gives 2 in the next test, so the 4 comes
  // with those switches.
  EXPECT_EQ(project->GetFileSystemFlags(), 6);
  int tracks = 0;
  EXPECT_EQ(project->GetImportedSession(&tracks), 1);
  EXPECT_EQ(tracks, 1);
  CBurnNode* root = project->GetRootNode();
  ASSERT_EQ(root->GetChildCount(), 2u);
  CBurnNode* folder = root->GetChild(0);
  EXPECT_EQ(folder->GetName(0), "Photo Folder");
  EXPECT_EQ(folder->GetSourcePath(), "Z:/Photo Folder");
  // 0x10A and the file's 0x109 share 0x108; the folder adds 2 where the file adds 1.
  EXPECT_EQ(folder->GetFlags(), 0x10Au);
  ASSERT_EQ(folder->GetChildCount(), 1u);
  CBurnNode* photo = folder->GetChild(0);
  EXPECT_EQ(photo->GetSourcePath(), "Z:/Photo Folder/Long Picture Name.jpeg");
  // rfind with position 0 matches only at the start, so this checks the drive prefix alone.
  EXPECT_EQ(photo->GetAlternateName().rfind("Z:/", 0), 0u);
  EXPECT_EQ(photo->GetFlags(), 0x109u);
  EXPECT_EQ(photo->GetSize(0), 70000u);
  // "hello disc" and its newline make 11 bytes.
  EXPECT_EQ(root->GetChild(1)->GetSize(0), 11u);
  // Imported files take no new space and are not the project's own.
  EXPECT_EQ(project->GetFileCount(0), 0);
  // Argument 1 counts the imported files too: the text file and the picture.
  EXPECT_EQ(project->GetFileCount(1), 2);
  // The same answer as for an empty project.
  EXPECT_EQ(project->CheckContent(), E_FAIL);
  // The disc record is kept in the device manager and the project.
  int info[9];
  project->GetLastDiscInfo(info);
  EXPECT_NE(info[0], 0);  // the medium
  EXPECT_GT(info[5], 0);  // used sectors
}

TEST_F(ImportTest, DiscWithoutJoliet) {
  const fs::path image = dir / "iso.iso";
  RunTool("xorriso -as mkisofs -o " + image.string() + " " + (dir / "src").string());
  UseDisc(image);
  ASSERT_EQ(manager.ImportSession('Z', 1), S_OK);
  EXPECT_EQ(manager.GetBurnProject()->GetFileSystemFlags(), 2);
  EXPECT_EQ(manager.GetBurnProject()->GetFileCount(1), 2);
}

TEST_F(ImportTest, GenisoimageUdfDisc) {
  const fs::path image = dir / "udf.iso";
  RunTool("genisoimage -quiet -udf -J -o " + image.string() + " " + (dir / "src").string());
  UseDisc(image);
  ASSERT_EQ(manager.ImportSession('Z', 1), S_OK);
  // Only the lowest bit is tested, because -J gives the disc other name tables whose bits may be
  // set as well.
  EXPECT_EQ(manager.GetBurnProject()->GetFileSystemFlags() & 1, 1);
}

TEST_F(ImportTest, FailedImportLeavesProjectUnchanged) {
  const fs::path image = dir / "blank.img";
  // The temporary stream closes at the end of this statement, leaving a file of zero bytes before
  // the drive is set up.
  std::ofstream(image) << "";
  UseDisc(image);
  CBurnProject* project = manager.GetBurnProject();
  // Set beforehand so that an import that overwrites the flags and then fails would show.
  project->SetFileSystemFlags(4);
  EXPECT_EQ(manager.ImportSession('Z', 1), E_FAIL);
  EXPECT_EQ(project->GetFileSystemFlags(), 4);
  EXPECT_EQ(project->GetImportedSession(nullptr), 0);
  EXPECT_EQ(project->GetRootNode()->GetChildCount(), 0u);
}

// An engine whose walk breaks inside a folder: the import fails after it
// added entries.
class BrokenWalkEngine : public CTallyraTestEngine {
 public:
  HRESULT ImportOpen(std::uint32_t, int, int* code) override {
    *code = 3;
    return S_OK;
  }
  // Without a parent it yields the folder /dir, with one the file a.txt inside it, so the walk has
  // something to add before ImportNext fails.
  HRESULT ImportFirst(const TallyraDiscEntry* parent, TallyraDiscEntry* entry) override {
    *entry = TallyraDiscEntry{};
    std::snprintf(entry->path, sizeof entry->path, "%s", parent ? "/dir/a.txt" : "/dir");
    std::snprintf(entry->isoPath, sizeof entry->isoPath, "%s", parent ? "/DIR/A.TXT" : "/DIR");
    entry->kind = parent ? 0 : 1;
    entry->sizeLow = 5;
    return S_OK;
  }
  HRESULT ImportNext(TallyraDiscEntry*) override { return E_FAIL; }
  // Keeps each argument, so the test can check both how often the import was closed and with which
  // outcome.
  HRESULT ImportEnd(int failed) override {
    ended.push_back(failed);
    return S_OK;
  }
  std::vector<int> ended;
};

TEST(BurnManagerImport, FailedWalkLeavesFlagsStateAndTreeAsTheyWere) {
  // Declared before the manager so that it is destroyed after it; the manager's devices hold a
  // pointer to this stack object.
  BrokenWalkEngine engine;
  CBurnManager manager;
  manager.CreateMembers();
  manager.GetDevices()->SetEngineFactory([&](ITallyra** out) {
    // The caller receives a reference of its own, which it has to release.
    engine.AddRef();
    *out = &engine;
    return S_OK;
  });
  manager.NewTaskProject(kBurnKindData);
  CBurnProject* project = manager.GetBurnProject();
  project->SetFileSystemFlags(5);
  EXPECT_EQ(manager.ImportSession('Z', 1), E_FAIL);
  // Exactly one closing call, and it reports failure.
  EXPECT_EQ(engine.ended, (std::vector<int>{1}));
  EXPECT_EQ(project->GetFileSystemFlags(), 5);
  EXPECT_EQ(project->GetImportedSession(nullptr), 0);
  EXPECT_EQ(project->GetRootNode()->GetChildCount(), 0u);
  manager.CreateMembers();  // the device manager lets its engine go
  // The reference added by the factory is gone and only the engine's own remains.
  EXPECT_EQ(engine.refs, 1u);
}

TEST(BurnManagerProject, MembersAndTaskProjects) {
  CBurnManager manager;
  manager.CreateMembers();
  ASSERT_NE(manager.GetBurnProject(), nullptr);
  EXPECT_EQ(manager.GetBurnProject()->GetKind(), 0);
  // Before a task project exists GetProject gives null, while GetBurnProject already gives a
  // project of kind 0.
  EXPECT_EQ(manager.GetProject(), nullptr);
  manager.NewTaskProject(kBurnKindData);
  ASSERT_NE(manager.GetProject(), nullptr);
  EXPECT_EQ(manager.GetProject()->GetKind(), kBurnKindData);
  EXPECT_EQ(manager.GetProject()->CheckContent(), E_FAIL);
  auto mine = std::make_unique<CBurnProject>();
  mine->SetKind(kBurnKindAudioCd, "");
  // Taken before the move, which leaves the unique_ptr empty; it proves that the manager keeps
  // this very object.
  CBurnProject* raw = mine.get();
  manager.SetProject(std::move(mine));
  EXPECT_EQ(manager.GetBurnProject(), raw);
  EXPECT_EQ(manager.GetProject()->GetKind(), kBurnKindAudioCd);
}

}  // namespace
