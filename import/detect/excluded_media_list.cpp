/*
 * Keeps a set of paths in memory as an index and mirrors it to numbered keys of one settings
 * section. The constructor loads the section into the index, Add extends the index, and Contains
 * answers from it without reading the file. SaveLocked merges the index with the lines then in the
 * file, and the destructor runs it a last time. The helpers ending in Locked expect m_lock to be
 * held already, because a std::mutex must not be locked twice by one thread.
 */
#include "import/detect/excluded_media_list.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "imaging/core/file_descriptor.h"
#include "platform/win/trace_file.h"
#include "library/storage/path_index.h"
#include "platform/win/last_error.h"
#include "platform/win/profile.h"

namespace {

constexpr const char* kSection = "BlackName";

// A key's whole value (any length); empty when missing or empty.
std::string ReadValue(const std::string& file, const char* key) {
  std::vector<char> buffer(1024);
  for (;;) {
    // Clears any older error code, so that ERROR_MORE_DATA below can only come from this call.
    SetLastError(0);
    const DWORD length = GetPrivateProfileString(kSection, key, "", buffer.data(),
                                                 static_cast<DWORD>(buffer.size()), file.c_str());
    // The buffer grows from 1024 by factors of 4 up to 1 << 24 bytes; at that size the loop
    // returns what it has, so it always ends.
    if (GetLastError() != ERROR_MORE_DATA || buffer.size() >= (1u << 24)) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 4);
  }
}

// Every "key=value" line of the section, in file order.
std::vector<std::string> ReadSectionLines(const std::string& file) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    SetLastError(0);
    const DWORD length =
        GetPrivateProfileSection(kSection, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    if (GetLastError() == ERROR_MORE_DATA && buffer.size() < kMaxProfileFileBytes * 2) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    std::vector<std::string> lines;
    // The lines lie back to back, each ended by a NUL: "0=a" has size 3, so the next line starts 4
    // bytes on.
    for (DWORD at = 0; at < length;) {
      const std::size_t size = std::strlen(buffer.data() + at);
      if (size == 0) break;
      lines.emplace_back(buffer.data() + at, size);
      at += static_cast<DWORD>(size) + 1;
    }
    return lines;
  }
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

CExcludedMediaList::CExcludedMediaList(std::string filePath) : m_filePath(std::move(filePath)) { Load(); }

CExcludedMediaList::~CExcludedMediaList() {
  std::lock_guard lock(m_lock);
  SaveLocked();
}

void CExcludedMediaList::Load() {
  std::lock_guard lock(m_lock);
  // Nothing is cleared first: a further Load adds the file's paths to those already held.
  for (int i = 0;; ++i) {
    const std::string value = ReadValue(m_filePath, std::to_string(i).c_str());
    if (value.empty()) break;
    AddLocked(value);
  }
}

void CExcludedMediaList::AddLocked(std::string_view path) {
  // A null index means no path was ever given, and SaveLocked then leaves the file untouched.
  if (!m_index) m_index = std::make_unique<CPathIndex>(true);
  // The value is the count before the insertion, 0 for the first path, so it is never negative;
  // Contains takes zero or more as a hit.
  m_index->Insert(path, static_cast<std::int32_t>(m_index->GetCount()));
}

void CExcludedMediaList::Add(std::string_view path, bool save) {
  std::lock_guard lock(m_lock);
  AddLocked(path);
  if (save) SaveLocked();
}

void CExcludedMediaList::Save() {
  std::lock_guard lock(m_lock);
  SaveLocked();
}

void CExcludedMediaList::SaveLocked() {
  if (!m_index) return;
  ClearReadOnly(m_filePath.c_str());
  // Keys "0", "1", ... take the paths in sorted order; every other line of
  // the section stays. The section is written in one go.
  std::map<std::string, std::string> keep;
  std::vector<std::string> order;
  for (const std::string& line : ReadSectionLines(m_filePath)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    order.push_back(line.substr(0, equals));
    keep[order.back()] = line.substr(equals + 1);
  }
  std::string lines;
  int number = 0;
  std::vector<std::string> written;
  for (const auto& [path, value] : m_index->Entries()) {
    if (path.empty() || HasLineBreak(path)) {
      WriteTrace(0, "Excluded media: a path with a line break cannot be kept in %s\n", m_filePath.c_str());
      continue;
    }
    // The number advances only for a path that is written. A skipped path thus leaves no gap in
    // the keys, at which Load would stop.
    const std::string key = std::to_string(number++);
    // The old line under this number is replaced, so the loop below must not write it again.
    keep.erase(key);
    lines += key + "=" + path;
    lines.push_back('\0');
  }
  // With a key listed twice, keep holds the last value; it is written at the key's first place and
  // the erase makes the second one a skip.
  for (const std::string& key : order) {
    const auto found = keep.find(key);
    if (found == keep.end()) continue;
    lines += key + "=" + found->second;
    lines.push_back('\0');
    keep.erase(found);
  }
  // This extra NUL after the last line's own one ends the block.
  lines.push_back('\0');
  if (!WritePrivateProfileSection(kSection, lines.c_str(), m_filePath.c_str())) {
    WriteTrace(0, "Excluded media: %s could not be written (error %u)\n", m_filePath.c_str(),
               static_cast<unsigned>(GetLastError()));
  }
}

bool CExcludedMediaList::Contains(std::string_view path) const {
  std::lock_guard lock(m_lock);
  return m_index && m_index->Find(path) >= 0;
}

std::size_t CExcludedMediaList::GetCount() const {
  std::lock_guard lock(m_lock);
  return m_index ? m_index->GetCount() : 0;
}
