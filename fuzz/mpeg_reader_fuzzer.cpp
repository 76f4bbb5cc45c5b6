// The MPEG file reader over a memory stream: Open measures the stream, then
// the last byte of an input chooses a group of operations on it: decoding
// pictures and sound together, seeking (approximate and exact) with
// stepping back, picture skips with DC images, or the stream properties and
// the audio probe. Every call must return one of the reader's results; the
// loops here are bounded, so a hang is the reader's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "mpeg/readers/mpeg_file_reader.h"

namespace {

constexpr int kOperations = 4;
// Each group on the stream as it is and repeated past three demultiplexer
// blocks.
constexpr int kSelectors = 2 * kOperations;
// Pictures of more pixels than this are measured but not decoded.
constexpr std::int64_t kMaxPixels = 720 * 576;
constexpr int kPcmBlock = 1152 * 2;

void DecodeTogether(CMpegFileReader& reader, int width, int height) {
  reader.SetOutputScale(1, 0, 0);
  reader.SetAudioLayout(kPcmBlock, 4);
  reader.SetAudioEnabled(true);
  CImageBuffer image(width / 2, height / 2, 32);
  std::vector<std::int16_t> pcm(kPcmBlock);
  for (int i = 0; i < 24; ++i) {
    int decoded = 0;
    int end = 0;
    if (reader.DecodeAudioVideo(&decoded, image.GetBits() ? &image : nullptr, pcm.data(),
                                CMpegFileReader::kAudioAndVideo, &end) != S_OK ||
        end) {
      break;
    }
  }
}

void SeekAround(CMpegFileReader& reader) {
  reader.SetOutputScale(2, 0, 0);
  const int duration = reader.DurationMs();
  for (int ms : {duration / 2, 1, duration - 1, duration + 1000}) {
    reader.SeekTo(ms, false);
    reader.DecodeAudioVideo(nullptr, nullptr, nullptr, CMpegFileReader::kVideoOnly, nullptr);
    reader.StepBack();
    reader.SeekTo(ms, true);
    reader.SeekToFrame(ms / 40);
    reader.DecodeAudioVideo(nullptr, nullptr, nullptr, CMpegFileReader::kVideoOnly, nullptr);
    int now = 0;
    reader.GetCurrentTimeMs(now);
  }
}

void SkipAndDcImages(CMpegFileReader& reader, int width, int height) {
  // The DC planes hold one value per 8x8 block; room for the largest
  // rounding of the height (32 lines for interlaced streams).
  const std::size_t blocksAcross = static_cast<std::size_t>(width + 15) / 8 + 2;
  const std::size_t blocksDown = static_cast<std::size_t>(height + 31) / 8 + 2;
  std::vector<std::int16_t> y(blocksAcross * blocksDown), cb(y.size()), cr(y.size());
  for (int type : {1, 5, 0, 2, 3}) {
    if (reader.SkipToPicture(type) != S_OK) break;
    reader.DecodeDcImage(y.data(), cb.data(), cr.data());
  }
  reader.SeekToByte(0);
  reader.DecodeFirstIFrame();
  reader.DecodeNextIFrame(nullptr);
}

void Properties(CMpegFileReader& reader) {
  int kind = 0, rate = 0, layer = 0, bitRate = 0, channels = 0;
  reader.GetAudioFormat(kind, rate, layer, bitRate, channels);
  double fps = 0;
  reader.GetFrameRate(fps);
  int value = 0;
  reader.GetVideoFormat(value);
  reader.IsMpeg2(value);
  reader.GetAspectRatioCode(&value);
  std::int64_t position = 0;
  reader.GetGopPosition(position);
  reader.SeekToByte(position / 2);
  reader.DecodeAudioVideo(nullptr, nullptr, nullptr, CMpegFileReader::kVideoOnly, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(
      *argc, *argv, [](const auto& add) { corvala::fuzz::MakeMpegSeedsWithSelector(kSelectors, add); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int selector = data[size - 1] % kSelectors;
  std::vector<std::uint8_t> bytes = corvala::fuzz::MpegStreamBytes(data, size - 1, selector >= kOperations);
  if (bytes.empty()) return 0;
  auto stream = std::make_unique<CMemoryStream>(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  CMpegFileReader reader;
  if (reader.Open(std::move(stream)) != S_OK) return 0;
  int width = 0;
  int height = 0;
  if (reader.GetVideoSize(width, height) != S_OK || width < 1 || height < 1 ||
      std::int64_t{width} * height > kMaxPixels) {
    return 0;
  }
  switch (selector % kOperations) {
    case 0:
      DecodeTogether(reader, width, height);
      break;
    case 1:
      SeekAround(reader);
      break;
    case 2:
      SkipAndDcImages(reader, width, height);
      break;
    default:
      Properties(reader);
      break;
  }
  return 0;
}
