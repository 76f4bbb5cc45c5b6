/*
 * Checks how the program's settings pass between the fields of CAppSettings and the registry. The
 * constructor sets defaults, Load replaces those for which the user's profile holds a usable
 * value, and Save or SaveGeneral writes them back. One table of member pointers drives both the
 * save test and the round trip, so a stored value is described in one place. The fixture clears
 * the user and machine keys around each of its tests and redirects the documents folder, from
 * which default paths are derived. The last test exercises the profile class on its own and
 * removes its key itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_profile.h"
#include "app/app_settings.h"
#include "platform/registry/registry.h"
#include "platform/win/module_path.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CScopedEnv;
using corvala::testing::TestRoot;
namespace reg = corvala::registry;

// This key lies under HKEY_CURRENT_USER with one subkey per section; the machine key below is read
// under HKEY_LOCAL_MACHINE.
constexpr const char* kProfileKey = "Software\\Brannock\\Tervel RodEdu Reriro";
constexpr const char* kMachineKey = "Software\\Brannock\\Corvala";

using IntField = int CAppSettings::*;
using TextField = std::string CAppSettings::*;

// Every profile value: section, value name, the field, and whether it is a
// string value (else a DWORD), in save order.
struct StoredValue {
  const char* section;
  const char* name;
  // Null for a string value. The loops choose the type by testing this pointer, so a row sets
  // exactly one of number and text; with both null they would dereference a null member pointer.
  IntField number;
  TextField text;
};

// The 31 rows must match what Save writes: the save test compares the number of stored values with
// the size of this table, so a newly stored setting needs a row here. The first five rows are the
// General section, whose count SaveGeneral's test repeats.
const StoredValue kStored[] = {
    {"General", "MediaLibPath", nullptr, &CAppSettings::MediaLibPath},
    {"General", "ShowHiddenMedia", &CAppSettings::ShowHiddenMedia, nullptr},
    {"General", "ShowTagIcons", &CAppSettings::ShowTagIcons, nullptr},
    {"General", "ShowWizardWhenRun", &CAppSettings::ShowWizardWhenRun, nullptr},
    {"General", "ReadFromCDDB", &CAppSettings::ReadFromCDDB, nullptr},
    {"MediaScan", "PictureType", &CAppSettings::PictureType, nullptr},
    {"MediaScan", "VideoType", &CAppSettings::VideoType, nullptr},
    {"MediaScan", "AudioType", &CAppSettings::AudioType, nullptr},
    {"MediaScan", "DocumentType", &CAppSettings::DocumentType, nullptr},
    {"MediaScan", "MinPictureWidth", &CAppSettings::MinPictureWidth, nullptr},
    {"MediaScan", "MinPictureHeight", &CAppSettings::MinPictureHeight, nullptr},
    {"MediaScan", "MinVideoWidth", &CAppSettings::MinVideoWidth, nullptr},
    {"MediaScan", "MinVideoHeight", &CAppSettings::MinVideoHeight, nullptr},
    {"MediaScan", "MinAudioDuration", &CAppSettings::MinAudioDuration, nullptr},
    {"Path", "CapturePicPath", nullptr, &CAppSettings::CapturePicPath},
    {"Path", "CaptureVideoPath", nullptr, &CAppSettings::CaptureVideoPath},
    {"Path", "CaptureAudioPath", nullptr, &CAppSettings::CaptureAudioPath},
    {"Path", "ShowSnapUI", &CAppSettings::ShowSnapUI, nullptr},
    {"Path", "ShowRipUI", &CAppSettings::ShowRipUI, nullptr},
    {"Internet", "DownloadPath", nullptr, &CAppSettings::DownloadPath},
    {"SlideShow", "PictureTime", &CAppSettings::PictureTime, nullptr},
    {"SlideShow", "Transition", &CAppSettings::Transition, nullptr},
    {"SlideShow", "Effect", &CAppSettings::Effect, nullptr},
    {"SlideShow", "Text", &CAppSettings::Text, nullptr},
    {"Burning", "TempPath", nullptr, &CAppSettings::TempPath},
    {"Burning", "Overburn", &CAppSettings::Overburn, nullptr},
    {"DVD", "AudioLanguage", &CAppSettings::AudioLanguage, nullptr},
    {"DVD", "SubtitleLanguage", &CAppSettings::SubtitleLanguage, nullptr},
    {"DVD", "AutoResume", &CAppSettings::AutoResume, nullptr},
    {"DVD", "Speaker", &CAppSettings::Speaker, nullptr},
    {"DVD", "Environment", &CAppSettings::Environment, nullptr},
};

// Joins a section to the profile key, so "DVD" gives the key path followed by \DVD.
std::string SectionKey(const char* section) { return std::string(kProfileKey) + "\\" + section; }

// Every value name stored under a key.
std::vector<std::string> ValueNames(const std::string& key) {
  std::vector<std::string> names;
  HKEY handle = nullptr;
  // A key that does not exist gives an empty list, which the tests read as nothing written.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    // Set again in each round, because RegEnumValue replaces it with the length of the name it
    // found; a short name would otherwise shrink the buffer for the next one.
    DWORD size = sizeof(name);
    // Any result but success ends the listing: normally the end of the values, but also a name too
    // long for the buffer.
    if (RegEnumValue(handle, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The returned length leaves out the terminator, so the string is built from it directly.
    names.emplace_back(name, size);
  }
  RegCloseKey(handle);
  return names;
}

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both trees go, since a machine-wide library folder left behind would change the defaults
    // just as a saved profile would.
    RegDeleteTree(HKEY_CURRENT_USER, kProfileKey);
    RegDeleteTree(HKEY_LOCAL_MACHINE, kMachineKey);
  }
  // The same clearing afterwards keeps these values from tests that do not use this fixture.
  void TearDown() override { SetUp(); }

  // Must stay above m_documentsEnv: members are initialised in order of declaration, and the next
  // one takes this string. Both are ready before a test constructs its settings.
  const std::string m_documents = (TestRoot() / "home" / "Docs").string();
  CScopedEnv m_documentsEnv{"XDG_DOCUMENTS_DIR", m_documents};
};

TEST_F(AppSettingsTest, DefaultsOfAFirstStart) {
  CAppSettings settings("/data/user");
  settings.Load();  // an empty profile changes nothing

  // A table of its own, as it includes RipFormat, which has a default but is not stored and so has
  // no row in kStored.
  const struct {
    const char* name;
    IntField field;
    int value;
  } numbers[] = {
      {"ShowHiddenMedia", &CAppSettings::ShowHiddenMedia, 0},
      {"ShowTagIcons", &CAppSettings::ShowTagIcons, 0},
      {"ShowWizardWhenRun", &CAppSettings::ShowWizardWhenRun, 1},
      {"ReadFromCDDB", &CAppSettings::ReadFromCDDB, 1},
      {"PictureType", &CAppSettings::PictureType, -1},
      {"VideoType", &CAppSettings::VideoType, -1},
      {"AudioType", &CAppSettings::AudioType, 0},
      {"DocumentType", &CAppSettings::DocumentType, 0},
      {"MinPictureWidth", &CAppSettings::MinPictureWidth, 320},
      {"MinPictureHeight", &CAppSettings::MinPictureHeight, 240},
      {"MinVideoWidth", &CAppSettings::MinVideoWidth, 160},
      {"MinVideoHeight", &CAppSettings::MinVideoHeight, 120},
      {"MinAudioDuration", &CAppSettings::MinAudioDuration, 10},
      {"ShowSnapUI", &CAppSettings::ShowSnapUI, 1},
      {"ShowRipUI", &CAppSettings::ShowRipUI, 1},
      {"PictureTime", &CAppSettings::PictureTime, 5000},
      {"Transition", &CAppSettings::Transition, 0},
      {"Effect", &CAppSettings::Effect, 1},
      {"Text", &CAppSettings::Text, 0},
      {"Overburn", &CAppSettings::Overburn, 1},
      {"RipFormat", &CAppSettings::RipFormat, 0},
      {"AudioLanguage", &CAppSettings::AudioLanguage, 0},
      {"SubtitleLanguage", &CAppSettings::SubtitleLanguage, 0},
      {"AutoResume", &CAppSettings::AutoResume, 0},
      {"Speaker", &CAppSettings::Speaker, 0},
      {"Environment", &CAppSettings::Environment, 0},
  };
  for (const auto& row : numbers) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(settings.*row.field, row.value);
  }

  // The capture and download folders are all derived from this one, for example CapturePicPath by
  // adding /Picture.
  const std::string media = m_documents + "/Tervel ZUZ OdaDuv/RodEdu Reriro";
  EXPECT_EQ(CAppSettings::DefaultMediaFolder(), media);
  // The library folder comes from the constructor's argument and does not lie below the media
  // folder.
  EXPECT_EQ(settings.MediaLibPath, "/data/user");
  EXPECT_EQ(settings.CapturePicPath, media + "/Picture");
  EXPECT_EQ(settings.CaptureVideoPath, media + "/Movie");
  EXPECT_EQ(settings.CaptureAudioPath, media + "/Music");
  EXPECT_EQ(settings.DownloadPath, media + "/Download");
  // In the user's own folder below TMPDIR.
  EXPECT_EQ(settings.TempPath, (TestRoot() / "tmp").string() + "/corvala-" + std::to_string(::geteuid()) +
                                   "/Tervel ZUZ OdaDuv/RodEdu Reriro");

  // Without a folder given, the library lies in the per-user data folder.
  EXPECT_EQ(CAppSettings().MediaLibPath, GetUserDataFolder());
}

TEST_F(AppSettingsTest, SaveWritesEveryValueUnderItsNameAndType) {
  const CAppSettings settings("/data/user");
  ASSERT_TRUE(settings.Save());

  for (const StoredValue& value : kStored) {
    SCOPED_TRACE(std::string(value.section) + "\\" + value.name);
    const std::string key = SectionKey(value.section);
    if (value.number) {
      const auto stored = reg::ReadDword(HKEY_CURRENT_USER, key.c_str(), value.name);
      ASSERT_TRUE(stored.has_value());
      // A DWORD is unsigned, so a negative setting is stored by its bits: PictureType's default of
      // -1 is stored as 0xFFFFFFFF and cast back to -1.
      EXPECT_EQ(static_cast<int>(*stored), settings.*value.number);
    } else {
      const auto stored = reg::ReadString(HKEY_CURRENT_USER, key.c_str(), value.name);
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(*stored, settings.*value.text);
    }
  }
  // Nothing else is stored: in particular not RipFormat.
  std::size_t count = 0;
  // Lists the seven sections of kStored and counts their values. The loop above finds missing
  // values; this one finds values that should not be there.
  for (const char* section : {"General", "MediaScan", "Path", "Internet", "SlideShow", "Burning", "DVD"}) {
    for (const std::string& name : ValueNames(SectionKey(section))) {
      EXPECT_NE(name, "RipFormat");
      ++count;
    }
  }
  // Together with the check of each row, an equal count leaves no room for an unlisted value in
  // these sections.
  EXPECT_EQ(count, std::size(kStored));
}

TEST_F(AppSettingsTest, EveryFieldRoundTrips) {
  CAppSettings saved("/data/user");
  int next = 7;
  for (const StoredValue& value : kStored) {
    if (value.number) {
      // Odd numbers become negative: the first row is a path and uses up 7, ShowHiddenMedia gets 8
      // and ShowTagIcons -9. No two rows share a value, so two fields swapped in Save or Load
      // would be noticed.
      saved.*value.number = next * (next % 2 ? -1 : 1);  // negative values too
    } else {
      // Paths far past 260 bytes, with multi-byte characters, survive whole.
      saved.*value.text = "/media/" + std::string(value.name) + "/Ünïcödé " + std::string(600 + next, 'x');
    }
    ++next;
  }
  // Given a value other than its default, so that the last check can tell a stored field from one
  // left alone.
  saved.RipFormat = 2;
  ASSERT_TRUE(saved.Save());

  // A different folder from the one given to saved, so the path compared below can only have come
  // from the profile.
  CAppSettings loaded("/elsewhere");
  loaded.Load();
  for (const StoredValue& value : kStored) {
    SCOPED_TRACE(value.name);
    if (value.number) {
      EXPECT_EQ(loaded.*value.number, saved.*value.number);
    } else {
      EXPECT_EQ(loaded.*value.text, saved.*value.text);
      // Each text holds at least 600 filler characters plus its prefix, so a value cut at a fixed
      // buffer size fails here.
      EXPECT_GT((loaded.*value.text).size(), 600u);
    }
  }
  EXPECT_EQ(loaded.RipFormat, 0);  // never stored
}

TEST_F(AppSettingsTest, DialogSwitchesLastBeyondTheSession) {
  {
    // The block ends this object before the next one is created, so the switches can be carried
    // over by the registry alone.
    CAppSettings settings("/data/user");
    settings.Load();
    settings.ShowSnapUI = 0;  // unchecked in the program
    settings.ShowRipUI = 0;
    ASSERT_TRUE(settings.Save());
  }
  CAppSettings next("/data/user");
  next.Load();
  EXPECT_EQ(next.ShowSnapUI, 0);
  EXPECT_EQ(next.ShowRipUI, 0);
}

TEST_F(AppSettingsTest, HandEditedProfileValues) {
  const std::string path = SectionKey("Path");
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, path.c_str(), "ShowSnapUI", 0), ERROR_SUCCESS);
  // All bits set is read back as the int -1.
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, SectionKey("MediaScan").c_str(), "AudioType", 0xFFFFFFFFu),
            ERROR_SUCCESS);
  // Values of the wrong type leave the field's default.
  ASSERT_EQ(reg::WriteString(HKEY_CURRENT_USER, path.c_str(), "ShowRipUI", "0"), ERROR_SUCCESS);
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, path.c_str(), "CapturePicPath", 5), ERROR_SUCCESS);
  // Names are found without regard to case, as the registry compares them.
  ASSERT_EQ(reg::WriteDword(HKEY_CURRENT_USER, SectionKey("slideshow").c_str(), "picturetime", 2500),
            ERROR_SUCCESS);

  CAppSettings settings("/data/user");
  // Taken before Load, so the comparison below shows that a DWORD under a string's name changed
  // nothing.
  const std::string defaultPicPath = settings.CapturePicPath;
  settings.Load();
  EXPECT_EQ(settings.ShowSnapUI, 0);
  EXPECT_EQ(settings.AudioType, -1);
  // The string "0" is not converted to a number: the field keeps its default of 1.
  EXPECT_EQ(settings.ShowRipUI, 1);
  EXPECT_EQ(settings.CapturePicPath, defaultPicPath);
  EXPECT_EQ(settings.PictureTime, 2500);
}

TEST_F(AppSettingsTest, MachineLibraryFolderUntilTheProfileHasOne) {
  // The key is written in lower case and still found, as registry keys are compared without regard
  // to case.
  ASSERT_EQ(reg::WriteString(HKEY_LOCAL_MACHINE, "software\\brannock\\corvala", "MediaLibPath", "/srv/media"),
            ERROR_SUCCESS);
  {
    CAppSettings settings("/data/user");
    // The constructor itself reads the machine-wide value and prefers it to its argument; Load
    // then finds no profile value and leaves it.
    EXPECT_EQ(settings.MediaLibPath, "/srv/media");
    settings.Load();
    EXPECT_EQ(settings.MediaLibPath, "/srv/media");
    settings.MediaLibPath = "/home/user/library";
    ASSERT_TRUE(settings.SaveGeneral());
  }
  CAppSettings settings("/data/user");
  settings.Load();
  // The machine-wide value is still /srv/media at this point, so the order is the profile first,
  // then the machine, then the constructor's argument.
  EXPECT_EQ(settings.MediaLibPath, "/home/user/library");

  // An empty machine-wide value names no folder.
  ASSERT_EQ(reg::WriteString(HKEY_LOCAL_MACHINE, kMachineKey, "MediaLibPath", ""), ERROR_SUCCESS);
  // An empty value counts as none, so the argument applies. Load is not called, so the library
  // saved in the profile above plays no part.
  EXPECT_EQ(CAppSettings("/data/user").MediaLibPath, "/data/user");
}

TEST_F(AppSettingsTest, SaveGeneralWritesOnlyGeneral) {
  CAppSettings settings("/data/user");
  settings.ShowWizardWhenRun = 0;  // the wizard has been shown
  ASSERT_TRUE(settings.SaveGeneral());
  // All five General values are written, and not just the one that changed.
  EXPECT_EQ(ValueNames(SectionKey("General")).size(), 5u);
  // The other sections are not even written with their defaults, so their keys have no values.
  EXPECT_TRUE(ValueNames(SectionKey("MediaScan")).empty());
  EXPECT_TRUE(ValueNames(SectionKey("Path")).empty());

  CAppSettings next("/data/user");
  next.Load();
  EXPECT_EQ(next.ShowWizardWhenRun, 0);
}

TEST(AppProfile, SectionsAndTheProfileKeyItself) {
  const CAppProfile profile;
  EXPECT_EQ(profile.GetKeyPath(), kProfileKey);
  // An empty section means the profile key itself, with no backslash added at the end.
  EXPECT_EQ(profile.SectionKey(""), kProfileKey);
  EXPECT_EQ(profile.SectionKey("DVD"), std::string(kProfileKey) + "\\DVD");
  ASSERT_TRUE(profile.WriteProfileInt("", "MainWindow", 1234));
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, kProfileKey, "MainWindow"), 1234u);
  EXPECT_EQ(profile.GetProfileInt("", "MainWindow", 0), 1234);
  // A missing section gives the caller's default unchanged, a negative number included.
  EXPECT_EQ(profile.GetProfileInt("Nowhere", "MainWindow", -5), -5);
  EXPECT_EQ(profile.GetProfileString("Nowhere", "Text", "fallback"), "fallback");
  // This test does not use the fixture, so it removes the key itself.
  RegDeleteTree(HKEY_CURRENT_USER, kProfileKey);
}

}  // namespace
