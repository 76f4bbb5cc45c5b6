#pragma once
// The choices of the capture settings' Format page as plain lists: the
// Video Quality entries for a profile kind and, for MPEG, for a TV system
// and audio format, and the selection that makes an entry's profile the
// record's current one.

#include <string>
#include <vector>

class CCaptureProfile;
class CCaptureProfiles;
struct CCaptureSettings;

struct CaptureQualityEntry {
  std::string text;
  const CCaptureProfile* profile = nullptr;
};

// The entries of one kind (3 AVI, 2 MPEG): "DV-AVI" is left out for web
// cameras (256) and tuners (1), "AVI" for DV camcorders (16), names holding
// "VCD" for an MPEG device, repeated names; a web camera's "AVI" becomes
// the five sizes 160X120 ... 640X480 first, all on that profile.
std::vector<CaptureQualityEntry> BuildCaptureFormatEntries(const CCaptureProfiles& profiles, int kind,
                                                           const CCaptureSettings& settings);

// The MPEG entries: every profile of the list that supports the TV system
// (1 PAL, else NTSC) and the audio format (0 MPEG audio, 1 LPCM, 2 AC3) and
// has a display text, without "VCD" names for an MPEG device; shown by
// their display text.
std::vector<CaptureQualityEntry> BuildCaptureMpegEntries(const CCaptureProfiles& profiles, int tvSystem,
                                                         int audioFormat, bool mpegDevice);

// Brings ProfileCombIndex into the entries (0 when beyond), makes its
// profile current and sets ProfileId: for MPEG through FindProfileIndex,
// for AVI the profile's position in the list. False (nothing changed) for
// no entries: the list is then disabled.
bool SelectCaptureQuality(CCaptureSettings& settings, const CCaptureProfiles& profiles,
                          const std::vector<CaptureQualityEntry>& entries, bool mpeg);
