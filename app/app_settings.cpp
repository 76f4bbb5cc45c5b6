/*
 * Fills the settings record in two stages: the constructor gives each path its default beside the
 * integers' built-in ones, then Load lays the stored profile values over them. Tables pair each
 * value name with a member pointer, one table per section, and LoadSection and SaveSection walk
 * them. Load and save share the same tables, so they cannot drift apart in names or types. Load
 * must follow construction, since the current field content serves as the default.
 */
#include "app/app_settings.h"

#include <iterator>
#include <span>

#include "app/app_profile.h"
#include "imaging/settings/special_folders.h"
#include "platform/registry/registry.h"
#include "platform/win/module_path.h"
#include "platform/win/temp_file.h"

namespace {

// The machine-wide library folder, set by an installation for every user.
constexpr const char* kMachineProductKey = "software\\brannock\\corvala";
// Two folder levels in one string, appended both to the documents folder and to the temporary
// folder.
constexpr const char* kProductDataFolder = "Tervel ZUZ OdaDuv/RodEdu Reriro";

using IntField = int CAppSettings::*;
using TextField = std::string CAppSettings::*;

// One profile value: its name and the field it holds (an integer or a text).
struct ProfileValue {
  const char* name;
  // Exactly one of the two pointers is set. LoadSection and SaveSection test this one to choose
  // between integer and text, so a row with both null would be used as a text through a null
  // pointer.
  IntField number;
  TextField text;
};

// Int and Str keep that rule by filling the other pointer with null; build rows through them.
constexpr ProfileValue Int(const char* name, IntField field) { return {name, field, nullptr}; }
constexpr ProfileValue Str(const char* name, TextField field) { return {name, nullptr, field}; }

// A field reaches the profile only through a row in one of these tables. The quoted name is the
// registry value's name, so changing it would leave values already stored under the old name
// unread.
const ProfileValue kGeneral[] = {
    Str("MediaLibPath", &CAppSettings::MediaLibPath),
    Int("ShowHiddenMedia", &CAppSettings::ShowHiddenMedia),
    Int("ShowTagIcons", &CAppSettings::ShowTagIcons),
    Int("ShowWizardWhenRun", &CAppSettings::ShowWizardWhenRun),
    Int("ReadFromCDDB", &CAppSettings::ReadFromCDDB),
};
// The two type masks that default to -1 are stored as DWORD 0xFFFFFFFF and come back as -1.
const ProfileValue kMediaScan[] = {
    Int("PictureType", &CAppSettings::PictureType),
    Int("VideoType", &CAppSettings::VideoType),
    Int("AudioType", &CAppSettings::AudioType),
    Int("DocumentType", &CAppSettings::DocumentType),
    Int("MinPictureWidth", &CAppSettings::MinPictureWidth),
    Int("MinPictureHeight", &CAppSettings::MinPictureHeight),
    Int("MinVideoWidth", &CAppSettings::MinVideoWidth),
    Int("MinVideoHeight", &CAppSettings::MinVideoHeight),
    Int("MinAudioDuration", &CAppSettings::MinAudioDuration),
};
// The two dialog switches are kept like every other value, so that turning
// a dialog off in the program lasts beyond the session.
const ProfileValue kPath[] = {
    Str("CapturePicPath", &CAppSettings::CapturePicPath),
    Str("CaptureVideoPath", &CAppSettings::CaptureVideoPath),
    Str("CaptureAudioPath", &CAppSettings::CaptureAudioPath),
    Int("ShowSnapUI", &CAppSettings::ShowSnapUI),
    Int("ShowRipUI", &CAppSettings::ShowRipUI),
};
const ProfileValue kInternet[] = {
    Str("DownloadPath", &CAppSettings::DownloadPath),
};
const ProfileValue kSlideShow[] = {
    Int("PictureTime", &CAppSettings::PictureTime),
    Int("Transition", &CAppSettings::Transition),
    Int("Effect", &CAppSettings::Effect),
    Int("Text", &CAppSettings::Text),
};
const ProfileValue kBurning[] = {
    Str("TempPath", &CAppSettings::TempPath),
    Int("Overburn", &CAppSettings::Overburn),
};
const ProfileValue kDVD[] = {
    Int("AudioLanguage", &CAppSettings::AudioLanguage),
    Int("SubtitleLanguage", &CAppSettings::SubtitleLanguage),
    Int("AutoResume", &CAppSettings::AutoResume),
    Int("Speaker", &CAppSettings::Speaker),
    Int("Environment", &CAppSettings::Environment),
};

// Example: MinPictureWidth starts at 320. With no stored value 320 is passed as the default and
// comes back; with 640 stored the field becomes 640.
void LoadSection(CAppSettings& settings, const char* section, std::span<const ProfileValue> values) {
  const CAppProfile profile;
  for (const ProfileValue& value : values) {
    // Only a null member pointer tests false; a pointer to the record's first field still tests
    // true.
    if (value.number) {
      settings.*value.number = profile.GetProfileInt(section, value.name, settings.*value.number);
    } else {
      settings.*value.text = profile.GetProfileString(section, value.name, settings.*value.text);
    }
  }
}

// Goes on after a refused value, so one failure costs that value alone, and the result is true
// only when all were written.
bool SaveSection(const CAppSettings& settings, const char* section, std::span<const ProfileValue> values) {
  const CAppProfile profile;
  bool written = true;
  for (const ProfileValue& value : values) {
    const bool ok = value.number ? profile.WriteProfileInt(section, value.name, settings.*value.number)
                                 : profile.WriteProfileString(section, value.name, settings.*value.text);
    written = written && ok;
  }
  return written;
}

}  // namespace

