/*
 * Checks project-wide results: defaults, sizes in sectors, write flags, the content check for each
 * kind tried and the split across discs. Most trees are made by small helpers that attach nodes
 * straight to a parent, so sizes of hundreds of megabytes need no files; one test adds a real
 * sparse file through InsertNode. A project has no root until SetKind has run, so that call
 * precedes tree building. Sizes are in bytes on the nodes, in 2048-byte sectors on the project and
 * in megabytes for the split.
 */
#include "burning/project/burn_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The plain pointer is taken before the move, because the parent owns the node afterwards. It
// stays valid until the node is deleted or the tree goes. No project is passed to the node.
CBurnNode* AddFile(CBurnNode* parent, const std::string& name, std::uint64_t size, std::uint32_t flags = kNodeFile | kNodeData) {
  auto node = std::make_unique<CBurnNode>(parent, nullptr);
  node->SetDiscName(name);
  node->SetFlags(flags);
  node->FileRecord().size = size;
  CBurnNode* raw = node.get();
  parent->AddChild(std::move(node));
  return raw;
}

// Reuses the file helper with folder flags and size 0, then marks the record as a directory too,
// so that flags and attributes agree.
CBurnNode* AddFolder(CBurnNode* parent, const std::string& name) {
  CBurnNode* n = AddFile(parent, name, 0, kNodeFolder | kNodeData);
  n->FileRecord().attributes = kFileAttrDirectory;
  return n;
}

// The object must be a track node from the start, since the length in milliseconds is set through
// that type before it is handed over as a plain node.
CBurnNode* AddTrack(CBurnNode* parent, std::uint64_t ms) {
  auto node = std::make_unique<CAudioTrackNode>(parent, nullptr);
  node->SetFlags(kNodeFile | kNodeAudio);
  node->SetTrack(ms);
  CBurnNode* raw = node.get();
  parent->AddChild(std::move(node));
  return raw;
}

constexpr std::uint64_t MB = 1024 * 1024;

TEST(BurnProject, DefaultsAndKinds) {
  CBurnProject project;
  EXPECT_EQ(project.GetKind(), 0);
  EXPECT_EQ(project.GetRootNode(), nullptr);
  EXPECT_EQ(project.GetFileSystemFlags(), 4);
  EXPECT_EQ(project.GetFilter(), "*.*");
  const auto boot = project.GetBootParameters();
  EXPECT_EQ(boot.message, "Brannock");
  EXPECT_EQ(boot.loadSegment, 1984);
  EXPECT_EQ(boot.sectorCount, 1);
  EXPECT_EQ(project.GetBootDrive(), "A");
  EXPECT_EQ(project.IsBootFromFloppy(), 1);
  EXPECT_EQ(project.GetTranscodePending(), 1);
  const struct {
    int kind;
    std::uint32_t rootFlags;
  } kinds[] = {{2, 0x54}, {3, 0x4C}, {4, 0x4C}, {7, 0x4C}, {130, 0x4C}, {5, 0xC0}, {6, 0xC0}};
  for (const auto& k : kinds) {
    CBurnProject p;
    // SetKind returns 1 when the kind changes and 0 when it is already set. In the second case the
    // tree must survive, as checked further down.
    EXPECT_EQ(p.SetKind(k.kind, "Audio Project"), 1);
    ASSERT_NE(p.GetRootNode(), nullptr) << k.kind;
    EXPECT_EQ(p.GetRootNode()->GetFlags(), k.rootFlags) << k.kind;
  }
  // Setting the same kind keeps the tree.
  project.SetKind(kBurnKindData, "");
  AddFile(project.GetRootNode(), "a", 1);
  EXPECT_EQ(project.SetKind(kBurnKindData, ""), 0);
  EXPECT_EQ(project.GetRootNode()->GetChildCount(), 1u);
  // Document kinds without a registered maker: no document, nothing to write.
  CBurnProject mpv;
  mpv.SetKind(kBurnKindMpv, "");
  EXPECT_EQ(mpv.GetMpvDocument(), nullptr);
  EXPECT_EQ(mpv.GetSizeInSectors(1), 0u);
  EXPECT_EQ(mpv.CheckContent(), E_FAIL);
}

