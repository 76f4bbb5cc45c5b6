#include "components/burnengine/data_disc_plan.h"

#include "components/burnengine/burn_libraries.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>

// Splits "/a/b/c" into its non-empty parts, at backslashes too (the
// separator of the callers' disc paths).
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string SlashDiscPath(const std::string& path) {
  std::string out;
  for (const std::string& part : PathParts(path)) out += "/" + part;
  return out.empty() ? "/" : out;
}

namespace {

constexpr const char* kBootImageName = "/boot.img";
constexpr const char* kBootCatalogName = "/boot.cat";


// The folder of the parts (made when missing); null when a file is in the way.
IsoDir* EnsureFolder(IsoImage* image, const std::vector<std::string>& parts, std::size_t count,
                     const std::optional<std::time_t>& date) {
  IsoDir* dir = iso_image_get_root(image);
  for (std::size_t index = 0; index < count; ++index) {
    IsoNode* node = nullptr;
    if (iso_dir_get_node(dir, parts[index].c_str(), &node) == 1) {
      if (iso_node_get_type(node) != LIBISO_DIR) return nullptr;
      dir = reinterpret_cast<IsoDir*>(node);
      continue;
    }
    IsoDir* made = nullptr;
    if (iso_tree_add_new_dir(dir, parts[index].c_str(), &made) < 0) return nullptr;
    iso_node_set_permissions(reinterpret_cast<IsoNode*>(made), 0555);
    const std::time_t when = date.value_or(std::time(nullptr));
    iso_node_set_mtime(reinterpret_cast<IsoNode*>(made), when);
    iso_node_set_atime(reinterpret_cast<IsoNode*>(made), when);
    iso_node_set_ctime(reinterpret_cast<IsoNode*>(made), when);
    dir = made;
  }
  return dir;
}

// A plan's source files as libisofs streams that read their file in large
// pieces. libisofs asks a stream for one 2048-byte block at a time; its own
// local file streams pass each request on as one read() call, which for a
// large tree is most of the writer's time. These answer from a buffer
// filled by reads of up to kReadBytes, and otherwise behave as libisofs's
// local file streams do: the same file system, device and inode identity
// (so files are ordered, shared and numbered in the image as before), the
// size from the plan's look at the file, and a changed size reported at
// open as libisofs reports it (2 grown: truncated; 3 shrunk: padded).
constexpr std::size_t kReadBytes = 1 << 20;
// The identity libisofs gives its local file system.
constexpr unsigned int kLocalFileSystemId = 1;

// The read buffer the streams of one image share: libisofs's writer reads
// its files one after the other, so one buffer serves them all; a stream
// opened while another holds it makes its own.
struct SharedReadBuffer {
  std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[kReadBytes]};
  std::atomic<bool> taken{false};
  std::shared_ptr<SourceReadProblems> problems;  // may be null
  void Failed(const std::string& path) {
    if (problems != nullptr) problems->Failed(path);
  }
};

struct FileStreamData {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::shared_ptr<SharedReadBuffer> shared;
  int fd = -1;
  std::uint8_t* buffer = nullptr;
  std::unique_ptr<std::uint8_t[]> own;  // when the shared buffer was taken
  std::size_t capacity = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool atEnd = false;
  // Marker blocks instead of the contents (the file's number in `markers`).
  const FileMarkers* markers = nullptr;
  std::uint32_t number = 0;
  bool markerOpen = false;
  std::uint64_t position = 0;
};

// libisofs's stream record as its header lays it out for C (C++ sees the
// type only by name, its first member being called `class`).
struct StreamRecord {
  IsoStreamIface* iface;
  int refcount;
  void* data;
};

FileStreamData* DataOf(IsoStream* stream) {
  return static_cast<FileStreamData*>(reinterpret_cast<StreamRecord*>(stream)->data);
}

void ReleaseBuffer(FileStreamData* data) {
  if (data->buffer != nullptr && data->own == nullptr) data->shared->taken.store(false);
  data->own.reset();
  data->buffer = nullptr;
}

