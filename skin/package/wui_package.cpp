/*
 * Loads skin package files into shared memory blocks and hands out records and pictures as views
 * into them. A file is read whole, its magic and header are tested, and its record area is walked
 * once by the checking functions before anything can use it. The accessors of CWuiRecord and the
 * walks of CWuiPackage then follow stored lengths with no range tests of their own, so they depend
 * on that earlier check. Checked data goes into a cache keyed by path, and packages, records and
 * the cache hold shared ownership of it. A single mutex guards both the cache and the skin folder
 * text.
 */
#include "skin/package/wui_package.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "imaging/settings/path_helpers.h"

// The bytes of one package file as read: shared by every package object of
// the section and by the records handed out.
struct WuiPackageData {
  struct BlockFree {
    // The area comes from AlignedAlloc, so it has to go back through the matching AlignedFree and
    // not through delete.
    void operator()(std::uint8_t* block) const { AlignedFree(block); }
  };

  std::string path;
  // The -1 values stay in place for a file that holds the magic and nothing else, because no
  // header is read then.
  std::array<std::int32_t, 4> header{-1, -1, -1, -1};
  std::unique_ptr<std::uint8_t, BlockFree> area;
  std::size_t size = 0;

  const std::uint8_t* Begin() const { return area.get(); }
};

namespace {

// Offsets inside a record.
constexpr std::size_t kNameOffset = 4;
constexpr std::size_t kKindOffset = 36;
constexpr std::size_t kXOffset = 40;
constexpr std::size_t kYOffset = 42;
constexpr std::size_t kWidthOffset = 44;
constexpr std::size_t kHeightOffset = 46;
constexpr std::size_t kStretchOffset = 48;
constexpr std::size_t kAnchorOffset = 52;
// Kind data of a group: orientation, second stretch position, picture.
constexpr std::size_t kGroupPictureOffset = kWuiRecordHeaderBytes + 8;
// Kind data of a scroll bar: orientation, then the block pairs.
constexpr std::size_t kScrollBlocksOffset = kWuiRecordHeaderBytes + 4;

// Assembles the value byte by byte, so the result does not depend on the byte order of the
// machine, and p needs no alignment. Record lengths are not required to be multiples of 4, so a
// field may start at an odd address. Bytes 38 00 00 00 (hex) give 56, and four FF bytes give -1.
std::int32_t ReadInt32(const std::uint8_t* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[2]) << 16) |
                          (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(v);
}

std::uint32_t ReadUint32(const std::uint8_t* p) { return static_cast<std::uint32_t>(ReadInt32(p)); }

// The two bytes are promoted to int, so the result lies in 0 to 65535 and is never negative: bytes
// 2C 01 (hex) give 300.
int ReadUint16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// A plain range test keeps the comparison independent of the locale; bytes outside A to Z,
// including those of non-ASCII characters, pass through unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The name field: characters up to the first NUL, at most 31.
std::string_view NameField(const std::uint8_t* record) {
  const char* name = reinterpret_cast<const char*>(record + kNameOffset);
  std::size_t n = 0;
  while (n < kWuiMaxNameLength && name[n] != '\0') ++n;
  // The view points into the package bytes and is valid only while they are held. A field without
  // any NUL still ends at 31 characters.
  return {name, n};
}

// Guards the folder text and the package cache together. It is not recursive, so a function
// holding it must not call GetSkinFolder, OpenPath or anything else here that locks it again.
// Being a local static, it is built on first use, whatever the order of static initialisation.
std::mutex& SkinMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& SkinFolderText() {
  static std::string folder;
  return folder;
}

// The key is the path text exactly as passed, so two spellings of one file make two entries. Touch
// the map only while SkinMutex is held.
std::map<std::string, std::shared_ptr<const WuiPackageData>>& PackageCache() {
  static std::map<std::string, std::shared_ptr<const WuiPackageData>> cache;
  return cache;
}

// ---- checking -------------------------------------------------------------

