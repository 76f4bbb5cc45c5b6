#pragma once
// The scene index file idx%04d.cfg of a video, little-endian int32
// throughout and no magic:
//
//   first value (1)
//   entry count E
//   E entries, each: scene record, sub-scene count S, S scene records
//
// Scene record (16 bytes): start (ms), length (ms), thumbnail offset (ms),
// thumbnail id (the picture's id in the scene cache; negative = none).
//
// A count that is negative or larger than the bytes left can hold makes the
// file damaged: the reader raises EMyUserDataError and never allocates or
// reads past the data. Bytes after the last entry are ignored.

#include <cstdint>
#include <memory>
#include <vector>

#include "library/scenes/video_scene.h"

class CStream;

inline constexpr int kSceneRecordBytes = 16;

struct CSceneIndex {
  std::int32_t m_firstValue = 1;
  std::vector<std::unique_ptr<CSceneEntry>> m_entries;
};

// Parses a whole index file held in memory. `name` names the file in the
// error message.
CSceneIndex ReadSceneIndex(const std::uint8_t* data, std::size_t size, const std::string& name);

// Writes the index at the stream's position; false when a write failed.
// An entry without top-level scene is written as a zero record.
bool WriteSceneIndex(CStream& stream, std::int32_t firstValue,
                     const std::vector<std::unique_ptr<CSceneEntry>>& entries);
