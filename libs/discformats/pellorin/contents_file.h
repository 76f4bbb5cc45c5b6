#pragma once
// CONTENTS.HMT, the index of the HighMAT structure: an 82-byte header, the
// language table, the folder table with big-endian UTF-16 names, the
// playlist table and, for each kind that has files, a fill to the next
// 2,048-byte boundary (a full 2,048 bytes on a boundary), the kind's
// entries and their name records.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/discformats/pellorin/hmt_bytes.h"
#include "libs/discformats/pellorin/hmt_file_system.h"

namespace pellorin {

class CContentsFile {
 public:
  explicit CContentsFile(CHmtFileSystem& files) : m_files(files) {}

  void Reset();
  // The native folder CONTENTS.HMT is written into (target + "/HIGHMAT").
  void SetFolder(const std::string& folder) { m_folder = folder; }
  void AddLCID(std::uint32_t lcid) { m_languages.push_back(lcid); }
  void AddPlaylistType(std::uint8_t summaryType) { m_playlistTypes.push_back(summaryType); }

  // The file's bytes for P playlists; looks up (and so may register) the
  // language folders.
  CHmtBytes Build(std::uint32_t playlistCount);
  // Builds and writes folder/CONTENTS.HMT; false when it could not be
  // created or fully written.
  bool Write(std::uint32_t playlistCount);

 private:
  CHmtFileSystem& m_files;
  std::string m_folder;
  std::vector<std::uint32_t> m_languages;
  std::vector<std::uint8_t> m_playlistTypes;
};

}  // namespace pellorin
