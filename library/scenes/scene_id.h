#pragma once
// Scene ids: how the library names one scene of a video among its media ids.
//
// A media id (int32) of -1 is none, 0 or more a media index; any other
// negative value (bit 31 set) names a scene: bits 0-18 hold the video's media
// index and bits 19-30 the scene number (0 to 4095). A new scene id is
// video index | ((scene number | 0xFFFFF000) << 19).

#include <cstdint>

inline constexpr std::int32_t kSceneVideoMask = 0x7FFFF;
inline constexpr int kSceneNumberShift = 19;
inline constexpr std::int32_t kSceneNumberMask = 0xFFF;
inline constexpr int kMaxSceneNumber = 4095;

// True for a scene id (negative, not -1).
constexpr bool IsSceneId(std::int32_t id) {
  return id < -1;
}

// The scene id of a scene of a video; -1 (none) when the video index does not
// fit in 19 bits or the scene number lies outside 0..4095. Video 0x7FFFF with
// scene 4095 would give every bit set, which is -1, so it has no id either.
constexpr std::int32_t MakeSceneId(std::int32_t videoIndex, int sceneNumber) {
  if (videoIndex < 0 || videoIndex > kSceneVideoMask || sceneNumber < 0 || sceneNumber > kMaxSceneNumber)
    return -1;
  const std::uint32_t bits = static_cast<std::uint32_t>(videoIndex) |
                             ((static_cast<std::uint32_t>(sceneNumber) | 0xFFFFF000u) << kSceneNumberShift);
  return static_cast<std::int32_t>(bits);
}

// The video's media index of a scene id (any id: id & 0x7FFFF).
constexpr std::int32_t SceneVideoIndex(std::int32_t id) {
  return id & kSceneVideoMask;
}

// The scene number of a scene id ((id >> 19) & 0xFFF).
constexpr int SceneNumber(std::int32_t id) {
  return static_cast<int>((static_cast<std::uint32_t>(id) >> kSceneNumberShift) & kSceneNumberMask);
}
