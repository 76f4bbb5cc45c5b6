#pragma once
// CVobPartWriter: one file of a DVD-Video copy in a VIDEO_TS folder (an
// IFO, a backup, a menu VOB or a title set's title VOB). A title VOB is cut
// into parts VTS_nn_1.VOB .. VTS_nn_9.VOB of at most the part limit each
// (1,073,217,536 bytes). Writes in order append; a write at an earlier
// offset changes the parts in place.
//
// With a transcoder and two different sizes, writes go through a queue of
// four items to the writer's own thread, which tells the transcoder the
// dropped streams of each title, shrinks the buffers (whole VOBUs of a
// title up to eight at a time, which the transcoder codes side by side),
// appends them, and tells the IFO model where each item began in the new
// file (and, after the last, where the file ends). Finish drains the queue and joins the
// thread before anything reads the file back.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "idl/wistane.h"
#include "libs/copyengine/util/bounded_queue.h"
#include "platform/com/com_ptr.h"

class CIfoFile;

class CVobPartWriter {
 public:
  static constexpr std::uint64_t kPartLimit = 0x3FF80000u;  // 524,032 sectors
  static constexpr int kMaxParts = 9;
  enum Kind { kVob = 0, kIfo = 1, kBackup = 2 };

  // `partLimit` other than the disc's is for tests that cross parts with
  // megabytes instead of gigabytes.
  explicit CVobPartWriter(std::uint64_t partLimit = kPartLimit) : partLimit_(partLimit) {}
  CVobPartWriter(const CVobPartWriter&) = delete;
  CVobPartWriter& operator=(const CVobPartWriter&) = delete;
  ~CVobPartWriter() { Close(false); }

  // Creates "<base>/VIDEO_TS/" and the file's first part; false when the
  // writer is already open or the file cannot be made.
  bool Open(const std::string& baseFolder, int titleSetNumber, bool isMenu, Kind kind,
            IWistaneTranscoder* transcoder = nullptr, CIfoFile* ifoModel = nullptr);
  void SetSizes(std::uint64_t sourceBytes, std::uint64_t targetBytes);
  void SetPreview(bool enabled, HWND window);
  bool IsOpen() const { return partNumber_ != 0; }
  // Bytes accepted: fewer than asked when a part cannot be made, a write
  // fails, or the data would need a tenth part.
  // `titleTag`: the number within its title set of a title that begins
  // with this buffer, else 0.
  std::uint32_t Write(std::uint64_t offset, std::uint32_t bytes, const std::uint8_t* buffer, int titleTag = 0);
  // Ends transcoding: the queue drained, the thread joined, the
  // transcoder released; later writes go straight to the files.
  void Finish();
  // True once an append of the transcoding thread wrote less than given.
  bool Failed() const { return failed_.load(); }
  // Bytes read back from the written parts (0 past their end).
  std::uint32_t ReadBack(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer);
  // Closes every part; deletes each unless `keep` and the part holds data.
  // False when a close failed (the data may not be on the disk).
  bool Close(bool keep);

  std::uint64_t Size() const { return ends_[static_cast<std::size_t>(partNumber_)]; }
  int PartCount() const { return partNumber_; }
  const std::string& PartPath(int part) const { return paths_[static_cast<std::size_t>(part - 1)]; }
  const std::string& Folder() const { return folder_; }

 private:
  struct QueueItem {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t bytes = 0;
    int titleTag = 0;
  };
  std::uint32_t Append(std::uint32_t bytes, const std::uint8_t* buffer);
  bool OpenPart(int part);
  bool Transcoding() const { return thread_.joinable() && sourceBytes_ != 0 && targetBytes_ != 0 && sourceBytes_ != targetBytes_; }
  void WorkerThread();
  // Tells the transcoder new sizes and the streams a title drops.
  void PrepareTranscoder(int titleTag);
  // Shrinks the buffers in place; the bytes each now holds.
  std::vector<std::uint32_t> TranscodeBatch(std::vector<std::unique_ptr<QueueItem>>& batch);

  std::uint64_t partLimit_;
  std::array<int, kMaxParts> fds_{-1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::uint64_t, kMaxParts + 1> ends_{};
  std::array<std::string, kMaxParts> paths_;
  std::string folder_;
  int partNumber_ = 0;
  int titleSetNumber_ = 0;
  bool isMenu_ = false;
  Kind kind_ = kVob;

  CComPtr<IWistaneTranscoder> transcoder_;
  CIfoFile* ifoModel_ = nullptr;
  std::unique_ptr<CBoundedQueue> queue_;
  std::thread thread_;
  // The worker's buffer for a batch of several VOBUs handed over in one
  // call, kept for the next batch.
  std::vector<std::uint8_t> joined_;
  std::uint64_t sourceBytes_ = 0;
  std::uint64_t targetBytes_ = 0;
  bool sizesChanged_ = false;
  bool previewEnabled_ = false;
  HWND previewWindow_ = nullptr;
  std::atomic<bool> failed_{false};
};
