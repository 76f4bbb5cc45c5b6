#pragma once
// The DVD-Video image of an authored disc written in one pass: the file
// system (ISO 9660 bridged with UDF 1.02, `CFileSystemImage`) naming
// VIDEO_TS and its files, the manager's and title set's information files
// with their backups, and the title VOB (the parts one after the other,
// cut into files of at most 524,032 sectors), each part copied to its
// place with its NAV packs filled. The image is written under a passing
// name beside the final one and renamed when whole, so a failure or a stop
// leaves nothing under the final name.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/authoring/dvd_title_set.h"

struct SDvdImageInput {
  std::string imagePath;
  std::string label;                   // as the ISO 9660 volume takes it
  std::vector<std::string> partPaths;  // in title VOB order
  const CDvdTitleSet* titleSet = nullptr;
  // The manager's menu (VIDEO_TS.VOB, its pages from `menuPaths`); null
  // for none.
  const SDvdManagerMenu* menu = nullptr;
  std::vector<std::string> menuPaths;
};

class CDvdImageWriter {
 public:
  static constexpr std::uint32_t kVobFileSectors = 524032;

  using ProgressSink = std::function<void(int percent)>;

  // Writes the image; the percents go to `progress` as the parts are
  // copied, `finishing` is called when the copy is done and the
  // information files and the file system follow. False with the reason in
  // `error` (the passing file removed). `stop` is looked at before each
  // block of the copy.
  bool Write(const SDvdImageInput& input, const std::atomic<bool>* stop, const ProgressSink& progress,
             const std::function<void()>& finishing, std::string* error);

  // After Write: where each file went (name, first sector, bytes).
  struct SPlacedFile {
    std::string name;
    std::uint32_t firstSector = 0;
    std::uint64_t bytes = 0;
  };
  const std::vector<SPlacedFile>& Files() const { return m_files; }

 private:
  std::vector<SPlacedFile> m_files;
};
