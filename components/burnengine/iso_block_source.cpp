#include "components/burnengine/iso_block_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "components/burnengine/burn_libraries.h"

namespace {

// An IsoImage reference held for one scope.
struct ImageRef {
  IsoImage* image = nullptr;
  ~ImageRef() {
    if (image != nullptr) iso_image_unref(image);
  }
};

}  // namespace

CIsoBlockSource::~CIsoBlockSource() {
  if (m_source != nullptr) burn_source_free(m_source);
  if (m_sourceFd >= 0) ::close(m_sourceFd);
}

bool CIsoBlockSource::Make(const DataDiscPlan& plan, std::uint32_t startLba, std::string* error, bool copyFiles) {
  // libisofs crashes making an image before it was started.
  EnsureBurnLibraries();
  IsoImage* image = nullptr;
  if (iso_image_new(plan.volumeName.c_str(), &image) < 0) {
    *error = "image cannot be made";
    return false;
  }
  ImageRef held{image};
  iso_image_set_volume_id(image, plan.volumeName.c_str());
  bool needsLevel3 = false;
  if (copyFiles && plan.bufferedReads) m_markers = std::make_unique<FileMarkers>();
  if (!ApplyDataDiscPlan(plan, image, error, &needsLevel3, m_problems, m_markers.get())) return false;
  IsoWriteOpts* opts = MakeDataDiscWriteOpts(plan, needsLevel3);
  if (opts == nullptr) {
    *error = "image options cannot be made";
    return false;
  }
  if (startLba != 0) iso_write_opts_set_ms_block(opts, startLba);
  // With the files copied by the kernel the ring carries libisofs's own
  // blocks and the markers only: a small ring (2 MB) stays in the
  // processor's cache between its writer and its reader, where the 16 MB
  // one that keeps file reads streaming does not.
  if (m_markers != nullptr) iso_write_opts_set_fifo_size(opts, kCopyRingBlocks);
  ::burn_source* made = nullptr;
  const int result = iso_image_create_burn_source(image, opts, &made);
  iso_write_opts_free(opts);
  if (result < 0 || made == nullptr) {
    *error = std::string("image cannot be made: ") + iso_error_to_msg(result);
    return false;
  }
  // libisofs and libburn name the same C struct in two C++ scopes.
  m_source = reinterpret_cast<burn::burn_source*>(made);
  m_blocks = static_cast<std::uint32_t>(m_source->get_size(m_source) / 2048);
  return true;
}

int CIsoBlockSource::Read(std::uint8_t* buffer, int count) {
  // The stream answers only whole requests, so none reaches past its end.
  count = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(count, 0)),
                                                   m_blocks - m_consumed));
  if (count <= 0 || m_source == nullptr) return 0;
  // Marker blocks stand for the files: only WriteTo puts the files there.
  if (m_markers != nullptr) return -1;
  int filled = 0;
  const int bytes = count * 2048;
  WaitFor(static_cast<std::size_t>(bytes));
  while (filled < bytes) {
    const int got = m_source->read_xt(m_source, buffer + filled, bytes - filled);
    if (got < 0) return -1;
    if (got == 0) break;
    filled += got;
  }
  // The writer marks a file it could not read before any of its blocks
  // reach the ring: the blocks read here would hold zeros in its place.
  if (SourceFailed()) return -1;
  m_consumed += static_cast<std::uint32_t>(filled / 2048);
  return filled / 2048;
}

namespace {

// Writes all `bytes` at `offset`; false when the file takes no more.
bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t bytes, off_t offset) {
  while (bytes > 0) {
    const ssize_t wrote = ::pwrite(fd, data, bytes, offset);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    bytes -= static_cast<std::size_t>(wrote);
    offset += wrote;
  }
  return true;
}

// Errors of a copy that are the image file's (the others are the source's).
bool IsOutputError(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EROFS; }

}  // namespace