bool Fail(std::string* error, const char* format, long long a = 0, long long b = 0) {
  // Always returns false, so a check can report and leave in one statement. Both values are passed
  // as long long whatever the format uses, so a format may contain at most two conversions, each
  // %lld, in the order a, b. Longer text is cut to fit the buffer.
  if (error) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    *error = text;
  }
  return false;
}

// The picture block at `pos`, which must end by `end`; *next receives the
// start of the next block.
bool CheckPictureBlock(const std::uint8_t* base, std::size_t pos, std::size_t end, std::size_t* next,
                       std::string* error) {
  // The subtraction is unsigned and needs pos <= end. That holds because a preceding block or
  // record is accepted only when it ends by the same limit.
  if (end - pos < 4) return Fail(error, "picture block at %lld cut short", static_cast<long long>(pos));
  const std::uint32_t size = ReadUint32(base + pos);
  if (size < kWuiEmptyPictureBlock) {
    return Fail(error, "picture block at %lld has size %lld", static_cast<long long>(pos), size);
  }
  // Comparing with the room left, instead of adding size to pos, keeps a huge stored size from
  // wrapping around.
  if (size > end - pos) {
    return Fail(error, "picture block at %lld (size %lld) runs past its record",
                static_cast<long long>(pos), size);
  }
  if (size > kWuiEmptyPictureBlock) {
    // Sizes 5 to 15 are neither the empty block nor enough for the four header fields read below.
    if (size < kWuiPictureHeaderBytes) {
      return Fail(error, "picture block at %lld has size %lld", static_cast<long long>(pos), size);
    }
    const std::int32_t width = ReadInt32(base + pos + 4);
    const std::int32_t height = ReadInt32(base + pos + 8);
    const std::int32_t bits = ReadInt32(base + pos + 12);
    if (width < 1 || height < 1) {
      return Fail(error, "picture block at %lld has a side of %lld", static_cast<long long>(pos),
                  std::min(width, height));
    }
    if (bits != 16 && bits != 24 && bits != 32) {
      return Fail(error, "picture block at %lld has %lld bits per pixel", static_cast<long long>(pos), bits);
    }
    // Rows are padded to 4 bytes: a width of 3 at 24 bits takes 9 bytes, stored as 12. The 64-bit
    // product cannot overflow for any 32-bit width.
    const std::int64_t rowBytes = RoundUp4(static_cast<std::int64_t>(width) * (bits / 8));
    const std::int64_t room = static_cast<std::int64_t>(size) - static_cast<std::int64_t>(kWuiPictureHeaderBytes);
    // Dividing avoids overflow in height * rowBytes, and rowBytes is at least 4 here, so there is
    // no division by zero. A block of size 64 has room for 48 pixel bytes, which is 4 rows of 12.
    // Spare bytes after the last row are accepted.
    if (height > room / rowBytes) {
      return Fail(error, "picture block at %lld cannot hold its %lld rows", static_cast<long long>(pos), height);
    }
  }
  *next = pos + size;
  return true;
}

// Checks count blocks lying back to back. The local pos is both the start and the result of each
// call, which works because *next is written only after a block has passed.
bool CheckBlocks(const std::uint8_t* base, std::size_t pos, std::size_t end, int count, std::string* error) {
  for (int i = 0; i < count; ++i) {
    if (!CheckPictureBlock(base, pos, end, &pos, error)) return false;
  }
  return true;
}

// Declared ahead because a group record checks its nested list through this function, which in
// turn calls CheckRecord. The recursion is two levels deep at most, since a group inside a group
// is not descended into.
bool CheckRecordList(const std::uint8_t* base, std::size_t pos, std::size_t end, std::int64_t count, bool nested,
                     std::string* error);

