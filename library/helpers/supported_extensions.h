#pragma once
// The file extensions that the media scan accepts, their type bits and
// bands, and the small name helpers around them (media category, file name
// characters, the open dialog of media files).
//
// The table holds 18 rows of 32-byte, NUL-padded, upper-case extensions
// without dot, followed by a row of 32 zero bytes that ends it. Rows 0-8 are
// the picture band, rows 9-17 the video band; every row has one type bit,
// and the user's settings enable types per band with a mask (-1 all).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/settings/file_dialog.h"
#include "platform/win/types.h"

inline constexpr int kSupportedExtensionRows = 18;
inline constexpr int kSupportedExtensionBytes = 32;
inline constexpr int kPictureBandFirstRow = 0;
inline constexpr int kPictureBandLastRow = 8;
inline constexpr int kVideoBandFirstRow = 9;
inline constexpr int kVideoBandLastRow = 17;

// The 18 rows and the zero row that ends the table.
using SupportedExtensionTable =
    std::array<std::array<char, kSupportedExtensionBytes>, kSupportedExtensionRows + 1>;
const SupportedExtensionTable& GetSupportedExtensionTable();
// The type bit of each row.
const std::array<std::int32_t, kSupportedExtensionRows>& GetSupportedExtensionTypeBits();

// The enabled types of each band (PictureType and VideoType of the
// settings); -1 enables every type.
struct MediaTypeMasks {
  std::int32_t picture = -1;
  std::int32_t video = -1;
};

// Where the restricted checks read the masks from. The application installs
// a provider that reads its settings record; without one (and with an empty
// provider) every type is enabled. Returns the previous provider.
using MediaTypeMaskProvider = std::function<MediaTypeMasks()>;
MediaTypeMaskProvider SetMediaTypeMaskProvider(MediaTypeMaskProvider provider);
// The masks of the installed provider ({-1, -1} without one).
MediaTypeMasks GetMediaTypeMasks();

// 1 when the extension of the path (from the last dot of its file name) is
// in the table, compared without regard to case; 0 for no extension. With
// `restrict` nonzero ".DAT" files are refused and a row counts only when its
// type bit is in its band's mask (of the provider, or the masks given).
int IsSupportedMediaFile(std::string_view path, int restrict);
int IsSupportedMediaFile(std::string_view path, int restrict, const MediaTypeMasks& masks);

// Media category of a path by extension.
enum MediaCategory : int {
  kMediaCategoryPicture = 0,  // rows 0-8
  kMediaCategoryVideo = 1,    // rows 9-17
  kMediaCategoryOther = 2,    // any other extension, or none
  kMediaCategoryNone = 255,   // no path
};
// The category of the path's extension; 255 for a null path. An empty path
// is a path without extension (2).
int GetMediaCategory(const char* path);

// 0 for the characters that a file name may not hold (" * . / : < > ? \ |),
// 1 for every other one.
int IsValidFileNameChar(int character);

// The title of the open dialog's one filter.
inline constexpr const char* kAllSupportedFilesTitle = "All Supported Files";
// Every table extension in lower case, in table order ("jpg", "jpeg" ...).
std::vector<std::string> GetSupportedExtensionList();
// The extensions (lower case, no dot) of the files the library makes media
// of, by media kind: the table's picture band (0) and video band (1), the
// music files (2) and the documents (4) of the media item factory; -1 gives
// every kind in that order. Other kinds give none.
std::vector<std::string> GetMediaKindExtensions(int kind);
// The arguments of the media file dialog.
struct MediaFileDialogArgs {
  HWND owner = nullptr;
  std::string initialFolder;  // empty: the dialog's choice
  int maxFiles = 1;
};
// Opens the file dialog with the one filter "All Supported Files" listing
// every table extension; the chosen paths, or null when it was cancelled.
std::unique_ptr<CPathList> ChooseMediaFile(const MediaFileDialogArgs& args);
