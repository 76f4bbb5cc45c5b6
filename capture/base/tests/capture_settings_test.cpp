/*
 * Checks how CCaptureSettings and the channel functions read and write the capture configuration,
 * an INI-style text file with one section for capture options and one for TV channels. Most tests
 * write such a file, load it into a record, and compare fields or the saved text. Others cover the
 * choice of recording folder, the lookup of the current profile and the free space of a drive.
 * Folders and environment variables are set up per test, because the defaults depend on them.
 */
#include "capture/base/capture_settings.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "capture/base/capture_profiles.h"
#include "platform/win/drive_model.h"
#include "platform/win/profile.h"
#include "testing/build_paths.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CScopedEnv;
using corvala::testing::MakeTempDir;

// Reads in binary mode so that comparisons are byte for byte. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadWholeText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file, but does not make missing parent folders. The stream closes on return,
// so the text is on file before the next call reads it.
void WriteWholeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "a" to "aa" turns "aba" into "aabaa". The searched text must not be empty,
// because an empty one is found at every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Gives each test its own configuration path and documents folder. Members are initialised in
// order of declaration, so the folders must stay above the members built from them. The
// configuration file itself is not created here; tests that need one write it.
class CaptureSettingsTest : public ::testing::Test {
 protected:
  fs::path m_folder = MakeTempDir("capture_cfg");
  fs::path m_documents = MakeTempDir("documents");
  CScopedEnv m_documentsEnv{"XDG_DOCUMENTS_DIR", m_documents.string()};
  std::string m_file = (m_folder / "CaptureAV.cfg").string();
};

TEST_F(CaptureSettingsTest, FreshRecordHasTheDefaultValues) {
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  settings.Load(m_file);
  EXPECT_EQ(settings.DeviceType, kCaptureDeviceWebCamera);
  EXPECT_EQ(settings.VideoFormat, 1);
  EXPECT_EQ(settings.ProfileId, 16);
  // Position 4 and profile 16 belong together: with TV system 1 the fifth entry is the 640X480 PAL
  // profile.
  EXPECT_EQ(settings.ProfileCombIndex, 4);
  EXPECT_EQ(settings.TVSystem, 1);
  EXPECT_EQ(settings.AudioDevice, -1);
  EXPECT_EQ(settings.RecordVolume, 100);
  EXPECT_EQ(settings.PlayVolume, 100);
  EXPECT_EQ(settings.ImageCaptureTime, 10);
  EXPECT_EQ(settings.ImageJPGQuality, 100);
  EXPECT_EQ(settings.ImageFileName, "Frame");
  EXPECT_EQ(settings.OutputPath, m_documents.string());
  EXPECT_EQ(settings.BDAVToHDDPath, m_documents.string());
  EXPECT_EQ(settings.CountryCode, 0);
  EXPECT_EQ(settings.Profiles, nullptr);
  EXPECT_EQ(settings.CurrentProfile, nullptr);
  // Loading only reads; a missing file is not created with the defaults.
  EXPECT_FALSE(fs::exists(m_file));
}

TEST_F(CaptureSettingsTest, CountryDefaultsToTheTunersCountry) {
  CCaptureSettings tuner(kCaptureDeviceTuner, 0, 37);
  tuner.Load(m_file);
  // Without a key in the file, the country passed to the constructor stays; the key, once present,
  // wins over it.
  EXPECT_EQ(tuner.CountryCode, 37);
  WriteWholeText(m_file, "[CaptureOption]\nCountryCode=5\n");
  tuner.Load(m_file);
  EXPECT_EQ(tuner.CountryCode, 5);
}

TEST_F(CaptureSettingsTest, SavedFreshRecordMatchesTheGoldenFile) {
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  settings.Load(m_file);
  ASSERT_TRUE(settings.Save(m_file));
  std::string expected = ReadWholeText(corvala::testing::FixturePath("capture_av_fresh.cfg"));
  // The documents folder is new on each run, so the fixture holds a placeholder that is filled in
  // before the comparison.
  expected = ReplaceAll(expected, "@DOCUMENTS@", m_documents.string());
  EXPECT_EQ(ReadWholeText(m_file), expected);
}

