/*
 * Holds a file's bytes in memory while its replacement is put together from ranges of them and new
 * data. Load must have succeeded before Output is used. A failed range write sets m_failed, which
 * lasts until the next Load and makes Commit refuse. Commit gives up m_output either way, so
 * another rewrite starts with Load.
 */
#include "library/whole_file_buffer.h"

#include <filesystem>
#include <system_error>

#include "imaging/core/stream.h"
#include "library/storage/storage_io.h"

namespace fs = std::filesystem;

CWholeFileBuffer::CWholeFileBuffer(std::string path) : m_path(std::move(path)) {}

CWholeFileBuffer::~CWholeFileBuffer() = default;

CStream* CWholeFileBuffer::Load() {
  // The old stream reads from m_copy, so it goes before m_copy is refilled.
  m_input.reset();
  m_output.reset();
  m_failed = false;
  if (!LoadWholeFile(m_path, m_copy)) return nullptr;
  auto output = std::make_unique<CReplaceFile>(m_path);
  if (!output->Open()) return nullptr;
  m_output = std::move(output);
  m_input = std::make_unique<CMemoryStream>(m_copy.data(), GetSize());
  return m_input.get();
}

CStream& CWholeFileBuffer::Output() {
  return m_output->Stream();
}

bool CWholeFileBuffer::WriteRange(std::int64_t from, std::int64_t to) {
  if (!m_output || from < 0 || to > GetSize() || from > to) {
    m_failed = true;
    return false;
  }
  if (from == to) return true;
  if (m_output->Stream().Write(m_copy.data() + from, to - from) != to - from) m_failed = true;
  // Stays false after an earlier failure, even when this write succeeded.
  return !m_failed;
}

bool CWholeFileBuffer::WriteHead(std::int64_t n) {
  return WriteRange(0, n);
}

bool CWholeFileBuffer::WriteTail(std::int64_t from) {
  return WriteRange(from, GetSize());
}

bool CWholeFileBuffer::Commit() {
  if (!m_output || m_failed) {
    m_output.reset();
    return false;
  }
  std::error_code error;
  // Read before the commit, since afterwards the path names the new file.
  const fs::perms mode = fs::status(m_path, error).permissions();
  const bool known = !error;
  if (!m_output->Commit()) {
    m_output.reset();
    return false;
  }
  m_output.reset();
  // The new file keeps the old one's permissions.
  if (known) fs::permissions(m_path, mode, fs::perm_options::replace, error);
  // The file is already replaced, so failing to set its permissions does not change the result.
  return true;
}