// Opening a stream of marker blocks: only the size is looked at, as the
// reader opens the file itself when it copies it.
int MarkerStreamOpen(FileStreamData* data) {
  if (data->markerOpen) return ISO_FILE_ALREADY_OPENED;
  struct stat info{};
  if (::stat(data->path.c_str(), &info) != 0) {
    data->shared->Failed(data->path);
    return errno == EACCES ? ISO_FILE_ACCESS_DENIED : ISO_FILE_ERROR;
  }
  data->markerOpen = true;
  data->position = 0;
  if (info.st_size == data->size) return ISO_SUCCESS;
  data->shared->Failed(data->path);
  return data->size > info.st_size ? 3 : 2;
}

// The file's blocks as markers: whole 2048-byte blocks up to the file's
// last one (libisofs asks for no more than the blocks it laid out). Only
// the markers' own bytes are set: the rest of a marker block is replaced
// with the file's bytes, never written as it is.
int MarkerStreamRead(FileStreamData* data, std::uint8_t* buffer, std::size_t count) {
  const std::uint64_t blocks = (static_cast<std::uint64_t>(data->size) + 2047) / 2048;
  const std::uint64_t length = blocks * 2048;
  if (data->position >= length) return 0;
  const std::size_t give =
      static_cast<std::size_t>(std::min<std::uint64_t>({count, length - data->position, std::uint64_t{1} << 30}));
  std::uint8_t header[FileMarkers::kTagBytes + 8];
  std::memcpy(header, data->markers->tag.data(), FileMarkers::kTagBytes);
  for (std::size_t done = 0; done < give;) {
    const std::uint64_t at = data->position + done;
    const std::uint32_t block = static_cast<std::uint32_t>(at / 2048);
    const std::size_t inBlock = static_cast<std::size_t>(at % 2048);
    const std::size_t span = std::min<std::size_t>(give - done, 2048 - inBlock);
    for (int byte = 0; byte < 4; ++byte) {
      header[FileMarkers::kTagBytes + byte] = static_cast<std::uint8_t>(data->number >> (8 * byte));
      header[FileMarkers::kTagBytes + 4 + byte] = static_cast<std::uint8_t>(block >> (8 * byte));
    }
    if (inBlock < sizeof header) {
      std::memcpy(buffer + done, header + inBlock, std::min(span, sizeof header - inBlock));
    }
    done += span;
  }
  data->position += give;
  return static_cast<int>(give);
}

int FileStreamOpen(IsoStream* stream) {
  FileStreamData* data = DataOf(stream);
  if (data->markers != nullptr) return MarkerStreamOpen(data);
  if (data->fd >= 0) return ISO_FILE_ALREADY_OPENED;
  const int fd = ::open(data->path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    data->shared->Failed(data->path);
    return errno == EACCES ? ISO_FILE_ACCESS_DENIED : ISO_FILE_ERROR;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    data->shared->Failed(data->path);
    return ISO_FILE_ERROR;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  data->fd = fd;
  data->begin = data->end = 0;
  data->atEnd = false;
  // A small file needs no more than its own size (and a block to see its end).
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<off_t>(std::max<off_t>(info.st_size, 0) + 2048, kReadBytes));
  bool expected = false;
  if (data->shared->taken.compare_exchange_strong(expected, true)) {
    data->buffer = data->shared->bytes.get();
    data->capacity = wanted;
  } else {
    data->own.reset(new std::uint8_t[wanted]);
    data->buffer = data->own.get();
    data->capacity = wanted;
  }
  if (info.st_size == data->size) return ISO_SUCCESS;
  data->shared->Failed(data->path);
  return data->size > info.st_size ? 3 : 2;
}

int FileStreamClose(IsoStream* stream) {
  FileStreamData* data = DataOf(stream);
  if (data->markers != nullptr) {
    if (!data->markerOpen) return ISO_FILE_NOT_OPENED;
    data->markerOpen = false;
    return ISO_SUCCESS;
  }
  if (data->fd < 0) return ISO_FILE_NOT_OPENED;
  ::close(data->fd);
  data->fd = -1;
  ReleaseBuffer(data);
  return ISO_SUCCESS;
}

off_t FileStreamSize(IsoStream* stream) { return DataOf(stream)->size; }

