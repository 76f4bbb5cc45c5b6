#pragma once
// TEXT.HMT of one menu language ("TEXT_HMT"): the header with the disc
// name, table A (one 28-byte entry per playlist and media file), table B
// (group names), table C (the further texts of each media file) and the
// string records they point at. Each media file gets the texts given for
// its disc path; a file without texts gets empty records, a second text for
// one file and texts of unknown files are dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/discformats/pellorin/hmt_bytes.h"
#include "libs/discformats/pellorin/hmt_file_system.h"

namespace pellorin {

struct SFileText {
  std::uint32_t type = 0;  // kHmtAudio, kHmtPicture or kHmtVideo
  std::u16string path;
  std::u16string title, artist, date, album, genre, note, copyright, albumArtist;
};

class CTextFile {
 public:
  CTextFile(CHmtFileSystem& files, std::uint32_t lcid) : m_files(files), m_lcid(lcid) {}

  void SetFolder(const std::string& folder) { m_folder = folder; }
  void SetGroupCount(std::uint32_t count) { m_groupCount = count; }
  void SetDiscName(std::u16string_view name);
  // Number n from 1; unnamed entries below it read "Playlist k" or
  // "Group k" with k = their 0-based index. 0 changes nothing.
  void SetPlaylistName(std::uint32_t number, std::u16string_view name);
  void SetGroupName(std::uint32_t number, std::u16string_view name);
  void AddFileText(SFileText text) { m_texts.push_back(std::move(text)); }

  const std::vector<std::u16string>& PlaylistNames() const { return m_playlistNames; }

  CHmtBytes Build(std::uint32_t playlistCount);
  bool Write(std::uint32_t playlistCount);

 private:
  CHmtFileSystem& m_files;
  std::uint32_t m_lcid;
  std::uint32_t m_groupCount = 0;
  std::string m_folder;
  std::u16string m_discName;
  std::vector<std::u16string> m_playlistNames;
  std::vector<std::u16string> m_groupNames;
  std::vector<SFileText> m_texts;
};

}  // namespace pellorin
