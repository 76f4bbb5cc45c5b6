#pragma once
// The picture a music file carries (its cover art: an ID3v2 APIC frame, an
// ASF WM/Picture attribute, an MP4 cover), read through FFmpeg's demuxers,
// which show it as an attached picture stream.

#include <cstdint>
#include <string>
#include <vector>

struct CAttachedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // top-down rows of 24-bit BGR, width x 3 bytes each
};

// Sides above this are refused as damaged.
constexpr int kAttachedPictureMaxSide = 10000;

// False when the file carries no picture, or it cannot be decoded.
bool ReadAttachedPicture(const std::string& path, CAttachedPicture* picture);
