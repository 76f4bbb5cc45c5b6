#pragma once
// The burn engine's disc contents calls that the optical drive list uses:
// the recorders, opening a drive, the disc information and the track table,
// as fixed-size little-endian records.

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

// A recorder record: the drive letter (32-bit) first; the first recorder
// is the image recorder.
inline constexpr std::size_t kRecorderRecordBytes = 88;
// The disc information: the track count (32-bit) at offset 16.
inline constexpr std::size_t kDiscInfoBytes = 32;
inline constexpr std::size_t kDiscInfoTrackCountOffset = 16;
// A track record: the track type (32-bit, 0 audio) at offset 8.
inline constexpr std::size_t kTrackRecordBytes = 24;
inline constexpr std::size_t kTrackRecordTypeOffset = 8;
// The most tracks a compact disc holds.
inline constexpr int kMaxDiscTracks = 99;

class IBurnDiscEngine {
 public:
  virtual ~IBurnDiscEngine() = default;
  virtual HRESULT Init() = 0;
  // Fills up to `capacity` recorder records into `records` (room for
  // capacity x kRecorderRecordBytes) and their number into `count`.
  virtual HRESULT EnumRecorders(std::uint8_t* records, int capacity, int* count) = 0;
  virtual HRESULT Open(int letter) = 0;
  // Fills kDiscInfoBytes into `info`.
  virtual HRESULT DiscInfo(int letter, std::uint8_t* info) = 0;
  // Fills `count` track records into `records` (room for count x
  // kTrackRecordBytes).
  virtual HRESULT Tracks(int letter, int count, std::uint8_t* records) = 0;
};
