/*
 * Moves bytes between callers and a POSIX file through one fixed buffer, which serves either
 * direction depending on the mode given to Open. When loading, Read refills the buffer whenever it
 * runs dry; when storing, Write fills it and FlushBuffer empties it. Close is the step that
 * commits a stored file, by renaming the temporary over the target, so its answer decides whether
 * a save took place. Reopening or destroying an unclosed archive goes through Abandon, which
 * discards the data.
 */
#include "libs/teletext/pages/ttx_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

CTtxArchive::~CTtxArchive() { Abandon(); }

bool CTtxArchive::Open(const std::string& path, EMode mode) {
  Abandon();
  m_mode = mode;
  m_failed = false;
  m_used = 0;
  m_offset = 0;
  if (path.empty()) return false;
  if (mode == EMode::kLoad) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat info {};
    if (::fstat(m_fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      ::close(m_fd);
      m_fd = -1;
      return false;
    }
    return true;
  }
  // The temporary file lies in the target's folder, so that the rename
  // that puts it in place stays within one file system.
  std::vector<char> pattern(path.begin(), path.end());
  const char suffix[] = ".part-XXXXXX";
  // sizeof counts the terminating NUL, so the pattern is a complete C string that mkostemp can
  // edit in place.
  pattern.insert(pattern.end(), suffix, suffix + sizeof suffix);
  m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (m_fd < 0) return false;
  ::fchmod(m_fd, 0644);
  m_target = path;
  m_temporary = pattern.data();
  return true;
}

std::size_t CTtxArchive::Read(void* out, std::size_t bytes) {
  if (m_fd < 0 || m_mode != EMode::kLoad) return 0;
  auto* to = static_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < bytes) {
    // Equal counters mean nothing is held, as after Open. With full reads of a 6,000-byte file, a
    // first request for 5,000 takes 4,096, refills with 1,904, takes 904 and leaves 1,000 for the
    // next call.
    if (m_offset == m_used) {
      if (m_failed) break;
      ssize_t got;
      do {
        got = ::read(m_fd, m_buffer, kBufferBytes);
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        m_failed = true;
        break;
      }
      if (got == 0) break;
      m_used = static_cast<std::size_t>(got);
      m_offset = 0;
    }
    const std::size_t take = std::min(bytes - done, m_used - m_offset);
    std::memcpy(to + done, m_buffer + m_offset, take);
    m_offset += take;
    done += take;
  }
  return done;
}

bool CTtxArchive::Write(const void* data, std::size_t bytes) {
  if (m_fd < 0 || m_mode != EMode::kStore || m_failed) return false;
  const auto* from = static_cast<const unsigned char*>(data);
  while (bytes > 0) {
    // A full buffer is flushed only when more bytes arrive, so a true result may mean the data is
    // merely waiting, and a disk error can first show in Close.
    if (m_used == kBufferBytes && !FlushBuffer()) return false;
    const std::size_t take = std::min(bytes, kBufferBytes - m_used);
    std::memcpy(m_buffer + m_used, from, take);
    m_used += take;
    from += take;
    bytes -= take;
  }
  return true;
}

bool CTtxArchive::WriteLong(std::int32_t value) {
  BYTE bytes[4];
  PutLongAt(bytes, value);
  return Write(bytes, sizeof bytes);
}

bool CTtxArchive::WriteWord(std::uint16_t value) {
  BYTE bytes[2];
  PutWordAt(bytes, value);
  return Write(bytes, sizeof bytes);
}

bool CTtxArchive::FlushBuffer() {
  std::size_t written = 0;
  while (written < m_used) {
    const ssize_t put = ::write(m_fd, m_buffer + written, m_used - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      m_failed = true;
      return false;
    }
    written += static_cast<std::size_t>(put);
  }
  m_used = 0;
  return true;
}

bool CTtxArchive::Close() {
  if (m_fd < 0) return false;
  if (m_mode == EMode::kLoad) {
    ::close(m_fd);
    m_fd = -1;
    return !m_failed;
  }
  bool ok = !m_failed && FlushBuffer();
  // The close call stands first so that the descriptor is released even after a failed flush.
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  if (ok && std::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
    // An empty name tells Abandon that there is nothing left to unlink.
    m_temporary.clear();
    return true;
  }
  m_failed = true;
  ::unlink(m_temporary.c_str());
  m_temporary.clear();
  return false;
}

void CTtxArchive::Abandon() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}
