#pragma once
// CDroskCdxCDReader: one disc opened through libcdio (a cue/bin or ISO
// image). ReadTOC gives the tracks with their CD-Text and the catalogue
// number; an audio track is read through libcdio-paranoia with full
// checking, sector by sector as 2,448-byte raw sectors (2,352 bytes of
// samples, 96 subchannel bytes of zero).

#include <cstdint>
#include <memory>
#include <string>

#include "components/drosk/drosk_toc.h"

class CDroskCdxCDReader {
 public:
  static constexpr std::size_t kRawSectorBytes = 2352;
  static constexpr std::size_t kBlockSectorBytes = 2448;

  explicit CDroskCdxCDReader(std::string discPath);
  ~CDroskCdxCDReader();
  CDroskCdxCDReader(const CDroskCdxCDReader&) = delete;
  CDroskCdxCDReader& operator=(const CDroskCdxCDReader&) = delete;

  // The disc is there and readable (bounded by the time given, images are
  // at once).
  bool WaitReady(int milliseconds);
  bool LoadMedium();
  bool ReadTOC(CDroskCdxTOC* toc);
  // Starts (true) or ends (false) reading of a track by its disc number.
  bool TrackRead(bool start, int trackNumber);
  // Reads up to *count sectors of the started track into `buffer` (room
  // for *count × 2,448 bytes); *count is set to the sectors read. False
  // when a sector could not be read.
  bool ReadBlock(std::uint8_t* buffer, int* count);
  void Release();

 private:
  struct Disc;
  std::string m_path;
  std::unique_ptr<Disc> m_disc;
};