// The record at `pos`, which must end by `end`; *next receives the start of
// the record after it.
bool CheckRecord(const std::uint8_t* base, std::size_t pos, std::size_t end, bool nested, std::size_t* next,
                 std::string* error) {
  if (end - pos < kWuiRecordHeaderBytes) {
    return Fail(error, "record at %lld cut short (%lld bytes left)", static_cast<long long>(pos),
                static_cast<long long>(end - pos));
  }
  const std::int32_t length = ReadInt32(base + pos);
  // The lower limit also rules out zero and negative lengths. That makes the cast to size_t below
  // valid and guarantees that each walk over records moves forward.
  if (length < static_cast<std::int32_t>(kWuiRecordHeaderBytes)) {
    return Fail(error, "record at %lld has length %lld", static_cast<long long>(pos), length);
  }
  if (static_cast<std::size_t>(length) > end - pos) {
    return Fail(error, "record at %lld (length %lld) runs past its end", static_cast<long long>(pos), length);
  }
  const std::size_t recordEnd = pos + static_cast<std::size_t>(length);
  const std::size_t data = pos + kWuiRecordHeaderBytes;
  // Only kinds with data that the accessors read need more than a valid length. Each case proves
  // that the fixed fields and blocks of its kind end inside the record.
  switch (ReadInt32(base + pos + kKindOffset)) {
    case kWuiKindButton:
      if (!CheckBlocks(base, data, recordEnd, kWuiButtonStates, error)) return false;
      break;
    case kWuiKindScrollBar:
      // The orientation takes the first 4 bytes of kind data, and the 16 blocks of the 8 track and
      // thumb pairs follow it.
      if (recordEnd - data < 4) return Fail(error, "scroll bar at %lld cut short", static_cast<long long>(pos));
      if (!CheckBlocks(base, data + 4, recordEnd, 2 * kWuiButtonStates, error)) return false;
      break;
    case kWuiKindRect:
      if (recordEnd - data < 4) return Fail(error, "rectangle at %lld cut short", static_cast<long long>(pos));
      break;
    case kWuiKindGroup: {
      if (nested) break;  // never loaded; only its length matters
      // Makes sure that the orientation and second stretch position are present, which also puts
      // the start of the picture block no later than recordEnd.
      if (recordEnd - data < 8) return Fail(error, "group at %lld cut short", static_cast<long long>(pos));
      std::size_t list = 0;
      if (!CheckPictureBlock(base, pos + kGroupPictureOffset, recordEnd, &list, error)) return false;
      if (recordEnd - list < 4) return Fail(error, "group at %lld has no nested list", static_cast<long long>(pos));
      const std::int32_t count = ReadInt32(base + list);
      // A nested record takes at least 56 bytes, so the room left limits the count before any loop
      // trusts it. With 116 bytes from the list start to the record end, (116 - 4) / 56 allows at
      // most 2 records.
      if (count < 0 || static_cast<std::size_t>(count) > (recordEnd - list - 4) / kWuiRecordHeaderBytes) {
        return Fail(error, "group at %lld has a nested count of %lld", static_cast<long long>(pos), count);
      }
      if (!CheckRecordList(base, list + 4, recordEnd, count, true, error)) return false;
      break;
    }
    default:
      break;  // other kinds are passed over by the readers
  }
  *next = recordEnd;
  return true;
}

// count records from pos (count < 0: up to end, which must be met exactly).
bool CheckRecordList(const std::uint8_t* base, std::size_t pos, std::size_t end, std::int64_t count, bool nested,
                     std::string* error) {
  if (count < 0) {
    // CheckRecord never moves pos beyond end, so the loop can only finish exactly on it. In an
    // area of 120 bytes with two records of 56, the 8 bytes left over fail as a record cut short
    // at 112.
    while (pos < end) {
      if (!CheckRecord(base, pos, end, nested, &pos, error)) return false;
    }
    return true;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (!CheckRecord(base, pos, end, nested, &pos, error)) return false;
  }
  return true;
}

