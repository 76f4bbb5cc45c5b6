#include "libs/copyengine/dvdvideo/vob_part_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/copyengine/control/copy_helpers.h"
#include "dvdformat/packs/dvd_packs.h"
#include "dvdformat/ifo/ifo_file.h"

namespace {

constexpr std::size_t kQueueCapacity = 4;
// VOBUs handed to the transcoder in one call, which it codes side by side.
constexpr std::size_t kTranscodeBatch = 8;

}  // namespace

bool CVobPartWriter::Open(const std::string& baseFolder, int titleSetNumber, bool isMenu, Kind kind,
                          IWistaneTranscoder* transcoder, CIfoFile* ifoModel) {
  if (partNumber_ != 0) return false;
  folder_ = WithTrailingSeparator(baseFolder) + "VIDEO_TS/";
  if (!CreateDirectoryChain(folder_)) return false;
  char name[32];
  if (titleSetNumber != 0) {
    if (isMenu) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.VOB", titleSetNumber);
    } else if (kind == kIfo) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", titleSetNumber);
    } else if (kind == kBackup) {
      std::snprintf(name, sizeof name, "VTS_%02d_0.BUP", titleSetNumber);
    } else {
      std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", titleSetNumber);
    }
  } else {
    std::snprintf(name, sizeof name, "%s", isMenu ? "VIDEO_TS.VOB" : kind == kIfo ? "VIDEO_TS.IFO" : "VIDEO_TS.BUP");
  }
  paths_[0] = folder_ + name;
  const int fd = ::open(paths_[0].c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  fds_[0] = fd;
  ends_.fill(0);
  partNumber_ = 1;
  titleSetNumber_ = titleSetNumber;
  isMenu_ = isMenu;
  kind_ = kind;
  failed_.store(false);
  if (transcoder) {
    transcoder_ = transcoder;
    ifoModel_ = ifoModel;
    queue_ = std::make_unique<CBoundedQueue>(kQueueCapacity);
    thread_ = std::thread([this] { WorkerThread(); });
  }
  return true;
}

void CVobPartWriter::SetSizes(std::uint64_t sourceBytes, std::uint64_t targetBytes) {
  sourceBytes_ = sourceBytes;
  targetBytes_ = targetBytes;
  sizesChanged_ = true;
}

void CVobPartWriter::SetPreview(bool enabled, HWND window) {
  previewEnabled_ = enabled;
  previewWindow_ = window;
}

namespace {

// Whether `bytes` of whole packs are one VOBU: the first pack starts one
// and no other does.
bool IsOneVobu(const std::uint8_t* data, std::uint32_t bytes) {
  if (bytes < kDvdSector || bytes % kDvdSector != 0 || !StartsVobu(data)) return false;
  for (std::uint32_t at = kDvdSector; at < bytes; at += kDvdSector) {
    if (StartsVobu(data + at)) return false;
  }
  return true;
}

}  // namespace

void CVobPartWriter::PrepareTranscoder(int titleTag) {
  if (sizesChanged_) {
    transcoder_->Reset();
    CComPtr<IWistanePreview> preview;
    if (previewEnabled_ && SUCCEEDED(transcoder_.QueryInterface(preview))) {
      preview->SetPreviewWindow(previewWindow_);
      preview->EnablePreview(TRUE);
    }
    transcoder_->SetSizes(0, 0, sourceBytes_, targetBytes_);
    sizesChanged_ = false;
  }
  if (titleTag != 0 && ifoModel_) {
    // The streams the title drops, with their letterbox and pan-scan
    // substreams.
    transcoder_->ResetStreams();
    const int count = ifoModel_->GetDroppedStreamCount(isMenu_, titleTag);
    for (int ordinal = 1; ordinal <= count; ++ordinal) {
      std::uint8_t stream = 0, substream = 0, letterbox = 0xFF, panScan = 0xFF;
      if (!ifoModel_->GetDroppedStreamId(isMenu_, titleTag, ordinal, &stream, &substream, &letterbox, &panScan)) {
        continue;
      }
      transcoder_->DropStream(stream, substream);
      if (letterbox != 0xFF) transcoder_->DropStream(stream, letterbox);
      if (panScan != 0xFF) transcoder_->DropStream(stream, panScan);
    }
  }
}

