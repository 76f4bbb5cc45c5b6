#pragma once
// CCollectionItem: one media file of a task's collection, a plain record.
// A new item has every field zero except libraryId -1 and kind 255; Reset
// (between the uses of one scratch item) clears the same fields but keeps
// storyIndex.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win/types.h"

// Media kinds as the library gives them.
inline constexpr std::int32_t kCollectionKindPicture = 0;
inline constexpr std::int32_t kCollectionKindVideo = 1;
inline constexpr std::int32_t kCollectionKindAudio = 2;
inline constexpr std::int32_t kCollectionKindScene = 3;
inline constexpr std::int32_t kCollectionKindDocument = 4;
inline constexpr std::int32_t kCollectionKindNone = 255;

// storyIndex of an item that has no clip in the storyboard's main track
// (the storyboard refused it, or it was never mirrored).
inline constexpr std::int32_t kNoStoryIndex = -1;

struct CCollectionItem {
  static constexpr std::size_t kPathBytes = 260;

  std::array<char, kPathBytes> path{};
  std::int32_t libraryId = -1;
  std::int32_t kind = kCollectionKindNone;
  std::int32_t selected = 0;
  RECT thumbRect{};
  std::uint32_t fileSize = 0;
  std::uint32_t discItemId = 0;
  std::int32_t storyIndex = 0;

  // The path, cut to 259 bytes at a character boundary.
  void SetPath(const std::string& value);
  std::string GetPath() const { return std::string(path.data(), strnlen(path.data(), kPathBytes)); }
  void Reset();
};