int FileStreamRead(IsoStream* stream, void* buffer, std::size_t count) {
  FileStreamData* data = DataOf(stream);
  if (buffer == nullptr) return ISO_NULL_POINTER;
  if (data->markers != nullptr) {
    if (!data->markerOpen) return ISO_FILE_NOT_OPENED;
    return MarkerStreamRead(data, static_cast<std::uint8_t*>(buffer), count);
  }
  if (data->fd < 0) return ISO_FILE_NOT_OPENED;
  if (data->begin == data->end) {
    if (data->atEnd) return 0;
    ssize_t got = 0;
    do {
      got = ::read(data->fd, data->buffer, data->capacity);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      data->shared->Failed(data->path);
      return ISO_FILE_READ_ERROR;
    }
    if (got == 0) {
      data->atEnd = true;
      return 0;
    }
    data->begin = 0;
    data->end = static_cast<std::size_t>(got);
  }
  const std::size_t give = std::min({count, data->end - data->begin, static_cast<std::size_t>(1) << 30});
  std::memcpy(buffer, data->buffer + data->begin, give);
  data->begin += give;
  return static_cast<int>(give);
}

int FileStreamRepeatable(IsoStream*) { return 1; }

void FileStreamId(IsoStream* stream, unsigned int* fileSystem, dev_t* device, ino_t* inode) {
  *fileSystem = kLocalFileSystemId;
  *device = DataOf(stream)->device;
  *inode = DataOf(stream)->inode;
}

void FileStreamFree(IsoStream* stream) {
  FileStreamData* data = DataOf(stream);
  if (data->fd >= 0) ::close(data->fd);
  ReleaseBuffer(data);
  delete data;
}

int FileStreamUpdateSize(IsoStream* stream) {
  struct stat info{};
  if (::stat(DataOf(stream)->path.c_str(), &info) != 0) return ISO_FILE_ERROR;
  DataOf(stream)->size = info.st_size;
  return ISO_SUCCESS;
}

IsoStream* FileStreamInput(IsoStream*, int) { return nullptr; }

// As libisofs's own streams compare: by identity, then size.
int FileStreamCompare(IsoStream* first, IsoStream* second) { return iso_stream_cmp_ino(first, second, 1); }

int FileStreamClone(IsoStream*, IsoStream**, int) { return ISO_STREAM_NO_CLONE; }

IsoStreamIface kFileStreamClass = {4,
                                   {'u', 's', 'e', 'r'},
                                   FileStreamOpen,
                                   FileStreamClose,
                                   FileStreamSize,
                                   FileStreamRead,
                                   FileStreamRepeatable,
                                   FileStreamId,
                                   FileStreamFree,
                                   FileStreamUpdateSize,
                                   FileStreamInput,
                                   FileStreamCompare,
                                   FileStreamClone};

// A stream over the regular file at `path` as `info` describes it; the
// caller's node takes the reference.
// With `markers`, the stream gives marker blocks and the file is listed
// there.
IsoStream* NewFileStream(const std::string& path, const struct stat& info,
                         const std::shared_ptr<SharedReadBuffer>& shared, FileMarkers* markers) {
  auto* data = new FileStreamData;
  data->path = path;
  data->device = info.st_dev;
  data->inode = info.st_ino;
  data->size = info.st_size;
  data->shared = shared;
  if (markers != nullptr) {
    data->markers = markers;
    data->number = static_cast<std::uint32_t>(markers->paths.size());
    markers->paths.push_back(path);
    markers->sizes.push_back(info.st_size);
  }
  // libisofs frees the record with free() when its last reference goes.
  auto* record = static_cast<StreamRecord*>(std::malloc(sizeof(StreamRecord)));
  if (record == nullptr) {
    delete data;
    return nullptr;
  }
  record->iface = &kFileStreamClass;
  record->refcount = 1;
  record->data = data;
  return reinterpret_cast<IsoStream*>(record);
}

void SetDate(IsoNode* node, const std::optional<std::time_t>& date) {
  if (!date) return;
  iso_node_set_mtime(node, *date);
  iso_node_set_atime(node, *date);
  iso_node_set_ctime(node, *date);
}

