// The web camera's snapshot path: 200 snapshots of a 1280 x 960 colour-bar
// frame (a packed 24-bit bottom-up DIB, as the capture control hands out)
// written as 2400 x 1800 JPEG at quality 100 and as 640 x 480 BMP, each
// timed whole (turn, scale, encode, write) against libswscale (bicubic)
// and libjpeg-turbo's compressor in this process on the same frame.
//
//   snapshot_bench [count]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "capture/base/capture_settings.h"
#include "capture/camera/web_camera_wnd_snapshot.h"

namespace {

// A row is 1280 * 3 = 3840 bytes, already a multiple of 4, so the DIB rows need no padding. A
// width that breaks this would also need a padded row size in MakeBarsDib and ScaleWithSwscale.
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 960;

// Eight 75 % bars over the top three quarters, grey below, bottom-up.
std::vector<std::uint8_t> MakeBarsDib() {
  const int row = kFrameWidth * 3;
  // A 40-byte info header, then the pixels: 40 + 3840 * 960 = 3,686,440 bytes. The vector starts
  // zeroed, so header fields not set below, compression among them, stay 0.
  std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(row) * kFrameHeight);
  auto put32 = [&](std::size_t at, std::int32_t v) { std::memcpy(dib.data() + at, &v, 4); };
  put32(0, 40);
  put32(4, kFrameWidth);
  // A positive height marks the rows as bottom-up, which the row order below has to match.
  put32(8, kFrameHeight);
  dib[12] = 1;
  dib[14] = 24;
  // Bytes are in blue, green, red order, so {0, 191, 191} is yellow; 191 is 75 % of 255.
  static const std::uint8_t bars[8][3] = {{191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
                                          {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0}};
  for (int y = 0; y < kFrameHeight; ++y) {
    // Picture row 0 goes to the last row in memory, and row 959 directly behind the header.
    std::uint8_t* line = dib.data() + 40 + static_cast<std::size_t>(kFrameHeight - 1 - y) * row;
    for (int x = 0; x < kFrameWidth; ++x) {
      // Each bar is 160 pixels wide: x = 159 gives 0, x = 160 gives 1, and x = 1279 gives 7, the
      // last entry.
      const std::uint8_t* c = bars[x * 8 / kFrameWidth];
      // A diagonal ramp that wraps after 255; it shows from row 720 down.
      const std::uint8_t grey = static_cast<std::uint8_t>((x + y) & 0xFF);
      line[x * 3 + 0] = y < kFrameHeight * 3 / 4 ? c[0] : grey;
      line[x * 3 + 1] = y < kFrameHeight * 3 / 4 ? c[1] : grey;
      line[x * 3 + 2] = y < kFrameHeight * 3 / 4 ? c[2] : grey;
    }
  }
  return dib;
}

// libswscale turns (negative stride) and scales BGR24 bicubically.
std::vector<std::uint8_t> ScaleWithSwscale(const std::vector<std::uint8_t>& dib, int width, int height) {
  // The context is built and freed on every call, so its setup counts in each timed run.
  SwsContext* context = sws_getContext(kFrameWidth, kFrameHeight, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_BGR24,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3);
  const int row = kFrameWidth * 3;
  // The top picture row is the last in memory, at 40 + 3840 * 959 = 3,682,600. Starting there with
  // a stride of -3840 reads upwards through the buffer, so the output comes out top row first.
  const std::uint8_t* last = dib.data() + 40 + static_cast<std::size_t>(row) * (kFrameHeight - 1);
  const std::uint8_t* src[4] = {last, nullptr, nullptr, nullptr};
  const int srcStride[4] = {-row, 0, 0, 0};
  std::uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {width * 3, 0, 0, 0};
  sws_scale(context, src, srcStride, 0, kFrameHeight, dst, dstStride);
  sws_freeContext(context);
  return out;
}

bool TheirJpeg(const std::vector<std::uint8_t>& dib, const std::string& path) {
  const int width = 2400;
  const int height = 1800;
  const std::vector<std::uint8_t> pixels = ScaleWithSwscale(dib, width, height);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  // A libjpeg-turbo extension that takes the scaled BGR bytes without a swap. It has to be set
  // before jpeg_set_defaults, which chooses the file's colour space from it.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  // Has to follow jpeg_set_defaults, which would otherwise put its own quality tables back.
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
  // row.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(info.next_scanline) * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffered data may reach the disk only here, so a late write error shows up in the result of
  // fclose.
  return std::fclose(file) == 0;
}

bool TheirBmp(const std::vector<std::uint8_t>& dib, const std::string& path) {
  const int width = 640;
  const int height = 480;
  const std::vector<std::uint8_t> pixels = ScaleWithSwscale(dib, width, height);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(width * 3 * height);
  std::uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(header + at, &v, 4); };
  // The pixels start after a 14-byte file header and the 40-byte info header, hence 54; the whole
  // file is 54 + 921,600 bytes.
  put32(2, 54 + imageBytes);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A negative height declares top-down rows, the order ScaleWithSwscale returns. Rows of 640 * 3
  // = 1920 bytes need no padding.
  put32(22, static_cast<std::uint32_t>(-height));
  header[26] = 1;
  header[28] = 24;
  put32(34, imageBytes);
  bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
  ok = ok && std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
  // fclose comes first in the condition so the file is closed even after a failed write.
  return std::fclose(file) == 0 && ok;
}