std::vector<std::uint32_t> CVobPartWriter::TranscodeBatch(std::vector<std::unique_ptr<QueueItem>>& batch) {
  std::vector<std::uint32_t> sizes(batch.size(), 0);
  // A buffer the transcoder cannot shrink is written as it came.
  const auto one = [&](QueueItem& item) {
    ULONG bytes = item.bytes;
    if (FAILED(transcoder_->Transcode(item.data.get(), &bytes, isMenu_ ? TRUE : FALSE)) || bytes == 0 ||
        bytes > item.bytes) {
      bytes = item.bytes;
    }
    return static_cast<std::uint32_t>(bytes);
  };
  if (batch.size() == 1) {
    sizes[0] = one(*batch[0]);
    return sizes;
  }
  // Several VOBUs in one call: the transcoder codes them side by side.
  std::size_t total = 0;
  for (const auto& item : batch) total += item->bytes;
  // The joined buffer is the worker's own, kept from batch to batch: a
  // fresh one (megabytes) would be faulted in and cleared for every batch.
  std::vector<std::uint8_t>& joined = joined_;
  if (joined.size() < total) joined.resize(total);
  std::size_t at = 0;
  for (const auto& item : batch) {
    std::memcpy(joined.data() + at, item->data.get(), item->bytes);
    at += item->bytes;
  }
  ULONG bytes = static_cast<ULONG>(total);
  if (FAILED(transcoder_->Transcode(joined.data(), &bytes, isMenu_ ? TRUE : FALSE))) {
    // Refused untouched (the transcoder keeps nothing of a refused call):
    // each buffer is tried alone, as it would have been.
    for (std::size_t k = 0; k < batch.size(); ++k) sizes[k] = one(*batch[k]);
    return sizes;
  }
  // Each buffer's VOBU comes back starting at its NAV pack, in order.
  std::vector<std::size_t> starts;
  for (std::size_t sector = 0; (sector + 1) * kDvdSector <= bytes; ++sector) {
    if (StartsVobu(joined.data() + sector * kDvdSector)) starts.push_back(sector * kDvdSector);
  }
  if (bytes % kDvdSector != 0 || starts.size() != batch.size() || starts[0] != 0) {
    for (std::size_t k = 0; k < batch.size(); ++k) sizes[k] = batch[k]->bytes;  // as they came
    return sizes;
  }
  starts.push_back(bytes);
  for (std::size_t k = 0; k < batch.size(); ++k) {
    const std::size_t size = starts[k + 1] - starts[k];
    if (size == 0 || size > batch[k]->bytes) {
      sizes[k] = batch[k]->bytes;
      continue;
    }
    std::memcpy(batch[k]->data.get(), joined.data() + starts[k], size);
    sizes[k] = static_cast<std::uint32_t>(size);
  }
  return sizes;
}

void CVobPartWriter::WorkerThread() {
  std::uint32_t item = 0;
  std::uint64_t sectors = 0;
  std::unique_ptr<QueueItem> next;
  bool closed = false;
  while (true) {
    std::vector<std::unique_ptr<QueueItem>> batch;
    if (next) {
      batch.push_back(std::move(next));
    } else if (void* popped = closed ? nullptr : queue_->Pop()) {
      batch.emplace_back(static_cast<QueueItem*>(popped));
    } else {
      break;
    }
    PrepareTranscoder(batch[0]->titleTag);
    // Whole VOBUs of one title go to the transcoder together, up to a
    // batch: a buffer that begins a title (its streams to drop told first)
    // or is not one VOBU waits for the next call.
    if (IsOneVobu(batch[0]->data.get(), batch[0]->bytes)) {
      while (batch.size() < kTranscodeBatch && !closed) {
        void* popped = queue_->Pop();
        if (popped == nullptr) {
          closed = true;
          break;
        }
        std::unique_ptr<QueueItem> more(static_cast<QueueItem*>(popped));
        if (more->titleTag != 0 || sizesChanged_ || !IsOneVobu(more->data.get(), more->bytes)) {
          next = std::move(more);
          break;
        }
        batch.push_back(std::move(more));
      }
    }
    const std::vector<std::uint32_t> sizes = TranscodeBatch(batch);
    for (std::size_t k = 0; k < batch.size(); ++k) {
      const std::uint32_t written = Append(sizes[k], batch[k]->data.get());
      if (written != sizes[k]) failed_.store(true);
      ++item;
      if (ifoModel_) ifoModel_->AddSectorMapping(isMenu_, item, static_cast<std::uint32_t>(sectors));
      sectors += written / 2048;
    }
  }
  // The end of the file, after the last item. A writer whose buffers all
  // went straight to the file maps nothing: its VOBUs stay where planned.
  if (ifoModel_ && item > 0) ifoModel_->AddSectorMapping(isMenu_, item + 1, static_cast<std::uint32_t>(sectors));
}

void CVobPartWriter::Finish() {
  if (thread_.joinable()) {
    queue_->Close();
    thread_.join();
  }
  queue_.reset();
  transcoder_.Release();
  sourceBytes_ = targetBytes_ = 0;
}