TEST_F(CaptureSettingsTest, SaveRewritesEveryKeyInOrderAndKeepsOtherSections) {
  WriteWholeText(m_file,
                 "[TVCaptureOption]\nValidChannels=2,3,\n"
                 "[CaptureOption]\nImageJPGQuality=70\nPlayMute=5\nStray=1\nProfileId=3\n");
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  settings.Load(m_file);
  // Any non-zero flag loads as 1, so the 5 in the file is saved back as 1.
  EXPECT_EQ(settings.PlayMute, 1);
  EXPECT_EQ(settings.ImageJPGQuality, 70);
  EXPECT_EQ(settings.ProfileId, 3);
  ASSERT_TRUE(settings.Save(m_file));
  std::string expected = ReadWholeText(corvala::testing::FixturePath("capture_av_fresh.cfg"));
  expected = ReplaceAll(expected, "@DOCUMENTS@", m_documents.string());
  expected = ReplaceAll(expected, "PlayMute=0", "PlayMute=1");
  expected = ReplaceAll(expected, "ImageJPGQuality=100", "ImageJPGQuality=70");
  expected = ReplaceAll(expected, "ProfileId=16", "ProfileId=3");
  // The TV section stays in front as it was. The capture section is written out in full in the
  // fixture's order: the keys missing from the short input appear with their defaults, and the
  // unknown key Stray is gone.
  EXPECT_EQ(ReadWholeText(m_file), "[TVCaptureOption]\nValidChannels=2,3,\n" + expected);
  EXPECT_EQ(ReadValidChannels(m_file), (std::vector<int>{2, 3}));
}

TEST_F(CaptureSettingsTest, SaveMakesTheMissingDataFolderOrReportsFailure) {
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  settings.Load(m_file);
  settings.ProfileId = 5;
  // A fresh per-user data folder: Save makes it, and the file loads back.
  const fs::path dataHome = m_folder / "fresh data home";
  // Save and Load without a path take the one from GetCaptureConfigPath, which lies below this
  // folder.
  CScopedEnv data("XDG_DATA_HOME", dataHome.string());
  ASSERT_FALSE(fs::exists(dataHome));
  ASSERT_TRUE(settings.Save());
  const fs::path written = GetCaptureConfigPath();
  // rfind with position 0 can match only at the start, so a result of 0 means that the path begins
  // with the data folder.
  EXPECT_EQ(written.parent_path().string().rfind(dataHome.string(), 0), 0u) << written;
  ASSERT_TRUE(fs::is_regular_file(written));
  CCaptureSettings loaded(kCaptureDeviceWebCamera, 0);
  loaded.Load();
  EXPECT_EQ(loaded.ProfileId, 5);
  // The TV keys make the folder as well.
  const fs::path nested = m_folder / "a" / "b" / "CaptureAV.cfg";
  EXPECT_TRUE(WriteValidChannels(nested.string(), {4, 9}));
  // The second write must not disturb the list written just before; both are read back below.
  EXPECT_TRUE(WriteCurrentChannel(nested.string(), 9));
  EXPECT_EQ(ReadValidChannels(nested.string()), (std::vector<int>{4, 9}));
  EXPECT_EQ(ReadCurrentChannel(nested.string()), 9);
  // A folder that cannot be made (a file stands in its way): every write
  // answers false and nothing is made.
  const fs::path blocker = m_folder / "blocker";
  WriteWholeText(blocker, "x");
  const std::string blocked = (blocker / "sub" / "CaptureAV.cfg").string();
  EXPECT_FALSE(settings.Save(blocked));
  EXPECT_FALSE(WriteValidChannels(blocked, {1}));
  EXPECT_FALSE(WriteCurrentChannel(blocked, 1));
  EXPECT_TRUE(fs::is_regular_file(blocker));
  EXPECT_EQ(ReadWholeText(blocker), "x");
}

