#pragma once
// The kind the download list shows for a file: the first table holding
// its extension, tested in the order below; the kind text is the string of
// the table's id.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/win/types.h"

// Upper-case extensions without their dot.
inline constexpr std::string_view kDownloadPictureExtensions[] = {"JPG", "JPEG", "BMP", "TIFF", "TIF",
                                                                  "GIF", "PNG",  "TGA", "PCX"};
inline constexpr std::string_view kDownloadVideoExtensions[] = {"MPG", "MPEG", "DAT", "VOB", "AVI",
                                                                "WMV", "ASF",  "MOV", "QT"};
inline constexpr std::string_view kDownloadAudioExtensions[] = {"WAV", "MP3", "WMA"};
inline constexpr std::string_view kDownloadDocumentExtensions[] = {"DOC", "XLS", "PPT", "MDB",
                                                                   "MPP", "VSD", "TXT", "PDF"};

struct DownloadKindTable {
  UINT kindTextId;
  std::span<const std::string_view> extensions;
};
inline constexpr std::array<DownloadKindTable, 4> DownloadKindExtensions = {{
    {13010, kDownloadPictureExtensions},   // "Picture"
    {13011, kDownloadVideoExtensions},     // "Video"
    {13009, kDownloadAudioExtensions},     // "Music"
    {13013, kDownloadDocumentExtensions},  // "Document"
}};

// The string id of the download kind of a file: its extension (the text
// after the last dot of the file name, or the whole file name when it has
// no dot) compared without regard to case; 0 when no table holds it.
UINT FindDownloadKind(std::string_view fileName);
// The kind text of FindDownloadKind; "" when there is no kind.
std::string GetDownloadKindText(std::string_view fileName);
