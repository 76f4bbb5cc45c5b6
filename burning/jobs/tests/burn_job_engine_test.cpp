// The burn jobs against the real engine: a data project spanned over
// pseudo CD-Rs (the discs written are the discs predicted, every file on
// exactly one disc, read back with xorriso), an imported session that
// receives only the new files, bootable ISO images for every emulation
// (isoinfo, xorriso), audio and enhanced cue/bin images (cd-info).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "burning/jobs/boot_image.h"
#include "burning/jobs/burn_manager.h"
#include "burning/jobs/tests/pseudo_drive_steps.h"
#include "burning/project/disc_fill.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string RunReader(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

class JobEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTallyraClass();
    dir = corvala::testing::MakeTempDir("jobengine");
    list = dir / "recorders.txt";
    std::ofstream(list).close();
    ::setenv("CORVALA_EXTRA_RECORDERS", ("@" + list.string()).c_str(), 1);
    manager.CreateMembers();
    fs::create_directories(dir / "work");
    manager.GetOptions()->SetWorkFolder((dir / "work").string());
  }
  void TearDown() override { ::unsetenv("CORVALA_EXTRA_RECORDERS"); }

  // Puts `disc` into the pseudo-drive and selects it.
  void InsertDisc(const std::string& spec, const fs::path& disc) {
    pseudo_drive_steps::InsertDisc(manager, list, spec, disc);
  }

  // Polls the engine's status until the write ends (bounded).
  std::uint32_t WaitWrite() { return pseudo_drive_steps::WaitWrite(manager); }

  CBurnNode* AddSource(CBurnNode* parent, const fs::path& path) {
    CBurnNode* added = nullptr;
    EXPECT_EQ(manager.GetBurnProject()->InsertNode(parent, path.string(), 0, nullptr, &added), S_OK);
    return added;
  }

  // The files of a disc image, one path a line.
  std::vector<std::string> FilesOn(const fs::path& disc) {
    std::istringstream out(RunReader("xorriso -indev " + disc.string() + " -find / -type f -exec echo --"));
    std::vector<std::string> files;
    for (std::string line; std::getline(out, line);) {
      if (line.rfind("'/", 0) == 0 && line.back() == '\'') files.push_back(line.substr(1, line.size() - 2));
      else if (line.rfind("/", 0) == 0) files.push_back(line);
    }
    return files;
  }

  fs::path dir;
  fs::path list;
  CBurnManager manager;
};

TEST_F(JobEngineTest, SpannedProjectWritesThePredictedDiscs) {
  // 3 folders of 9 files, 1 to 5 MB: about 80 MB.
  const fs::path src = dir / "tree";
  int made = 0;
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 9; ++i) {
      const fs::path file = src / ("folder" + std::to_string(f)) / ("file" + std::to_string(i) + ".bin");
      fs::create_directories(file.parent_path());
      std::ofstream out(file, std::ios::binary);
      out << std::string(static_cast<std::size_t>((1 + (f * 9 + i) % 5) * 1024 * 1024 - 700 * i), char('a' + i));
      ++made;
    }
  }
  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  for (int f = 0; f < 3; ++f) AddSource(project.GetRootNode(), src / ("folder" + std::to_string(f)));
  project.SetDiscCapacity(39);
  float free = 0;
  const int predicted = project.SplitAcrossDiscs(39, &free, nullptr);
  ASSERT_GE(predicted, 2);

  std::map<std::string, int> seen;
  int discs = 0;
  while (HasUnwrittenFile(project.GetRootNode()) && discs < 10) {
    const fs::path disc = dir / ("disc" + std::to_string(++discs) + ".iso");
    InsertDisc("CD-R:20000", disc);
    ASSERT_EQ(manager.StartBurn(), S_OK) << discs;
    ASSERT_EQ(WaitWrite(), kTallyraFinished) << discs;
    manager.EndBurn();
    for (const std::string& file : FilesOn(disc)) ++seen[file];
  }
  EXPECT_EQ(discs, predicted);
  EXPECT_EQ(static_cast<int>(seen.size()), made);
  for (const auto& [file, count] : seen) EXPECT_EQ(count, 1) << file;
}

TEST_F(JobEngineTest, ImportedSessionGetsOnlyTheNewFiles) {
  fs::create_directories(dir / "old" / "Keep");
  std::ofstream(dir / "old" / "Keep" / "kept.txt") << "kept";
  const fs::path disc = dir / "multi.iso";
  const std::string made =
      RunReader("xorriso -outdev " + disc.string() + " -joliet on -map " + (dir / "old").string() + " / -commit");
  ASSERT_NE(RunReader("xorriso -indev " + disc.string() + " -toc").find("Media summary: 1 session"), std::string::npos)
      << made;
  InsertDisc("DVD+RW", disc);
  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetDiscCapacity(4700);
  ASSERT_EQ(manager.ImportSession('Z', 1), S_OK);
  std::ofstream(dir / "new.txt") << "new";
  AddSource(project.GetRootNode(), dir / "new.txt");
  ASSERT_EQ(manager.StartBurn(), S_OK);
  ASSERT_EQ(WaitWrite(), kTallyraFinished);
  manager.EndBurn();
  const std::string toc = RunReader("xorriso -indev " + disc.string() + " -toc");
  EXPECT_NE(toc.find("Media summary: 2 sessions"), std::string::npos) << toc;
  const std::vector<std::string> files = FilesOn(disc);
  EXPECT_EQ(files, (std::vector<std::string>{"/Keep/kept.txt", "/new.txt"}));
}

