#pragma once
// The program's global tables, built before the application starts and
// kept for the whole process: the three registered clipboard formats, the
// file-extension tables of the MPV disc format, the label of the chosen
// write speed, the cached
// Windows version kind, and the processor information objects whose
// construction runs the processor detection before the program starts.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "imaging/core/cpu_info.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/win/types.h"

namespace corvala::globals {

// ---- clipboard formats -------------------------------------------------------------
// "CorvalaCollection": marks a drag that comes from a collection view.
extern const CLIPFORMAT CorvalaCollectionFormat;
// "QuillonStory": clips of the storyboard strip view.
extern const CLIPFORMAT QuillonStoryFormat;
// "QuillonAlbum": items of a storyboard editor thumbnail list.
extern const CLIPFORMAT QuillonAlbumFormat;

// ---- extension tables --------------------------------------------------------------
// Upper-case extensions without their dot.
inline constexpr std::string_view kPictureExtensions[] = {"JPG", "JPEG", "BMP", "TIFF", "TIF",
                                                          "GIF", "PNG",  "TGA", "PCX"};
inline constexpr std::string_view kDocumentExtensions[] = {"DOC", "XLS", "PPT", "MDB",
                                                           "MPP", "VSD", "TXT", "PDF"};
inline constexpr std::string_view kMpvAudioExtensions[] = {"MP1", "MP2", "MP3", "WMA", "WAV", "AU",
                                                           "SND", "MID", "MIDI", "AIF", "AIFF"};
inline constexpr std::string_view kMpvVideoExtensions[] = {"MPG", "MPEG", "DAT", "VOB", "AVI",
                                                           "WMV", "ASF",  "MOV", "QT",  "DVR-MS"};

// The MPV disc format classes a file by the first table holding its
// extension, tested in this order; no match is kMpvOtherClass.
struct MpvKindTable {
  int kindClass;
  std::span<const std::string_view> extensions;
};
inline constexpr std::array<MpvKindTable, 4> MpvKindExtensions = {{
    {0, kPictureExtensions},
    {1, kMpvAudioExtensions},
    {2, kMpvVideoExtensions},
    {5, kDocumentExtensions},
}};
inline constexpr int kMpvOtherClass = 3;

// The MPV class of a file by its extension (the text after the last dot of
// the file name; a name without a dot has none), compared upper-cased.
int GetMpvKindClass(std::string_view fileName);

// ---- other tables ------------------------------------------------------------------
// The label of the write speed chosen in the burn options: the text of the
// speed list entry up to its first "(". Empty at start; UI thread only.
extern std::string SelectedSpeedText;

// GetWindowsVersionKind() (imaging/core/windows_version.h), taken before the
// program starts.
extern const int WindowsVersionKind;

// Processor information objects: the first runs the processor detection,
// the others copy its cache. Nothing reads them.
extern const std::array<CCpuInfo, 8> CpuInfoObjects;

}  // namespace corvala::globals
