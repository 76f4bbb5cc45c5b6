/*
 * Turns a camera's packed DIB into a picture file and works out the size, extension, interval and
 * file name that go with it. SaveSnapshotDib checks the header against the real length of the
 * block before it touches a pixel, copies the rows top-down into a frame buffer, stretches that to
 * the chosen size and passes it to one of three writers. No state is kept between calls. The path
 * must already carry the extension that fits ImageFormatIndex, as GetSnapshotExtension and
 * NextSnapshotName supply it, because saving does not compare the two.
 */
#include "capture/camera/web_camera_wnd_snapshot.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "capture/base/capture_settings.h"
#include "imaging/codecs/bmp_codec.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/blit.h"

namespace {

constexpr SIZE kWebSnapshotSizes[] = {{160, 120},  {176, 144},  {320, 240},  {352, 288},  {640, 480},
                                      {800, 600},  {1024, 768}, {1280, 960}, {2400, 1800}};
constexpr std::size_t kWebDibHeaderBytes = 40;

// Copies the bytes instead of casting the pointer, since the block need not be aligned for a
// 32-bit read. There is no bounds check: the caller must know that at + 4 lies inside the block.
std::int32_t ReadDibInt32(std::span<const std::uint8_t> dib, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, dib.data() + at, 4);
  return static_cast<std::int32_t>(value);
}

std::uint16_t ReadDibUint16(std::span<const std::uint8_t> dib, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, dib.data() + at, 2);
  return value;
}

}  // namespace

SIZE GetSnapshotSize(int sizeIndex) {
  if (sizeIndex < 0 || sizeIndex >= static_cast<int>(std::size(kWebSnapshotSizes))) return SIZE{640, 480};
  return kWebSnapshotSizes[sizeIndex];
}

const char* GetSnapshotExtension(int formatIndex) {
  switch (formatIndex) {
    case 1:
      return "jpg";
    case 2:
      return "tiff";
    default:
      return "bmp";
  }
}

UINT GetSnapshotInterval(const CCaptureSettings& settings) {
  std::int64_t unit = 1000;
  if (settings.ImageTimeIndex == 1) unit = 60000;
  if (settings.ImageTimeIndex == 2) unit = 3600000;
  // The product is formed in 64 bits so that it cannot wrap before the limits apply: 597 hours are
  // 2,149,200,000 ms and come out as 2,147,483,647. A time of 0 or less becomes 1.
  std::int64_t interval = unit * static_cast<std::int64_t>(settings.ImageCaptureTime);
  if (interval < 1) interval = 1;
  if (interval > std::numeric_limits<std::int32_t>::max()) interval = std::numeric_limits<std::int32_t>::max();
  return static_cast<UINT>(interval);
}

std::string NextSnapshotName(const std::string& folder, const std::string& prefix, const std::string& extension) {
  // The name is tested but not reserved, so two calls with no file written in between return the
  // same name.
  for (int n = 1;; ++n) {
    std::string name = folder + "/" + prefix + std::to_string(n) + "." + extension;
    std::error_code error;
    if (!std::filesystem::exists(name, error)) return name;
  }
}

SnapshotWriteResult SaveSnapshotDib(std::span<const std::uint8_t> dib, const std::string& path,
                                    const CCaptureSettings& settings) {
  // The length is tested first because reading the size field needs 4 bytes; passing it also
  // covers the field reads below, which end at byte 24. A longer header is refused, as the palette
  // is expected at byte 40.
  if (dib.size() < kWebDibHeaderBytes || ReadDibInt32(dib, 0) != static_cast<std::int32_t>(kWebDibHeaderBytes)) {
    return SnapshotWriteResult::kBadFrame;
  }
  const std::int32_t width = ReadDibInt32(dib, 4);
  const std::int32_t rawHeight = ReadDibInt32(dib, 8);
  const int bits = ReadDibUint16(dib, 14);
  const std::int32_t compression = ReadDibInt32(dib, 16);
  const std::uint32_t sizeImage = static_cast<std::uint32_t>(ReadDibInt32(dib, 20));
  // Frames of 1, 4 or 16 bits a pixel and compressed frames are not taken.
  if (compression != 0 || (bits != 8 && bits != 24 && bits != 32)) return SnapshotWriteResult::kBadFrame;
  // The smallest 32-bit height has no positive counterpart that fits an int. The width limit keeps
  // row size times height far inside 64 bits.
  if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min() || width > 65535) {
    return SnapshotWriteResult::kBadFrame;
  }
  const bool bottomUp = rawHeight > 0;
  const std::int64_t height = bottomUp ? rawHeight : -static_cast<std::int64_t>(rawHeight);
  const std::size_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  const std::int64_t rowBytes = CImageBuffer::RowBytesFor(width, bits);
  const std::int64_t imageBytes = rowBytes * height;
  // Pixels start at byte 40, or at 40 + 1024 = 1064 for an 8-bit frame. The check below compares
  // with this offset before subtracting it, as the unsigned difference would otherwise wrap.
  const std::size_t bitsAt = kWebDibHeaderBytes + paletteBytes;
  // The rows must lie inside the block; a stated image size that is not 0
  // must cover them.
  if (dib.size() < bitsAt || static_cast<std::int64_t>(dib.size() - bitsAt) < imageBytes) {
    return SnapshotWriteResult::kBadFrame;
  }
  if (sizeImage != 0 && static_cast<std::int64_t>(sizeImage) < imageBytes) return SnapshotWriteResult::kBadFrame;

  CImageBuffer frame(width, static_cast<int>(height), bits);
  if (frame.GetBits() == nullptr || frame.GetPitch() < rowBytes) return SnapshotWriteResult::kBadFrame;
  const std::uint8_t* rows = dib.data() + bitsAt;
  for (std::int64_t y = 0; y < height; ++y) {
    // In a bottom-up block of 120 rows, the top row of the frame is read from stored row 119.
    const std::int64_t from = bottomUp ? height - 1 - y : y;
    std::memcpy(frame.GetBits() + y * frame.GetPitch(), rows + from * rowBytes, static_cast<std::size_t>(rowBytes));
  }
  if (paletteBytes != 0 && frame.GetPalette() != nullptr) {
    std::memcpy(frame.GetPalette(), dib.data() + kWebDibHeaderBytes, paletteBytes);
  }

  const SIZE size = GetSnapshotSize(settings.ImageSizeIndex);
  CImageBuffer snapshot(size.cx, size.cy, 32);
  snapshot.Clear();
  const RECT to{0, 0, size.cx, size.cy};
  const RECT from{0, 0, width, static_cast<LONG>(height)};
  if (BlitImage(snapshot, &to, frame, &from) == 0) return SnapshotWriteResult::kBadFrame;

  bool written = false;
  if (settings.ImageFormatIndex == 0 && settings.ImageBMPType == 1) {
    written = WriteBmpFile(snapshot, path.c_str());
  } else if (settings.ImageFormatIndex == 1) {
    written = SaveJpegFile(snapshot, path.c_str(), settings.ImageJPGQuality, nullptr);
  } else {
    written = SaveImageFile(path.c_str(), snapshot, 90);
  }
  // Whatever stands at the path is removed after a failed write. The error_code form keeps a
  // failed removal from throwing, and the result stays kWriteFailed.
  if (!written) {
    std::error_code error;
    std::filesystem::remove(path, error);
    return SnapshotWriteResult::kWriteFailed;
  }
  return SnapshotWriteResult::kWritten;
}
