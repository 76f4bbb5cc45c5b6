/*
 * Decodes a music file's attached picture to 24-bit pixels and fills the caller's struct only once
 * the sides and byte count agree, so a failure leaves it unchanged.
 */
#include "components/media/attached_picture.h"

#include "components/media/ffmpeg_input.h"

bool ReadAttachedPicture(const std::string& path, CAttachedPicture* picture) {
  if (picture == nullptr) return false;
  CFfmpegInput input;
  if (!input.Open(path)) return false;
  std::vector<std::uint8_t> pixels;
  if (!input.DecodeAttachedPicture(24, pixels)) return false;
  const int width = input.VideoWidth();
  const int height = input.VideoHeight();
  // The sides are bounded before they are multiplied: at most 300,000,000 bytes.
  if (width <= 0 || height <= 0 || width > kAttachedPictureMaxSide || height > kAttachedPictureMaxSide ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return false;
  }
  picture->width = width;
  picture->height = height;
  picture->pixels = std::move(pixels);
  return true;
}
