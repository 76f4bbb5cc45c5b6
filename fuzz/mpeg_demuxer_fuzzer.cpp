// The MPEG demultiplexer over a memory stream, as an elementary stream or as
// a system stream: the video word reader and the pattern search, forward and
// backward start code walks, picture searches both ways, the first and last
// GOP time codes and the positioning on a time code. The last byte of an
// input chooses the form and the group of operations. Every step must end
// with a result or an EMyError; the loops here are bounded, so a hang is the
// demultiplexer's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/misc_fuzz_seeds.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/demux/mpeg_demuxer.h"

namespace {

constexpr int kAll = CMpegDemuxer::kAcceptI | CMpegDemuxer::kAcceptP | CMpegDemuxer::kAcceptB;
constexpr int kBack = CMpegDemuxer::kSearchBackward;

// Every video word the decoder's refill would take, bounded.
void ReadAllVideo(CMpegDemuxer& d, std::size_t size, bool system) {
  try {
    d.SetReadOffset(-1);
    if (system) d.SetSystemStream();
    const std::size_t limit = size / 4 + CMpegDemuxer::kVideoEndPadding / 4 + 64;
    for (std::size_t i = 0; i < limit; ++i) d.ReadBitsDword();
  } catch (const EMyError&) {
  }
  try {
    d.SeekToByte(0);
    for (int i = 0; i < 8; ++i) d.FindDword(0x000001B8, 0xFFFFFF);
  } catch (const EMyError&) {
  }
}

// Start codes forward from the start: GOP and picture headers read.
void WalkForward(CMpegDemuxer& d, std::size_t size) {
  try {
    d.SeekStream(0);
    for (std::size_t i = 0; i < size + 16; ++i) {
      const int code = d.NextStartCode(0);
      if (code == 0x1B8) {
        std::uint32_t bits = 0;
        d.ReadDword(&bits, true);
      } else if (code == 0x100) {
        std::uint8_t b = 0;
        d.ReadByte(&b, true);
        d.ReadByte(&b, true);
      }
    }
  } catch (const EMyError&) {
  }
}

// Start codes backward from the end, reading each header forward and
// stepping back over it again.
void WalkBackward(CMpegDemuxer& d, std::size_t size) {
  try {
    const std::int64_t end = static_cast<std::int64_t>(size);
    d.SeekStream(std::max<std::int64_t>(end - CMpegDemuxer::kBlockSize, 0));
    if (!d.Seek(end, false)) return;
    for (std::size_t i = 0; i < size + 16; ++i) {
      const int code = d.NextStartCode(kBack);
      if (code != 0x1B8 && code != 0x100) continue;
      std::uint8_t b = 0;
      for (int k = 0; k < 6; ++k) d.ReadByte(&b, true);
      for (int k = 0; k < 6; ++k) {
        if (!d.ReadByteBackward(&b, true)) return;
      }
    }
  } catch (const EMyError&) {
  }
}

// FindPicture itself never throws; the readers and positioning around it
// may end with an EMyError.
void FindPictures(CMpegDemuxer& d, std::size_t size, int extraFlags) {
  try {
    d.SeekStream(0);
    for (int i = 0; i < 12; ++i) {
      int flags = kAll | extraFlags;
      if (!d.FindPicture(flags)) break;
      std::uint8_t b = 0;
      d.ReadByte(&b, true);  // one byte on, to the next picture
    }
  } catch (const EMyError&) {
  }
  const std::int64_t end = static_cast<std::int64_t>(size);
  try {
    d.SeekStream(std::max<std::int64_t>(end - CMpegDemuxer::kBlockSize, 0));
  } catch (const EMyError&) {
    return;
  }
  if (!d.Seek(end, false)) return;
  for (int i = 0; i < 12; ++i) {
    int flags = kAll | kBack | extraFlags;
    if (!d.FindPicture(flags)) break;
  }
}

// What one input runs: the last byte of the input chooses the form (bit 0:
// system stream), one group of operations, and whether the bytes before it
// are the stream as they are or repeated past three blocks.
constexpr int kOperations = 5;
constexpr int kSelectors = 2 * kOperations * 2;

void Exercise(const std::vector<std::uint8_t>& bytes, int selector) {
  const bool system = (selector & 1) != 0;
  std::vector<std::uint8_t> copy = bytes;
  CMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<std::int64_t>(copy.size()));
  CMpegDemuxer d(&stream);
  d.pesAware = system ? 1 : 0;
  if (system) d.SetSystemStream();
  const std::size_t size = copy.size();
  // A time code target from the data.
  int target = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i) target = target << 8 | bytes[i];
  target &= 0x1FFFFFF;

  switch (selector / 2 % kOperations) {
    case 0:
      ReadAllVideo(d, size, system);
      break;
    case 1:
      WalkForward(d, size);
      WalkBackward(d, size);
      break;
    case 2:
      FindPictures(d, size, 0);
      break;
    case 3:
      FindPictures(d, size, CMpegDemuxer::kFieldPairs | ((target & 1) ? CMpegDemuxer::kFirstFieldOfPair : 0));
      break;
    default: {
      d.FirstGopTimeCode();
      int after = 0;
      d.LastGopTimeCode(after);
      d.SeekToTimeCode(0, target);
      d.SeekToTimeCode(static_cast<std::int64_t>(size / 2), target);
      d.SeekToTimeCode(static_cast<std::int64_t>(size) + 100, 0x100);
      d.SetPayloadLimit(static_cast<std::int64_t>(size / 3));
      break;
    }
  }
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
  const bool large = selector >= 2 * kOperations;
  Exercise(corvala::fuzz::MpegStreamBytes(data, size - 1, large), selector);
  return 0;
}
