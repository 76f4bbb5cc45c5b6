/*
 * Opens a folder or a disc image as a source and hands out numbered handles for reading its files.
 * Open settles the kind of source and sets m_root, whose non-empty value lets OpenFile and
 * GetVolumeLabel go on. OpenFile stores an entry in m_files; the seek, read and size calls look it
 * up and branch on its fd, where a real descriptor goes to the system calls and -1 to extents read
 * through the one image descriptor. Close, or an Open with a non-empty path, drops the handles of
 * the source before.
 */
#include "components/discdevices/disc_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include <cdio/iso9660.h>

#include <mutex>

#include "components/discdevices/device_control.h"
#include "components/discdevices/device_writer.h"
#include "platform/win/drive_model.h"

namespace {

// An unknown file handle.
constexpr HRESULT kInvalidHandle = static_cast<HRESULT>(0x80070006u);

// ENOENT becomes Windows error 2 (file not found); other causes are reported as 5 (access denied).
HRESULT FromErrno(int error) { return HRESULT_FROM_WIN32(error == ENOENT ? 2u : 5u); }
constexpr HRESULT kFileNotFound = HRESULT_FROM_WIN32(2u);

// Guards g_mountsFile, which SetDiscControlMountTable may replace while another thread opens a
// drive letter.
std::mutex g_mountsMutex;
std::string g_mountsFile = "/proc/self/mounts";

// The source the drive model's drive of a letter names: a pseudo-drive's
// disc file (the image recorder's discs are blank: none), else the drive's
// mount point; empty for none.
std::string SourceOfLetter(char letter) {
  // The name is copied under the lock, so the drive model is built from the mount table without
  // holding it.
  std::string mounts;
  {
    std::lock_guard<std::mutex> lock(g_mountsMutex);
    mounts = g_mountsFile;
  }
  const CDriveModel model(mounts);
  const DriveInfo* drive = model.FindDrive(letter);
  if (!drive) return {};
  if (drive->pseudoKind) return *drive->pseudoKind == PseudoRecorderKind::kImageWriter ? std::string() : drive->device;
  return drive->mountPoint;
}

// ISO 9660 directory records: the extent's first sector and its bytes
// (both-endian fields, the little-endian half read), the flags (bit 1 a
// folder) and the name.
constexpr std::size_t kIsoRecordExtent = 2;
constexpr std::size_t kIsoRecordSize = 10;
constexpr std::size_t kIsoRecordFlags = 25;
constexpr std::size_t kIsoRecordNameLength = 32;
// The fixed part of a record takes bytes 0 to 32, so this is both the least length accepted and
// the offset of the name's first byte.
constexpr std::size_t kIsoRecordMinimum = 33;
constexpr std::uint8_t kIsoFolderFlag = 0x02;
// No folder of a disc is near this large; a record that says so is damaged.
constexpr std::uint64_t kIsoMaxFolderBytes = 16u << 20;
// What the check of the folders reads at most, in all.
constexpr std::uint64_t kIsoCheckBudget = 64u << 20;

// The fields are 64 bits wide, though a record holds 32, so that a sector number times the block
// size does not overflow.
struct IsoExtent {
  std::uint64_t sector;
  std::uint64_t bytes;
};

// The bytes are widened before the shift; p[3] << 24 in plain int could run into the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// All or nothing: short reads are continued until the whole range is there, and reaching the end
// of the file counts as failure. pread leaves the descriptor's own offset alone.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* to, std::size_t bytes) {
  while (bytes > 0) {
    const ssize_t got = ::pread(fd, to, bytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += static_cast<std::uint64_t>(got);
    bytes -= static_cast<std::size_t>(got);
  }
  return true;
}

// The order of the tests matters: once the sector is known to lie within the image, the product
// cannot overflow and the subtraction cannot wrap. In an image of 20480 bytes, an extent at sector
// 9 may have up to 2048 bytes, as 20480 - 18432 remain.
bool ExtentInside(const IsoExtent& extent, std::uint64_t imageBytes) {
  return extent.bytes <= kIsoMaxFolderBytes && extent.sector <= imageBytes / ISO_BLOCKSIZE &&
         extent.bytes <= imageBytes - extent.sector * ISO_BLOCKSIZE;
}

// The folder records of one folder's extent (not "." and ".."), as they
// stand in its sectors; a record cut short or crossing its sector ends the
// sector.
std::vector<IsoExtent> SubFolders(const std::vector<std::uint8_t>& folder) {
  std::vector<IsoExtent> found;
  // Records do not run on from one sector into the next, so parsing starts afresh at each sector
  // whatever ended the one before.
  for (std::size_t sector = 0; sector < folder.size(); sector += ISO_BLOCKSIZE) {
    const std::size_t end = std::min<std::size_t>(sector + ISO_BLOCKSIZE, folder.size());
    for (std::size_t at = sector; at < end;) {
      const std::size_t length = folder[at];
      // A length of 0, the padding after a sector's last record, ends the sector here too; past
      // this test the position moves on by at least 33 bytes, so the loop ends.
      if (length < kIsoRecordMinimum || length > end - at) break;
      const std::uint8_t* record = folder.data() + at;
      const std::size_t nameLength = record[kIsoRecordNameLength];
      const bool self = nameLength == 1 && (record[kIsoRecordMinimum] == 0 || record[kIsoRecordMinimum] == 1);
      if ((record[kIsoRecordFlags] & kIsoFolderFlag) != 0 && !self && kIsoRecordMinimum + nameLength <= length) {
        found.push_back({Le32(record + kIsoRecordExtent), Le32(record + kIsoRecordSize)});
      }
      at += length;
    }
  }
  return found;
}

}  // namespace

