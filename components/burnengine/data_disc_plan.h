#pragma once
// DataDiscPlan: what a data disc (or the data part of a mixed-mode or
// enhanced CD) is to hold, gathered by the engine's add calls, and its
// building into a libisofs image: the folders and files, their date, the
// El Torito boot image and the file systems.

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct Iso_Image;
struct iso_write_opts;

struct DataDiscEntry {
  bool folder = false;
  std::string discPath;    // "/a/b.txt"
  std::string sourcePath;  // files only
};

struct DataDiscBoot {
  std::string imagePath;
  std::string message;  // the validation entry's id string (up to 24 bytes)
  int emulation = 0;    // 0 none, 1-3 floppy 1.2/1.44/2.88 MB, 4 hard disk
  int loadSegment = 0;
  int sectorCount = 0;
};

struct DataDiscPlan {
  std::string volumeName;
  std::string workFolder = "/tmp/";  // generated files; ends in a separator
  std::uint32_t fileSystem = 0x3;  // kTallyraIso9660 | kTallyraJoliet
  std::optional<std::time_t> date;  // the written entries' date; none: their own
  std::vector<DataDiscEntry> entries;
  std::optional<DataDiscBoot> boot;
  // Source files are read in large pieces by the engine's own streams;
  // false leaves the reading to libisofs's local file streams (the same
  // image bytes, block by block).
  bool bufferedReads = true;
};

// A disc path's parts, split at slashes and backslashes (the separators of
// the disc paths the engine is given; the callers replace either in a
// source's own name).
std::vector<std::string> PathParts(const std::string& path);
// The disc path with "/" between its parts and before the first ("/a/b.txt").
std::string SlashDiscPath(const std::string& path);

// The size a floppy emulation's image must have (0 for other emulations).
std::int64_t BootFloppyBytes(int emulation);

// What libisofs's writer met reading a plan's source files (with buffered
// reads): set when a file could not be opened or read, or its size had
// changed since it was added. libisofs itself only reports these and goes on
// (zeros in place of the file, or the file cut or padded), which would give
// a disc that looks written but does not hold the files.
struct SourceReadProblems {
  std::atomic<bool> failed{false};
  // Records a file that failed (the first one is kept for the reason).
  void Failed(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_firstPath.empty()) m_firstPath = path;
    failed.store(true);
  }
  // The first file that failed, empty when none did.
  std::string FirstPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firstPath;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_firstPath;
};

// Source files whose contents libisofs's writer leaves to its reader: in
// the writer's output each block of such a file is a marker naming the file
// and the block, which the reader replaces with the file's own bytes (an
// image file is then filled by the kernel, not through libisofs's ring).
// Filled while the image is built, read-only once libisofs writes.
struct FileMarkers {
  static constexpr std::size_t kTagBytes = 16;
  // A marker block: the tag, the file's number and the block's number in
  // the file (little-endian), zeros after.
  std::array<std::uint8_t, kTagBytes> tag{};  // random, one for each image
  std::vector<std::string> paths;              // by file number
  std::vector<std::int64_t> sizes;             // the sizes the image was laid out with

  FileMarkers();
  // The file and block a 2048-byte block of the writer's output stands
  // for; false for libisofs's own blocks.
  bool Match(const std::uint8_t* block, std::uint32_t* file, std::uint32_t* index) const;
};

// Adds the plan's folders, files and boot image to `image` (a file of an
// imported session at the same place is replaced). False with a reason in
// `error` when a source cannot be read, a path is not valid, or two files
// of the plan are for one place. `needsLevel3`, when
// given, is set from the same look at the sources as
// DataDiscPlanNeedsLevel3 gives, so no file is looked at twice.
// `problems`, when given, collects the troubles of reading the files later.
// `markers`, when given (with buffered reads), makes the files' streams give
// marker blocks instead of their contents and lists the files in it.
bool ApplyDataDiscPlan(const DataDiscPlan& plan, Iso_Image* image, std::string* error,
                       bool* needsLevel3 = nullptr, const std::shared_ptr<SourceReadProblems>& problems = nullptr,
                       FileMarkers* markers = nullptr);
// The image options of the plan's file systems (ISO 9660, Joliet, Rock
// Ridge); the caller frees them with iso_write_opts_free.
iso_write_opts* MakeDataDiscWriteOpts(const DataDiscPlan& plan, bool needsLevel3);
// True when a file of the plan is 4 GiB or larger (needs ISO level 3).
bool DataDiscPlanNeedsLevel3(const DataDiscPlan& plan);

// libisofs and libburn set up once for the process.
void EnsureBurnLibraries();