// Two names alike in their first 103 characters are one name in the Joliet
// tree a UDF disc carries, and genisoimage refuses the tree: the second
// gets a distinct disc name, and the image holds both files with their bytes
// in their folder (the project's backslash separators make folders on UDF
// discs as on ISO discs).
TEST_F(JobEngineTest, UdfNamesAlikeInJolietsCharactersAreKeptApart) {
  const fs::path tree = dir / "long";
  fs::create_directories(tree);
  const std::string stem(110, 'n');
  std::ofstream(tree / (stem + "A.txt")) << "first";
  std::ofstream(tree / (stem + "B.txt")) << "second";
  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetFileSystemFlags(5);  // UDF with Joliet
  project.SetDiscCapacity(650);
  AddSource(project.GetRootNode(), tree);

  manager.GetDevices()->EnumRecorders(0);  // the image recorder is current
  const fs::path iso = dir / "udf.iso";
  int out = 0;
  ASSERT_EQ(manager.WriteImageFile(kImageFormatIso, iso.string(), &out), S_OK);
  ASSERT_EQ(WaitWrite(), kTallyraFinished);
  manager.EndBurn();
  EXPECT_NE(RunReader("udfinfo " + iso.string()).find("udfrev=1.02"), std::string::npos);
  for (const char* tree : {"-J", "-R"}) {
    SCOPED_TRACE(tree);
    std::istringstream listing(RunReader(std::string("isoinfo -f ") + tree + " -i " + iso.string()));
    std::set<std::string> names;
    std::multiset<std::string> contents;
    for (std::string line; std::getline(listing, line);) {
      if (line.rfind("/long/", 0) != 0) continue;
      names.insert(line);
      contents.insert(RunReader(std::string("isoinfo ") + tree + " -i " + iso.string() + " -x '" + line + "'"));
    }
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second"}));
  }
}

// A folder as users have them: two files whose names differ only in case, a
// name with a backslash, a link to a file and one to a folder elsewhere, a
// dangling link and a link back to a folder above. The image holds every
// reachable file with its bytes, in its Joliet tree too; the two links that
// lead nowhere are left out and named.
TEST_F(JobEngineTest, CaseTwinsBackslashesAndLinksReachTheImage) {
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "sub");
  fs::create_directories(dir / "outside");
  std::ofstream(tree / "Readme.txt") << "lower";
  std::ofstream(tree / "README.TXT") << "UPPER";
  std::ofstream(tree / "AC\\DC - Song.txt") << "rock";
  std::ofstream(tree / "sub" / "inner.txt") << "inner";
  std::ofstream(dir / "outside" / "far.txt") << "far";
  fs::create_symlink(dir / "outside", tree / "folderlink");
  fs::create_symlink(dir / "outside" / "far.txt", tree / "filelink.txt");
  fs::create_symlink(dir / "missing.txt", tree / "dangling.txt");
  fs::create_symlink("..", tree / "sub" / "loop");

  manager.NewTaskProject(kBurnKindData);
  CBurnProject& project = *manager.GetBurnProject();
  project.SetDiscCapacity(650);
  AddSource(project.GetRootNode(), tree);
  std::vector<std::string> leftOut = project.TakeLeftOut();
  std::sort(leftOut.begin(), leftOut.end());
  EXPECT_EQ(leftOut, (std::vector<std::string>{(tree / "dangling.txt").string(), (tree / "sub" / "loop").string()}));

  manager.GetDevices()->EnumRecorders(0);  // the image recorder is current
  const fs::path iso = dir / "links.iso";
  int out = 0;
  ASSERT_EQ(manager.WriteImageFile(kImageFormatIso, iso.string(), &out), S_OK);
  ASSERT_EQ(WaitWrite(), kTallyraFinished);
  manager.EndBurn();

  // Every file once, with its own bytes, in the Rock Ridge tree...
  const fs::path back = dir / "back";
  RunReader("xorriso -osirrox on -indev " + iso.string() + " -extract / " + back.string());
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(back)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), back).string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"tree/AC_DC - Song.txt", "rock"},
                                                       {"tree/README.TXT", "UPPER"},
                                                       {"tree/Readme2.txt", "lower"},
                                                       {"tree/filelink.txt", "far"},
                                                       {"tree/folderlink/far.txt", "far"},
                                                       {"tree/sub/inner.txt", "inner"}}));
  // ...and in the Joliet tree, which its readers take case-blind.
  const std::string joliet = RunReader("isoinfo -J -f -i " + iso.string());
  for (const char* path : {"/tree/README.TXT;1\n", "/tree/Readme2.txt;1\n", "/tree/AC_DC - Song.txt;1\n",
                           "/tree/folderlink/far.txt;1\n", "/tree/filelink.txt;1\n", "/tree/sub/inner.txt;1\n"}) {
    EXPECT_NE(joliet.find(path), std::string::npos) << path << " in\n" << joliet;
  }
}