// The package file at `path`, read and checked; null when it cannot be
// opened. A damaged file throws EMyUIError, with the reason in *reason
// (when given).
std::shared_ptr<const WuiPackageData> ReadPackageFile(const std::string& path, std::string* reason = nullptr) {
  // Keeps a reason that is already there, so the detailed text from the record check is not
  // replaced by the general one. It always throws, so the code after a call can rely on the tested
  // condition.
  auto refuse = [reason](const char* why) {
    if (reason && reason->empty()) *reason = why;
    throw EMyUIError();
  };
  CWin32FileStream file(path, 0);
  if (file.GetHandle() < 0) return nullptr;
  const std::int64_t length = file.GetSize();
  char magic[kWuiMagicLength];
  if (length < static_cast<std::int64_t>(kWuiMagicLength) ||
      file.Read(magic, kWuiMagicLength) != static_cast<std::int64_t>(kWuiMagicLength) ||
      std::memcmp(magic, kWuiMagic, kWuiMagicLength) != 0) {
    refuse("no package magic");
  }
  auto data = std::make_shared<WuiPackageData>();
  data->path = path;
  const std::int64_t rest = length - static_cast<std::int64_t>(kWuiMagicLength);
  // No bytes after the magic means an empty package, while 1 to 15 bytes are a broken header. A
  // file of 93 bytes leaves 72 here: 16 for the header and 56 for the record area.
  if (rest > 0 && rest < static_cast<std::int64_t>(kWuiHeaderBytes)) refuse("header cut short");
  const std::size_t areaSize = rest > 0 ? static_cast<std::size_t>(rest) - kWuiHeaderBytes : 0;
  if (rest > 0) {
    std::uint8_t header[kWuiHeaderBytes];
    if (file.Read(header, kWuiHeaderBytes) != static_cast<std::int64_t>(kWuiHeaderBytes)) refuse("header unreadable");
    for (int i = 0; i < 4; ++i) data->header[i] = ReadInt32(header + 4 * i);
  }
  // At least one byte is requested even for an empty area, so a null pointer can only mean that
  // the allocation failed.
  data->area.reset(static_cast<std::uint8_t*>(AlignedAlloc(std::max<std::size_t>(areaSize, 1), true)));
  if (!data->area) refuse("no memory for the records");
  data->size = areaSize;
  if (areaSize > 0 &&
      file.Read(data->area.get(), static_cast<std::int64_t>(areaSize)) != static_cast<std::int64_t>(areaSize)) {
    refuse("records unreadable");
  }
  // This has to come before the data is returned: the accessors follow the stored lengths and
  // offsets without testing them again.
  if (!CheckWuiRecordArea({data->Begin(), data->size}, reason)) refuse("damaged records");
  return data;
}

}  // namespace

// ---- folder and names ------------------------------------------------------------

void SetSkinFolder(std::string_view folder) {
  std::lock_guard lock(SkinMutex());
  SkinFolderText() = std::string(folder);
}

// Returns a copy made under the lock, so the caller's text is unaffected by a later SetSkinFolder.
std::string GetSkinFolder() {
  std::lock_guard lock(SkinMutex());
  return SkinFolderText();
}

std::string ResolveSkinFilePath(std::string_view fileName) {
  const std::string exact = CombinePath(GetSkinFolder(), fileName);
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  const std::filesystem::path wanted(exact);
  const std::string wantedName = wanted.filename().string();
  std::string found;
  // The directory is listed only after the exact name was not found. An error, such as a folder
  // that does not exist, ends the loop, and the exact path is then returned for the caller to fail
  // on.
  for (std::filesystem::directory_iterator it(wanted.parent_path(), ec), stop; !ec && it != stop; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Directory order is unspecified, so the smallest path is taken to make the choice repeatable.
    // If both Main.wui and MAIN.WUI match, MAIN.WUI wins because 'A' sorts before 'a'.
    if (WuiNamesEqual(name, wantedName) && (found.empty() || it->path().string() < found)) {
      found = it->path().string();
    }
  }
  return found.empty() ? exact : found;
}

bool CheckWuiPackageFile(const std::string& path, std::string* error) {
  {
    // The lock covers the lookup only, so other users of the cache and folder are not held up
    // while the file is read.
    std::lock_guard lock(SkinMutex());
    if (PackageCache().count(path) != 0) return true;
  }
  std::string reason;
  try {
    // The data read is dropped at once and not put in the cache, so a later Open reads the file
    // again.
    if (ReadPackageFile(path, &reason)) return true;
    reason = "cannot be opened";
  } catch (const EMyError&) {
    if (reason.empty()) reason = "damaged";
  }
  if (error) *error = reason;
  return false;
}

