#pragma once
// The web camera's snapshots as plain work: the sizes and file kinds of the
// settings, the interval of a continuous snapshot, the next free file name
// in the capture folder, and the writing of one still frame (a packed DIB)
// as a picture file.

#include <cstdint>
#include <span>
#include <string>

#include "platform/win/types.h"

struct CCaptureSettings;

// The snapshot size of an ImageSizeIndex (0 160 x 120 ... 8 2400 x 1800;
// any other index 640 x 480).
SIZE GetSnapshotSize(int sizeIndex);
// "bmp", "jpg" or "tiff" for ImageFormatIndex 0, 1, 2; "bmp" otherwise.
const char* GetSnapshotExtension(int formatIndex);
// ImageCaptureTime in milliseconds by ImageTimeIndex (1 minutes, 2 hours,
// else seconds), at most 2,147,483,647 and at least 1.
UINT GetSnapshotInterval(const CCaptureSettings& settings);
// "<folder>/<prefix><n>.<extension>" with the smallest n from 1 whose file
// does not exist (a gap left by a deleted file is filled first).
std::string NextSnapshotName(const std::string& folder, const std::string& prefix, const std::string& extension);

// Why a still frame was not written.
enum class SnapshotWriteResult {
  kWritten = 0,
  kBadFrame,     // not a 40-byte header, an unsupported depth, or bits past the block
  kWriteFailed,  // the file could not be written (no partial file is left)
};

// Writes the packed DIB (40-byte header, the palette of 8-bit frames,
// rows bottom-up for a positive height) scaled to the settings' snapshot
// size: a BMP through the BMP writer when ImageBMPType is 1, a JPEG at
// ImageJPGQuality, else by the name's extension at quality 90. The rows
// are read as height x row size; a header whose image size is 0 is allowed,
// bits that do not fit the block are refused.
SnapshotWriteResult SaveSnapshotDib(std::span<const std::uint8_t> dib, const std::string& path,
                                    const CCaptureSettings& settings);
