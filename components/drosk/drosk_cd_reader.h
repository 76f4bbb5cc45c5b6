#pragma once
// CDroskCdxCDReader: one disc opened through libcdio (a cue/bin or ISO
// image). ReadTOC gives the tracks with their CD-Text and the catalogue
// number; an audio track is read through libcdio-paranoia with full
// checking, sector by sector as 2,448-byte raw sectors (2,352 bytes of
// samples, 96 subchannel bytes of zero).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

  // Raw access for a whole-disc copy (after LoadMedium).
  struct RawTrack {
    int number = 0;
    int format = 0;              // 0 audio, 1 mode 1, 2 mode 2
    std::int32_t start = 0;      // INDEX 01
    std::int32_t pregapStart = 0;  // INDEX 00, equal to start without a pre-gap
  };
  // The tracks and the lead-out sector; false without a readable TOC.
  bool ReadLayout(std::vector<RawTrack>* tracks, std::int32_t* leadOut);
  // `count` raw 2,352-byte sectors from `lsn` into `buffer`.
  bool ReadRaw(std::int32_t lsn, int count, std::uint8_t* buffer);
  // A file of the disc's ISO 9660 file system by its path ("/VCD/INFO.VCD";
  // names without regard to case or version): its size, and its first
  // `bytes` bytes when `head` is given. False when there is none.
  bool DiscFile(const std::string& path, std::uint64_t* size, std::string* head = nullptr, std::size_t bytes = 0);
  // The file system's volume label; empty without one.
  std::string Label();

 private:
  struct Disc;
  std::string m_path;
  std::unique_ptr<Disc> m_disc;
};
