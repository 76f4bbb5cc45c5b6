#pragma once
// Start codes of the video layer (ISO/IEC 11172-2 and 13818-2) and of the
// system layer that the header reading meets.

#include <cstdint>

constexpr std::uint32_t kPictureStartCode = 0x100;
constexpr std::uint32_t kSliceStartCodeFirst = 0x101;
constexpr std::uint32_t kSliceStartCodeLast = 0x1AF;
constexpr std::uint32_t kUserDataStartCode = 0x1B2;
constexpr std::uint32_t kSequenceHeaderCode = 0x1B3;
constexpr std::uint32_t kExtensionStartCode = 0x1B5;
constexpr std::uint32_t kSequenceEndCode = 0x1B7;
constexpr std::uint32_t kGroupStartCode = 0x1B8;
constexpr std::uint32_t kPackStartCode = 0x1BA;
constexpr std::uint32_t kVideoStreamStartCode = 0x1E0;

inline bool IsSliceStartCode(std::uint32_t code) {
  return code >= kSliceStartCodeFirst && code <= kSliceStartCodeLast;
}
