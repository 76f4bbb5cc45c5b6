#pragma once
// A reader of the HighMAT structure files for the tests and the fuzz
// target: it checks every length, count and offset against the file size,
// follows every link (group chains, submenu blocks, string records) and
// gives the content back as plain values. A file that breaks a rule is
// refused with the reason.

#include <cstdint>
#include <string>
#include <vector>

namespace pellorin::readback {

struct SNamed {
  std::uint32_t number = 0;  // parent folder, or folder of a file
  std::u16string name;
  std::vector<std::uint8_t> entry;  // a file's table entry
};

struct SContents {
  std::uint32_t playlistCount = 0;
  std::vector<SNamed> folders;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> languages;  // folder, LCID
  std::vector<std::pair<std::uint32_t, std::uint8_t>> playlists;   // folder, summary type
  std::vector<SNamed> kinds[4];                                    // audio, menu images, pictures, videos
  std::uint32_t tableOffsets[4] = {};
};

struct SGroup {
  std::uint32_t offset = 0;
  std::uint32_t number = 0;
  std::uint8_t kind = 0;
  std::uint16_t sizeWord = 0;
  std::vector<std::uint32_t> audio, pictures, videos;  // file numbers
};

struct SPlaylist {
  std::uint8_t flags = 0;
  std::uint8_t count = 0;
  std::vector<SGroup> groups;
};

struct SMenuEntry {
  std::uint8_t kind = 0;
  std::uint32_t normalImage = 0, selectedImage = 0;
  std::uint32_t fileId = 0;       // playlist entry
  std::uint32_t blockOffset = 0;  // submenu entry
  std::u16string name;
};

struct SMenuBlock {
  std::uint32_t offset = 0;
  std::uint32_t parentOffset = 0;
  std::uint32_t background = 0;
  std::uint32_t backColor = 0, textColor = 0;
  std::u16string subtitle;
  std::vector<SMenuEntry> entries;
};

struct SMenu {
  std::uint32_t lcid = 0;
  std::u16string title;
  std::vector<SMenuBlock> blocks;
};

struct SText {
  std::uint32_t lcid = 0;
  std::u16string discName;
  std::uint32_t groupCount = 0;
  struct SEntry {
    std::uint32_t number = 0;
    std::vector<std::u16string> texts;  // playlist: its name; file: title, artist, date, album, genre, then table C
  };
  std::vector<SEntry> entries;  // table A
  std::vector<std::u16string> groupNames;
};

bool ReadContents(const std::vector<std::uint8_t>& bytes, SContents& out, std::string& error);
bool ReadPlaylist(const std::vector<std::uint8_t>& bytes, SPlaylist& out, std::string& error);
// Checks the submenu links: the n-th submenu entry leads to block n, and
// a block's parent offset is the block holding its entry.
bool ReadMenu(const std::vector<std::uint8_t>& bytes, SMenu& out, std::string& error);
bool ReadText(const std::vector<std::uint8_t>& bytes, SText& out, std::string& error);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

}  // namespace pellorin::readback