void FlushWuiPackageCache() {
  std::lock_guard lock(SkinMutex());
  PackageCache().clear();
}

bool WuiNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The count of -1 makes the walk run to the end of the area, and false marks the records as top
// level. An empty area passes without its pointer being read.
bool CheckWuiRecordArea(std::span<const std::uint8_t> area, std::string* error) {
  return CheckRecordList(area.data(), 0, area.size(), -1, false, error);
}

std::unique_ptr<CImageBuffer> CreateImageFromWuiPicture(const WuiPicture& picture) {
  if (picture.IsEmpty() || !picture.pixels) return nullptr;
  auto image = std::make_unique<CImageBuffer>(picture.width, picture.height, picture.bitsPerPixel);
  // The copy below writes picture.rowBytes per row, so a buffer whose rows have another size is
  // rejected.
  if (!image->GetBits() || image->GetRowBytes() != picture.rowBytes) return nullptr;
  const std::int64_t pitch = image->GetPitch();
  // Source rows are rowBytes apart and target rows are pitch apart, so each side steps by its own
  // distance.
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(image->GetBits() + y * pitch, picture.pixels + y * picture.rowBytes,
                static_cast<std::size_t>(picture.rowBytes));
  }
  return image;
}

// ---- records ---------------------------------------------------------------------------------

CWuiRecord::CWuiRecord(std::shared_ptr<const WuiPackageData> data, std::size_t offset, bool nested)
    : m_data(std::move(data)), m_offset(offset), m_nested(nested) {}

// A null record reports kind -1 and fails here too, so the group accessors need no separate test
// of m_data.
bool CWuiRecord::IsLoadableGroup() const { return GetKind() == kWuiKindGroup && !m_nested; }

std::span<const std::uint8_t> CWuiRecord::Bytes() const {
  if (!m_data) return {};
  return {m_data->Begin() + m_offset, static_cast<std::size_t>(GetLength())};
}

std::int32_t CWuiRecord::GetLength() const { return m_data ? ReadInt32(m_data->Begin() + m_offset) : 0; }

std::string CWuiRecord::GetName() const {
  return m_data ? std::string(NameField(m_data->Begin() + m_offset)) : std::string();
}

bool CWuiRecord::HasName(std::string_view name) const {
  return m_data && WuiNamesEqual(NameField(m_data->Begin() + m_offset), name);
}

// The -1 of a null record matches no kind in use. The accessors for one kind rely on this: their
// kind test also keeps them from touching a null m_data.
std::int32_t CWuiRecord::GetKind() const { return m_data ? ReadInt32(m_data->Begin() + m_offset + kKindOffset) : -1; }
int CWuiRecord::GetX() const { return m_data ? ReadUint16(m_data->Begin() + m_offset + kXOffset) : 0; }
int CWuiRecord::GetY() const { return m_data ? ReadUint16(m_data->Begin() + m_offset + kYOffset) : 0; }
int CWuiRecord::GetWidth() const { return m_data ? ReadUint16(m_data->Begin() + m_offset + kWidthOffset) : 0; }
int CWuiRecord::GetHeight() const { return m_data ? ReadUint16(m_data->Begin() + m_offset + kHeightOffset) : 0; }
std::int32_t CWuiRecord::GetStretchPos() const {
  return m_data ? ReadInt32(m_data->Begin() + m_offset + kStretchOffset) : -1;
}
std::int32_t CWuiRecord::GetAnchor() const {
  return m_data ? ReadInt32(m_data->Begin() + m_offset + kAnchorOffset) : 0;
}

std::int32_t CWuiRecord::GetRectValue() const {
  if (GetKind() != kWuiKindRect) return 0;
  return ReadInt32(m_data->Begin() + m_offset + kWuiRecordHeaderBytes);
}

