#pragma once
// One page file of a web album run: created (emptied) by a page's first
// writing step and appended to by the others. Bytes go out as given: no
// line-end translation, no byte-order mark.

#include <cstdio>
#include <string>
#include <string_view>

#include "export/webalbum/web_album_generator.h"

class CWebAlbumGenerator::CPageFile {
 public:
  enum Mode { kCreate, kAppend };
  // `failedPath`, when given, receives the path when the file cannot be
  // opened or a write fails (the first such page of a run is kept).
  CPageFile(const std::string& path, Mode mode, std::string* failedPath = nullptr);
  ~CPageFile();
  CPageFile(const CPageFile&) = delete;
  CPageFile& operator=(const CPageFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  void Put(std::string_view text);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Closes the file; false when it never opened or a write failed.
  bool Close();

 private:
  void NoteFailure();

  std::string m_path;
  std::string* m_failedPath = nullptr;
  std::FILE* m_file = nullptr;
  bool m_failed = false;
};
