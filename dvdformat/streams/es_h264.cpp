/*
 * Finds H.264 NAL units in a byte buffer and decodes parameter sets, the start of slice headers
 * and picture timing messages. NalFindStart locates start codes, NalExtract cuts out one unit, and
 * the Payload parsers read its bytes through an EsBitReader, which drops the emulation-prevention
 * bytes still in them. Order matters: the SPS gives the field widths for slice headers and timing
 * messages, and the PPS decides which slice fields are present, so both must be parsed first.
 * ParseSei has its own unit search. The parsers reset their output before filling it, so a false
 * result can leave it partly filled.
 */
#include "dvdformat/streams/es_h264.h"

#include <cstdint>
#include <cstring>

#include "dvdformat/streams/es_bit_reader.h"

namespace {

// Maps scan position to raster index: the third value read, position 2, lands at index 4, which is
// row 1, column 0. The 8x8 table works the same way.
constexpr std::uint8_t kZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr std::uint8_t kZigZag8x8[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Sample aspect ratios indexed by aspect_ratio_idc, for example 2 gives 12:11. ReadVui sends
// values above 14 to entry 0 and reads 255 as an explicit ratio instead.
constexpr int kSar[15][2] = {{0, 0},  {1, 1},  {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11}, {20, 11},
                             {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {0, 0}};

// Exp-Golomb values with the offset their syntax element adds, saturated
// rather than overflowing on damaged input (the range checks then refuse them).
int UePlus(EsBitReader& r, int add) {
  const std::int64_t v = std::int64_t{r.ReadUe()} + add;
  return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

int SePlus(EsBitReader& r, int add) {
  const std::int64_t v = std::int64_t{r.ReadSe()} + add;
  return v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
}

bool IsHighProfile(int profile) { return profile == 100 || profile == 110 || profile == 122 || profile == 144; }

// Decodes one delta-coded list and stores it in raster order through `order`. Once `next` becomes
// 0 no more bits are read and the last value repeats to the end. A 0 at the very first entry
// raises useDefault, and the list is then filled with the starting value 8.
void ReadScalingList(EsBitReader& r, std::uint8_t* list, int size, const std::uint8_t* order, int* useDefault) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size; ++j) {
    if (next != 0) {
      // delta_scale is -128..127 in a sound stream; the sum is taken
      // modulo 256 in 64 bits so that no value overflows it.
      const std::int64_t delta = r.ReadSe();
      // The second modulo lifts negative sums: last 8 with delta -10 gives -2, then 254.
      next = static_cast<int>(((last + delta) % 256 + 256) % 256);
      if (j == 0 && next == 0) *useDefault = 1;
    }
    const int value = next == 0 ? last : next;
    list[order[j]] = static_cast<std::uint8_t>(value);
    last = value;
  }
}

bool ReadHrd(EsBitReader& r, H264Hrd* hrd) {
  const std::uint32_t count = r.ReadUe() + 1;
  // The count must be checked before the loop, which uses it to index the fixed-size arrays.
  // ReadUe returns at most 2^32 - 2, so the + 1 cannot wrap to 0.
  if (count > static_cast<std::uint32_t>(H264Hrd::kMaxCpb)) return false;
  hrd->cpbCount = static_cast<int>(count);
  hrd->bitRateScale = static_cast<int>(r.ReadBits(4));
  hrd->cpbSizeScale = static_cast<int>(r.ReadBits(4));
  for (int i = 0; i < hrd->cpbCount; ++i) {
    hrd->bitRate[i] = r.ReadUe() + 1;
    hrd->cpbSize[i] = r.ReadUe() + 1;
    hrd->cbrFlag[i] = static_cast<std::uint8_t>(r.ReadBit());
  }
  // These two delay lengths come out as 1 to 32, which ReadBits can take in one call when
  // ParseSeiPayload uses them. timeOffsetLength has no + 1, so 0 is possible and means that no
  // offset is coded.
  hrd->initialCpbRemovalDelayLength = static_cast<int>(r.ReadBits(5)) + 1;
  hrd->cpbRemovalDelayLength = static_cast<int>(r.ReadBits(5)) + 1;
  hrd->dpbOutputDelayLength = static_cast<int>(r.ReadBits(5)) + 1;
  hrd->timeOffsetLength = static_cast<int>(r.ReadBits(5));
  return true;
}

bool ReadVui(EsBitReader& r, H264Vui* vui) {
  vui->aspectRatioInfoPresent = static_cast<int>(r.ReadBit());
  if (vui->aspectRatioInfoPresent) {
    vui->aspectRatioIdc = static_cast<int>(r.ReadBits(8));
    if (vui->aspectRatioIdc == 255) {
      vui->sarWidth = static_cast<int>(r.ReadBits(16));
      vui->sarHeight = static_cast<int>(r.ReadBits(16));
    } else {
      const int idc = vui->aspectRatioIdc > 14 ? 0 : vui->aspectRatioIdc;
      vui->sarWidth = kSar[idc][0];
      vui->sarHeight = kSar[idc][1];
    }
  }
  vui->overscanInfoPresent = static_cast<int>(r.ReadBit());
  if (vui->overscanInfoPresent) vui->overscanAppropriate = static_cast<int>(r.ReadBit());
  vui->videoSignalTypePresent = static_cast<int>(r.ReadBit());
  if (vui->videoSignalTypePresent) {
    vui->videoFormat = static_cast<int>(r.ReadBits(3));
    vui->videoFullRange = static_cast<int>(r.ReadBit());
    vui->colourDescriptionPresent = static_cast<int>(r.ReadBit());
    if (vui->colourDescriptionPresent) {
      vui->colourPrimaries = static_cast<std::uint8_t>(r.ReadBits(8));
      vui->transferCharacteristics = static_cast<std::uint8_t>(r.ReadBits(8));
      vui->matrixCoefficients = static_cast<std::uint8_t>(r.ReadBits(8));
    }
  }
  vui->chromaLocInfoPresent = static_cast<int>(r.ReadBit());
  if (vui->chromaLocInfoPresent) {
    vui->chromaSampleLocTop = static_cast<int>(r.ReadUe());
    vui->chromaSampleLocBottom = static_cast<int>(r.ReadUe());
  }
  vui->timingInfoPresent = static_cast<int>(r.ReadBit());
  if (vui->timingInfoPresent) {
    vui->numUnitsInTick = r.ReadBits(32);
    vui->timeScale = r.ReadBits(32);
    vui->fixedFrameRate = static_cast<int>(r.ReadBit());
  }
  vui->nalHrdPresent = static_cast<int>(r.ReadBit());
  if (vui->nalHrdPresent && !ReadHrd(r, &vui->nalHrd)) return false;
  vui->vclHrdPresent = static_cast<int>(r.ReadBit());
  if (vui->vclHrdPresent && !ReadHrd(r, &vui->vclHrd)) return false;
  // The flag is in the stream when at least one HRD is; reading it otherwise would shift every
  // later field.
  if (vui->nalHrdPresent || vui->vclHrdPresent) vui->lowDelayHrd = static_cast<int>(r.ReadBit());
  vui->picStructPresent = static_cast<int>(r.ReadBit());
  return true;
}

// Smallest number of bits that can number v items: 4 gives 2, 5 gives 3, and 1 gives 0.
int CeilLog2(int v) {
  int bits = 0;
  while ((1 << bits) < v) ++bits;
  return bits;
}

// The slice-header fields kept take well under this many bytes.
constexpr long kSliceHeaderBytes = 1024;

bool NalAtStartCode(const std::uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

}  // namespace

// Decides which header bytes count as a unit start. 0x67 (SPS), 0x68 (PPS), 0x65 (IDR slice) and
// 0x01 pass; 0x06 (SEI) and 0x09 (delimiter) do not, so those units are not boundaries and their
// bytes stay in the payload of the unit before them.
bool NalIsStartByte(std::uint8_t b) { return b == 0x01 || (b >= 0x1F && b <= 0xAF); }

const std::uint8_t* NalFindStart(const std::uint8_t* p, long length) {
  if (p == nullptr || length < 4) return nullptr;
  // The 01 of a start code is looked for with memchr, then the two zeros
  // before it and the start byte after it are checked.
  const std::uint8_t* const end = p + length;
  for (const std::uint8_t* q = p + 2; end - q >= 2; ++q) {
    // The search length leaves out the last byte so that q[1] can be read, and q starts at p + 2
    // so that q[-2] can. The result points at the first of the two zeros directly before the 01.
    q = static_cast<const std::uint8_t*>(std::memchr(q, 1, static_cast<std::size_t>(end - q - 1)));
    if (q == nullptr) return nullptr;
    if (q[-1] == 0 && q[-2] == 0 && NalIsStartByte(q[1])) return q - 2;
  }
  return nullptr;
}

// Cuts out the first unit at or after `begin`. The unit's end is known only from the next start
// code, so a unit that runs to the end of the buffer gives false. `next` receives that following
// start code, ready to be the `begin` of the next call.
bool NalExtract(const std::uint8_t* begin, const std::uint8_t* end, EsNalUnit* unit, const std::uint8_t** next) {
  if (begin == nullptr || end <= begin) return false;
  const std::uint8_t* start = NalFindStart(begin, end - begin);
  while (start != nullptr) {
    const std::uint8_t* after = NalFindStart(start + 3, end - (start + 3));
    if (after == nullptr) return false;
    // Zeros before the next start code are not part of the unit, such as the extra one of a
    // four-byte start code. The trim stops after the header byte, so the payload can be empty but
    // never negative in length.
    const std::uint8_t* last = after;
    while (last > start + 4 && last[-1] == 0) --last;
    const std::uint8_t header = start[3];
    if (header != 0 || last > start + 4) {
      if (unit != nullptr) {
        unit->forbiddenBit = header >> 7;
        unit->refIdc = (header >> 5) & 3;
        unit->type = header & 0x1F;
        const bool slice = unit->type >= 1 && unit->type <= 5;
        // Slice units, types 1 to 5, can be large and only their header is parsed, so the copy is
        // capped.
        const std::uint8_t* copyEnd = slice && last - (start + 4) > kSliceHeaderBytes ? start + 4 + kSliceHeaderBytes : last;
        unit->payload.assign(start + 4, copyEnd);
      }
      if (next != nullptr) *next = after;
      return true;
    }
    start = after;
  }
  return false;
}

// Looks at the first unit alone and does not search on for `wantedType`; a negative value accepts
// any type. On a type mismatch the result is false, yet `unit` and `offset` are already filled,
// and `offset` leads to the following unit, so a caller can step on.
bool FindNal(const std::uint8_t* begin, const std::uint8_t* end, long* offset, int wantedType, EsNalUnit* unit) {
  EsNalUnit local;
  EsNalUnit* target = unit != nullptr ? unit : &local;
  const std::uint8_t* next = nullptr;
  if (!NalExtract(begin, end, target, &next)) return false;
  if (offset != nullptr) *offset = next - begin;
  return wantedType < 0 || target->type == wantedType;
}

// Fields are read strictly in stream order, as each one's position depends on those before it.
// Values that later serve as array bounds or bit counts are checked as soon as they are read.
bool ParseSpsPayload(const EsNalUnit& unit, H264Sps* sps) {
  EsBitReader r(unit.payload.data(), unit.payload.data() + unit.payload.size());
  *sps = H264Sps{};
  sps->profileIdc = static_cast<int>(r.ReadBits(8));
  for (int& flag : sps->constraintSet) flag = static_cast<int>(r.ReadBit());
  // Reserved bits, which must be zero.
  if (r.ReadBits(4) != 0) return false;
  sps->levelIdc = static_cast<int>(r.ReadBits(8));
  sps->spsId = static_cast<int>(r.ReadUe());
  if (sps->spsId > 31) return false;
  // Only these profiles carry the chroma, bit depth and scaling fields; for others they keep the
  // H264Sps defaults.
  if (IsHighProfile(sps->profileIdc)) {
    sps->chromaFormatIdc = static_cast<int>(r.ReadUe());
    if (sps->chromaFormatIdc > 3) return false;
    if (sps->chromaFormatIdc == 3) sps->separateColourPlane = static_cast<int>(r.ReadBit());
    sps->bitDepthLuma = UePlus(r, 8);
    sps->bitDepthChroma = UePlus(r, 8);
    sps->transformBypass = static_cast<int>(r.ReadBit());
    sps->scalingMatrixPresent = static_cast<int>(r.ReadBit());
    if (sps->scalingMatrixPresent) {
      for (int i = 0; i < 8; ++i) {
        sps->scalingListPresent[i] = static_cast<int>(r.ReadBit());
        if (!sps->scalingListPresent[i]) continue;
        // Lists 0 to 5 are 4x4 and 6 to 7 are 8x8, hence i - 6, while the flags use one index for
        // all eight.
        if (i < 6) ReadScalingList(r, sps->scalingList4x4[i], 16, kZigZag4x4, &sps->useDefaultScaling[i]);
        else ReadScalingList(r, sps->scalingList8x8[i - 6], 64, kZigZag8x8, &sps->useDefaultScaling[i]);
      }
    }
  }
  sps->log2MaxFrameNum = UePlus(r, 4);
  sps->picOrderCntType = static_cast<int>(r.ReadUe());
  // The slice parser later reads frame_num with log2MaxFrameNum bits, so 16 is the upper limit
  // here.
  if (sps->log2MaxFrameNum > 16 || sps->picOrderCntType > 2) return false;
  if (sps->picOrderCntType == 0) {
    sps->log2MaxPocLsb = UePlus(r, 4);
    if (sps->log2MaxPocLsb > 16) return false;
  } else if (sps->picOrderCntType == 1) {
    sps->deltaPicOrderAlwaysZero = static_cast<int>(r.ReadBit());
    sps->offsetForNonRefPic = r.ReadSe();
    sps->offsetForTopToBottomField = r.ReadSe();
    sps->refFramesInPocCycle = static_cast<int>(r.ReadUe());
    // Keeps the loop below from writing past index 254.
    if (sps->refFramesInPocCycle > 255) return false;
    for (int i = 0; i < sps->refFramesInPocCycle; ++i) sps->offsetForRefFrame[i] = r.ReadSe();
  }
  sps->numRefFrames = static_cast<int>(r.ReadUe());
  sps->gapsInFrameNumAllowed = static_cast<int>(r.ReadBit());
  const std::uint32_t width = r.ReadUe() + 1;
  const std::uint32_t height = r.ReadUe() + 1;
  if (width == 0 || height == 0 || width > 1024 || height > 1024) return false;  // 16,384 pixels, past every level's limit
  sps->widthInMbs = static_cast<int>(width);
  sps->heightInMapUnits = static_cast<int>(height);
  sps->frameMbsOnly = static_cast<int>(r.ReadBit());
  // Without frameMbsOnly a map unit spans two macroblock rows: 18 units give 36 rows, or 576
  // lines. With it, 36 units give the same 36 rows.
  sps->frameHeightInMbs = (2 - sps->frameMbsOnly) * sps->heightInMapUnits;
  if (!sps->frameMbsOnly) {
    sps->mbAdaptiveFrameField = static_cast<int>(r.ReadBit());
    if (sps->mbAdaptiveFrameField) r.error = -102;
  }
  sps->direct8x8Inference = static_cast<int>(r.ReadBit());
  sps->frameCropping = static_cast<int>(r.ReadBit());
  if (sps->frameCropping) {
    sps->cropLeft = static_cast<int>(r.ReadUe());
    sps->cropRight = static_cast<int>(r.ReadUe());
    sps->cropTop = static_cast<int>(r.ReadUe());
    sps->cropBottom = static_cast<int>(r.ReadUe());
  }
  sps->vuiPresent = static_cast<int>(r.ReadBit());
  if (sps->vuiPresent && !ReadVui(r, &sps->vui)) return false;
  return true;
}

bool ParsePpsPayload(const EsNalUnit& unit, const H264Sps* sps, H264Pps* pps) {
  EsBitReader r(unit.payload.data(), unit.payload.data() + unit.payload.size());
  *pps = H264Pps{};
  pps->ppsId = static_cast<int>(r.ReadUe());
  pps->spsId = static_cast<int>(r.ReadUe());
  if (pps->ppsId > 255 || pps->spsId > 31) return false;
  pps->entropyCodingMode = static_cast<int>(r.ReadBit());
  pps->picOrderPresent = static_cast<int>(r.ReadBit());
  const std::uint32_t groups = r.ReadUe() + 1;
  // Bounds the per-group arrays filled below.
  if (groups > static_cast<std::uint32_t>(H264Pps::kMaxSliceGroups)) return false;
  pps->numSliceGroups = static_cast<int>(groups);
  if (pps->numSliceGroups > 1) {
    pps->sliceGroupMapType = static_cast<int>(r.ReadUe());
    switch (pps->sliceGroupMapType) {
      case 0:
        for (int i = 0; i < pps->numSliceGroups; ++i) pps->runLength[i] = UePlus(r, 1);
        break;
      case 2:
        // One rectangle fewer than there are groups, because the last group is whatever the
        // rectangles leave over.
        for (int i = 0; i + 1 < pps->numSliceGroups; ++i) {
          pps->topLeft[i] = static_cast<int>(r.ReadUe());
          pps->bottomRight[i] = static_cast<int>(r.ReadUe());
        }
        break;
      case 3:
      case 4:
      case 5:
        pps->sliceGroupChangeDirection = static_cast<int>(r.ReadBit());
        pps->sliceGroupChangeRate = UePlus(r, 1);
        break;
      case 6: {
        const std::uint32_t count = r.ReadUe() + 1;
        // Checked before the resize so that a damaged count cannot request a huge allocation.
        if (count > static_cast<std::uint32_t>(H264Pps::kMaxSliceGroupIds)) return false;
        pps->picSizeInMapUnits = static_cast<int>(count);
        // Ids are coded with just enough bits for the group count: with 3 groups each takes 2
        // bits.
        const int bits = CeilLog2(pps->numSliceGroups);
        pps->sliceGroupIds.resize(count);
        for (auto& id : pps->sliceGroupIds) id = static_cast<std::uint8_t>(r.ReadBits(bits));
        break;
      }
      // Map type 1 comes here, as it has no further parameters.
      default:
        break;
    }
  }
  pps->numRefIdxL0Active = UePlus(r, 1);
  pps->numRefIdxL1Active = UePlus(r, 1);
  pps->weightedPred = static_cast<int>(r.ReadBit());
  pps->weightedBipredIdc = static_cast<int>(r.ReadBits(2));
  pps->picInitQp = SePlus(r, 26);
  pps->picInitQs = SePlus(r, 26);
  pps->chromaQpIndexOffset = r.ReadSe();
  pps->deblockingFilterControlPresent = static_cast<int>(r.ReadBit());
  pps->constrainedIntraPred = static_cast<int>(r.ReadBit());
  pps->redundantPicCntPresent = static_cast<int>(r.ReadBit());
  (void)sps;
  if (r.PeekBit() == 1) {
    pps->extra[0] = static_cast<int>(r.ReadBit());
    pps->extra[1] = static_cast<int>(r.ReadBit());
    pps->extra[2] = r.ReadSe();
    pps->extra[3] = static_cast<int>(r.ReadBit());
  }
  return true;
}

// Reads the header up to the reference index override and ignores the rest. `sps` and `pps` must
// be the sets this slice refers to, since field widths and optional fields follow from them; the
// slice's own ppsId is stored, not compared. `sps` is not const because a refused frame picture is
// reported in its error field.
bool ParseSliceHeaderPayload(const EsNalUnit& unit, H264Sps* sps, const H264Pps& pps, H264SliceHeader* slice) {
  EsBitReader r(unit.payload.data(), unit.payload.data() + unit.payload.size());
  *slice = H264SliceHeader{};
  slice->idr = unit.type == 5 ? 1 : 0;
  slice->firstMbInSlice = static_cast<int>(r.ReadUe());
  int type = static_cast<int>(r.ReadUe());
  // Types 5 to 9 repeat 0 to 4 with the promise that the whole picture has that type, so 7 becomes
  // 2 (I). What remains is P, B and I; SP and SI are refused.
  if (type > 4) type -= 5;
  if (type > 2) return false;
  slice->sliceType = type;
  slice->ppsId = static_cast<int>(r.ReadUe());
  slice->frameNum = static_cast<int>(r.ReadBits(sps->log2MaxFrameNum));
  if (!sps->frameMbsOnly) {
    slice->fieldPic = static_cast<int>(r.ReadBit());
    // Where the SPS permits fields, only field pictures are accepted; a frame picture ends with
    // -103.
    if (!slice->fieldPic) {
      sps->error = -103;
      return false;
    }
    slice->bottomField = static_cast<int>(r.ReadBit());
  }
  if (slice->idr) slice->idrPicId = static_cast<int>(r.ReadUe());
  if (sps->picOrderCntType == 0) {
    slice->picOrderCntLsb = static_cast<int>(r.ReadBits(sps->log2MaxPocLsb));
    if (pps.picOrderPresent && !slice->fieldPic) slice->deltaPicOrderCntBottom = r.ReadSe();
  }
  if (sps->picOrderCntType == 1 && !sps->deltaPicOrderAlwaysZero) {
    slice->deltaPicOrderCnt[0] = r.ReadSe();
    if (pps.picOrderPresent && !slice->fieldPic) slice->deltaPicOrderCnt[1] = r.ReadSe();
  }
  if (pps.redundantPicCntPresent) slice->redundantPicCnt = static_cast<int>(r.ReadUe());
  if (type == 1) slice->directSpatialMvPred = static_cast<int>(r.ReadBit());
  if (type == 0 || type == 1) {
    slice->numRefIdxOverride = static_cast<int>(r.ReadBit());
    if (slice->numRefIdxOverride) {
      slice->numRefIdxL0Active = UePlus(r, 1);
      if (type == 1) slice->numRefIdxL1Active = UePlus(r, 1);
    }
  }
  return true;
}

// Walks the messages of an SEI unit until the first picture timing message (type 1) and decodes
// it. The message does not describe its own layout: the VUI in `sps` says which parts exist and
// how wide they are, so a wrong SPS gives wrong values. False means that no such message was found
// or a message header was cut off.
bool ParseSeiPayload(const EsNalUnit& unit, const H264Sps& sps, H264PicTiming* timing) {
  const std::uint8_t* p = unit.payload.data();
  const std::uint8_t* const end = p + unit.payload.size();
  *timing = H264PicTiming{};
  // 0x80 here is the stop bit with its padding, which ends the message list.
  while (end - p >= 2 && *p != 0x80) {
    int type = 0;
    int size = 0;
    while (p < end && *p == 0xFF) type += 255, ++p;
    if (p >= end) return false;
    // Type and size add up 0xFF bytes plus a last smaller byte: FF 05 is 260.
    type += *p++;
    while (p < end && *p == 0xFF) size += 255, ++p;
    if (p >= end) return false;
    size += *p++;
    // The size counts bytes without emulation prevention; the message is
    // read through the bit reader, which drops those bytes itself.
    const std::uint8_t* body = p;
    const std::uint8_t* bodyEnd = end - body < size ? end : body + size;
    if (type == 1) {
      EsBitReader r(body, end);
      const H264Vui& vui = sps.vui;
      // The NAL HRD has priority for the field lengths; with neither HRD the two delays are not in
      // the message.
      const H264Hrd* hrd = vui.nalHrdPresent ? &vui.nalHrd : vui.vclHrdPresent ? &vui.vclHrd : nullptr;
      if (hrd != nullptr) {
        timing->cpbRemovalDelay = r.ReadBits(hrd->cpbRemovalDelayLength);
        timing->dpbOutputDelay = r.ReadBits(hrd->dpbOutputDelayLength);
      }
      if (vui.picStructPresent) {
        timing->picStruct = static_cast<int>(r.ReadBits(4));
        // Checked before kClocks is indexed. The result is still true, so callers have to look at
        // timing->error.
        if (timing->picStruct > 8) {
          timing->error = -106;
          return true;
        }
        static constexpr int kClocks[9] = {1, 1, 1, 2, 2, 3, 3, 2, 3};
        timing->clockCount = kClocks[timing->picStruct];
        for (int i = 0; i < timing->clockCount; ++i) {
          H264ClockTimestamp& c = timing->clock[i];
          c.clockTimestampFlag = static_cast<int>(r.ReadBit());
          if (!c.clockTimestampFlag) continue;
          c.ctType = static_cast<int>(r.ReadBits(2));
          c.nuitFieldBased = static_cast<int>(r.ReadBit());
          c.countingType = static_cast<int>(r.ReadBits(5));
          c.fullTimestamp = static_cast<int>(r.ReadBit());
          c.discontinuity = static_cast<int>(r.ReadBit());
          c.cntDropped = static_cast<int>(r.ReadBit());
          c.nFrames = static_cast<int>(r.ReadBits(8));
          // A full timestamp has all three parts. Otherwise each part has its own flag, and
          // minutes can follow only seconds, hours only minutes.
          if (c.fullTimestamp) {
            c.seconds = static_cast<int>(r.ReadBits(6));
            c.minutes = static_cast<int>(r.ReadBits(6));
            c.hours = static_cast<int>(r.ReadBits(5));
          } else if (r.ReadBit()) {
            c.seconds = static_cast<int>(r.ReadBits(6));
            if (r.ReadBit()) {
              c.minutes = static_cast<int>(r.ReadBits(6));
              if (r.ReadBit()) c.hours = static_cast<int>(r.ReadBits(5));
            }
          }
          // Without an HRD the standard's inferred length of 24 bits applies.
          const int length = hrd != nullptr ? hrd->timeOffsetLength : 24;
          if (length > 0) {
            const std::uint32_t raw = r.ReadBits(length);
            const std::uint32_t sign = std::uint32_t{1} << (length - 1);
            // Sign extension: with length 5, raw 31 has sign bit 16, so 31 ^ 16 = 15 and 15 - 16 =
            // -1.
            c.timeOffset = static_cast<int>((raw ^ sign)) - static_cast<int>(sign);
          }
        }
      }
      return true;
    }
    // Skip the message: count `size` bytes of the unescaped message.
    int zeros = 0;
    int taken = 0;
    // Escape bytes are stepped over but not counted. With size 4 the bytes 00 00 03 01 05 are all
    // passed, five in the buffer; counting the 03 would start the next message one byte early.
    while (p < end && taken < size) {
      if (zeros >= 2 && *p == 3) {
        zeros = 0;
        ++p;
        continue;
      }
      zeros = *p == 0 ? zeros + 1 : 0;
      ++p;
      ++taken;
    }
    (void)bodyEnd;
  }
  return false;
}

// Parses the first SPS, and its result is final: a damaged one is not skipped in favour of a later
// one. `offset` is set before parsing and points to the unit after the SPS, counted from `begin`.
bool ParseSps(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, long* offset) {
  EsNalUnit unit;
  const std::uint8_t* p = begin;
  const std::uint8_t* next = nullptr;
  while (NalExtract(p, end, &unit, &next)) {
    if (unit.type == 7) {
      if (offset != nullptr) *offset = next - begin;
      return ParseSpsPayload(unit, sps);
    }
    p = next;
  }
  return false;
}

bool ParsePps(const std::uint8_t* begin, const std::uint8_t* end, const H264Sps* sps, H264Pps* pps, long* offset) {
  EsNalUnit unit;
  const std::uint8_t* p = begin;
  const std::uint8_t* next = nullptr;
  while (NalExtract(p, end, &unit, &next)) {
    if (unit.type == 8) {
      if (offset != nullptr) *offset = next - begin;
      return ParsePpsPayload(unit, sps, pps);
    }
    p = next;
  }
  return false;
}

// Goes through the SEI units until one yields picture timing. Either output may be null. A
// picStruct above 8 is also passed on with a true result, and then only the error field of
// `timing` shows it.
bool ParseSei(const std::uint8_t* begin, const std::uint8_t* end, const H264Sps& sps, H264PicTiming* timing,
              int* picStruct) {
  // An SEI unit's header byte (06) is not a start byte of the unit walk, so
  // SEI units are looked for by their own start codes.
  if (begin == nullptr || end - begin < 5) return false;
  for (const std::uint8_t* p = begin; end - p >= 5; ++p) {
    // The mask drops the two nal_ref_idc bits but keeps the forbidden bit, so 0x06 and 0x66 match
    // and 0x86 does not.
    if (!NalAtStartCode(p) || (p[3] & 0x9F) != 6) continue;
    const std::uint8_t* stop = p + 4;
    while (end - stop >= 3 && !(stop[0] == 0 && stop[1] == 0 && stop[2] <= 1)) ++stop;
    // Unlike NalExtract, this accepts a unit that runs to the end of the buffer.
    if (end - stop < 3) stop = end;
    EsNalUnit unit;
    unit.type = 6;
    unit.payload.assign(p + 4, stop);
    H264PicTiming local;
    H264PicTiming* out = timing != nullptr ? timing : &local;
    if (ParseSeiPayload(unit, sps, out)) {
      if (picStruct != nullptr) *picStruct = out->picStruct;
      return true;
    }
  }
  return false;
}

// Returns the result of the first slice unit, even when its header is refused.
bool ParseSliceHeader(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, const H264Pps& pps,
                      H264SliceHeader* slice) {
  EsNalUnit unit;
  const std::uint8_t* p = begin;
  const std::uint8_t* next = nullptr;
  while (NalExtract(p, end, &unit, &next)) {
    if (unit.type >= 1 && unit.type <= 5) return ParseSliceHeaderPayload(unit, sps, pps, slice);
    p = next;
  }
  return false;
}

// Succeeds when an SPS, a PPS after it and a readable slice after both are found in that order.
// Each needs a further start code behind it, as NalExtract requires. Slices whose header is
// refused are passed over, but an error that one of them left in `sps` stays set even if a later
// slice succeeds.
bool FindPictureStart(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, H264Pps* pps,
                      H264SliceHeader* slice, int* picStruct) {
  (void)picStruct;
  long offset = 0;
  if (!ParseSps(begin, end, sps, &offset)) return false;
  long ppsOffset = 0;
  if (!ParsePps(begin + offset, end, sps, pps, &ppsOffset)) return false;
  EsNalUnit unit;
  // ppsOffset counts from begin + offset, where the PPS search started, so both are added.
  const std::uint8_t* p = begin + offset + ppsOffset;
  const std::uint8_t* next = nullptr;
  while (NalExtract(p, end, &unit, &next)) {
    if (unit.type >= 1 && unit.type <= 5 && ParseSliceHeaderPayload(unit, sps, *pps, slice)) return true;
    p = next;
  }
  return false;
}
