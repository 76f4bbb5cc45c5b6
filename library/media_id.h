#pragma once
// Media ids of the library: -1 is none; 0 or more is a media index of the
// media table; any other negative value (bit 31 set) names a scene of a
// video: bits 0-18 hold the video's media index and bits 19-30 the scene
// number.

#include <cstdint>

inline constexpr std::int32_t kNoMediaId = -1;
// The media kind of a scene id (never stored in a record).
inline constexpr std::int32_t kSceneKind = 3;
inline constexpr std::uint32_t kSceneVideoMask = 0x7FFFF;
inline constexpr std::uint32_t kMediaIndexMask = 0x7FFFFFFF;
inline constexpr int kSceneNumberShift = 19;
inline constexpr std::uint32_t kSceneNumberMask = 0xFFF;

// A scene id: the scene number with every bit above its twelve set, shifted
// into bits 19-31, so bit 31 is always set.
constexpr std::int32_t MakeSceneId(std::int32_t videoIndex, std::int32_t sceneNumber) {
  const std::uint32_t high = (static_cast<std::uint32_t>(sceneNumber) | 0xFFFFF000u) << kSceneNumberShift;
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(videoIndex) & kSceneVideoMask) | high);
}

// Whether an id names a scene (negative, other than -1).
constexpr bool IsSceneId(std::int32_t id) {
  return id < 0 && id != kNoMediaId;
}

// The video's media index of a scene id.
constexpr std::int32_t SceneVideoIndex(std::int32_t id) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) & kSceneVideoMask);
}

// The scene number of a scene id.
constexpr std::int32_t SceneNumber(std::int32_t id) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(id) >> kSceneNumberShift) & kSceneNumberMask);
}

// The media index an id stands for: a scene id gives its video's index, a
// media index itself; -1 stays -1.
constexpr std::int32_t RecordIndexOf(std::int32_t id) {
  if (id == kNoMediaId) return kNoMediaId;
  return IsSceneId(id) ? SceneVideoIndex(id) : id;
}