bool CVobPartWriter::OpenPart(int part) {
  char name[32];
  std::snprintf(name, sizeof name, "VTS_%02d_%d.VOB", titleSetNumber_, part);
  const std::size_t index = static_cast<std::size_t>(part - 1);
  paths_[index] = folder_ + name;
  fds_[index] = ::open(paths_[index].c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fds_[index] >= 0;
}

std::uint32_t CVobPartWriter::Append(std::uint32_t bytes, const std::uint8_t* buffer) {
  std::uint32_t done = 0;
  while (done < bytes) {
    const std::size_t index = static_cast<std::size_t>(partNumber_ - 1);
    const std::uint64_t fill = ends_[index + 1] - ends_[index];
    const std::uint64_t room = partLimit_ > fill ? partLimit_ - fill : 0;
    if (room == 0) {
      // Only a title VOB has parts beyond the first, and only nine of them.
      if (titleSetNumber_ == 0 || isMenu_ || kind_ != kVob || partNumber_ == kMaxParts || !OpenPart(partNumber_ + 1)) break;
      ++partNumber_;
      ends_[index + 2] = ends_[index + 1];
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, room));
    const ssize_t wrote = ::pwrite(fds_[index], buffer + done, want, static_cast<off_t>(fill));
    if (wrote <= 0) break;
    done += static_cast<std::uint32_t>(wrote);
    ends_[index + 1] += static_cast<std::uint64_t>(wrote);
  }
  return done;
}

std::uint32_t CVobPartWriter::Write(std::uint64_t offset, std::uint32_t bytes, const std::uint8_t* buffer,
                                    int titleTag) {
  if (buffer == nullptr || partNumber_ == 0) return 0;
  if (Transcoding()) {
    auto item = std::make_unique<QueueItem>();
    item->data = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    std::memcpy(item->data.get(), buffer, bytes);
    item->bytes = bytes;
    item->titleTag = titleTag;
    if (!queue_->Push(item.get())) return 0;
    item.release();  // the thread owns it now
    return bytes;
  }
  if (offset == Size()) return Append(bytes, buffer);
  if (offset > Size()) return 0;  // a gap would leave unwritten bytes inside the file
  std::uint32_t done = 0;
  int part = 0;
  while (part < partNumber_ && ends_[static_cast<std::size_t>(part) + 1] <= offset) ++part;
  while (done < bytes && part < partNumber_) {
    const std::size_t index = static_cast<std::size_t>(part);
    const std::uint64_t at = offset + done;
    const std::uint64_t want = std::min<std::uint64_t>(bytes - done, ends_[index + 1] - at);
    const ssize_t wrote = ::pwrite(fds_[index], buffer + done, static_cast<std::size_t>(want),
                                   static_cast<off_t>(at - ends_[index]));
    if (wrote <= 0) return done;
    done += static_cast<std::uint32_t>(wrote);
    if (offset + done >= ends_[index + 1]) ++part;
  }
  // What runs past the last part's end is appended.
  if (done < bytes && offset + done == Size()) done += Append(bytes - done, buffer + done);
  return done;
}

std::uint32_t CVobPartWriter::ReadBack(std::uint64_t offset, std::uint32_t bytes, std::uint8_t* buffer) {
  if (buffer == nullptr || partNumber_ == 0) return 0;
  std::uint32_t done = 0;
  int part = 0;
  while (part < partNumber_ && ends_[static_cast<std::size_t>(part) + 1] <= offset) ++part;
  while (done < bytes && part < partNumber_) {
    const std::size_t index = static_cast<std::size_t>(part);
    const std::uint64_t at = offset + done;
    const std::uint64_t want = std::min<std::uint64_t>(bytes - done, ends_[index + 1] - at);
    const ssize_t got = ::pread(fds_[index], buffer + done, static_cast<std::size_t>(want),
                                static_cast<off_t>(at - ends_[index]));
    if (got <= 0) break;
    done += static_cast<std::uint32_t>(got);
    if (offset + done >= ends_[index + 1]) ++part;
  }
  return done;
}

bool CVobPartWriter::Close(bool keep) {
  Finish();
  bool ok = !failed_.load();
  for (int part = 0; part < partNumber_; ++part) {
    const std::size_t index = static_cast<std::size_t>(part);
    if (fds_[index] >= 0 && ::close(fds_[index]) != 0) ok = false;
    fds_[index] = -1;
    if (!keep || ends_[index + 1] == ends_[index]) ::unlink(paths_[index].c_str());
  }
  partNumber_ = 0;
  ends_.fill(0);
  return ok;
}