TEST_F(CaptureSettingsTest, LoadCases) {
  const std::string existing = MakeTempDir("recordings").string();
  struct Case {
    const char* what;
    std::string section;  // the lines of [CaptureOption]
    // A plain function pointer accepts only lambdas without captures, so the folders to compare
    // with are passed as arguments.
    void (*check)(const CCaptureSettings&, const std::string& existing, const std::string& documents);
  };
  const Case cases[] = {
      {"an existing output folder is kept", "OutputPath=" + existing + "\nBDAVToHDDPath=" + existing + "\n",
       [](const CCaptureSettings& s, const std::string& e, const std::string&) {
         EXPECT_EQ(s.OutputPath, e);
         EXPECT_EQ(s.BDAVToHDDPath, e);
       }},
      {"a deleted output folder becomes the documents folder", "OutputPath=" + existing + "/gone\n",
       [](const CCaptureSettings& s, const std::string&, const std::string& d) { EXPECT_EQ(s.OutputPath, d); }},
      {"booleans read non-zero as 1", "PlayMute=5\nAddtoMedialibrary=-2\n",
       [](const CCaptureSettings& s, const std::string&, const std::string&) {
         EXPECT_EQ(s.PlayMute, 1);
         EXPECT_EQ(s.AddtoMedialibrary, 1);
       }},
      {"missing booleans read as 0", "PlayVolume=30\n",
       [](const CCaptureSettings& s, const std::string&, const std::string&) {
         EXPECT_EQ(s.PlayMute, 0);
         EXPECT_EQ(s.AddtoMedialibrary, 0);
         EXPECT_EQ(s.PlayVolume, 30);
       }},
      {"missing keys keep the current values", "ImageFileName=Snap\n",
       [](const CCaptureSettings& s, const std::string&, const std::string&) {
         // Only the name is in the file; 9 and 200 are the values set before loading, not the
         // defaults 16 and 100.
         EXPECT_EQ(s.ImageFileName, "Snap");
         EXPECT_EQ(s.ProfileId, 9);
         EXPECT_EQ(s.RecordVolume, 200);
       }},
      {"values are not validated", "ProfileId=-4\nImageSizeIndex=99\nTVSystem=7\n",
       [](const CCaptureSettings& s, const std::string&, const std::string&) {
         EXPECT_EQ(s.ProfileId, -4);
         EXPECT_EQ(s.ImageSizeIndex, 99);
         EXPECT_EQ(s.TVSystem, 7);
       }},
      {"a long name is cut on a character boundary", "ImageFileName=" + std::string(258, 'a') + "\xC3\xA9z\n",
       [](const CCaptureSettings& s, const std::string&, const std::string&) {
         // The last character before the z takes two bytes. Keeping it would need 260 bytes and a
         // cut at 259 would split it, so it is dropped whole and 258 letters stay.
         EXPECT_EQ(s.ImageFileName, std::string(258, 'a'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeText(m_file, "[CaptureOption]\n" + c.section);
    CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
    // Values that differ from the defaults, so that a field left alone by Load can be told from
    // one reset to its default.
    settings.ProfileId = 9;
    settings.RecordVolume = 200;
    settings.Load(m_file);
    c.check(settings, existing, m_documents.string());
  }
}

TEST_F(CaptureSettingsTest, AMissingDocumentsFolderIsMadeElseHomeIsTaken) {
  // This folder does not exist, which keeps the desktop settings of the account running the tests
  // from supplying a documents folder.
  CScopedEnv configHome("XDG_CONFIG_HOME", (m_folder / "no_config").string());
  {
    const fs::path missing = m_documents / "missing";
    CScopedEnv noDocuments("XDG_DOCUMENTS_DIR", missing.string());
    CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
    settings.Load(m_file);
    EXPECT_EQ(settings.OutputPath, missing.string());
    EXPECT_TRUE(fs::is_directory(missing));
  }
  // A file where the folder would go: the home folder, never a drive letter.
  WriteWholeText(m_documents / "blocker", "file");
  // The path runs through a regular file, so the folder can neither exist nor be made.
  CScopedEnv blocked("XDG_DOCUMENTS_DIR", (m_documents / "blocker" / "Documents").string());
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  settings.Load(m_file);
  EXPECT_EQ(settings.OutputPath, std::getenv("HOME"));
  EXPECT_EQ(settings.BDAVToHDDPath, std::getenv("HOME"));
}

TEST_F(CaptureSettingsTest, AtMostTwentyAudioDeviceNames) {
  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  for (int i = 0; i < kMaxAudioDeviceNames; ++i) {
    EXPECT_TRUE(settings.AddAudioDeviceName("Microphone " + std::to_string(i)));
  }
  EXPECT_FALSE(settings.AddAudioDeviceName("one too many"));
  EXPECT_EQ(settings.AudioDeviceCount, kMaxAudioDeviceNames);
  // The list is full at 20 names, numbered 0 to 19, and the refused name has not replaced the last
  // one.
  EXPECT_EQ(settings.AudioDeviceNames.back(), "Microphone 19");
}

TEST(CaptureSettingsProfiles, FindProfileIndexTakesTheLastMatchAndTheAudioKind) {
  fs::path folder = MakeTempDir("profiles");
  auto write = [&folder](const char* name, const char* text) {
    WriteWholeText(folder / name, text);
  };
  // The AVI profile gets index 0 and the three MPEG ones follow as 1 to 3, which the table of
  // cases below depends on.
  write("1.prf", "Name=A\nKind=3\nRate=3500000\nAudio=pcm\n");
  write("2.prf", "Name=M\nKind=2\nRate=6000\nAudio=ac3\n");
  write("3.prf", "Name=L\nKind=2\nRate=6000\nAudio=lpcm\n");
  write("4.prf", "Name=P\nKind=2\nRate=6000\nAudio=mpeg\n");
  CCaptureProfiles profiles;
  ASSERT_EQ(profiles.Load(folder.string(), "/nonexistent"), 1);

  CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
  settings.Profiles = &profiles;
  settings.FindProfileIndex();
  // With no current profile the lookup leaves ProfileId at its default, and the rate is 0.
  EXPECT_EQ(settings.ProfileId, 16);
  EXPECT_EQ(settings.AudioFormat, 0);
  EXPECT_EQ(settings.GetProfileRate(), 0u);

  const struct {
    int index;
    int audioFormat;
  } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}};
  for (const auto& c : cases) {
    // 7 is none of the expected values, so a lookup that failed to set the field would show.
    settings.AudioFormat = 7;
    settings.CurrentProfile = profiles.GetAt(c.index);
    settings.FindProfileIndex();
    EXPECT_EQ(settings.ProfileId, c.index);
    EXPECT_EQ(settings.AudioFormat, c.audioFormat) << c.index;
  }
  // The loop ended on index 3, whose Rate is 6000.
  EXPECT_EQ(settings.GetProfileRate(), 6000u);

  // A profile that is not in the list leaves ProfileId.
  CCaptureProfile stranger(CaptureProfileData{"S", kProfileKindMpeg, 1, "", 0, 0, ProfileAudio::kLpcm, false, true});
  settings.ProfileId = 5;
  settings.CurrentProfile = &stranger;
  settings.FindProfileIndex();
  EXPECT_EQ(settings.ProfileId, 5);
  // The audio format is taken from the profile itself, so it is set to 1 for LPCM even though the
  // index was not found.
  EXPECT_EQ(settings.AudioFormat, 1);
}

TEST(CaptureSettingsFreeSpace, AsksTheDriveOfTheRecordingFolder) {
  fs::path video = MakeTempDir("video_drive");
  fs::create_directories(video / "Video");
  fs::path mounts = MakeTempDir("mounts") / "mounts";
  // One line in the format of a Linux mounts table: device, mount point, file system, options and
  // two numbers. It makes the temporary folder appear as a drive, which gets the letter D.
  WriteWholeText(mounts, "/dev/sdz1 " + video.string() + " ext4 rw 0 0\n");
  CDriveModel drives(mounts.string(), (video / "no_sys").string());
  ASSERT_NE(drives.FindDrive('D'), nullptr);
  struct statvfs info {};
  ASSERT_EQ(statvfs(video.c_str(), &info), 0);
  // Free space for ordinary users is f_bavail blocks of f_frsize bytes. The folder is not really a
  // mount, so the figure is that of the file system that holds it.
  const ULONGLONG expected = static_cast<ULONGLONG>(info.f_bavail) * info.f_frsize;
  ASSERT_GT(expected, 0u);

  struct Case {
    const char* what;
    int captureTo;
    int bdavTo;
    const char* bdavPath;
    std::string captureFolder;
    bool answers;
  };
  // The BDAV path counts only when captureTo is 1 and bdavTo is 0; otherwise the capture folder is
  // asked. Q: stands for a drive that does not exist. D:\Movie is never made, yet it answers,
  // since the drive is what matters and not the folder.
  const Case cases[] = {
      {"BDAV on the hard disk asks its folder's drive", 1, 0, "D:\\Video", "Q:\\Movie", true},
      {"a file recording asks the capture folder", 0, 0, "D:\\Video", "Q:\\Movie", false},
      {"a file recording on D:", 0, 0, "Q:\\Video", "D:\\Movie", true},
      {"a native capture folder", 0, 0, "", video.string(), true},
      {"BDAV straight to disc asks the capture folder", 1, 1, "D:\\Video", "Q:\\Movie", false},
      {"an empty folder", 0, 0, "", "", false},
  };
  for (const Case& c : cases) {
    CCaptureSettings settings(kCaptureDeviceWebCamera, 0);
    settings.CaptureTo = c.captureTo;
    settings.BDAVTo = c.bdavTo;
    settings.BDAVToHDDPath = c.bdavPath;
    // A value that must not survive: a folder without a known drive has to set the figure to 0.
    settings.FreeBytes = 12345;
    settings.UpdateFreeSpace(c.captureFolder, drives);
    if (c.answers) {
      // Other programs may write meanwhile: the same drive within 64 MiB.
      const ULONGLONG gap = settings.FreeBytes > expected ? settings.FreeBytes - expected : expected - settings.FreeBytes;
      EXPECT_LT(gap, 64ull << 20) << c.what;
    } else {
      EXPECT_EQ(settings.FreeBytes, 0u) << c.what;
    }
  }
}

TEST(CaptureValidChannels, ParsesAndFormats) {
  const struct {
    const char* text;
    std::vector<int> channels;
  } cases[] = {
      {"", {}},
      {"7", {7}},
      {"2,3,", {2, 3}},
      {"2,3,5,", {2, 3, 5}},
      {"2,x,5", {2, 0, 5}},
      {",", {0}},
      {"12,-1,", {12, -1}},
  };
  // A comma ends a number, so "2,3," and "2,3" would hold the same two channels, while a lone ","
  // holds one empty number that reads as 0. Text that is no number also reads as 0 and keeps its
  // place.
  for (const auto& c : cases) {
    EXPECT_EQ(ParseValidChannels(c.text), c.channels) << c.text;
  }
  // A comma follows each channel, the last one included, which is the form the parser accepts
  // above.
  EXPECT_EQ(FormatValidChannels({2, 3, 5}), "2,3,5,");
  EXPECT_EQ(FormatValidChannels({}), "");
}

TEST(CaptureValidChannels, ReadsTheWholeValueUpToTheLimit) {
  fs::path file = MakeTempDir("channels") / "CaptureAV.cfg";
  std::vector<int> many;
  for (int i = 0; i < 1500; ++i) many.push_back(100 + i);
  // Far longer than 259 characters: every channel up to the limit is read.
  ASSERT_TRUE(WriteValidChannels(file.string(), std::vector<int>(many.begin(), many.begin() + 200)));
  // 200 channels of three digits plus a comma make 800 characters.
  EXPECT_EQ(ReadValidChannels(file.string()), std::vector<int>(many.begin(), many.begin() + 200));
  WriteWholeText(file, "[TVCaptureOption]\nValidChannels=" + FormatValidChannels(std::vector<int>{}) + "\n");
  EXPECT_TRUE(ReadValidChannels(file.string()).empty());
  std::string text;
  for (int channel : many) text += std::to_string(channel) + ",";
  // Written by hand, not through WriteValidChannels, so that the file surely holds all 1500
  // channels, 6600 characters, and the limit is tested on reading. The first kMaxValidChannels are
  // kept.
  WriteWholeText(file, "[TVCaptureOption]\nValidChannels=" + text + "\n");
  EXPECT_EQ(ReadValidChannels(file.string()), std::vector<int>(many.begin(), many.begin() + kMaxValidChannels));

  // The section exists but has no current channel yet, which reads as 0.
  EXPECT_EQ(ReadCurrentChannel(file.string()), 0);
  ASSERT_TRUE(WriteCurrentChannel(file.string(), 42));
  EXPECT_EQ(ReadCurrentChannel(file.string()), 42);
  // Storing the current channel leaves the long list in the same section readable up to the limit.
  EXPECT_EQ(ReadValidChannels(file.string()).size(), kMaxValidChannels);
}

}  // namespace