TEST(BurnProject, DocumentMakerServesItsKind) {
  struct Doc : IProjectDocument {
    std::uint64_t GetSize() override { return 4096 * 3; }
    int GetFileCount() override { return 7; }
  };
  // The maker is kept outside any project, so it is registered before this one gets its kind and
  // removed at the end; otherwise later tests would see it.
  SetDocumentMaker(kBurnKindHighMat, [](CBurnProject*) { return std::make_unique<Doc>(); });
  CBurnProject project;
  project.SetKind(kBurnKindHighMat, "");
  EXPECT_NE(project.GetHighMatDocument(), nullptr);
  // The document's 12,288 bytes are 6 sectors of 2048. Size and file count come from the document,
  // as the project has no nodes added.
  EXPECT_EQ(project.GetSizeInSectors(1), 6u);
  EXPECT_EQ(project.GetFileCount(1), 7);
  EXPECT_EQ(project.CheckContent(), S_OK);
  SetDocumentMaker(kBurnKindHighMat, nullptr);
}

TEST(BurnProject, DefaultVolumeName) {
  CBurnProject project;
  project.SetClock([](std::tm* t) {
    *t = std::tm{};
    // tm counts years from 1900 and months from 0, so 108 and 1 mean February 2008. The name puts
    // the month first, then day, year, hour and minute.
    t->tm_year = 108;
    t->tm_mon = 1;
    t->tm_mday = 1;
    t->tm_hour = 9;
    t->tm_min = 5;
    return true;
  });
  project.SetDefaultVolumeName();
  EXPECT_EQ(project.GetName(), "02012008_0905");
  project.SetClock([](std::tm*) { return false; });
  project.SetDefaultVolumeName();
  // Without a time the name is a fixed text with six zeros before the underscore, not the eight
  // digits of a real date.
  EXPECT_EQ(project.GetName(), "000000_0000");
}

TEST(BurnProject, SizesPerKindOnASparseFiveGigabyteFile) {
  char pattern[] = "/tmp/burn_project_XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const fs::path big = dir / "big.bin";
  { std::ofstream out(big, std::ios::binary); }
  fs::resize_file(big, 5ull << 30);  // sparse: no disc space used
  std::ofstream(dir / "small.txt") << "hello";

  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  CBurnNode* added = nullptr;
  ASSERT_EQ(project.InsertNode(project.GetRootNode(), dir.string(), 0, nullptr, &added), S_OK);
  // The five bytes of small.txt take a whole sector, so 2048 is added to the 5 GiB: 2,621,441
  // sectors together.
  const std::uint64_t bytes = (5ull << 30) + 2048;
  EXPECT_EQ(project.GetSizeInSectors(0), bytes / 2048);
  // One folder, two files: (1 + 2 + 2 + 129) x 4096 bytes of overhead.
  EXPECT_EQ(project.GetOverheadInSectors(), (1u + 2 + 2 + 129) * 4096 / 2048);
  EXPECT_EQ(project.GetSizeInSectors(1), bytes / 2048 + 268);
  // A tree fits only if it is smaller than the space given; an exact match is refused and one
  // sector more is needed.
  EXPECT_EQ(project.FitsInSectors(bytes / 2048 + 268), 0);
  EXPECT_EQ(project.FitsInSectors(bytes / 2048 + 269), 1);
  fs::remove_all(dir);
}

TEST(BurnProject, EnhancedIsMixedPlusOneSessionGap) {
  std::uint64_t sectors[2];
  for (int i = 0; i < 2; ++i) {
    CBurnProject project;
    project.SetKind(i == 0 ? kBurnKindMixedMode : kBurnKindEnhancedCd, "Audio Project");
    CBurnNode* root = project.GetRootNode();
    // The two kinds hold their parts in opposite order, so the indexes are swapped to put the same
    // track and file in matching parts.
    CBurnNode* audio = root->GetChild(i == 0 ? 1 : 0);
    CBurnNode* data = root->GetChild(i == 0 ? 0 : 1);
    AddTrack(audio, 61013);  // 63,013 ms: 4725.975 frames
    AddFile(data, "a", 1000);  // 2048 + 614,400 bytes: 301 sectors
    sectors[i] = project.GetSizeInSectors(0);
  }
  // The sum is 5026.975 and its fraction is dropped; rounding to nearest would give 5027.
  EXPECT_EQ(sectors[0], 5026u);  // truncate(4725.975 + 301)
  // 11250 sectors are 150 s at 75 sectors a second.
  EXPECT_EQ(sectors[1], sectors[0] + 11250);
}

