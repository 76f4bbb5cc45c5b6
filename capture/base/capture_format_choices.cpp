/*
 * Turns the loaded profiles into the rows of a quality list and applies the chosen row to the
 * settings record. The builders filter by device type or by TV system and audio format;
 * SelectCaptureQuality then takes their rows and resolves ProfileCombIndex to a current profile
 * and a ProfileId. Rows hold plain pointers into the profile list, so that list must outlive both
 * the rows and the record's use of CurrentProfile.
 */
#include "capture/base/capture_format_choices.h"

#include "capture/base/capture_profiles.h"
#include "capture/base/capture_settings.h"

std::vector<CaptureQualityEntry> BuildCaptureFormatEntries(const CCaptureProfiles& profiles, int kind,
                                                           const CCaptureSettings& settings) {
  std::vector<CaptureQualityEntry> entries;
  auto listed = [&entries](const std::string& text) {
    for (const CaptureQualityEntry& entry : entries) {
      if (entry.text == text) return true;
    }
    return false;
  };
  for (int i = 0; i < profiles.GetCount(); ++i) {
    const CCaptureProfile* profile = profiles.GetAt(i);
    if (profile->Data().kind != kind) continue;
    const std::string& name = profile->GetName();
    if ((settings.DeviceType == kCaptureDeviceWebCamera || settings.DeviceType == kCaptureDeviceTuner) &&
        name == "DV-AVI") {
      continue;
    }
    if (settings.DeviceType == kCaptureDeviceDV && name == "AVI") continue;
    if (settings.MpegDevice && name.find("VCD") != std::string::npos) continue;
    if (listed(name)) continue;
    if (settings.DeviceType == kCaptureDeviceWebCamera && name == "AVI") {
      const char* sizes[] = {"160X120", "176X144", "320X240", "352X288", "640X480"};
      // Inserting at position s puts the sizes in order ahead of the rows already there: a list
      // holding X becomes 160X120, 176X144, 320X240, 352X288, 640X480, X.
      for (int s = 0; s < 5; ++s) entries.insert(entries.begin() + s, CaptureQualityEntry{sizes[s], profile});
    } else {
      entries.push_back(CaptureQualityEntry{name, profile});
    }
  }
  return entries;
}

std::vector<CaptureQualityEntry> BuildCaptureMpegEntries(const CCaptureProfiles& profiles, int tvSystem,
                                                         int audioFormat, bool mpegDevice) {
  std::vector<CaptureQualityEntry> entries;
  for (int i = 0; i < profiles.GetCount(); ++i) {
    const CCaptureProfile* profile = profiles.GetAt(i);
    int tv = 0;
    HRESULT hr = tvSystem == 1 ? profile->SupportsPAL(&tv) : profile->SupportsNTSC(&tv);
    // A failed query counts as not supported, here and for the audio below.
    if (FAILED(hr) || !tv) continue;
    int audio = 0;
    hr = audioFormat == 1 ? profile->HasLPCMAudio(&audio)
         : audioFormat == 2 ? profile->HasAC3Audio(&audio)
                            : profile->HasMpegAudio(&audio);
    if (FAILED(hr) || !audio) continue;
    if (mpegDevice && profile->GetName().find("VCD") != std::string::npos) continue;
    std::string text = ProfileDisplayName(profile->GetName());
    // A name without a display text gets no row: "DVD PAL 720X576" has no known size and is
    // dropped.
    if (text.empty()) continue;
    entries.push_back(CaptureQualityEntry{std::move(text), profile});
  }
  return entries;
}

bool SelectCaptureQuality(CCaptureSettings& settings, const CCaptureProfiles& profiles,
                          const std::vector<CaptureQualityEntry>& entries, bool mpeg) {
  if (entries.empty()) return false;
  // The index can come from a longer list or from the settings file: 7 with five rows becomes 0.
  if (settings.ProfileCombIndex < 0 || settings.ProfileCombIndex >= static_cast<int>(entries.size())) {
    settings.ProfileCombIndex = 0;
  }
  settings.CurrentProfile = entries[static_cast<std::size_t>(settings.ProfileCombIndex)].profile;
  if (mpeg) {
    // FindProfileIndex searches the record's own Profiles pointer, so the given list is lent to it
    // for the call and the old pointer put back. The call also sets AudioFormat from the chosen
    // profile.
    const CCaptureProfiles* saved = settings.Profiles;
    settings.Profiles = &profiles;
    settings.FindProfileIndex();
    settings.Profiles = saved;
  } else {
    for (int i = 0; i < profiles.GetCount(); ++i) {
      // Compares addresses, not names, so the rows must have been built from this same list;
      // otherwise ProfileId keeps its old value.
      if (profiles.GetAt(i) == settings.CurrentProfile) settings.ProfileId = i;
    }
  }
  return true;
}