// The caller must have tested the kind and the index, since nothing is tested here. Start counts
// from the beginning of the record, not of the record area. The pixels pointer refers to the
// shared bytes and does not keep them alive.
WuiPicture CWuiRecord::PictureAt(std::size_t start, int index) const {
  WuiPicture picture;
  const std::uint8_t* base = m_data->Begin() + m_offset;
  std::size_t pos = start;
  // Blocks differ in size, so block number index is reached by stepping over those before it. From
  // start 56, with blocks of 4 and 64 bytes, index 2 lies at 124.
  for (int i = 0; i < index; ++i) pos += ReadUint32(base + pos);
  picture.blockSize = ReadUint32(base + pos);
  // An empty block has no further fields, so reading on would take bytes of the next block. The
  // width and height stay 0 and pixels stays null.
  if (picture.IsEmpty()) return picture;
  picture.width = ReadInt32(base + pos + 4);
  picture.height = ReadInt32(base + pos + 8);
  picture.bitsPerPixel = ReadInt32(base + pos + 12);
  picture.rowBytes = RoundUp4(static_cast<std::int64_t>(picture.width) * (picture.bitsPerPixel / 8));
  picture.pixels = base + pos + kWuiPictureHeaderBytes;
  return picture;
}

WuiPicture CWuiRecord::GetButtonPicture(int state) const {
  if (GetKind() != kWuiKindButton || state < 0 || state >= kWuiButtonStates) return {};
  return PictureAt(kWuiRecordHeaderBytes, state);
}

std::int32_t CWuiRecord::GetScrollOrientation() const {
  if (GetKind() != kWuiKindScrollBar) return -1;
  return ReadInt32(m_data->Begin() + m_offset + kWuiRecordHeaderBytes);
}

WuiPicture CWuiRecord::GetScrollTrackPicture(int index) const {
  if (GetKind() != kWuiKindScrollBar || index < 0 || index >= kWuiButtonStates) return {};
  // Track and thumb blocks alternate, so pair 3 has its track at block 6 and its thumb at block 7.
  return PictureAt(kScrollBlocksOffset, 2 * index);
}

WuiPicture CWuiRecord::GetScrollThumbPicture(int index) const {
  if (GetKind() != kWuiKindScrollBar || index < 0 || index >= kWuiButtonStates) return {};
  return PictureAt(kScrollBlocksOffset, 2 * index + 1);
}

std::int32_t CWuiRecord::GetGroupOrientation() const {
  if (!IsLoadableGroup()) return 0;
  return ReadInt32(m_data->Begin() + m_offset + kWuiRecordHeaderBytes);
}

std::int32_t CWuiRecord::GetGroupStretch2() const {
  if (!IsLoadableGroup()) return -1;
  return ReadInt32(m_data->Begin() + m_offset + kWuiRecordHeaderBytes + 4);
}

WuiPicture CWuiRecord::GetGroupPicture() const {
  if (!IsLoadableGroup()) return {};
  return PictureAt(kGroupPictureOffset, 0);
}

std::int32_t CWuiRecord::GetChildListOffset() const {
  if (!IsLoadableGroup()) return 0;
  // The list begins right after the picture block, whose stored size includes its own size field.
  // With an empty picture this gives 64 + 4 = 68, so the count is at 68 and the first nested
  // record at 72.
  return static_cast<std::int32_t>(kGroupPictureOffset +
                                   ReadUint32(m_data->Begin() + m_offset + kGroupPictureOffset));
}

int CWuiRecord::GetChildCount() const {
  if (!IsLoadableGroup()) return 0;
  return ReadInt32(m_data->Begin() + m_offset + static_cast<std::size_t>(GetChildListOffset()));
}

std::vector<CWuiRecord> CWuiRecord::GetChildren() const {
  std::vector<CWuiRecord> children;
  const int count = GetChildCount();
  // This position is relative to the record area, unlike GetChildListOffset, which is relative to
  // the record. For anything but a loadable group the count is 0 and the value goes unused.
  std::size_t pos = m_offset + static_cast<std::size_t>(GetChildListOffset()) + 4;
  for (int i = 0; i < count; ++i) {
    // The nested flag makes a group found in this list answer as empty, which matters because its
    // contents were not checked.
    children.push_back(CWuiRecord(m_data, pos, true));
    pos += static_cast<std::size_t>(ReadInt32(m_data->Begin() + pos));
  }
  return children;
}

