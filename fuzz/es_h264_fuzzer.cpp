// H.264 elementary streams through the unit walk, every parser on every
// unit and the information functions. Every unit ends inside the input and
// past its start; what the information functions answer stays within the
// sequence parameters' bounds (sides of whole macroblocks up to 1,024 of
// them, twice that in height for field pictures; a known profile code; a
// finite frame rate, never negative).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dvdformat/streams/es_h264.h"
#include "dvdformat/streams/es_info.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* const end = data + size;
  H264Sps sps;
  H264Pps pps;
  H264SliceHeader slice, previous;
  H264PicTiming timing;
  EsNalUnit unit;
  const std::uint8_t* next = nullptr;
  int units = 0;
  for (const std::uint8_t* p = data; NalExtract(p, end, &unit, &next) && units < 4096; p = next, ++units) {
    Check(next > p && next <= end);
    switch (unit.type) {
      case 7: ParseSpsPayload(unit, &sps); break;
      case 8: ParsePpsPayload(unit, &sps, &pps); break;
      case 6: ParseSeiPayload(unit, sps, &timing); break;
      default:
        if (unit.type >= 1 && unit.type <= 5) ParseSliceHeaderPayload(unit, &sps, pps, &slice);
        break;
    }
  }
  int a = 0, b = 0;
  double rate = 0;
  const long offset = EsNextNalOffset(data, end);
  Check(offset >= 0 && static_cast<std::size_t>(offset) <= size);
  if (EsGetPictureSize(data, end, &a, &b) == 1) {
    Check(a >= 16 && a <= 16 * 1024 && a % 16 == 0 && b >= 16 && b <= 2 * 16 * 1024 && b % 16 == 0);
  }
  a = -1;
  EsGetProfile(data, end, &a);
  Check(a >= -1 && a <= 7);
  EsIsMbaff(data, end, &a);
  if (EsGetFrameRate(data, end, &rate) == 1) Check(rate >= 0 && std::isfinite(rate));
  FindPictureStart(data, end, &sps, &pps, &slice, &a);
  EsIsNewPicture(data, end, &sps, pps, previous, &slice);
  EsIsNewAccessUnit(data, end);
  ParseSei(data, end, sps, &timing, &a);
  return 0;
}
