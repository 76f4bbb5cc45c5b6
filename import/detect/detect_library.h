#pragma once
// What media detection asks of the media library, and its form over the
// library object.
//
// The scan worker calls FindMedia, BeginAddBatch, AddMedia, AddMediaList,
// RemakeQueuedThumbnails, SetHidden, SetThumbnailGeometry, CompareWithDisk, RefreshChangedMedia and
// RemoveMediaOfGoneFile on its own thread; the change handlers of the
// manager call GetMediaPath, RemoveMedia and RenameMediaFile on the UI
// thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/detect/media_scan_settings.h"

class CMediaLibrary;
class CPathIndex;

class IDetectLibrary {
 public:
  virtual ~IDetectLibrary() = default;
  // The media index of a path, -1 when the library does not hold it.
  virtual std::int32_t FindMedia(const std::string& path) = 0;
  // Opens an add batch without film roll, location or people values.
  virtual void BeginAddBatch() = 0;
  // Adds a file with the import minimums applied: the media index, -1 when
  // refused (below the minimums, lock time-out, ...), -2 when the file is
  // not a media file. With lookUpFirst a path the library holds gives its
  // index at once.
  virtual int AddMedia(const std::string& path, bool lookUpFirst) = 0;
  // What AddMediaList asks before each file and tells after it.
  enum class AddStep { kAdd, kSkip, kStop };
  struct AddListSteps {
    // Before the file paths[k] is stored: add it, pass over it, or end the
    // list there. It may wait (a paused scan). Null: add every file.
    std::function<AddStep(std::size_t k)> before;
    // Once paths[k] was added or refused, with what AddMedia would give.
    std::function<void(std::size_t k, int result)> after;
    // As AddMedia's lookUpFirst: false when the caller looked the paths up
    // already (the walk of an import scan).
    bool lookUpFirst = true;
  };
  // Adds the files in order as AddMedia(path, steps.lookUpFirst) would, one
  // after the other, asking and telling the caller around each one on the
  // calling thread. The library object reads the files and makes their
  // thumbnails on every processor ahead of the records.
  virtual void AddMediaList(const std::vector<std::string>& paths, const AddListSteps& steps);
  // Makes the thumbnails the library queued for records it got back from
  // its backup (whose thumbnails had gone since), the way AddMediaList makes
  // those of new files, asking `steps.before` before each record (k counts
  // the queued records); the number made. None by default.
  virtual int RemakeQueuedThumbnails(const AddListSteps& steps);
  // Marks a media hidden.
  virtual void SetHidden(std::int32_t mediaIndex) = 0;
  // Reads the record of a path again from its file when the file changed
  // since the record was made (another size or time of last change: a file
  // replaced or written over); true when it was read again. New content
  // that the reader of its name cannot read (the import would refuse the
  // file) removes the media instead; true when it was removed.
  virtual bool RefreshChangedMedia(const std::string& path);
  // Removes the media of a path whose file is not there (any more); the
  // look and the removal are one step, so that a record renamed meanwhile
  // stays. True when a media was removed.
  virtual bool RemoveMediaOfGoneFile(const std::string& path);
  // Stores the import minimums that AddMedia applies.
  virtual void SetThumbnailGeometry(const MediaScanLimits& limits) = 0;
  // Merges the library's paths with the files found on disk: `missing`
  // gets the media under the watched folders whose files were not found,
  // `found` the paths on disk that the library lacks. False when the
  // library could not be read (nothing is then reported).
  virtual bool CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                               std::vector<std::int32_t>& missing, std::vector<std::string>& found) = 0;
  // The file of a media, none when there is no such media (or the library
  // stayed busy).
  virtual std::optional<std::string> GetMediaPath(std::int32_t id) = 0;
  // Removes a media with its thumbnails and tree entries; the file stays.
  virtual bool RemoveMedia(std::int32_t id) = 0;
  // Gives the media a new path without moving the file.
  virtual void RenameMediaFile(std::int32_t id, const std::string& newPath) = 0;
};

// The library object as media detection uses it. Reads of the worker
// thread run under the library's table lock.
class CMediaLibraryAccess : public IDetectLibrary {
 public:
  explicit CMediaLibraryAccess(CMediaLibrary& library) : m_library(library) {}

  std::int32_t FindMedia(const std::string& path) override;
  void BeginAddBatch() override;
  int AddMedia(const std::string& path, bool lookUpFirst) override;
  void AddMediaList(const std::vector<std::string>& paths, const AddListSteps& steps) override;
  int RemakeQueuedThumbnails(const AddListSteps& steps) override;
  void SetHidden(std::int32_t mediaIndex) override;
  bool RefreshChangedMedia(const std::string& path) override;
  bool RemoveMediaOfGoneFile(const std::string& path) override;
  void SetThumbnailGeometry(const MediaScanLimits& limits) override;
  bool CompareWithDisk(const CPathIndex& disk, const std::vector<std::string>& watchedFolders,
                       std::vector<std::int32_t>& missing, std::vector<std::string>& found) override;
  std::optional<std::string> GetMediaPath(std::int32_t id) override;
  bool RemoveMedia(std::int32_t id) override;
  void RenameMediaFile(std::int32_t id, const std::string& newPath) override;

 private:
  CMediaLibrary& m_library;
};
