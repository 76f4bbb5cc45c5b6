#include "components/discdevices/write_behind.h"

#include <fcntl.h>

void CWriteBehind::Written(std::uint64_t offset, std::uint64_t bytes) {
  if (m_fd < 0 || bytes == 0) return;
  if (m_pending.bytes != 0 && offset == m_pending.offset + m_pending.bytes) {
    m_pending.bytes += bytes;
  } else {
    // A write elsewhere (the file system's sectors at the start, a
    // rewritten block): the run so far goes now, the new one starts.
    if (m_pending.bytes != 0) Start(m_pending);
    m_pending = {offset, bytes};
  }
  if (m_pending.bytes >= kWindowBytes) {
    Start(m_pending);
    m_pending = {};
  }
}

void CWriteBehind::Start(SRange range) {
  ::sync_file_range(m_fd, static_cast<off64_t>(range.offset), static_cast<off64_t>(range.bytes),
                    SYNC_FILE_RANGE_WRITE);
  m_started.push_back(range);
  m_startedBytes += range.bytes;
  while (m_startedBytes > kStartedBytes && !m_started.empty()) {
    const SRange oldest = m_started.front();
    m_started.pop_front();
    m_startedBytes -= oldest.bytes;
    ::sync_file_range(m_fd, static_cast<off64_t>(oldest.offset), static_cast<off64_t>(oldest.bytes),
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
}