// An empty name brings back the default table. The change is seen by the next Open of a drive
// letter; a source already open stays as it is.
void SetDiscControlMountTable(const std::string& mountsFile) {
  std::lock_guard<std::mutex> lock(g_mountsMutex);
  g_mountsFile = mountsFile.empty() ? "/proc/self/mounts" : mountsFile;
}

// Below "/mnt/d", "\A\.\B.TXT" gives "/mnt/d/A/B.TXT". A ".." name is refused wherever it stands,
// even in "A/../B". With an empty root, a path without names also gives an empty result, which
// OpenFile treats like a refusal.
std::string DiscPathBelow(const std::string& root, const std::string& discPath) {
  std::string result = root;
  std::size_t start = 0;
  while (start <= discPath.size()) {
    std::size_t end = discPath.find_first_of("/\\", start);
    if (end == std::string::npos) end = discPath.size();
    const std::string name = discPath.substr(start, end - start);
    if (name == "..") return {};
    if (!name.empty() && name != ".") result += "/" + name;
    start = end + 1;
  }
  return result;
}

CDiscControl::OpenedFile::~OpenedFile() {
  if (fd >= 0) ::close(fd);
}

CDiscControl::~CDiscControl() { Close(); }

// A null or empty path is turned down before Close, so the former source stays open; a later
// failure leaves no source open.
HRESULT CDiscControl::Open(BSTR driveOrFolder, ULONG) {
  if (!driveOrFolder || SysStringLen(driveOrFolder) == 0) return E_INVALIDARG;
  Close();
  std::string path = BstrToUtf8(driveOrFolder);
  // Three characters are the length of "D:\". A longer path is taken as a local one, even when it
  // begins with a drive letter.
  if (const char letter = DriveLetterOf(driveOrFolder); letter != 0 && path.size() <= 3) {
    path = SourceOfLetter(letter);
    if (path.empty()) return E_FAIL;
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  // stat follows symbolic links, so a link to an image or a folder is taken as its target.
  if (::stat(path.c_str(), &info) != 0) return E_FAIL;
  if (S_ISREG(info.st_mode)) return OpenImage(path);
  if (!S_ISDIR(info.st_mode)) return E_FAIL;
  // Trailing '/' were cut above because filename() of a path that ends in one is empty, which
  // would lose the label. For "/" itself the label stays empty.
  m_root = path;
  m_label = std::filesystem::path(path).filename().string();
  return S_OK;
}

// The image is opened twice: m_imageFd serves the reads made here and those of the UDF reader,
// while libcdio works through a handle of its own. Either volume is enough to go on.
HRESULT CDiscControl::OpenImage(const std::string& path) {
  m_imageFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_imageFd < 0) return E_FAIL;
  m_iso = iso9660_open(path.c_str());
  struct stat info {};
  if (::fstat(m_imageFd, &info) == 0) {
    m_imageBytes = static_cast<std::uint64_t>(info.st_size);
    // The reader holds the descriptor number by value and does not own it; Close therefore drops
    // m_udf before it closes m_imageFd.
    const int fd = m_imageFd;
    m_udf = CUdfVolume::Open(
        [fd](std::uint64_t offset, void* buffer, std::size_t bytes) {
          return ReadAt(fd, offset, static_cast<std::uint8_t*>(buffer), bytes);
        },
        static_cast<std::uint64_t>(info.st_size));
  }
  // An image without a UDF volume this reader takes is read through ISO
  // 9660 alone.
  if (!m_iso && !m_udf) {
    Close();
    return E_FAIL;
  }
  // libcdio allocates the string and the caller frees it; free accepts the null left when there is
  // none. The ISO 9660 id is preferred, and the UDF id fills in only for an empty one.
  char* volumeId = nullptr;
  if (m_iso && iso9660_ifs_get_volume_id(m_iso, &volumeId) && volumeId) m_label = volumeId;
  std::free(volumeId);
  if (m_label.empty() && m_udf) m_label = m_udf->VolumeId();
  while (!m_label.empty() && m_label.back() == ' ') m_label.pop_back();
  m_root = path;
  return S_OK;
}

