// The program-stream and MPEG audio scanners over arbitrary bytes: every
// pointer they answer lies inside the input (reads past it are what the
// sanitizer build catches).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dvdformat/streams/ps_scanners.h"

namespace {

// Aborts directly, so a broken rule still ends the process in a build where NDEBUG removes assert.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Null passes as an answer without a position, and so does end itself: for a 4-byte input, begin +
// 4 is accepted and begin + 5 aborts.
void Inside(const std::uint8_t* p, const std::uint8_t* begin, const std::uint8_t* end) {
  Check(p == nullptr || (p >= begin && p <= end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  // These outputs are shared by the calls below and not reset in between, so a value is worth
  // checking only after a call that reports having set it.
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  std::int64_t x = 0, y = 0, z = 0;
  std::uint8_t record[11];
  Inside(PsPackPayload(data, end), data, end);
  PsReadPesTimeStamps(data, end, &a, &x, &y);
  Inside(PsReadMpeg1PesPts(data, end, &a, &x, &z), data, end);
  // Results dropped here and below have no rule to check; the calls run for the reads they make.
  PsIsMpegAudioPacket(data, end);
  PsIsAudioPacket(data, end);
  PsIsTimedVideoPacket(data, end);
  Inside(PsFindGop(data, end), data, end);
  Inside(PsFindPicture(data, end), data, end);
  Inside(PsFindSequenceEnd(data, end), data, end);
  Check(PsGopKind(data, end) >= 0 && PsGopKind(data, end) <= 2);
  PsHasIntraPicture(data, end);
  PsFirstPictureType(data, end);
  Check(PsCountPictures(data, end) >= 0);
  PsPictureHasTemporalRef(data, end, &a);
  PsReadSequenceHeader(data, end, record);
  PsReadPictureSize(data, end, &a, &b);
  PsReadGopTimeCode(data, end, record);
  Inside(PsFindClosedCaption(data, end), data, end);
  PsCountPictureTypes(data, end, &a, &b, &c, &d);
  // The size is compared only on a return of 1, since otherwise a may still hold an earlier call's
  // value.
  if (PsIntraPictureSize(data, end, &a) == 1) Check(a >= 0 && static_cast<std::size_t>(a) <= size);
  Inside(MpegAudioFindSync(data, end), data, end);
  MpegAudioLayerMode(data, end, &a, &b);
  MpegAudioRates(data, end, &a, &b);
  MpegAudioHeaderInfo(data, end, &a, &b, &c, &d, &e);
  return 0;
}
