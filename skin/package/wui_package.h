#pragma once
// CWuiPackage: one skin package file ("<skin folder>/<section>.WUI"), read
// into memory once and walked record by record.
//
// File layout (little-endian, signed 32-bit unless stated):
//   magic "Tessaly WUI File 1.01" (21 bytes, no NUL)
//   design width, design height, header value 3, header value 4
//   records one after another up to the end of the file
// Record: length (whole record, nested records included), name (32 bytes,
// NUL-terminated, at most 31 characters, compared without regard to ASCII
// case), kind (0 button, 2 scroll bar, 3 group, 4 rectangle), x, y, width,
// height (unsigned 16-bit), stretch position (-1 none), anchor flags, then
// the kind data:
//   button:     8 picture blocks (normal, highlight, down, disabled, checked,
//               checked highlight, checked down, checked disabled)
//   scroll bar: orientation, then 8 pairs of picture blocks (track, thumb)
//   group:      orientation of stretching (non-zero across, 0 down), second
//               stretch position, the background picture block, then the
//               nested list: count and that many records of kinds 0, 2, 4
//   rectangle:  one int32 value
// Picture block: block size (this field included; 4 = empty block), then
// width, height, bits per pixel and the rows, top row first, each row
// width * (bits / 8) bytes rounded up to 4.
//
// Every length and count is checked when the package is opened: a record
// shorter than its header or running past its parent, a zero or short
// picture block, pixels that the block cannot hold, a nested list that
// overruns its group, or stray bytes after the last record make Open throw
// EMyUIError and leave nothing loaded. A file that ends inside the 16-byte
// header is refused too, except a file of the magic alone, which is an
// empty package whose header values are all -1. After a successful Open
// every record, block and list handed out lies inside the data.
//
// Packages are read once per process: the bytes of a file are kept in a
// process-wide cache keyed by path and shared by every CWuiPackage of that
// section; each package object has its own walk cursor. UI thread use; the
// cache itself is guarded by a mutex.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CImageBuffer;

constexpr char kWuiMagic[] = "Tessaly WUI File 1.01";
constexpr std::size_t kWuiMagicLength = sizeof(kWuiMagic) - 1;
// Bytes of the four header values after the magic.
constexpr std::size_t kWuiHeaderBytes = 16;
// Bytes of a record before its kind data.
constexpr std::size_t kWuiRecordHeaderBytes = 56;
// Bytes of the name field; names hold at most 31 characters.
constexpr std::size_t kWuiNameBytes = 32;
constexpr std::size_t kWuiMaxNameLength = kWuiNameBytes - 1;
// Bytes of a picture block's own header (size, width, height, bits).
constexpr std::size_t kWuiPictureHeaderBytes = 16;
// The single value of an empty picture block.
constexpr std::uint32_t kWuiEmptyPictureBlock = 4;
// Picture slots of a button and of each half of a scroll bar.
constexpr int kWuiButtonStates = 8;

enum WuiRecordKind : std::int32_t {
  kWuiKindButton = 0,
  kWuiKindScrollBar = 2,
  kWuiKindGroup = 3,
  kWuiKindRect = 4,
};

// Anchor flags of a record.
enum WuiAnchor : std::int32_t {
  kWuiAnchorRight = 1,
  kWuiAnchorBottom = 2,
  kWuiAnchorCentreX = 4,
  kWuiAnchorCentreY = 8,
};

// The process-wide skin folder that every package (and every skin picture
// file) is read from. The text is copied.
void SetSkinFolder(std::string_view folder);
std::string GetSkinFolder();

// The path of a file in the skin folder: the folder and the file name
// joined; when no file of that exact name exists but one whose name differs
// only in ASCII case does, that one (skins written on case-blind file
// systems). The exact path when neither exists.
std::string ResolveSkinFilePath(std::string_view fileName);

// Whether the package file at `path` opens and passes every check of Open,
// without keeping its bytes (a package in the cache has passed already):
// the program checks at start the packages its windows load later. False
// with the reason in *error (when given): "cannot be opened", or what is
// damaged.
bool CheckWuiPackageFile(const std::string& path, std::string* error);

// Forgets every package read so far (the next Open reads its file again).
// Packages that are open keep their bytes.
void FlushWuiPackageCache();

// Names are compared without regard to ASCII case.
bool WuiNamesEqual(std::string_view a, std::string_view b);

// One picture block inside a loaded package (a view; valid while the
// record it came from is).
struct WuiPicture {
  std::uint32_t blockSize = kWuiEmptyPictureBlock;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::int64_t rowBytes = 0;
  const std::uint8_t* pixels = nullptr;  // height rows of rowBytes, top row first

  bool IsEmpty() const { return blockSize <= kWuiEmptyPictureBlock; }
};