int CIsoBlockSource::WriteTo(int fd, int count) {
  count = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(count, 0)),
                                                   m_blocks - m_consumed));
  if (count <= 0 || m_source == nullptr) return 0;
  const std::size_t bytes = static_cast<std::size_t>(count) * 2048;
  if (m_blockBuffer.size() < bytes) m_blockBuffer.resize(bytes);
  WaitFor(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    const int got = m_source->read_xt(m_source, m_blockBuffer.data() + filled, static_cast<int>(bytes - filled));
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (SourceFailed()) return -1;
  const std::uint32_t blocks = static_cast<std::uint32_t>(filled / 2048);
  if (blocks == 0) return -1;
  const auto blockAt = [this](std::uint32_t index) {
    return m_blockBuffer.data() + static_cast<std::size_t>(index) * 2048;
  };
  // libisofs's own blocks written together, a file's consecutive blocks
  // copied together.
  std::uint32_t file = 0, first = 0, nextFile = 0, nextIndex = 0;
  for (std::uint32_t at = 0; at < blocks;) {
    std::uint32_t end = at + 1;
    if (m_markers != nullptr && m_markers->Match(blockAt(at), &file, &first)) {
      while (end < blocks && m_markers->Match(blockAt(end), &nextFile, &nextIndex) && nextFile == file &&
             nextIndex == first + (end - at)) {
        ++end;
      }
      if (!CopyFileBlocks(fd, file, first, end - at, m_consumed + at)) return -1;
    } else {
      while (end < blocks && (m_markers == nullptr || !m_markers->Match(blockAt(end), &nextFile, &nextIndex))) ++end;
      if (!WriteAllAt(fd, blockAt(at), static_cast<std::size_t>(end - at) * 2048,
                      static_cast<off_t>(m_consumed + at) * 2048)) {
        m_outputFailed = true;
        return -1;
      }
    }
    at = end;
  }
  m_consumed += blocks;
  if (m_consumed == m_blocks) {
    if (m_sourceFd >= 0) ::close(m_sourceFd);
    m_sourceFd = -1;
    // A file's last block, when it ends the image, is only partly copied.
    struct stat info{};
    const off_t total = static_cast<off_t>(m_blocks) * 2048;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < total && ::ftruncate(fd, total) != 0) {
      m_outputFailed = true;
      return -1;
    }
  }
  return static_cast<int>(blocks);
}

bool CIsoBlockSource::CopyFileBlocks(int fd, std::uint32_t file, std::uint32_t first, std::uint32_t blocks,
                                     std::uint32_t target) {
  const std::string& path = m_markers->paths[file];
  const std::int64_t size = m_markers->sizes[file];
  if (m_sourceFd < 0 || m_sourceNumber != file) {
    if (m_sourceFd >= 0) ::close(m_sourceFd);
    m_sourceFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    m_sourceNumber = file;
    struct stat info{};
    if (m_sourceFd < 0 || ::fstat(m_sourceFd, &info) != 0 || info.st_size != size) {
      m_problems->Failed(path);
      return false;
    }
    ::posix_fadvise(m_sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Whether the kernel copies is asked again for each file: it depends
    // on the file systems of both files.
    m_kernelCopy = true;
  }
  off_t in = static_cast<off_t>(first) * 2048;
  off_t out = static_cast<off_t>(target) * 2048;
  // The last block holds the file's tail; the rest of it stays zeros.
  std::int64_t left = std::min<std::int64_t>(static_cast<std::int64_t>(blocks) * 2048, size - in);
  while (left > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t{1} << 30));
    if (m_kernelCopy) {
      const ssize_t done = ::copy_file_range(m_sourceFd, &in, fd, &out, piece, 0);
      if (done > 0) {
        left -= done;
        continue;
      }
      if (done < 0 && errno == EINTR) continue;
      if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                       errno == EBADF || errno == ETXTBSY)) {
        // Kernels or file systems that cannot copy between these two files:
        // read and written for the rest of this file.
        m_kernelCopy = false;
        continue;
      }
      if (done < 0 && IsOutputError(errno)) {
        m_outputFailed = true;
      } else {
        m_problems->Failed(path);  // an error reading, or the file shrank
      }
      return false;
    }
    if (m_copyBuffer.empty()) m_copyBuffer.resize(1 << 20);
    const ssize_t got = ::pread(m_sourceFd, m_copyBuffer.data(), std::min(piece, m_copyBuffer.size()), in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      m_problems->Failed(path);
      return false;
    }
    if (!WriteAllAt(fd, m_copyBuffer.data(), static_cast<std::size_t>(got), out)) {
      m_outputFailed = true;
      return false;
    }
    in += got;
    out += got;
    left -= got;
  }
  return true;
}

void CIsoBlockSource::WaitFor(std::size_t bytes) {
  // libisofs's writer hands its ring buffer one 2048-byte block at a time
  // and wakes a reader waiting in it for each. Reading only once the ring
  // holds the whole request (or the writer has ended) leaves the writer
  // running without a thread switch per block; the ring's size bounds the
  // request this waits for.
  auto* source = reinterpret_cast<::burn_source*>(m_source);
  for (;;) {
    std::size_t size = 0, free = 0;
    const int state = iso_ring_buffer_get_status(source, &size, &free);
    if (state != 1 || size - free >= std::min(bytes, size / 2)) return;
    if (m_cancelled.load()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void CIsoBlockSource::Cancel() {
  m_cancelled.store(true);
  if (m_source != nullptr && m_source->cancel != nullptr) m_source->cancel(m_source);
}