TEST_F(JobEngineTest, BootableIsoForEveryEmulation) {
  struct Case {
    std::int64_t bytes;
    bool partition;
    int emulation;
  };
  const Case cases[] = {{4 * 512, false, 0}, {1228800, false, 1}, {1474560, false, 2}, {2949120, false, 3},
                        {1 << 20, true, 4}};
  std::ofstream(dir / "readme.txt") << "boot disc";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    std::string image(static_cast<std::size_t>(c.bytes), '\0');
    image[510] = '\x55';
    image[511] = '\xAA';
    if (c.partition) {
      unsigned char* entry = reinterpret_cast<unsigned char*>(image.data()) + 446;
      entry[0] = 0x80, entry[2] = 2, entry[4] = 0x06, entry[5] = 0xFE, entry[6] = 0xFF, entry[7] = 0xFF;
      const std::uint32_t start = 1, count = static_cast<std::uint32_t>(c.bytes / 512 - 1);
      std::memcpy(entry + 8, &start, 4);
      std::memcpy(entry + 12, &count, 4);
    }
    const fs::path boot = dir / ("boot" + std::to_string(c.emulation) + ".img");
    std::ofstream(boot, std::ios::binary) << image;
    const int emulation = BootEmulationOfImage(boot.string());
    EXPECT_EQ(emulation, c.emulation);

    manager.NewTaskProject(kBurnKindBootable);
    CBurnProject& project = *manager.GetBurnProject();
    AddSource(project.GetRootNode(), dir / "readme.txt");
    project.SetBootParameters({boot.string(), "Brannock", emulation, 0x7C0, 4});
    manager.GetDevices()->EnumRecorders(0);  // the image recorder is current
    const fs::path iso = dir / ("boot" + std::to_string(c.emulation) + ".iso");
    int out = 0;
    ASSERT_EQ(manager.WriteImageFile(kImageFormatIso, iso.string(), &out), S_OK);
    ASSERT_EQ(WaitWrite(), kTallyraFinished);
    manager.EndBurn();
    const std::string info = RunReader("isoinfo -d -i " + iso.string());
    EXPECT_NE(info.find("ID 'Brannock'"), std::string::npos) << info;
    EXPECT_NE(info.find("Boot media " + std::to_string(c.emulation) + " "), std::string::npos) << info;
    const std::string report = RunReader("xorriso -indev " + iso.string() + " -report_el_torito plain");
    EXPECT_NE(report.find("El Torito boot img :   1  BIOS"), std::string::npos) << report;
  }
}

TEST_F(JobEngineTest, AudioAndEnhancedCueImages) {
  const fs::path wav = dir / "tone.wav";
  RunReader("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=3 -ar 44100 -ac 2 -y " + wav.string());
  ASSERT_TRUE(fs::exists(wav));
  std::ofstream(dir / "notes.txt") << "liner notes";
  const std::string texts[6] = {"Album", "Band", "", "", "", ""};
  for (int kind : {kBurnKindAudioCd, kBurnKindEnhancedCd}) {
    SCOPED_TRACE(kind);
    manager.NewTaskProject(kind);
    CBurnProject& project = *manager.GetBurnProject();
    project.SetCdText(1, texts);
    CBurnNode* audio = project.GetRootNode();
    CBurnNode* data = nullptr;
    if (kind == kBurnKindEnhancedCd) {
      audio = project.GetRootNode()->GetChild(0);
      data = project.GetRootNode()->GetChild(1);
    }
    for (int i = 0; i < 2; ++i) {
      auto track = std::make_unique<CAudioTrackNode>(audio, nullptr);
      track->SetFlags(kNodeFile | kNodeAudio);
      track->SetDiscName("Song " + std::to_string(i + 1));
      track->SetArtist("Band");
      track->SetSourcePath(wav.string());
      audio->AddChild(std::move(track));
    }
    if (data) AddSource(data, dir / "notes.txt");
    manager.GetDevices()->EnumRecorders(0);
    const fs::path cue = dir / (std::to_string(kind) + ".cue");
    int out = 0;
    ASSERT_EQ(manager.WriteImageFile(kImageFormatCdi, cue.string(), &out), S_OK);
    ASSERT_EQ(WaitWrite(), kTallyraFinished);
    manager.EndBurn();
    const std::string info = RunReader("cd-info --no-header --cue-file " + cue.string());
    EXPECT_NE(info.find("CD-TEXT for Disc"), std::string::npos) << info;
    EXPECT_NE(info.find("Song 2"), std::string::npos) << info;
    if (kind == kBurnKindEnhancedCd) {
      EXPECT_NE(info.find("  3: "), std::string::npos) << info;  // the data track after two audio tracks
    } else {
      EXPECT_EQ(info.find("  3: "), std::string::npos) << info;
    }
  }
}

}  // namespace
