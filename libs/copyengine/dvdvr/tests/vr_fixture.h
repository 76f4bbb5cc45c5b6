#pragma once
// Builds DVD-VR manager files (VR_MANGR.IFO) for the tests from a short
// description, byte by byte and independently of the model's writer. Every
// byte the system only carries along gets a position-dependent pattern, so a
// shifted or dropped byte shows in a comparison; the positions of the fields
// a reader sets to 0 are listed with the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vrfx {

struct Entry {
  std::uint8_t type = 0;  // 0x40 and above carries a text
  std::uint32_t value = 0;  // a time, or a picture number of a still cell
  std::string text;
};

struct Cell {
  std::uint8_t type = 0;  // below 0x20 movie, 0x20 to 0x3F still
  std::uint16_t number = 1;  // VOB or group
  std::uint32_t start = 0, end = 0;  // times, or first and last picture
  std::vector<Entry> entries;
};

struct Program {
  std::uint8_t type = 0;  // bit 7: protected
  std::string text, secondary;
  std::uint16_t textPointer = 0;
  std::uint16_t thumbnail = 0xFFFF;
  std::vector<Cell> cells;
};

struct Vob {
  std::uint16_t typeWord = 0;
  std::uint8_t stream = 1;
  std::uint32_t startTime = 0, endTime = 0;
  std::vector<std::uint16_t> vobus;  // sectors of each VOBU
  int timeEntries = 1;
  std::uint32_t start = 0xFFFFFFFF;  // sector in VR_MOVIE.VRO; default: after the previous VOB
};

struct Picture {
  std::uint8_t type = 0;
  std::uint32_t sectors = 1;
};

struct Group {
  std::uint8_t stream = 1;
  std::vector<Picture> pictures;
  std::uint32_t start = 0xFFFFFFFF;
};

struct Playlist {
  std::vector<Program> programs;
  std::string text;
  std::uint16_t thumbnail = 0xFFFF;
};

struct Maker {
  std::string name;
  std::vector<std::uint8_t> data;
};

struct Volume {
  std::uint8_t characterSet = 0;
  std::uint8_t stillSeconds = 5;
  std::uint16_t version = 0x0110;
  // Movie stream entries: (video attribute word, audio coding bits 7-5 of byte 4).
  std::vector<std::pair<std::uint16_t, std::uint8_t>> movieStreams = {{0x4C00, 0}};
  bool movieInfo = true;
  std::vector<Vob> vobs;
  bool stillTable = true;  // still file information present
  int stillStreams = 0;
  std::vector<Group> groups;
  std::vector<std::uint16_t> audioAttributes;
  std::vector<int> audioRecords;  // entry count of each after-recorded-audio record; empty: none
  std::vector<Program> programs;
  std::vector<Playlist> playlists;
  int playlistCountByte = -1;  // -1: the number of playlists
  std::vector<std::vector<std::pair<std::uint8_t, std::string>>> texts;  // text table (present when non-empty)
  std::vector<Maker> makers;  // manufacturer table (present when non-empty)
  std::array<std::uint8_t, 15> firstReference, secondReference;
  Volume() {
    firstReference.fill(0xFF);
    secondReference.fill(0xFF);
  }
};

struct Built {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> zeroedOnRead;  // bytes a reader sets to 0
  std::size_t movieTable = 0, stillTable = 0, mainChain = 0, playlistTable = 0, textTable = 0, makerTable = 0;
};

Built Build(const Volume& volume);

// A reference record (playlist, program, cell) for the header.
std::array<std::uint8_t, 15> Reference(int playlist, int program, int cell);

// The volume most tests start from: three movie VOBs (two stream entries), two
// still groups, programs of movie, still and mixed cells, one protected
// program, two playlists, a text table and a manufacturer table.
Volume FullVolume();
// One program of movie cells only, no stills, no playlists, no text table.
Volume MovieOnlyVolume();

}  // namespace vrfx
