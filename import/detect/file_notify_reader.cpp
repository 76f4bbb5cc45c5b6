/*
 * Steps through a buffer of packed inotify records without reading past its end. The constructor
 * and Next both decode through Load, which clears the fields first, so a failed step leaves an
 * empty record and later calls of Next stay false.
 */
#include "import/detect/file_notify_reader.h"

#include <sys/inotify.h>

#include <cstring>

static_assert(sizeof(struct inotify_event) == CFileNotifyReader::kHeaderBytes);

CFileNotifyReader::CFileNotifyReader(const std::uint8_t* data, std::size_t size)
    : m_data(data), m_size(data ? size : 0) {
  Load();
}

void CFileNotifyReader::Load() {
  m_valid = false;
  m_wd = 0;
  m_mask = 0;
  m_cookie = 0;
  m_length = 0;
  m_name = {};
  if (m_pos > m_size || m_size - m_pos < kHeaderBytes) return;
  struct inotify_event header;
  std::memcpy(&header, m_data + m_pos, kHeaderBytes);
  // The check above ensures that this subtraction cannot wrap below zero.
  if (header.len > m_size - m_pos - kHeaderBytes) return;
  m_valid = true;
  m_wd = header.wd;
  m_mask = header.mask;
  m_cookie = header.cookie;
  m_length = header.len;
  const char* name = reinterpret_cast<const char*>(m_data + m_pos + kHeaderBytes);
  // The length includes NUL padding: "a.jpg" with length 16 gives a 5-character name, while
  // m_length still moves the cursor by 16.
  const void* nul = std::memchr(name, 0, m_length);
  m_name = std::string_view(name, nul ? static_cast<const char*>(nul) - name : m_length);
}

bool CFileNotifyReader::Next() {
  if (!m_valid) return false;
  m_pos += kHeaderBytes + m_length;
  Load();
  return m_valid;
}

std::string CFileNotifyReader::GetFullPath(std::string_view folder) const {
  std::string path(folder);
  if (m_name.empty()) return path;
  if (path.empty() || path.back() != '/') path += '/';
  path += m_name;
  return path;
}