template <class Work>
double MillisecondsPerRun(int count, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    if (!work(i)) {
      std::fprintf(stderr, "run %d failed\n", i);
      return -1;
    }
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / count;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi and is raised to 1, so the mean never divides by
  // zero.
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "snapshot_bench";
  std::filesystem::create_directories(folder);
  const std::vector<std::uint8_t> dib = MakeBarsDib();

  // Size and quality here must stay in step with the constants in TheirJpeg, and the second
  // settings with TheirBmp, or the ratios compare different work.
  CCaptureSettings jpeg(0x100, 0);
  jpeg.ImageSizeIndex = 8;
  jpeg.ImageFormatIndex = 1;
  jpeg.ImageJPGQuality = 100;
  CCaptureSettings bmp(0x100, 0);
  bmp.ImageSizeIndex = 4;
  bmp.ImageFormatIndex = 0;
  bmp.ImageBMPType = 1;

  // Four names per kind are reused in turn: run 5 writes over the file of run 1. This bounds the
  // disk space whatever the count.
  const auto name = [&](const char* kind, int i) { return (folder / (kind + std::to_string(i % 4))).string(); };
  const double oursJpeg = MillisecondsPerRun(count, [&](int i) {
    return SaveSnapshotDib(dib, name("ours", i) + ".jpg", jpeg) == SnapshotWriteResult::kWritten;
  });
  const double theirsJpeg = MillisecondsPerRun(count, [&](int i) { return TheirJpeg(dib, name("theirs", i) + ".jpg"); });
  const double oursBmp = MillisecondsPerRun(count, [&](int i) {
    return SaveSnapshotDib(dib, name("ours", i) + ".bmp", bmp) == SnapshotWriteResult::kWritten;
  });
  const double theirsBmp = MillisecondsPerRun(count, [&](int i) { return TheirBmp(dib, name("theirs", i) + ".bmp"); });

  std::printf("snapshots of a %d x %d frame, %d each (ms per snapshot: turn, scale, encode, write)\n", kFrameWidth,
              kFrameHeight, count);
  std::printf("%-28s %10s %10s %8s\n", "", "ours", "theirs", "ratio");
  std::printf("%-28s %10.2f %10.2f %8.2f\n", "2400 x 1800 JPEG q100", oursJpeg, theirsJpeg, oursJpeg / theirsJpeg);
  std::printf("%-28s %10.2f %10.2f %8.2f\n", "640 x 480 BMP", oursBmp, theirsBmp, oursBmp / theirsBmp);
  std::printf("(theirs: libswscale bicubic + libjpeg-turbo / a plain BMP writer)\n");
  std::filesystem::remove_all(folder);
  // A failed measurement is still printed, as -1.00, and its ratio means nothing; the exit code 1
  // reports it.
  return oursJpeg < 0 || theirsJpeg < 0 || oursBmp < 0 || theirsBmp < 0 ? 1 : 0;
}
