/*
 * Answers questions about a buffer of H.264 or VC-1 bytes. The H.264 functions let the parsers
 * fill SPS, PPS and slice records, then reduce those to a size, a code, a rate or a yes/no; the
 * VC-1 functions look for start codes themselves and pick header bits apart directly. Only
 * EsIsNewAccessUnit and EsResetAccessUnitState share state that outlives a call, one process-wide
 * record behind a lock. Feed EsIsNewAccessUnit the parameter sets before the slices that depend on
 * them.
 */
#include "dvdformat/streams/es_info.h"

#include <mutex>

namespace {

// Reads three bytes unchecked; the callers first make sure that at least four remain.
bool InfoAtStartCode(const std::uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Fields per picture by pic_struct.
constexpr int kFieldsPerPicture[9] = {2, 1, 1, 2, 2, 3, 3, 4, 6};

// The latest parameter sets and the slice that opened the current picture. The slice field means
// something only once started is true.
struct AccessUnitState {
  std::mutex lock;
  H264Sps sps;
  H264Pps pps;
  H264SliceHeader slice;
  bool started = false;
};

// Built on first use. Take the lock before touching the other fields.
AccessUnitState& State() {
  static AccessUnitState state;
  return state;
}

}  // namespace

long EsNextNalOffset(const std::uint8_t* begin, const std::uint8_t* end) {
  long offset = 0;
  return FindNal(begin, end, &offset, -1, nullptr) ? offset : 0;
}

int EsGetPictureSize(const std::uint8_t* begin, const std::uint8_t* end, int* width, int* height) {
  H264Sps sps;
  if (!ParseSps(begin, end, &sps)) return 0;
  // Macroblocks are 16 pixels square and cropping is not applied, so 120 by 68 macroblocks give
  // 1920 by 1088.
  if (width != nullptr) *width = sps.widthInMbs * 16;
  if (height != nullptr) *height = sps.frameHeightInMbs * 16;
  return 1;
}

int EsParseSps(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps) {
  return ParseSps(begin, end, sps) ? 1 : 0;
}

int EsParsePps(const std::uint8_t* begin, const std::uint8_t* end, H264Pps* pps, long* offset) {
  return ParsePps(begin, end, nullptr, pps, offset) ? 1 : 0;
}

int EsParseSliceHeader(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, const H264Pps& pps,
                       H264SliceHeader* out, H264SliceHeader* work) {
  if (!ParseSliceHeader(begin, end, sps, pps, work)) return 0;
  // Written only after a successful parse, so the caller's last good header survives a failure;
  // work may then be partly filled.
  if (out != nullptr) *out = *work;
  return 1;
}

namespace {

// The order count is compared only for type 0, and idrPicId only between two IDR slices. With
// equal frame numbers, order counts 4 and 6 mean a new picture under type 0 but not under type 1.
bool Differs(const H264Sps& sps, const H264SliceHeader& a, const H264SliceHeader& b) {
  if (a.frameNum != b.frameNum || a.fieldPic != b.fieldPic || a.bottomField != b.bottomField) return true;
  if (sps.picOrderCntType == 0 && a.picOrderCntLsb != b.picOrderCntLsb) return true;
  return a.idr && b.idr && a.idrPicId != b.idrPicId;
}

}  // namespace

int EsIsNewPicture(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, const H264Pps& pps,
                   const H264SliceHeader& previous, H264SliceHeader* work) {
  // work is filled before the comparison, so it must not be the same record as previous. An
  // unparsable slice also answers 0.
  if (!ParseSliceHeader(begin, end, sps, pps, work)) return 0;
  return Differs(*sps, previous, *work) ? 1 : 0;
}

int EsIsNewAccessUnit(const std::uint8_t* begin, const std::uint8_t* end) {
  AccessUnitState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  EsNalUnit unit;
  if (FindNal(begin, end, nullptr, -1, &unit)) {
    if (unit.type == 7) {
      ParseSpsPayload(unit, &state.sps);
      return 0;
    }
    if (unit.type == 8) {
      ParsePpsPayload(unit, &state.sps, &state.pps);
      return 0;
    }
  }
  H264SliceHeader slice;
  // A slice at the front is parsed from its extracted payload; behind some other unit, the buffer
  // is walked to find one.
  const bool parsed = unit.type >= 1 && unit.type <= 5 ? ParseSliceHeaderPayload(unit, &state.sps, state.pps, &slice)
                                                       : ParseSliceHeader(begin, end, &state.sps, state.pps, &slice);
  if (!parsed) return 0;
  // The very first slice only sets the reference and is not reported as new.
  if (!state.started) {
    state.started = true;
    state.slice = slice;
    return 0;
  }
  // The reference moves only when a picture starts: frame numbers 5, 5, 6, 6 answer 0, 0, 1, 0.
  if (!Differs(state.sps, state.slice, slice)) return 0;
  state.slice = slice;
  return 1;
}

void EsResetAccessUnitState() {
  AccessUnitState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Reset field by field because a mutex cannot be assigned.
  state.sps = H264Sps{};
  state.pps = H264Pps{};
  state.slice = H264SliceHeader{};
  state.started = false;
}

int EsGetProfile(const std::uint8_t* begin, const std::uint8_t* end, int* code) {
  H264Sps sps;
  if (!ParseSps(begin, end, &sps)) return 0;
  int value = 0;
  switch (sps.profileIdc) {
    case 66: value = 1; break;
    case 77: value = 2; break;
    case 88: value = 3; break;
    case 100: value = 4; break;
    case 110: value = 5; break;
    case 122: value = 6; break;
    case 144: value = 7; break;
    default: value = 0; break;
  }
  // Written only when an SPS was parsed, which lets a caller tell an unlisted profile from a
  // missing SPS; both return 0.
  if (code != nullptr) *code = value;
  return value;
}

int EsIsMbaff(const std::uint8_t* begin, const std::uint8_t* end, int* flag) {
  H264Sps sps;
  if (!ParseSps(begin, end, &sps)) return 0;
  if (flag != nullptr) *flag = sps.mbAdaptiveFrameField;
  return sps.mbAdaptiveFrameField == 1 ? 1 : 0;
}

int EsGetFrameRate(const std::uint8_t* begin, const std::uint8_t* end, double* rate) {
  H264Sps sps;
  H264Pps pps;
  H264SliceHeader slice;
  int picStruct = -1;
  if (!FindPictureStart(begin, end, &sps, &pps, &slice, &picStruct)) return 0;
  const H264Vui& vui = sps.vui;
  if (!vui.timingInfoPresent || vui.numUnitsInTick == 0) return 0;
  // This is the tick rate, returned undivided unless the stream declares a fixed rate. 60000 over
  // 1001 is 59.94, halved to 29.97 without picture structures; structure 5, three fields, gives
  // 19.98.
  double value = static_cast<double>(vui.timeScale) / vui.numUnitsInTick;
  if (vui.fixedFrameRate) {
    if (!vui.picStructPresent) {
      value /= 2;
    } else {
      // The pictures' own structure from the picture-timing message; a
      // frame (two fields) when there is none.
      ParseSei(begin, end, sps, nullptr, &picStruct);
      // The range check keeps the index inside the table; a value outside it counts as two fields.
      value /= picStruct >= 0 && picStruct <= 8 ? kFieldsPerPicture[picStruct] : 2;
    }
  }
  if (rate != nullptr) *rate = value;
  return 1;
}

// Measures a sequence header together with the entry-point header that must follow it. With the
// entry point at 20 and the next start code at 30, the answer is 30.
long Vc1SequenceHeaderSize(const std::uint8_t* begin, const std::uint8_t* end) {
  if (begin == nullptr || end - begin < 4 || !InfoAtStartCode(begin) || begin[3] != 0x0F) return 0;
  const std::uint8_t* p = begin + 4;
  while (end - p >= 4 && !InfoAtStartCode(p)) ++p;
  if (end - p < 4 || p[3] != 0x0E) return 0;
  for (p += 4; end - p >= 4; ++p) {
    if (InfoAtStartCode(p)) return p - begin;
  }
  // With no further start code, the headers take up the whole buffer.
  return end - begin;
}

// Counts from begin, so headers ahead of the frame are included. Start codes other than frame,
// entry point and sequence header do not end the frame; without one of those three its end is
// unknown and the answer is 0.
long Vc1FrameSize(const std::uint8_t* begin, const std::uint8_t* end) {
  if (begin == nullptr) return 0;
  const std::uint8_t* p = begin;
  while (end - p >= 4 && !(InfoAtStartCode(p) && p[3] == 0x0D)) ++p;
  if (end - p < 4) return 0;
  for (p += 4; end - p >= 4; ++p) {
    if (InfoAtStartCode(p) && (p[3] == 0x0D || p[3] == 0x0E || p[3] == 0x0F)) return p - begin;
  }
  return 0;
}

int Vc1GetSequenceInfo(const std::uint8_t* header, const std::uint8_t* end, int* width, int* height,
                       int* interlace, double* frameRate) {
  // Byte 9 is the last one read. The start code itself is not checked.
  if (header == nullptr || end - header < 10) return 0;
  // Both sizes are 12-bit values holding half the size minus one. Bytes 3B F2 1B split into 0x3BF
  // and 0x21B, which give 1920 and 1080.
  if (width != nullptr && height != nullptr) {
    *width = ((header[6] << 4) | (header[7] >> 4)) * 2 + 2;
    *height = (((header[7] & 0x0F) << 8) | header[8]) * 2 + 2;
  }
  if (interlace != nullptr) *interlace = (header[9] >> 6) & 1;
  // The three bits straddle two bytes. For values other than 7 the caller's rate is left
  // untouched, so preset it.
  const int frmrtq = ((header[4] & 1) << 2) | (header[5] >> 6);
  if (frameRate != nullptr && frmrtq == 7) *frameRate = 30.0;
  return 1;
}

int EsProbeH264(const std::uint8_t*, const std::uint8_t*) { return 1; }
int EsProbeVc1(const std::uint8_t*, const std::uint8_t*) { return 1; }