TEST(BurnProject, WriteFlags) {
  const struct {
    int fs;
    int mode2;
    int bluRay;
    std::uint32_t want;
  } cases[] = {{4, 0, 0, 0x2},   {7, 0, 0, 0x107},  {0x41, 0, 0, 0x404}, {0x21, 0, 0, 0x204},
               {4, 1, 0, 0x22},  {2, 0, 0, 0x1},    {4, 0, 1, 0x106},    {0x41, 0, 1, 0x404}};
  // Compare rows with equal file system flags: mode 2 adds 0x20 to 0x2, while Blu-ray turns 0x2
  // into 0x106 but leaves 0x404 as it is.
  for (const auto& c : cases) {
    CBurnProject project;
    project.SetFileSystemFlags(c.fs);
    project.SetMode2(c.mode2);
    project.SetBluRay(c.bluRay);
    EXPECT_EQ(project.GetWriteFlags(), c.want) << std::hex << c.fs << " " << c.mode2 << " " << c.bluRay;
  }
}

TEST(BurnProject, CheckContentPerKind) {
  {
    CBurnProject data;
    data.SetKind(kBurnKindData, "");
    EXPECT_EQ(data.CheckContent(), E_FAIL);
    EXPECT_EQ(data.GetOverheadInSectors(), 0u);
    data.GetRootNode()->AddImportedChild("Z:/x", "Z:/X", 265, nullptr, 10);
    EXPECT_EQ(data.CheckContent(), E_FAIL);  // imported files do not count
    AddFile(data.GetRootNode(), "a", 1);
    EXPECT_EQ(data.CheckContent(), S_OK);
  }
  {
    CBurnProject boot;
    boot.SetKind(kBurnKindBootable, "");
    // A bootable project passes with an empty tree, where a data project does not.
    EXPECT_EQ(boot.CheckContent(), S_OK);
  }
  {
    CBurnProject audio;
    audio.SetKind(kBurnKindAudioCd, "");
    EXPECT_EQ(audio.CheckContent(), E_FAIL);
    AddTrack(audio.GetRootNode(), 1000);
    EXPECT_EQ(audio.CheckContent(), S_OK);
  }
  {
    CBurnProject mp3;
    mp3.SetKind(kBurnKindMp3, "");
    CBurnNode* folder = AddFolder(mp3.GetRootNode(), "f");
    CBurnNode* song = AddFile(folder, "s.mp3", 100);
    // A song one folder down is present but not marked ready, so presence alone is not enough.
    // Marking it is the sole change before the check passes.
    EXPECT_EQ(mp3.CheckContent(), E_FAIL);  // nothing ready
    song->SetReady(1);
    EXPECT_EQ(mp3.CheckContent(), S_OK);
  }
  {
    CBurnProject mixed;
    mixed.SetKind(kBurnKindMixedMode, "Audio Project");
    EXPECT_EQ(mixed.CheckContent(), E_FAIL);
    AddTrack(mixed.GetRootNode()->GetChild(1), 1000);
    // One filled part is not enough: a mixed disc needs both a track and a data file.
    EXPECT_EQ(mixed.CheckContent(), E_FAIL);
    AddFile(mixed.GetRootNode()->GetChild(0), "a", 1);
    EXPECT_EQ(mixed.CheckContent(), S_OK);
  }
  CBurnProject none;
  EXPECT_EQ(none.CheckContent(), E_FAIL);
}

// `discs` is the expected return value. `tooLarge` counts files bigger than a whole disc, which
// get no disc of their own, so a lone 800 MB file gives 1 and 1.
struct SplitCase {
  const char* what;
  int capacity;
  std::vector<std::uint64_t> fileMB;
  int discs;
  int tooLarge;
};

