/*
 * Rewrites rows as gray, mirrored, flipped or turned by 180 degrees, working on bare pointers and
 * pitches that the caller has already checked and locked. ConvertImageToGray is the entry that
 * takes pictures and does that checking and locking itself. Mirroring and the half turn share
 * MirrorRow and differ only in the order in which source rows are fed to it.
 */
#include "playback/effects/pixels/effect_rows.h"

#include <cstring>

#include "playback/effects/pixels/effect_pixels.h"

void GrayRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
              int width, int height, int bitsPerPixel) {
  const int bytes = bitsPerPixel / 8;
  for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch) {
    BYTE* d = destination;
    const BYTE* s = source;
    for (int x = 0; x < width; ++x, d += bytes, s += bytes) {
      // The sum is an int of at most 765, so it cannot overflow a byte before the division, which
      // drops the remainder: 10, 20 and 31 give 20.
      const BYTE g = static_cast<BYTE>((s[0] + s[1] + s[2]) / 3);
      d[0] = g;
      d[1] = g;
      d[2] = g;
    }
  }
}

namespace {

// One row read right to left into a row written left to right.
inline void MirrorRow(BYTE* d, const BYTE* s, int width, int bytes) {
  // Starts on the last pixel, at byte 9 for four pixels of 3 bytes; stepping back by whole pixels
  // keeps the channel order within each.
  s += static_cast<std::int64_t>(width - 1) * bytes;
  for (int x = 0; x < width; ++x, d += bytes, s -= bytes) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

}  // namespace

void MirrorRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
                int width, int height, int bitsPerPixel) {
  for (int y = 0; y < height; ++y, destination += destinationPitch, source += sourcePitch)
    MirrorRow(destination, source, width, bitsPerPixel / 8);
}

void FlipRows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
              int width, int height, int bitsPerPixel) {
  // Pixel bytes only, so whatever the pitch adds after a row is left alone in the destination.
  const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel / 8);
  destination += static_cast<std::int64_t>(height - 1) * destinationPitch;
  for (int y = 0; y < height; ++y, destination -= destinationPitch, source += sourcePitch)
    std::memcpy(destination, source, rowBytes);
}

void Rotate180Rows(BYTE* destination, std::int64_t destinationPitch, const BYTE* source, std::int64_t sourcePitch,
                   int width, int height, int bitsPerPixel) {
  // Reading the rows from the bottom up while MirrorRow reverses each one makes the half turn.
  source += static_cast<std::int64_t>(height - 1) * sourcePitch;
  for (int y = 0; y < height; ++y, destination += destinationPitch, source -= sourcePitch)
    MirrorRow(destination, source, width, bitsPerPixel / 8);
}

void ConvertImageToGray(CBaseImage& source, CBaseImage& destination) {
  if (!PicturesMatch(source, destination)) return;
  CPictureLocks locks(source, destination);
  if (!locks.Ok()) return;
  GrayRows(locks.Rows(1).bits, locks.Rows(1).pitch, locks.Rows(0).bits, locks.Rows(0).pitch, source.GetWidth(),
           source.GetHeight(), source.GetBitsPerPixel());
}