// Also runs from the destructor, at the start of Open and after a failed OpenImage, so it copes
// with members that were not set. m_nextHandle is not reset: the numbers go on counting, and an
// old handle does not match a file of the next source.
HRESULT CDiscControl::Close() {
  m_files.clear();
  if (m_iso) iso9660_close(m_iso);
  m_iso = nullptr;
  m_udf.reset();
  if (m_imageFd >= 0) ::close(m_imageFd);
  m_imageFd = -1;
  m_imageBytes = 0;
  m_isoSoundLevels = -1;
  m_isoDamaged = false;
  m_root.clear();
  m_label.clear();
  return S_OK;
}

// Looks in the UDF volume first and falls back to ISO 9660 only when the name is not found there.
// `inside` begins with '/', as DiscPathBelow builds it from an empty root. A folder gives E_FAIL,
// not "file not found".
HRESULT CDiscControl::OpenImageFile(const std::string& inside, OpenedFile& file) {
  if (m_udf) {
    const std::optional<CUdfVolume::File> found = m_udf->Find(inside);
    // UDF names are matched exactly; a bridge image's ISO 9660 names
    // without regard to case.
    if (!found && !m_iso) return kFileNotFound;
    if (found) {
      if (found->directory) return E_FAIL;
      for (const CUdfVolume::Extent& extent : found->extents) {
        // An extent without a sector is stored as kUnrecorded, which ReadImageFile turns into
        // zeros instead of reading the image.
        file.extents.push_back({extent.sector.value_or(kUnrecorded), extent.bytes});
      }
      file.embedded = found->embedded;
      file.isEmbedded = found->isEmbedded;
      file.size = found->size;
      return S_OK;
    }
  }
  // libiso9660 allocates and scans every folder on the way whatever size
  // its record claims: a damaged record must not reach it.
  if (!IsoFoldersSound(static_cast<int>(std::count(inside.begin(), inside.end(), '/')) + 1)) return E_FAIL;
  // libcdio's reader translates the image's names to lower case (version
  // dropped) before it compares them, so the path is asked in lower case.
  std::string lower = inside;
  // The cast keeps bytes above 127 within the range tolower accepts where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  iso9660_stat_t* entry = iso9660_ifs_stat_translate(m_iso, lower.c_str());
  if (!entry) return kFileNotFound;
  // The type is taken before the entry is freed. For a folder the extent is filled in all the
  // same, but OpenFile discards the file on E_FAIL.
  const bool isFile = entry->type == iso9660_stat_s::_STAT_FILE;
  file.extents.push_back({static_cast<std::uint64_t>(entry->lsn), entry->size});
  file.size = entry->size;
  iso9660_stat_free(entry);
  return isFile ? S_OK : E_FAIL;
}