TEST(BurnProject, SplitAcrossDiscs) {
  // Room on a 703 MB disc for one file directly in the root (the root's
  // own folder is not counted): 703 x 1024 KB - overhead(0, 1) / 1024.
  const double room1 = 703 * 1024 - static_cast<double>(CBurnProject::OverheadBytes(0, 1) / 1024);
  // Both terms above are whole numbers, so the cast loses nothing and the exact-fit case below
  // really is exact.
  const std::uint64_t exactKB = static_cast<std::uint64_t>(room1);
  const SplitCase cases[] = {
      {"all fit", 703, {100, 200}, 1, 0},
      {"two discs", 703, {400, 400}, 2, 0},
      {"larger than a disc", 703, {800}, 1, 1},
      {"first fit in tree order", 703, {400, 400, 200}, 2, 0},
      {"4700 uses 4480", 4700, {4470}, 1, 0},
      {"4700 uses 4480, not more", 4700, {4490}, 1, 1},
  };
  // In the tree-order case the first 400 MB go on disc 1, the second do not fit beside them, and
  // the 200 MB still join disc 1. The second 400 MB then take disc 2.
  for (const auto& c : cases) {
    CBurnProject project;
    project.SetKind(kBurnKindData, "");
    int i = 0;
    for (std::uint64_t mb : c.fileMB) AddFile(project.GetRootNode(), "f" + std::to_string(i++), mb * MB);
    float remaining = 0;
    int tooLarge = -1;
    EXPECT_EQ(project.SplitAcrossDiscs(c.capacity, &remaining, &tooLarge), c.discs) << c.what;
    EXPECT_EQ(tooLarge, c.tooLarge) << c.what;
    if (c.discs == 1 && !c.tooLarge) {
      EXPECT_GT(remaining, 0) << c.what;
    }
    // The marks are cleared again.
    for (unsigned n = 0; n < project.GetRootNode()->GetChildCount(); ++n)
      EXPECT_EQ(project.GetRootNode()->GetChild(n)->GetFlags() & kNodeWritten, 0u) << c.what;
  }
  {
    // A file exactly the room left is placed (with "<" it never was and
    // the loop never ended).
    CBurnProject project;
    project.SetKind(kBurnKindData, "");
    AddFile(project.GetRootNode(), "exact", exactKB * 1024);
    float remaining = -1;
    int tooLarge = -1;
    EXPECT_EQ(project.SplitAcrossDiscs(703, &remaining, &tooLarge), 1);
    EXPECT_EQ(tooLarge, 0);
    EXPECT_NEAR(remaining, 0.0f, 0.001f);
  }
  {
    // Imported files are never assigned: nothing new, one disc.
    CBurnProject project;
    project.SetKind(kBurnKindData, "");
    project.GetRootNode()->AddImportedChild("Z:/old", "Z:/OLD", 265, nullptr, 900 * MB);
    AddFile(project.GetRootNode(), "new", 100 * MB);
    float remaining = 0;
    int tooLarge = 0;
    // The old 900 MB exceed the disc but are neither placed nor counted as too large. The new 100
    // MB leave about 600 MB, hence the bound of 500.
    EXPECT_EQ(project.SplitAcrossDiscs(703, &remaining, &tooLarge), 1);
    EXPECT_EQ(tooLarge, 0);
    EXPECT_GT(remaining, 500);
  }
}

TEST(BurnProject, SplitOfAnEmptyProjectKeepsTheGivenSpace) {
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  float remaining = 703;
  int tooLarge = 0;
  EXPECT_EQ(project.SplitAcrossDiscs(703, &remaining, &tooLarge), 1);
  // With nothing to place, the caller's value is left as it was, so exact comparison of the floats
  // is right here.
  EXPECT_EQ(remaining, 703.0f);
}

TEST(BurnProject, SplitCapacityTable) {
  // A capacity shows in the remaining space of one tiny file's disc.
  const struct {
    int given;
    int used;
  } cases[] = {{4700, 4480}, {8500, 8152}, {23000, 21935}, {25000, 23842}, {703, 703}};
  for (const auto& c : cases) {
    CBurnProject project;
    project.SetKind(kBurnKindData, "");
    AddFile(project.GetRootNode(), "a", 1);
    float remaining = 0;
    int tooLarge = 0;
    project.SplitAcrossDiscs(c.given, &remaining, &tooLarge);
    // The one-byte file takes a 2 KB sector, hence the 2 added to the overhead in KB; dividing by
    // 1024 turns the sum into MB.
    const double want = c.used - (static_cast<double>(CBurnProject::OverheadBytes(0, 1) / 1024) + 2) / 1024;
    EXPECT_NEAR(remaining, want, 0.01) << c.given;
  }
}

TEST(BurnProject, NodeEditingForwards) {
  CBurnProject project;
  project.SetKind(kBurnKindData, "");
  CBurnNode* root = project.GetRootNode();
  CBurnNode* folder = AddFolder(root, "f");
  CBurnNode* a = AddFile(root, "a", 1);
  // Moving keeps the node object itself, so the pointer `a` stays valid and is found under its new
  // parent.
  EXPECT_EQ(project.MoveNode(a, folder), S_OK);
  EXPECT_EQ(folder->GetChild(0), a);
  // The root cannot be detached, and nothing can be put beside it, since it has no parent to hold
  // a sibling.
  EXPECT_EQ(project.DetachNode(root).get(), nullptr);
  EXPECT_EQ(project.InsertNodeNear(root, std::make_unique<CBurnNode>(nullptr, &project), 1), E_FAIL);
  // After this call `a` refers to a deleted node, so the check looks at the folder's count.
  EXPECT_EQ(project.DeleteNode(a), S_OK);
  EXPECT_EQ(folder->GetChildCount(), 0u);
  project.SetNodeTitle(folder, "title");
  EXPECT_EQ(folder->GetName(0), "f");  // not a track
}

}  // namespace
