// The duration the readers measure: from the first and last GOP time codes
// (with the pictures after the last GOP), or, for a DVD-style MPEG-2
// stream whose time codes give none, from the file size. The streams are
// built in memory: a program stream at the start of a file of the wanted
// size and, for the large files, another at its end that holds the last
// GOP; the bytes between are zero.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpeg/demux/tests/mpeg_test_streams.h"
#include "mpeg/readers/mpeg_file_reader.h"
#include "mpeg/readers/mpeg_thumbnail_reader.h"

namespace {

using mpegtest::BuildProgramStream;
using mpegtest::Bytes;
using mpegtest::CSparseTestStream;
using mpegtest::EsBuilder;
using mpegtest::PsOptions;

struct STimeCode {
  int hours, minutes, seconds, pictures;
};

// A file of `size` bytes (at least the stream's own size): a program stream
// with a sequence header (176 x 144, 25 frames/s, MPEG-2), a GOP with the
// first time code and `leading` pictures, then a GOP with the last time
// code and `trailing` pictures. With a larger size the last GOP goes into
// a second program stream that ends the file. dvd: a private stream 2
// (navigation) packet in every pack.
std::unique_ptr<CSparseTestStream> DurationStream(STimeCode first, int leading, STimeCode last, int trailing,
                                                  std::int64_t size, bool dvd) {
  PsOptions options;
  options.navPackets = dvd;
  EsBuilder head;
  head.SequenceHeader(true);
  head.Gop(first.hours, first.minutes, first.seconds, first.pictures);
  for (int p = 0; p < leading; ++p) head.Picture(p, p == 0 ? 1 : 2, mpegtest::kFrame, 600);
  EsBuilder tail;
  tail.Gop(last.hours, last.minutes, last.seconds, last.pictures);
  // Pictures large enough that the end of the file holds more than the
  // block the last time code is searched from.
  for (int p = 0; p < trailing; ++p) tail.Picture(p, p == 0 ? 1 : 2, mpegtest::kFrame, 6000);
  tail.SequenceEnd();
  if (size <= 0) {
    head.Raw(tail.bytes());
    const Bytes whole = BuildProgramStream(head.bytes(), options).bytes;
    return std::make_unique<CSparseTestStream>(whole);
  }
  const Bytes start = BuildProgramStream(head.bytes(), options).bytes;
  const Bytes end = BuildProgramStream(tail.bytes(), options).bytes;
  EXPECT_GT(static_cast<int>(end.size()), CMpegDemuxer::kBlockSize);
  auto stream = std::make_unique<CSparseTestStream>(size);
  stream->Place(0, start);
  stream->Place(size - static_cast<std::int64_t>(end.size()), end);
  return stream;
}

struct SDurationCase {
  const char* name;
  STimeCode first;
  int leading;
  STimeCode last;
  int trailing;
  std::int64_t size;  // 0: the stream's own size
  bool dvd;
  int durationMs;
  int frameCount;  // file reader only; -1 for the thumbnail reader
};

TEST(ReaderDuration, FromTimeCodesOrTheSizeOfADvdStyleFile) {
  const SDurationCase cases[] = {
      // 00:00:00:00 to 00:01:00:00 and 10 pictures after it: 60 s + 10 x 40 ms.
      {"file reader, one minute", {0, 0, 0, 0}, 3, {0, 1, 0, 0}, 10, 0, false, 60400, 1510},
      // The last time code is not after the first: trunc(10,000 x 146.1 / 90
      // + 35000 / 25) from 10,000 sectors.
      {"file reader, DVD-style", {0, 0, 10, 0}, 3, {0, 0, 0, 0}, 8, 20480000, true, 17633, 440},
      // 00:00:00:00 to 00:00:10:00 and 12 pictures after it.
      {"thumbnail reader, ten seconds", {0, 0, 0, 0}, 3, {0, 0, 10, 0}, 12, 0, false, 10480, -1},
      // Every time code 0: trunc(1400 + 1000 x 146.1 / 90) from 1,000 sectors.
      {"thumbnail reader, DVD-style", {0, 0, 0, 0}, 3, {0, 0, 0, 0}, 8, 2048000, true, 3023, -1},
  };
  for (const SDurationCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto stream = DurationStream(c.first, c.leading, c.last, c.trailing, c.size, c.dvd);
    if (c.size > 0) {
      ASSERT_EQ(stream->GetSize(), c.size);
    }
    if (c.frameCount >= 0) {
      CMpegFileReader reader;
      ASSERT_EQ(reader.Open(std::move(stream)), 0);
      EXPECT_EQ(reader.DurationMs(), c.durationMs);
      EXPECT_EQ(reader.FrameCount(), c.frameCount);
    } else {
      CMpegThumbnailReader reader;
      ASSERT_TRUE(reader.Open(nullptr, kCodecRead, stream.get()));
      EXPECT_EQ(reader.GetDurationMs(), c.durationMs);
    }
  }
}

}  // namespace