bool AddBoot(const DataDiscBoot& boot, IsoImage* image, std::string* error) {
  IsoNode* node = nullptr;
  if (iso_tree_add_new_node(image, iso_image_get_root(image), kBootImageName + 1, boot.imagePath.c_str(),
                            &node) < 0) {
    *error = "boot image cannot be read: " + boot.imagePath;
    return false;
  }
  // The image is written for the boot record but listed in no directory.
  iso_node_set_hidden(node, LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET | LIBISO_HIDE_BUT_WRITE);
  enum eltorito_boot_media_type type = ELTORITO_NO_EMUL;
  if (boot.emulation >= 1 && boot.emulation <= 3) type = ELTORITO_FLOPPY_EMUL;
  if (boot.emulation == 4) type = ELTORITO_HARD_DISC_EMUL;
  ElToritoBootImage* record = nullptr;
  const int made = iso_image_set_boot_image(image, kBootImageName, type, kBootCatalogName, &record);
  if (made < 0) {
    *error = std::string("boot image refused: ") + iso_error_to_msg(made);
    return false;
  }
  iso_image_set_boot_catalog_hidden(image, LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_JOLIET);
  if (type == ELTORITO_NO_EMUL) {
    el_torito_set_load_seg(record, static_cast<short>(boot.loadSegment));
    el_torito_set_load_size(record, static_cast<short>(boot.sectorCount > 0 ? boot.sectorCount : 4));
  }
  std::uint8_t id[28] = {};
  std::memcpy(id, boot.message.data(), std::min<std::size_t>(boot.message.size(), 24));
  el_torito_set_id_string(record, id);
  return true;
}

}  // namespace

FileMarkers::FileMarkers() {
  std::random_device random;
  for (std::size_t at = 0; at < kTagBytes; at += 4) {
    const std::uint32_t value = random();
    for (std::size_t byte = 0; byte < 4; ++byte) tag[at + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
  }
}

bool FileMarkers::Match(const std::uint8_t* block, std::uint32_t* file, std::uint32_t* index) const {
  if (std::memcmp(block, tag.data(), kTagBytes) != 0) return false;
  std::uint32_t number = 0, at = 0;
  for (int byte = 3; byte >= 0; --byte) {
    number = (number << 8) | block[kTagBytes + byte];
    at = (at << 8) | block[kTagBytes + 4 + byte];
  }
  if (number >= paths.size()) return false;
  *file = number;
  *index = at;
  return true;
}

void EnsureBurnLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    char message[1024] = {};
    if (isoburn_initialize(message, 0) <= 0) {
      std::fprintf(stderr, "burn engine: libraries cannot start: %s\n", message);
      return;
    }
    // The engine reports through its status; the libraries speak only
    // when CORVALA_BURN_TRACE is set.
    const char* print = std::getenv("CORVALA_BURN_TRACE") ? "DEBUG" : "NEVER";
    isoburn_set_msgs_submit(nullptr, nullptr, 0, 0);
    burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>(print),
                             const_cast<char*>("corvala burn: "));
    iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>(print),
                            const_cast<char*>("corvala iso: "));
    // No burn_set_signal_handling(): the libraries install no handler of
    // their own, and every mode of that call changes the whole process's
    // signals (mode 2 ignores SIGTERM, SIGINT and even SIGSEGV, which took
    // the program's own end handling and hid crashes).
  });
}

std::int64_t BootFloppyBytes(int emulation) {
  switch (emulation) {
    case 1: return 1228800;
    case 2: return 1474560;
    case 3: return 2949120;
    default: return 0;
  }
}

