#pragma once
// One playlist file of HIGHMAT\PLAYLIST ("PLISTHMT"): a 26-byte header and
// a chain of groups, each a 14-byte descriptor (next, previous, disc-wide
// group number, kind) and its body. The playlist is described as a flat
// list of group markers each followed by its media elements; Write turns
// it into groups, giving each media element its disc-wide file number.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/discformats/pellorin/hmt_bytes.h"
#include "libs/discformats/pellorin/hmt_file_system.h"

namespace pellorin {

// Element types of a playlist description.
constexpr std::uint32_t kPlAudio = 1;
constexpr std::uint32_t kPlPicture = 3;
constexpr std::uint32_t kPlVideo = 4;
constexpr std::uint32_t kPlAudioGroup = 0x101;
constexpr std::uint32_t kPlVideoGroup = 0x102;
constexpr std::uint32_t kPlPictureGroup = 0x104;
constexpr std::uint32_t kPlParallelGroup = 0x105;

constexpr std::size_t kMaxElementNameUnits = 255;

struct SPlaylistElement {
  std::u16string name;  // disc path of a media element
  std::uint32_t type = 0;
  std::uint32_t duration = 0;  // picture
  std::uint16_t transition = 0;
  std::uint32_t start = 0;  // video
  std::uint32_t end = 0;
  std::uint64_t startOffset = 0;
  std::uint64_t endOffset = 0;
  std::uint16_t sizeWord = 0;  // parallel group
};

class CPlaylistFile {
 public:
  explicit CPlaylistFile(CHmtFileSystem& files) : m_files(files) {}

  // The playlist's number names its file: "%08X.HMT".
  void SetNumber(std::uint32_t number) { m_number = number; }
  std::string FileName() const;
  void SetFolder(const std::string& folder) { m_folder = folder; }
  void SetCount(std::uint8_t count) { m_count = count; }

  void AddAudio(std::u16string_view name);
  void AddImage(std::u16string_view name, std::uint32_t duration, std::uint16_t transition);
  void AddVideo(std::u16string_view name, std::uint32_t start, std::uint32_t end, std::uint64_t startOffset,
                std::uint64_t endOffset);
  void AddGroup(std::uint32_t type);
  // Stores the size word when the last element is a parallel group marker;
  // false (nothing changed) otherwise.
  bool SetParallelGroup(std::uint16_t sizeWord);

  const std::vector<SPlaylistElement>& Elements() const { return m_elements; }

  // The file's bytes for P playlists; `groupCounter` is the module's group
  // counter, advanced by one per group written.
  CHmtBytes Build(std::uint32_t playlistCount, std::uint32_t& groupCounter);
  // Builds and writes the file; false (counter unchanged) when it could not
  // be created or fully written.
  bool Write(std::uint32_t playlistCount, std::uint32_t& groupCounter);

 private:
  std::uint32_t FindFile(const SPlaylistElement& element, std::uint32_t kind, std::uint32_t playlistCount);

  CHmtFileSystem& m_files;
  std::uint32_t m_number = 0;
  std::string m_folder;
  std::uint8_t m_count = 1;
  std::uint8_t m_flags = 0;
  std::vector<SPlaylistElement> m_elements;
};

}  // namespace pellorin