// Walks the tree level by level from the root. With names = 3, levels is 2: the root and the
// folders of level 1 are checked and read, those of level 2 only checked. The result is kept, so a
// path no deeper than an earlier one costs no reads.
bool CDiscControl::IsoFoldersSound(int names) {
  // A path of n names has libiso9660 read the root and the folders of the
  // first n - 1 levels: the root's extent and those of every folder record
  // in the levels before n - 1 are checked (a lookup compares its own
  // names, Rock Ridge or translated ones, so any folder of a level may be
  // the one it reads).
  const int levels = names - 1;
  // Tested before the levels, so damage found deep in the tree also refuses the shallower paths
  // that passed earlier, until Close.
  if (m_isoDamaged) return false;
  if (levels <= m_isoSoundLevels) return true;
  std::vector<std::uint8_t> volume(ISO_BLOCKSIZE);
  if (!ReadAt(m_imageFd, std::uint64_t{ISO_PVD_SECTOR} * ISO_BLOCKSIZE, volume.data(), volume.size())) {
    m_isoDamaged = true;
    return false;
  }
  // The root's record in the primary volume descriptor.
  constexpr std::size_t kRootRecord = 156;
  std::vector<IsoExtent> level{{Le32(volume.data() + kRootRecord + kIsoRecordExtent),
                                Le32(volume.data() + kRootRecord + kIsoRecordSize)}};
  // Each walk starts again at the root with a full budget. It bounds trees whose records point
  // back to folders above them: after four folders of 16 MiB nothing is left, and the next one
  // that is not empty marks the tree as damaged.
  std::uint64_t budget = kIsoCheckBudget;
  for (int depth = 0; depth <= levels; ++depth) {
    // The whole level is checked before any of it is read, so the buffers allocated below are at
    // most kIsoMaxFolderBytes each.
    for (const IsoExtent& extent : level) {
      if (!ExtentInside(extent, m_imageBytes)) {
        m_isoDamaged = true;
        return false;
      }
    }
    // The folders of the last level need a sound extent but are not read, since nothing below them
    // is asked for.
    if (depth == levels) break;
    std::vector<IsoExtent> next;
    for (const IsoExtent& extent : level) {
      if (extent.bytes > budget) {
        m_isoDamaged = true;
        return false;
      }
      budget -= extent.bytes;
      std::vector<std::uint8_t> folder(static_cast<std::size_t>(extent.bytes));
      if (!ReadAt(m_imageFd, extent.sector * ISO_BLOCKSIZE, folder.data(), folder.size())) {
        m_isoDamaged = true;
        return false;
      }
      for (const IsoExtent& sub : SubFolders(folder)) next.push_back(sub);
    }
    level = std::move(next);
  }
  // Reached only after a complete walk; a walk cut short sets m_isoDamaged instead.
  m_isoSoundLevels = levels;
  return true;
}

// The access, share, disposition and flag arguments are ignored: files are opened for reading
// only. The handle is 0 after any failure, and real ones start at 1.
HRESULT CDiscControl::OpenFile(BSTR path, ULONG, ULONG, ULONG, ULONG, DiscFileHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = 0;
  if (m_root.empty()) return E_FAIL;
  if (!path) return E_INVALIDARG;
  if (m_imageFd >= 0) {
    const std::string inside = DiscPathBelow("", BstrToUtf8(path));
    if (inside.empty()) return E_INVALIDARG;
    auto file = std::make_unique<OpenedFile>();
    // On failure the half-filled file is dropped and no handle number is used up.
    if (const HRESULT hr = OpenImageFile(inside, *file); FAILED(hr)) return hr;
    *handle = m_nextHandle++;
    m_files.emplace(*handle, std::move(file));
    return S_OK;
  }
  const std::string local = DiscPathBelow(m_root, BstrToUtf8(path));
  if (local.empty()) return E_INVALIDARG;
  const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat info {};
  // open with O_RDONLY also succeeds on a folder, so the type has to be checked on the descriptor.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return E_FAIL;
  }
  auto file = std::make_unique<OpenedFile>();
  file->fd = fd;
  *handle = m_nextHandle++;
  m_files.emplace(*handle, std::move(file));
  return S_OK;
}

// The pointer holds until CloseFile or Close erases the entry; opening further files does not move
// it.
CDiscControl::OpenedFile* CDiscControl::Find(DiscFileHandle handle) {
  const auto found = m_files.find(handle);
  return found == m_files.end() ? nullptr : found->second.get();
}

HRESULT CDiscControl::CloseFile(DiscFileHandle handle) {
  return m_files.erase(handle) == 1 ? S_OK : kInvalidHandle;
}

// Methods 0, 1 and 2 count from the start, the position and the end. The low half is taken as
// unsigned, so its sign does not spread into the high half: low -2048 with high 0 means
// 4294965248, and going back 2048 bytes takes high -1.
HRESULT CDiscControl::SeekFile(DiscFileHandle handle, LONG low, LONG high, ULONG method) {
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (method > 2) return E_INVALIDARG;
  const std::int64_t offset =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                static_cast<std::uint32_t>(low));
  // Image files have no descriptor, so the position is kept in the entry. It may lie past the end,
  // where ReadImageFile finds nothing to read and succeeds with 0 bytes.
  if (file->fd < 0) {
    const std::int64_t base = method == 0 ? 0 : method == 1 ? static_cast<std::int64_t>(file->position)
                                                             : static_cast<std::int64_t>(file->size);
    if (base + offset < 0) return E_INVALIDARG;
    file->position = static_cast<std::uint64_t>(base + offset);
    return S_OK;
  }
  const int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : SEEK_END;
  if (::lseek(file->fd, static_cast<off_t>(offset), whence) < 0) return E_INVALIDARG;
  return S_OK;
}

