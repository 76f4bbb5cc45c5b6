#pragma once
// The records the DVD-Video engine fills behind ICopyInfoQuery's record
// pointers: 32-bit words, laid out as the client reads them.

#include <cstdint>

// Word 0 coding mode (MPEG-1 0, MPEG-2 1), word 1 resolution code, word 2
// aspect ratio code, word 3 TV standard (NTSC 0, PAL 1).
struct CopyVideoAttributes {
  std::uint32_t words[4];
};
static_assert(sizeof(CopyVideoAttributes) == 16);

// Word 0 present in the title (0/1), word 1 audio coding mode, word 2 the
// language id of the stream's language code (0 when none).
struct CopyAudioStream {
  std::uint32_t words[3];
};
static_assert(sizeof(CopyAudioStream) == 12);

// Word 0 present in the title (0/1), word 1 the language id.
struct CopySubPictureStream {
  std::uint32_t words[2];
};
static_assert(sizeof(CopySubPictureStream) == 8);

// The title playback type byte spread over words: bit 6, the disc holds a
// VIDEO_RM folder, bits 5, 4, 3, 2, 0, 1 (0 or 1 each).
struct CopyPlaybackType {
  std::uint32_t words[8];
};
static_assert(sizeof(CopyPlaybackType) == 32);

// The most records a caller's arrays are filled with.
inline constexpr std::uint32_t kMaxAudioRecords = 8;
inline constexpr std::uint32_t kMaxSubPictureRecords = 32;
