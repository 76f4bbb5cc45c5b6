#pragma once
// CWholeFileBuffer: a whole-file copy of a file in memory, read through a
// memory stream, and a new file written beside it piece by piece from the
// copy and from new data. The new file replaces the old one only when every
// write and the flush to disk succeeded (Commit); otherwise the old file is
// left exactly as it was. Used to rewrite the metadata segments of a JPEG
// picture without risking the picture.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMemoryStream;
class CReplaceFile;
class CStream;

class CWholeFileBuffer {
 public:
  explicit CWholeFileBuffer(std::string path);
  ~CWholeFileBuffer();
  CWholeFileBuffer(const CWholeFileBuffer&) = delete;
  CWholeFileBuffer& operator=(const CWholeFileBuffer&) = delete;

  // Reads the whole file and opens the new file beside it: a stream over
  // the copy (at its start), or null when the file cannot be read or the new
  // file cannot be made.
  CStream* Load();
  // The stream the new file is written through (after Load).
  CStream& Output();
  // Writes the copy's bytes 0 to n - 1.
  bool WriteHead(std::int64_t n);
  // Writes the copy's bytes from `from` to `to` - 1 (nothing when equal).
  bool WriteRange(std::int64_t from, std::int64_t to);
  // Writes the copy's bytes from `from` to the end (nothing at the end).
  bool WriteTail(std::int64_t from);
  // Replaces the file with the new one when every write succeeded; true
  // when replaced. Without a commit the new file is removed.
  bool Commit();

  std::int64_t GetSize() const { return static_cast<std::int64_t>(m_copy.size()); }
  const std::uint8_t* GetData() const { return m_copy.data(); }
  const std::string& GetPath() const { return m_path; }

 private:
  std::string m_path;
  std::vector<std::uint8_t> m_copy;
  std::unique_ptr<CMemoryStream> m_input;
  std::unique_ptr<CReplaceFile> m_output;
  bool m_failed = false;
};
