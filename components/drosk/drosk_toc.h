#pragma once
// The table of contents the device library reads from a disc and writes to
// a recorder: sessions of tracks with their CD-Text, the album's CD-Text
// and the media catalogue number.

#include <cstdint>
#include <string>
#include <vector>

struct CDroskCdxTextAlbum {
  std::string title;
  std::string performer;
};

struct CDroskCdxTrack {
  int number = 0;             // the track number on the disc (1-based)
  bool audio = true;          // data mode 0
  std::int32_t firstSector = 0;
  std::int32_t sectorCount = 0;
  std::int32_t indexOffset = 0;  // the first index's offset (the pre-gap) in sectors
  std::string title;          // CD-Text; empty when the track has none
  std::string performer;
};

struct CDroskCdxSession {
  std::vector<CDroskCdxTrack> tracks;
};

struct CDroskCdxTOC {
  std::vector<CDroskCdxSession> sessions;
  std::vector<CDroskCdxTextAlbum> album;  // album CD-Text entries; empty without
  std::string catalogue;                  // 13 digits, or empty
  std::int32_t leadOut = 0;               // the lead-out's first sector
  void Clear() { *this = CDroskCdxTOC{}; }
};
