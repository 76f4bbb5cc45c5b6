#pragma once
// The texts and names of the audio CD window, free of windows: the list's
// track and duration texts, names from a disc's text made safe as parts of
// a path, the size a rip needs and the dated rip folder.

#include <cstdint>
#include <functional>
#include <string>

// "[ %02d ]".
std::string AudioCdTrackText(int track);
// The number in characters 2 and 3 of a track text; 0 when there is none.
int AudioCdTrackNumber(const std::string& trackText);
// "%01ld:%02ld": minutes (L mod 3600) div 60 and seconds L mod 60 of a
// length of `sectors` (75 a second, truncated).
std::string AudioCdDurationText(std::int64_t sectors);
// "Track%02d".
std::string AudioCdDefaultTitle(int track);
// A disc title with every '/' and ':' as '-'.
std::string AudioCdDiscTitle(std::string title);
// A name from a disc's text as one part of a path: '/', NUL and control
// characters become '-', "." and ".." become "_", at most 255 bytes (cut
// on a UTF-8 character boundary); an empty name becomes `fallback`.
std::string AudioCdPathPart(const std::string& name, const std::string& fallback);
// Kilobytes a rip of `seconds` needs: MP3 and WMA 16 a second, WAV 173,
// any other format 0.
std::int64_t EstimateAudioFileSizeKB(int format, std::int64_t seconds);
// ".mp3", ".wma" or ".wav"; "" for any other format.
const char* AudioCdRipExtension(int format);
// The rip folder of a day under `base`: base/yyyy-mm-dd, or that name
// followed by 2, 3, ... while the name exists (`exists` tells). Not made.
std::string AudioCdDatedFolder(const std::string& base, int year, int month, int day,
                               const std::function<bool(const std::string&)>& exists);
// Free kilobytes for the caller on the file system of `folder` (statvfs);
// -1 when it cannot be read.
std::int64_t AudioCdFreeKilobytes(const std::string& folder);