// Builds the whole child list on each call and returns a copy of the first match, so keep the
// result instead of repeating the search in a loop.
CWuiRecord CWuiRecord::FindChild(std::string_view name) const {
  for (CWuiRecord& child : GetChildren()) {
    if (child.HasName(name)) return child;
  }
  return {};
}

// ---- packages --------------------------------------------------------------------------------

CWuiPackage::CWuiPackage(std::string_view sectionName) : m_sectionName(sectionName) {}

CWuiPackage::~CWuiPackage() = default;

// Resolved anew at each call, so it follows a change of the skin folder even while this package
// still holds bytes from the old one.
std::string CWuiPackage::GetPath() const { return ResolveSkinFilePath(m_sectionName + ".WUI"); }

int CWuiPackage::Open() {
  // A loaded package does not look at the folder again; Free must be called before Open can pick
  // up another file.
  if (m_data) {
    Rewind();
    return 1;
  }
  return OpenPath(GetPath());
}

int CWuiPackage::OpenPath(const std::string& path) {
  if (m_data) {
    Rewind();
    return 1;
  }
  std::shared_ptr<const WuiPackageData> data;
  {
    // The mutex is released before the file is read, so two threads may both read the same file;
    // the insertion below settles which copy is shared.
    std::lock_guard lock(SkinMutex());
    auto found = PackageCache().find(path);
    if (found != PackageCache().end()) data = found->second;
  }
  if (!data) {
    data = ReadPackageFile(path);  // throws EMyUIError on a damaged file
    if (!data) return 0;
    std::lock_guard lock(SkinMutex());
    // Another package may have read it meanwhile; keep the first copy.
    data = PackageCache().emplace(path, data).first->second;
  }
  // Assigned last, so a failed or throwing read leaves the package closed, as it was on entry.
  m_data = std::move(data);
  m_cursor = 0;
  return 1;
}

void CWuiPackage::Rewind() { m_cursor = 0; }

// A search that finds nothing leaves the cursor at the end of the area, so a Rewind is needed
// before looking for another name. An empty name matches each record in turn.
CWuiRecord CWuiPackage::NextRecord(std::string_view name) {
  if (!m_data) return {};
  while (m_cursor < m_data->size) {
    const std::size_t at = m_cursor;
    // The cursor moves on before the name is compared, so both a match and a mismatch leave it on
    // the next record. Checked lengths are at least 56, so the walk ends.
    m_cursor += static_cast<std::size_t>(ReadInt32(m_data->Begin() + at));
    if (name.empty() || WuiNamesEqual(NameField(m_data->Begin() + at), name)) return CWuiRecord(m_data, at, false);
  }
  return {};
}

CWuiRecord CWuiPackage::FindRecord(std::string_view name) const {
  if (!m_data) return {};
  std::vector<CWuiRecord> groups;
  for (std::size_t pos = 0; pos < m_data->size;) {
    CWuiRecord record(m_data, pos, false);
    if (record.HasName(name)) return record;
    // Groups are only noted here and searched after the whole top level. A top-level record
    // therefore wins over a nested one of the same name, even when it comes later in the file.
    if (record.GetKind() == kWuiKindGroup) groups.push_back(record);
    pos += static_cast<std::size_t>(record.GetLength());
  }
  for (const CWuiRecord& group : groups) {
    // The first group in file order that has a match decides. Groups nested inside these are
    // compared by name but not searched.
    if (CWuiRecord child = group.FindChild(name)) return child;
  }
  return {};
}

// Records already handed out hold their own share and remain usable. Unless the cache was flushed,
// its entry stays too, and opening the same path again does not read the file.
void CWuiPackage::Free() {
  m_data.reset();
  m_cursor = 0;
}

std::int32_t CWuiPackage::GetHeaderValue(int index) const {
  // An index outside 0 to 3 gives -1, the same answer as a closed package, so callers cannot tell
  // these cases apart from a stored -1.
  if (!m_data || index < 0 || index > 3) return -1;
  return m_data->header[static_cast<std::size_t>(index)];
}

std::size_t CWuiPackage::GetRecordAreaSize() const { return m_data ? m_data->size : 0; }