// The delegated constructor does all the filling; nothing is read from the user's profile until
// Load is called.
CAppSettings::CAppSettings() : CAppSettings(GetUserDataFolder()) {}

// Sets the text fields only; the integers have their defaults from the class definition. The
// machine-wide folder is just a default here: a MediaLibPath stored in the user's profile replaces
// it in LoadGeneral.
CAppSettings::CAppSettings(const std::string& userDataFolder) {
  // An empty machine-wide value names no folder and is passed over.
  const auto machinePath = corvala::registry::ReadString(HKEY_LOCAL_MACHINE, kMachineProductKey, "MediaLibPath");
  // The test for a value comes first because an absent one must not be dereferenced.
  MediaLibPath = machinePath && !machinePath->empty() ? *machinePath : userDataFolder;

  const std::string mediaFolder = DefaultMediaFolder();
  CapturePicPath = PathJoin(mediaFolder, "Picture");
  CaptureVideoPath = PathJoin(mediaFolder, "Movie");
  CaptureAudioPath = PathJoin(mediaFolder, "Music");
  DownloadPath = PathJoin(mediaFolder, "Download");

  // GetTempPath ends in a separator.
  TempPath = GetTempPath() + kProductDataFolder;
}

// Falls back to the home folder when the shell lookup fails or succeeds with an empty path, so
// that the product folder is not joined to an empty base.
std::string CAppSettings::DefaultMediaFolder() {
  std::string documents;
  if (!GetShellFolderPath(kShellFolderMyDocuments, &documents, true) || documents.empty()) {
    documents = GetHomeFolder();
  }
  return PathJoin(documents, kProductDataFolder);
}

void CAppSettings::Load() {
  LoadGeneral();
  LoadMediaScan();
  LoadPath();
  LoadInternet();
  LoadSlideShow();
  LoadBurning();
  LoadDVD();
}

// The section name and table given here must match those in the saving counterpart below, or saved
// values would not be found again.
void CAppSettings::LoadGeneral() { LoadSection(*this, "General", kGeneral); }
void CAppSettings::LoadMediaScan() { LoadSection(*this, "MediaScan", kMediaScan); }
void CAppSettings::LoadPath() { LoadSection(*this, "Path", kPath); }
void CAppSettings::LoadInternet() { LoadSection(*this, "Internet", kInternet); }
void CAppSettings::LoadSlideShow() { LoadSection(*this, "SlideShow", kSlideShow); }
void CAppSettings::LoadBurning() { LoadSection(*this, "Burning", kBurning); }
void CAppSettings::LoadDVD() { LoadSection(*this, "DVD", kDVD); }

bool CAppSettings::Save() const {
  // Every section is written even when an earlier one failed.
  bool ok = SaveGeneral();
  // The call stands to the left of && on purpose: with ok first, a false would skip the section.
  // If General fails, MediaScan is still written and ok stays false.
  ok = SaveMediaScan() && ok;
  ok = SavePath() && ok;
  ok = SaveInternet() && ok;
  ok = SaveSlideShow() && ok;
  ok = SaveBurning() && ok;
  ok = SaveDVD() && ok;
  return ok;
}

// Each section can be saved alone, which writes all its values, not just the changed ones.
bool CAppSettings::SaveGeneral() const { return SaveSection(*this, "General", kGeneral); }
bool CAppSettings::SaveMediaScan() const { return SaveSection(*this, "MediaScan", kMediaScan); }
bool CAppSettings::SavePath() const { return SaveSection(*this, "Path", kPath); }
bool CAppSettings::SaveInternet() const { return SaveSection(*this, "Internet", kInternet); }
bool CAppSettings::SaveSlideShow() const { return SaveSection(*this, "SlideShow", kSlideShow); }
bool CAppSettings::SaveBurning() const { return SaveSection(*this, "Burning", kBurning); }
bool CAppSettings::SaveDVD() const { return SaveSection(*this, "DVD", kDVD); }
