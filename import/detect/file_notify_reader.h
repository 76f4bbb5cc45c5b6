#pragma once
// CFileNotifyReader: a cursor over the records of one read from an inotify
// descriptor (struct inotify_event: watch, mask, cookie, name length, name).
// Every record is checked against the bytes read: a record whose header or
// name runs past the end is not read, and the walk ends there. Names are
// copied at their full length (up to their first NUL).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CFileNotifyReader {
 public:
  // The bytes stay the caller's and must outlive the reader.
  CFileNotifyReader(const std::uint8_t* data, std::size_t size);

  // Whether the cursor is on a whole record.
  bool IsValid() const { return m_valid; }
  // Moves to the next record; false (and no record) at the end or when the
  // next record does not fit.
  bool Next();

  // The current record's fields (0 / empty when there is none).
  std::uint32_t GetAction() const { return m_mask; }
  int GetWatch() const { return m_wd; }
  std::uint32_t GetCookie() const { return m_cookie; }
  std::string GetFileName() const { return std::string(m_name); }
  // The folder, a '/' unless the folder ends with one, and the name; the
  // folder alone for a record without a name.
  std::string GetFullPath(std::string_view folder) const;

  // The size of the record header.
  static constexpr std::size_t kHeaderBytes = 16;

 private:
  void Load();

  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
  bool m_valid = false;
  int m_wd = 0;
  std::uint32_t m_mask = 0;
  std::uint32_t m_cookie = 0;
  std::uint32_t m_length = 0;
  std::string_view m_name;
};
