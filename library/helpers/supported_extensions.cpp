/*
 * Decides by extension alone which files the library takes and whether they are pictures or
 * videos. One fixed table drives this: the row number gives the band, and a parallel array gives
 * the type bit that user-set masks can switch off. The masks come from a replaceable provider
 * guarded by a mutex, and are consulted only for restricted checks. Audio and document extensions
 * are not in the table; they come from the item factory when lists by kind are built.
 */
#include "library/helpers/supported_extensions.h"

#include <cctype>
#include <mutex>
#include <utility>

#include "imaging/settings/path_helpers.h"
#include "library/items/media_item_factory.h"
#include "library/storage/media_kind.h"

namespace {

// The order is binding: kTypeBits is indexed by the same row, and the band constants split the
// rows into pictures first and videos after. A new name needs its bit at the same position and the
// band limits adjusted.
constexpr const char* kRowNames[kSupportedExtensionRows] = {
    "JPG", "JPEG", "BMP", "TIFF", "TIF", "GIF", "PNG", "TGA", "PCX",
    "MPG", "MPEG", "DAT", "AVI", "WMV", "ASF", "MOV", "QT",  "DVR-MS"};

// Bits are unique only within a band, so a bit means nothing without its row: 0x1 is BMP among
// pictures but MPG, MPEG and DAT among videos. Spellings of one format share a bit, as JPG and
// JPEG share 0x2.
constexpr std::array<std::int32_t, kSupportedExtensionRows> kTypeBits = {
    0x2, 0x2, 0x1, 0x8, 0x8, 0x4, 0x10, 0x20, 0x40,  // picture band
    0x1, 0x1, 0x1, 0x2, 0x10, 0x4, 0x8, 0x8, 0x20};  // video band

SupportedExtensionTable BuildTable() {
  SupportedExtensionTable table{};  // every byte 0, the end row included
  for (int row = 0; row < kSupportedExtensionRows; ++row) {
    const std::string_view name = kRowNames[row];
    for (std::size_t i = 0; i < name.size(); ++i) table[row][i] = name[i];
  }
  return table;
}

std::mutex& ProviderMutex() {
  // A function-local static is built on first use, so the provider can be set from another file's
  // static initialiser.
  static std::mutex mutex;
  return mutex;
}

MediaTypeMaskProvider& Provider() {
  static MediaTypeMaskProvider provider;
  return provider;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: toupper is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view RowName(int row) {
  // The name ends at the first zero byte or at the end of the entry, so a name filling its entry
  // is read correctly too.
  const auto& entry = GetSupportedExtensionTable()[row];
  std::size_t length = 0;
  while (length < entry.size() && entry[length] != 0) ++length;
  return std::string_view(entry.data(), length);
}

// The table row of the extension (given without its dot), -1 when none.
// With masks only rows whose type bit is enabled in their band count.
int FindRow(std::string_view extension, const MediaTypeMasks* masks) {
  for (int row = 0; row < kSupportedExtensionRows; ++row) {
    if (masks) {
      // With picture mask 0x2 and video mask 0, "jpg" matches at row 0, while "avi" at row 12 is
      // skipped before its name is compared.
      const std::int32_t mask = row <= kPictureBandLastRow ? masks->picture : masks->video;
      if ((kTypeBits[row] & mask) == 0) continue;
    }
    if (EqualsNoCase(RowName(row), extension)) return row;
  }
  return -1;
}

// The extension of the file name part without its dot; empty when none.
std::string_view ExtensionWithoutDot(std::string_view path) {
  const std::string_view extension = GetFileExtension(path);
  return extension.empty() ? extension : extension.substr(1);
}

}  // namespace

const SupportedExtensionTable& GetSupportedExtensionTable() {
  static const SupportedExtensionTable table = BuildTable();
  return table;
}

const std::array<std::int32_t, kSupportedExtensionRows>& GetSupportedExtensionTypeBits() {
  return kTypeBits;
}

MediaTypeMaskProvider SetMediaTypeMaskProvider(MediaTypeMaskProvider provider) {
  std::lock_guard lock(ProviderMutex());
  // Returns the previous provider, so a caller can put it back afterwards.
  return std::exchange(Provider(), std::move(provider));
}

MediaTypeMasks GetMediaTypeMasks() {
  // The provider is copied under the lock and called after it is released, so it may itself
  // replace the provider without deadlocking.
  MediaTypeMaskProvider provider;
  {
    std::lock_guard lock(ProviderMutex());
    provider = Provider();
  }
  return provider ? provider() : MediaTypeMasks{};
}

int IsSupportedMediaFile(std::string_view path, int restrict) {
  if (!restrict) return IsSupportedMediaFile(path, 0, MediaTypeMasks{});
  return IsSupportedMediaFile(path, restrict, GetMediaTypeMasks());
}

int IsSupportedMediaFile(std::string_view path, int restrict, const MediaTypeMasks& masks) {
  const std::string_view extension = ExtensionWithoutDot(path);
  if (extension.empty()) return 0;
  // DAT is refused in a restricted check even when the video mask has its bit 0x1 set, which it
  // shares with MPG.
  if (restrict && EqualsNoCase(extension, "DAT")) return 0;
  return FindRow(extension, restrict ? &masks : nullptr) >= 0 ? 1 : 0;
}

int GetMediaCategory(const char* path) {
  if (!path) return kMediaCategoryNone;
  const int row = FindRow(ExtensionWithoutDot(path), nullptr);
  // A path without an extension also lands here, as no row has an empty name; only a null path
  // gives kMediaCategoryNone.
  if (row < 0) return kMediaCategoryOther;
  return row <= kPictureBandLastRow ? kMediaCategoryPicture : kMediaCategoryVideo;
}

int IsValidFileNameChar(int character) {
  switch (character) {
    case '"':
    case '*':
    // The dot is refused as well, so this suits a name without its extension. Control characters
    // fall to the default and are accepted.
    case '.':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return 0;
    default:
      return 1;
  }
}

std::vector<std::string> GetSupportedExtensionList() {
  std::vector<std::string> list;
  for (int row = 0; row < kSupportedExtensionRows; ++row) {
    std::string name(RowName(row));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    list.push_back(std::move(name));
  }
  return list;
}

std::vector<std::string> GetMediaKindExtensions(int kind) {
  std::vector<std::string> list;
  const std::vector<std::string> table = GetSupportedExtensionList();
  if (kind == -1 || kind == kMediaKindPicture) {
    // The list keeps the table's row order, so band rows serve as offsets; the + 1 is there
    // because the end of an iterator range is exclusive.
    list.insert(list.end(), table.begin() + kPictureBandFirstRow, table.begin() + kPictureBandLastRow + 1);
  }
  if (kind == -1 || kind == kMediaKindVideo) {
    list.insert(list.end(), table.begin() + kVideoBandFirstRow, table.begin() + kVideoBandLastRow + 1);
  }
  const auto addWithoutDot = [&list](const std::vector<std::string>& extensions) {
    // The item factory's extensions carry a leading dot, unlike the table's names. An empty entry
    // would make substr throw.
    for (const std::string& extension : extensions) list.push_back(extension.substr(1));
  };
  // The kinds are tested independently so that -1 collects them all in turn; an unknown kind
  // matches none and gives an empty list.
  if (kind == -1 || kind == kMediaKindAudio) addWithoutDot(GetAudioItemExtensions());
  if (kind == -1 || kind == kMediaKindDocument) addWithoutDot(GetDocumentItemExtensions());
  return list;
}

std::unique_ptr<CPathList> ChooseMediaFile(const MediaFileDialogArgs& args) {
  return ShowOpenFileDialog(args.owner, args.initialFolder.empty() ? nullptr : args.initialFolder.c_str(),
                            kAllSupportedFilesTitle, GetSupportedExtensionList(), args.maxFiles);
}
