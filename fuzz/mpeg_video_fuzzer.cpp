// The MPEG video decoder reading through the demultiplexer over a memory
// stream (an elementary stream or a program/system stream, as the decoder
// finds it): every picture decoded at full size into 32-bit RGB (display and
// decode order alternately), at quarter size into planes with the portable
// routines, and the intra pictures read DC-only. The decoder may end with
// EMyFileEnd or refuse the stream with EMyFileFormatError; anything else
// (another exception, a crash, a sanitizer report, a hang) is a fault.
// The last byte of an input chooses the pass and the form of the stream.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/demux/mpeg_demuxer.h"
#include "mpeg/video/dc_picture_decoder.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

// Pictures decoded per pass; tiny seed streams have six.
constexpr int kMaxPictures = 16;
// Sequence ends (NextPicture answering 0) before a pass gives up.
constexpr int kMaxSequenceEnds = 4;
// Coded pixels decoded per pass: a stream of 4096 x 4096 gets one picture,
// larger ones none, so that such inputs do not slow the search down.
constexpr std::size_t kMaxPixelsPerPass = std::size_t{4096} * 4096;

enum class EPass { kFullRgb, kQuarterPlanes, kDcOnly };
// Three passes, each on the stream as it is or repeated.
constexpr int kSelectors = 6;

// Copies `n` bytes from `p`: the address sanitizer checks the whole range,
// so a plane the decoder made smaller than the picture it reports is found.
void ReadAll(const std::uint8_t* p, std::size_t n) {
  static std::vector<std::uint8_t> scratch;
  scratch.resize(n);
  if (n > 0) std::memcpy(scratch.data(), p, n);
}

void DecodePass(const std::vector<std::uint8_t>& bytes, EPass pass) {
  std::vector<std::uint8_t> copy = bytes;
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  CMpegDemuxer demuxer(&stream);
  try {
    CMpegVideoDecoder decoder(&demuxer, pass == EPass::kQuarterPlanes ? 0 : -1);
    demuxer.pesAware = decoder.isSystemStream ? 1 : 0;
    decoder.SetOutputScale(pass == EPass::kQuarterPlanes ? 2 : 0,
                           pass == EPass::kQuarterPlanes ? kOutputPlanar : kOutputRgb32, 0);
    std::vector<std::uint8_t> image;
    std::vector<std::int16_t> luma, cb, cr;
    int ends = 0;
    std::size_t decodedPixels = 0;
    for (int picture = 0; picture < kMaxPictures && decodedPixels < kMaxPixelsPerPass;) {
      if (decoder.NextPicture(0, false) != 1) {
        if (++ends >= kMaxSequenceEnds) break;
        continue;
      }
      ++picture;
      // Sizes go up to 16383 x 16383 (a new size takes effect at the next
      // decode, mbWidth and mbHeight at once): very large pictures are left
      // out so that they do not slow the search down.
      const std::size_t codedPixels = static_cast<std::size_t>(decoder.mbWidth) * decoder.mbHeight * 256;
      if (codedPixels > kMaxPixelsPerPass) break;
      decodedPixels += codedPixels;
      // The size of the picture before this one's decode (the caller's
      // rows are made for it).
      std::size_t pixels = static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight;
      switch (pass) {
        case EPass::kFullRgb: {
          image.assign(pixels * 4, 0);
          const SOutputTarget target{image.data(), std::int64_t{decoder.outputWidth} * 4};
          if (picture % 2 == 0) {
            decoder.DecodeForDisplay(target, true);
          } else {
            decoder.DecodeToImage(target);
          }
          break;
        }
        case EPass::kQuarterPlanes: {
          std::uint8_t* planes[3] = {};
          decoder.DecodeToPlanes(&planes[0], &planes[1], &planes[2]);
          pixels = static_cast<std::size_t>(decoder.outputWidth) * decoder.outputHeight;  // after the decode
          if (planes[0] != nullptr) ReadAll(planes[0], pixels);
          // Y, U and V one after another, each rounded up to 16 bytes.
          image.assign(pixels * 2 + 64, 0);
          decoder.OutputPicture(image.data(), kOutputPlanar);
          break;
        }
        case EPass::kDcOnly: {
          luma.assign(DcLumaEntries(decoder.mbWidth, decoder.mbHeight), 0);
          cb.assign(DcChromaEntries(decoder.mbWidth, decoder.mbHeight), 0);
          cr.assign(cb.size(), 0);
          if (decoder.picture_coding_type == 1) decoder.DecodeDcImage(luma.data(), cb.data(), cr.data());
          break;
        }
      }
    }
  } catch (const EMyFileEnd&) {
  } catch (const EMyFileFormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  corvala::fuzz::SeedEmptyCorpus(*argc, *argv,
                                 [](const auto& add) { corvala::fuzz::MakeMpegSeedsWithSelector(kSelectors, add); });
  return 0;
}

// The last byte of the input chooses the pass and whether the bytes before
// it are the stream as they are or repeated past three demultiplexer blocks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int selector = data[size - 1] % kSelectors;
  DecodePass(corvala::fuzz::MpegStreamBytes(data, size - 1, selector >= 3), static_cast<EPass>(selector % 3));
  return 0;
}
