#include "components/optical/cdio_burn_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/base/optical_drive_list.h"
#include "components/optical/optical_drive_table.h"
#include "platform/win/drive_model.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::MakeTempDir;
using corvala::testing::WriteTempFile;

// A second of sectors per track, so that tracks start at whole seconds.
constexpr int kSectorsPerTestTrack = 75;
constexpr std::size_t kRawSectorBytes = 2352;

// Writes a cue sheet and its bin file: one track per letter of `layout`
// ('a' audio, 'd' MODE1 data); the first data track carries an ISO 9660
// volume descriptor naming `label`. Returns the cue sheet's path.
std::filesystem::path WriteCueBin(const std::string& name, const std::string& layout, const std::string& label) {
  const std::filesystem::path folder = MakeTempDir("disc");
  std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
  std::vector<std::uint8_t> bin;
  bool labelled = false;
  for (std::size_t t = 0; t < layout.size(); ++t) {
    const bool data = layout[t] == 'd';
    char line[128];
    std::snprintf(line, sizeof line, "  TRACK %02zu %s\n    INDEX 01 %02d:%02d:00\n", t + 1,
                  data ? "MODE1/2352" : "AUDIO", static_cast<int>(t / 60), static_cast<int>(t % 60));
    cue += line;
    const std::size_t start = bin.size();
    bin.resize(start + kSectorsPerTestTrack * kRawSectorBytes, 0);
    if (data) {
      for (std::size_t s = start; s < bin.size(); s += kRawSectorBytes) {
        std::memset(&bin[s + 1], 0xFF, 10);
        bin[s + 15] = 1;
      }
      if (!labelled && bin.size() - start >= 17 * kRawSectorBytes) {
        std::uint8_t* pvd = &bin[start + 16 * kRawSectorBytes + 16];
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        std::memset(pvd + 40, ' ', 32);
        std::memcpy(pvd + 40, label.data(), label.size());
        labelled = true;
      }
    }
  }
  std::ofstream(folder / (name + ".cue")) << cue;
  std::ofstream(folder / (name + ".bin"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
  return folder / (name + ".cue");
}

CDriveModel RootOnlyModel() {
  return CDriveModel(WriteTempFile("mounts_root", "/dev/sda1 / ext4 rw 0 0\n").string(), "/nonexistent");
}

TEST(OpticalDriveTable, MountedDrivesKeepTheModelsLetterOthersTheFirstFreeOneKept) {
  const CDriveModel drives(WriteTempFile("mounts_cd",
                                         "/dev/sda1 / ext4 rw 0 0\n"
                                         "/dev/sdb1 /data ext4 rw 0 0\n"
                                         "/dev/sr1 /media/cd iso9660 ro 0 0\n")
                               .string(),
                           "/nonexistent");
  ASSERT_NE(drives.FindDrive('E'), nullptr);  // sdb1 is D:, sr1 is E:
  COpticalDriveTable table;
  table.Refresh(drives, {{"/dev/sr0", "Drive A"}, {"/dev/sr1", "Drive B"}});
  ASSERT_EQ(table.Drives().size(), 2u);
  EXPECT_EQ(table.Drives()[0].letter, 'F');  // the first letter free of D: and E:
  EXPECT_EQ(table.Drives()[1].letter, 'E');  // the mount's letter
  const int image = table.RegisterImage(drives, "/tmp/a.cue");
  EXPECT_EQ(image, 'G');
  // A refresh keeps the letters; a drive that went frees its letter.
  table.Refresh(drives, {{"/dev/sr0", "Drive A"}});
  ASSERT_EQ(table.Drives().size(), 2u);
  EXPECT_EQ(table.Drives()[0].letter, 'F');
  EXPECT_EQ(table.Drives()[1].letter, 'G');
  EXPECT_TRUE(table.Drives()[1].image);
  table.UnregisterImage("/tmp/a.cue");
  EXPECT_EQ(table.FindDrive('G'), nullptr);
  // Letters run out at Z.
  COpticalDriveTable full;
  std::vector<OpticalNode> many;
  for (int i = 0; i < 30; ++i) many.push_back({"/dev/sr" + std::to_string(i), ""});
  full.Refresh(RootOnlyModel(), many);
  EXPECT_EQ(full.Drives().size(), 23u);  // D: ... Z:
  EXPECT_EQ(full.Drives().back().letter, 'Z');
}

// A user's images named in CORVALA_DISC_IMAGES are drives after the nodes,
// taken in once: an image ejected stays out.
TEST(OpticalDriveTable, ImagesNamedInTheEnvironmentAreDrivesUntilEjected) {
  const corvala::testing::CScopedEnv images("CORVALA_DISC_IMAGES", "/tmp/one.cue::/tmp/two.iso");
  COpticalDriveTable table;
  table.Refresh(RootOnlyModel(), {{"/dev/sr0", "Drive A"}});
  ASSERT_EQ(table.Drives().size(), 3u);
  EXPECT_EQ(table.Drives()[0].path, "/dev/sr0");
  EXPECT_EQ(table.Drives()[1].path, "/tmp/one.cue");
  EXPECT_EQ(table.Drives()[1].letter, 'E');
  EXPECT_TRUE(table.Drives()[1].image);
  EXPECT_EQ(table.Drives()[1].model, "Disc Image");
  EXPECT_EQ(table.Drives()[2].path, "/tmp/two.iso");
  table.UnregisterImage("/tmp/one.cue");
  table.Refresh(RootOnlyModel(), {{"/dev/sr0", "Drive A"}});
  ASSERT_EQ(table.Drives().size(), 2u);
  EXPECT_EQ(table.Drives()[1].path, "/tmp/two.iso");
}

struct DiscCase {
  const char* what;
  std::string layout;  // empty: a blank disc
  int kind;            // ClassifyDisc's answer, 0 when DiscInfo has no tracks
  bool listed;
};

TEST(CdioBurnEngine, ImagesAsDrivesThroughTheOpticalDriveList) {
  const CDriveModel drives = RootOnlyModel();
  const DiscCase cases[] = {
      {"12 audio tracks", "aaaaaaaaaaaa", kDiscAudio, true},
      {"data track last", "aaaaaaaaaaad", kDiscDataLast, true},
      {"data track first", "daaaaaaaaaaa", kDiscDataFirst, true},
      {"two data tracks", "daaaad", kDiscUnlisted, false},
      {"data only", "d", kDiscUnlisted, false},
      {"blank", "", 0, false},
  };
  for (const DiscCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = std::make_shared<COpticalDriveTable>();
    std::filesystem::path path;
    if (c.layout.empty()) {
      path = WriteTempFile("blank.cue", "");
    } else {
      path = WriteCueBin("disc", c.layout, "MIXED_DISC");
    }
    const int letter = table->RegisterImage(drives, path.string());
    ASSERT_EQ(letter, 'D');
    CCdioBurnEngine* engine = nullptr;
    COpticalDriveList list(
        [&] {
          auto made = std::make_unique<CCdioBurnEngine>(table);
          engine = made.get();
          return made;
        },
        [&](const std::string& root) { return engine->VolumeLabel(root[0]); });
    ASSERT_EQ(list.Refresh(), S_OK);
    ASSERT_EQ(list.Entries().size(), c.listed ? 1u : 0u);
    std::uint8_t info[kDiscInfoBytes];
    ASSERT_EQ(engine->Open(letter), S_OK);
    ASSERT_EQ(engine->DiscInfo(letter, info), S_OK);
    const int tracks = info[kDiscInfoTrackCountOffset];
    EXPECT_EQ(tracks, static_cast<int>(c.layout.size()));
    if (tracks > 0) {
      EXPECT_EQ(list.ClassifyDisc(letter, tracks), c.kind);
      std::vector<std::uint8_t> records(static_cast<std::size_t>(tracks) * kTrackRecordBytes);
      ASSERT_EQ(engine->Tracks(letter, tracks, records.data()), S_OK);
      for (int t = 0; t < tracks; ++t) {
        const std::uint8_t* r = records.data() + static_cast<std::size_t>(t) * kTrackRecordBytes;
        EXPECT_EQ(r[0], t + 1);
        EXPECT_EQ(r[4] | r[5] << 8, t * kSectorsPerTestTrack) << t;  // the first sector
        EXPECT_EQ(r[12] | r[13] << 8, kSectorsPerTestTrack) << t;   // the sectors
        EXPECT_EQ(r[kTrackRecordTypeOffset], c.layout[static_cast<std::size_t>(t)] == 'd' ? 1 : 0) << t;
      }
      EXPECT_EQ(engine->Tracks(letter, tracks + 1, records.data()), E_INVALIDARG);
    }
    if (c.listed) {
      EXPECT_EQ(list.Entries()[0].letter, 'D');
      EXPECT_EQ(list.Entries()[0].tracks, static_cast<int>(c.layout.size()));
      const bool hasData = c.layout.find('d') != std::string::npos;
      EXPECT_EQ(list.Entries()[0].text, hasData ? "D:\\MIXED_DISC" : "D:\\");
    }
  }
}

// The pseudo-drives of CORVALA_EXTRA_RECORDERS are drives under the drive
// model's letters, after the device nodes in the order of their letters: an image disc reads through the
// engine like any disc, the recorders' discs are blank until their file
// holds one. A rewritten list changes them at the next refresh.
TEST(CdioBurnEngine, PseudoDrivesAreDrivesUnderTheirLettersAndTheirDiscsRead) {
  const std::filesystem::path folder = MakeTempDir("pseudo");
  const std::string cue = WriteCueBin("pseudo", "aaad", "PSEUDO_DISC").string();
  const std::string stdioFile = (folder / "dvd.img").string();
  const std::string out = (folder / "out").string();
  std::filesystem::create_directories(out);
  const std::filesystem::path listFile = folder / "recorders.txt";
  std::ofstream(listFile) << "CD-R=image:" << cue << "\nDVD+RW=" << stdioFile << "\nDVD-R=imagewriter:" << out << "\n";
  const corvala::testing::CScopedEnv env("CORVALA_EXTRA_RECORDERS", ("@" + listFile.string()).c_str());

  auto table = std::make_shared<COpticalDriveTable>();
  table->Refresh(RootOnlyModel(), {{"/dev/corvala-no-sr0", "Test Writer"}});
  const struct {
    int letter;
    std::string path;
    std::string model;
    std::optional<PseudoRecorderKind> kind;
  } expected[] = {
      {'D', "/dev/corvala-no-sr0", "Test Writer", std::nullopt},
      {'X', out, "Pseudo Recorder", PseudoRecorderKind::kImageWriter},
      {'Y', stdioFile, "Pseudo Recorder", PseudoRecorderKind::kStdio},
      {'Z', cue, "Disc Image", PseudoRecorderKind::kImage},
  };
  ASSERT_EQ(table->Drives().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const OpticalDrive& drive = table->Drives()[i];
    EXPECT_EQ(drive.letter, expected[i].letter) << i;
    EXPECT_EQ(drive.path, expected[i].path) << i;
    EXPECT_EQ(drive.model, expected[i].model) << i;
    EXPECT_EQ(drive.pseudoKind, expected[i].kind) << i;
    EXPECT_EQ(drive.image, expected[i].kind.has_value()) << i;
  }
  // A registered image takes a free letter; ejecting by path leaves the
  // pseudo-drive of the same file in place.
  EXPECT_EQ(table->RegisterImage(RootOnlyModel(), cue), 'E');
  table->UnregisterImage(cue);
  ASSERT_NE(table->FindDrive('Z'), nullptr);
  EXPECT_EQ(table->FindDrive('E'), nullptr);

  CCdioBurnEngine* engine = nullptr;
  COpticalDriveList list(
      [&] {
        auto made = std::make_unique<CCdioBurnEngine>(table);
        engine = made.get();
        return made;
      },
      [&](const std::string& root) { return engine->VolumeLabel(root[0]); });
  ASSERT_EQ(list.Refresh(), S_OK);
  ASSERT_EQ(list.Entries().size(), 1u);  // the image disc; the recorders' discs are blank
  EXPECT_EQ(list.Entries()[0].letter, 'Z');
  EXPECT_EQ(list.Entries()[0].tracks, 4);
  EXPECT_EQ(list.Entries()[0].text, "Z:\\PSEUDO_DISC");
  std::uint8_t info[kDiscInfoBytes];
  for (const int letter : {'Y', 'X'}) {
    ASSERT_EQ(engine->Open(letter), S_OK) << static_cast<char>(letter);
    ASSERT_EQ(engine->DiscInfo(letter, info), S_OK);
    EXPECT_EQ(info[kDiscInfoTrackCountOffset], 0) << static_cast<char>(letter);
  }
  // The first audio track of the image rips through its letter.
  const std::string wav = (folder / "track1.wav").string();
  ASSERT_EQ(engine->RipTrack('Z', 1, wav), S_OK);
  int state = 0;
  std::int64_t done = 0;
  std::int64_t total = 0;
  for (int i = 0; i < 1000 && (engine->RipStatus(&state, &done, &total), state == 0x10 || state == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(state, 0x08);
  EXPECT_EQ(std::filesystem::file_size(wav), 44u + kSectorsPerTestTrack * kRawSectorBytes);

  // The list rewritten: the image disc alone, now as Z: of a DVD.
  std::ofstream(listFile) << "DVD-ROM=image:" << cue << "\n";
  table->Refresh(RootOnlyModel(), {});
  ASSERT_EQ(table->Drives().size(), 1u);
  EXPECT_EQ(table->Drives()[0].letter, 'Z');
  EXPECT_EQ(table->FindDrive('Y'), nullptr);
}

TEST(CdioBurnEngine, RecordersStartWithTheImageRecorder) {
  const CDriveModel drives = RootOnlyModel();
  auto table = std::make_shared<COpticalDriveTable>();
  table->Refresh(drives, {{"/dev/corvala-no-sr0", "Test Writer"}});
  CCdioBurnEngine engine(table);
  ASSERT_EQ(engine.Init(), S_OK);
  std::vector<std::uint8_t> records(3 * kRecorderRecordBytes);
  int count = 0;
  ASSERT_EQ(engine.EnumRecorders(records.data(), 3, &count), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0], kImageRecorderLetter);
  EXPECT_EQ(records[4], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&records[8]), "Image Recorder");
  EXPECT_EQ(records[kRecorderRecordBytes], 'D');
  EXPECT_STREQ(reinterpret_cast<const char*>(&records[kRecorderRecordBytes + 8]), "Test Writer");
  // Room for one: only the image recorder.
  ASSERT_EQ(engine.EnumRecorders(records.data(), 1, &count), S_OK);
  EXPECT_EQ(count, 1);
  // A node that is not there opens with no disc; an unknown letter fails.
  EXPECT_EQ(engine.Open('D'), S_OK);
  std::uint8_t info[kDiscInfoBytes];
  ASSERT_EQ(engine.DiscInfo('D', info), S_OK);
  EXPECT_EQ(info[kDiscInfoTrackCountOffset], 0);
  EXPECT_EQ(engine.Open('Q'), E_INVALIDARG);
  EXPECT_EQ(engine.DiscInfo('Q', info), E_UNEXPECTED);
  // The list wants at least one drive beside the image recorder.
  COpticalDriveList list([&] { return std::make_unique<CCdioBurnEngine>(std::make_shared<COpticalDriveTable>()); },
                         nullptr);
  EXPECT_EQ(list.Refresh(), E_FAIL);
}

}  // namespace