bool ApplyDataDiscPlan(const DataDiscPlan& plan, IsoImage* image, std::string* error, bool* needsLevel3,
                       const std::shared_ptr<SourceReadProblems>& problems, FileMarkers* markers) {
  if (needsLevel3 != nullptr) *needsLevel3 = false;
  iso_tree_set_follow_symlinks(image, 1);
  iso_tree_set_ignore_hidden(image, 0);
  iso_tree_set_replace_mode(image, ISO_REPLACE_ALWAYS);
  SetDate(reinterpret_cast<IsoNode*>(iso_image_get_root(image)), plan.date);
  std::shared_ptr<SharedReadBuffer> shared;
  std::set<std::string> placed;  // the files' places, "/a/b.txt"
  for (const DataDiscEntry& entry : plan.entries) {
    const std::vector<std::string> parts = PathParts(entry.discPath);
    if (parts.empty()) {
      *error = "empty disc path";
      return false;
    }
    if (entry.folder) {
      if (EnsureFolder(image, parts, parts.size(), plan.date) == nullptr) {
        *error = "folder cannot be made: " + entry.discPath;
        return false;
      }
      continue;
    }
    IsoDir* parent = EnsureFolder(image, parts, parts.size() - 1, plan.date);
    if (parent == nullptr) {
      *error = "folder cannot be made for " + entry.discPath;
      return false;
    }
    // A file of an imported session is replaced by the plan's new version;
    // two files of the plan for one place would lose the first one.
    std::string place;
    for (const std::string& part : parts) place += "/" + part;
    if (!placed.insert(place).second) {
      *error = "two files for one place on the disc: " + place;
      return false;
    }
    IsoNode* old = nullptr;
    if (iso_dir_get_node(parent, parts.back().c_str(), &old) == 1) {
      // A folder there would go with everything in it.
      if (iso_node_get_type(old) == LIBISO_DIR) {
        *error = "a file and a folder for one place on the disc: " + place;
        return false;
      }
      iso_node_remove(old);
    }
    struct stat info{};
    if (::stat(entry.sourcePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(entry.sourcePath.c_str(), R_OK) != 0) {
      *error = "source cannot be read: " + entry.sourcePath;
      return false;
    }
    if (needsLevel3 != nullptr && static_cast<std::uint64_t>(info.st_size) >= 0xFFFFFFFFull) *needsLevel3 = true;
    IsoNode* node = nullptr;
    int added = 0;
    if (plan.bufferedReads) {
      // The node libisofs would make from the file, over a stream that
      // reads it in large pieces.
      if (shared == nullptr) {
        shared = std::make_shared<SharedReadBuffer>();
        shared->problems = problems;
      }
      IsoStream* stream = NewFileStream(entry.sourcePath, info, shared, markers);
      IsoFile* file = nullptr;
      added = stream == nullptr ? ISO_OUT_OF_MEM : iso_tree_add_new_file(parent, parts.back().c_str(), stream, &file);
      if (added < 0 && stream != nullptr) iso_stream_unref(stream);
      if (added >= 0) {
        node = reinterpret_cast<IsoNode*>(file);
        iso_node_set_uid(node, info.st_uid);
        iso_node_set_gid(node, info.st_gid);
        iso_node_set_atime(node, info.st_atime);
        iso_node_set_mtime(node, info.st_mtime);
        iso_node_set_ctime(node, info.st_ctime);
      }
    } else {
      added = iso_tree_add_new_node(image, parent, parts.back().c_str(), entry.sourcePath.c_str(), &node);
    }
    if (added < 0) {
      *error = "source cannot be added: " + entry.sourcePath;
      return false;
    }
    iso_node_set_permissions(node, 0444);
    SetDate(node, plan.date);
  }
  if (plan.boot && !AddBoot(*plan.boot, image, error)) return false;
  return true;
}

bool DataDiscPlanNeedsLevel3(const DataDiscPlan& plan) {
  std::error_code code;
  for (const DataDiscEntry& entry : plan.entries) {
    if (!entry.folder && std::filesystem::file_size(entry.sourcePath, code) >= 0xFFFFFFFFull) return true;
  }
  return false;
}

iso_write_opts* MakeDataDiscWriteOpts(const DataDiscPlan& plan, bool needsLevel3) {
  IsoWriteOpts* opts = nullptr;
  if (iso_write_opts_new(&opts, 0) < 0) return nullptr;
  iso_write_opts_set_iso_level(opts, needsLevel3 ? 3 : 1);
  iso_write_opts_set_rockridge(opts, 1);
  iso_write_opts_set_joliet(opts, (plan.fileSystem & 0x2) != 0 ? 1 : 0);
  // Without these libisofs leaves every node whose Joliet path passes 240
  // characters out of the Joliet tree (readers that use Joliet lose those
  // files) and cuts names at 64 characters; the readers of today take both.
  iso_write_opts_set_joliet_longer_paths(opts, 1);
  iso_write_opts_set_joliet_long_names(opts, 1);
  iso_write_opts_set_always_gmt(opts, 1);
  if (plan.date) {
    // A chosen date is the volume's too, so the same plan gives the same image.
    char uuid[17] = {};
    iso_write_opts_set_pvd_times(opts, *plan.date, *plan.date, 0, *plan.date, uuid);
  }
  // A deeper ring buffer between libisofs's writer thread and the reader
  // keeps the file reads streaming (16 MB).
  iso_write_opts_set_fifo_size(opts, 8192);
  return opts;
}
