#pragma once
// IPictureSaver: what the save dialog asks of the picture editor page.
//
// UI thread only.

#include <string>

class IPictureSaver {
 public:
  virtual ~IPictureSaver() = default;

  // Whether the path is a library entry other than the edited picture's
  // (true too when the editor has no picture).
  virtual bool IsOtherLibraryFile(const std::string& path) = 0;
  // Writes the edited picture: to its own file (no path), to `path` with
  // the entry moved to it ("_fixed"), or to `path` as a new media
  // (newFile). 1 on success, 0 on failure.
  virtual int SavePicture(const char* path, bool newFile) = 0;
};