// A new image buffer (pitch = row bytes) holding the block's pixels; null
// for an empty block.
std::unique_ptr<CImageBuffer> CreateImageFromWuiPicture(const WuiPicture& picture);

struct WuiPackageData;

// One record of a loaded package. Holds a share of the package bytes, so a
// record stays valid after its package object is freed. A default record
// is null (the end of a walk).
class CWuiRecord {
 public:
  CWuiRecord() = default;

  explicit operator bool() const { return m_data != nullptr; }

  // The record's bytes (length bytes from its start).
  std::span<const std::uint8_t> Bytes() const;
  std::int32_t GetLength() const;
  // The name, at most 31 characters.
  std::string GetName() const;
  bool HasName(std::string_view name) const;
  std::int32_t GetKind() const;
  int GetX() const;
  int GetY() const;
  int GetWidth() const;
  int GetHeight() const;
  std::int32_t GetStretchPos() const;
  std::int32_t GetAnchor() const;

  // Rectangle: the value.
  std::int32_t GetRectValue() const;

  // Button: picture block of state 0-7 (an empty block for another index).
  WuiPicture GetButtonPicture(int state) const;

  // Scroll bar: the orientation as stored, and picture i (0-7) of the track
  // (first of pair i) or the thumb (second of pair i).
  std::int32_t GetScrollOrientation() const;
  WuiPicture GetScrollTrackPicture(int index) const;
  WuiPicture GetScrollThumbPicture(int index) const;

  // Group: orientation of stretching (non-zero across), second stretch
  // position, background picture (may be empty: no picture), the offset of
  // the nested list inside the record, and the nested records. Only
  // top-level groups carry these; a group nested in another group is never
  // loaded and answers as an empty group.
  std::int32_t GetGroupOrientation() const;
  std::int32_t GetGroupStretch2() const;
  WuiPicture GetGroupPicture() const;
  std::int32_t GetChildListOffset() const;
  int GetChildCount() const;
  // Nested records in file order.
  std::vector<CWuiRecord> GetChildren() const;
  // The first nested record of that name, or null.
  CWuiRecord FindChild(std::string_view name) const;

 private:
  friend class CWuiPackage;
  CWuiRecord(std::shared_ptr<const WuiPackageData> data, std::size_t offset, bool nested);

  bool IsLoadableGroup() const;

  // Picture block number `index` of the kind data starting at `start`.
  WuiPicture PictureAt(std::size_t start, int index) const;

  std::shared_ptr<const WuiPackageData> m_data;
  std::size_t m_offset = 0;  // of the record inside the record area
  bool m_nested = false;     // a group's child
};

class CWuiPackage {
 public:
  // Remembers the section name; nothing is read yet.
  explicit CWuiPackage(std::string_view sectionName);
  ~CWuiPackage();
  CWuiPackage(const CWuiPackage&) = delete;
  CWuiPackage& operator=(const CWuiPackage&) = delete;

  // 1 when the package is in memory (read now, taken from the cache, or
  // already loaded: then only the cursor is rewound); 0 when the file cannot
  // be opened. EMyUIError on a bad magic or a damaged package (see above).
  int Open();
  // Reads the package from an explicit path instead of the skin folder
  // (tools and tests); same results as Open.
  int OpenPath(const std::string& path);
  bool IsOpen() const { return m_data != nullptr; }

  // Cursor to the first record.
  void Rewind();
  // The next top-level record at or after the cursor, passing over records
  // whose name differs (when a name is given); the cursor moves past it.
  // Null at the end of the record area.
  CWuiRecord NextRecord(std::string_view name = {});
  // The first top-level record of that name, or else the first nested one
  // (a group's child) of that name; null when none. The cursor is kept.
  CWuiRecord FindRecord(std::string_view name) const;
  // Releases this package's share of the bytes.
  void Free();

  const std::string& GetSectionName() const { return m_sectionName; }
  // The file that Open reads: <skin folder>/<section>.WUI (see
  // ResolveSkinFilePath).
  std::string GetPath() const;

  // Header values 1 and 2, and all four in file order (-1 when not loaded
  // or not in the file).
  std::int32_t GetDesignWidth() const { return GetHeaderValue(0); }
  std::int32_t GetDesignHeight() const { return GetHeaderValue(1); }
  std::int32_t GetHeaderValue(int index) const;
  // Bytes of the record area (0 when not loaded).
  std::size_t GetRecordAreaSize() const;

 private:
  std::string m_sectionName;
  std::shared_ptr<const WuiPackageData> m_data;
  std::size_t m_cursor = 0;
};

// Checks the record area of a package (the bytes after the header): true
// when every record, picture block and nested list is well formed; else
// false with the reason in *error (when given).
bool CheckWuiRecordArea(std::span<const std::uint8_t> area, std::string* error);