// The end of the file is no error: the call succeeds with fewer bytes, or none, in *read. The loop
// is there because read may return less than asked before the end.
HRESULT CDiscControl::ReadFile(DiscFileHandle handle, BYTE* buffer, ULONG bytes, ULONG* read) {
  if (read) *read = 0;
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (!buffer && bytes > 0) return E_POINTER;
  if (file->fd < 0) return ReadImageFile(*file, buffer, bytes, read);
  ULONG done = 0;
  while (done < bytes) {
    const ssize_t got = ::read(file->fd, buffer + done, bytes - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    if (got == 0) break;
    done += static_cast<ULONG>(got);
  }
  if (read) *read = done;
  return S_OK;
}

HRESULT CDiscControl::GetFileSize(DiscFileHandle handle, ULONGLONG* size) {
  if (!size) return E_POINTER;
  *size = 0;
  OpenedFile* file = Find(handle);
  if (!file) return kInvalidHandle;
  if (file->fd < 0) {
    *size = file->size;
    return S_OK;
  }
  // The size is asked anew on each call, so a local file that has grown shows its new size; an
  // image file keeps the one stored at opening.
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) return E_FAIL;
  *size = static_cast<ULONGLONG>(info.st_size);
  return S_OK;
}

// Walks the extents from the first on each call, with extentStart as the running file offset. With
// extents of 4096 and 2048 bytes and the position at 5000, the first is passed over and the second
// is read from byte 904 of it, up to 1144 bytes.
HRESULT CDiscControl::ReadImageFile(OpenedFile& file, BYTE* buffer, ULONG bytes, ULONG* read) {
  ULONG done = 0;
  if (file.isEmbedded) {
    // Data held in the file's UDF entry.
    if (file.position < file.embedded.size()) {
      done = static_cast<ULONG>(std::min<std::uint64_t>(bytes, file.embedded.size() - file.position));
      std::memcpy(buffer, file.embedded.data() + file.position, done);
      file.position += done;
    }
    if (read) *read = done;
    return S_OK;
  }
  std::uint64_t extentStart = 0;  // the file offset of the extent's first byte
  for (const Extent& extent : file.extents) {
    if (done == bytes || file.position >= file.size) break;
    // Cut at the file's size, so the unused end of a last extent is not handed out.
    const std::uint64_t extentEnd = std::min(extentStart + extent.bytes, file.size);
    while (done < bytes && file.position >= extentStart && file.position < extentEnd) {
      const std::uint64_t take = std::min<std::uint64_t>(bytes - done, extentEnd - file.position);
      if (extent.sector == kUnrecorded) {
        std::memset(buffer + done, 0, static_cast<std::size_t>(take));
      } else {
        const std::uint64_t offset = extent.sector * ISO_BLOCKSIZE + (file.position - extentStart);
        // pread takes its own offset, so several open files can share the image descriptor without
        // moving each other's position.
        const ssize_t got = ::pread(m_imageFd, buffer + done, static_cast<std::size_t>(take), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // The bytes copied so far are reported along with the failure, and the position has moved
        // past them.
        if (got <= 0) {  // the image ends before the file
          if (read) *read = done;
          return E_FAIL;
        }
        done += static_cast<ULONG>(got);
        file.position += static_cast<std::uint64_t>(got);
        continue;
      }
      done += static_cast<ULONG>(take);
      file.position += take;
    }
    extentStart += extent.bytes;
  }
  if (read) *read = done;
  return S_OK;
}

// Both pointers may be null, and *value is set to 0 in every case. The caller frees the label, as
// COM asks for strings handed out.
HRESULT CDiscControl::GetVolumeLabel(BSTR* label, ULONG* value) {
  if (label) *label = nullptr;
  if (value) *value = 0;
  if (m_root.empty()) return E_FAIL;
  if (label) *label = SysAllocStringFromUtf8(m_label);
  return S_OK;
}
