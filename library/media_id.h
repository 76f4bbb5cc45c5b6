#pragma once
// Media ids of the library: -1 is none; 0 or more is a media index of the
// media table; any other negative value (bit 31 set) names a scene of a
// video (library/scenes/scene_id.h: bits 0-18 the video's media index, bits
// 19-30 the scene number).

#include <cstdint>

#include "library/scenes/scene_id.h"
#include "library/storage/media_kind.h"

inline constexpr std::int32_t kNoMediaId = -1;

// The media index an id stands for: a scene id gives its video's index, a
// media index itself; -1 stays -1.
constexpr std::int32_t RecordIndexOf(std::int32_t id) {
  if (id == kNoMediaId) return kNoMediaId;
  return IsSceneId(id) ? SceneVideoIndex(id) : id;
}
