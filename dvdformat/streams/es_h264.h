#pragma once
// H.264 NAL units and the parameter-set, slice-header and picture-timing
// parsers: the fields the information functions need, kept in plain
// records. Parsers return false on a refused or malformed unit and may
// leave a record partly filled.

#include <cstdint>
#include <vector>

struct EsNalUnit {
  int type = 0;
  int refIdc = 0;
  int forbiddenBit = 0;
  // The bytes after the header byte up to the last non-zero byte before
  // the next start code (emulation-prevention bytes still in); of a slice
  // (types 1-5) only the first 1,024, all the header parser reads.
  std::vector<std::uint8_t> payload;
};

struct H264Hrd {
  static constexpr int kMaxCpb = 32;
  int cpbCount = 0;
  int bitRateScale = 0;
  int cpbSizeScale = 0;
  std::uint32_t bitRate[kMaxCpb] = {};
  std::uint32_t cpbSize[kMaxCpb] = {};
  std::uint8_t cbrFlag[kMaxCpb] = {};
  int initialCpbRemovalDelayLength = 0;
  int cpbRemovalDelayLength = 0;
  int dpbOutputDelayLength = 0;
  int timeOffsetLength = 0;
};

struct H264Vui {
  int aspectRatioInfoPresent = 0;
  int aspectRatioIdc = 0;
  int sarWidth = 0;
  int sarHeight = 0;
  int overscanInfoPresent = 0;
  int overscanAppropriate = 0;
  int videoSignalTypePresent = 0;
  int videoFormat = 0;
  int videoFullRange = 0;
  int colourDescriptionPresent = 0;
  std::uint8_t colourPrimaries = 0;
  std::uint8_t transferCharacteristics = 0;
  std::uint8_t matrixCoefficients = 0;
  int chromaLocInfoPresent = 0;
  int chromaSampleLocTop = 0;
  int chromaSampleLocBottom = 0;
  int timingInfoPresent = 0;
  std::uint32_t numUnitsInTick = 0;
  std::uint32_t timeScale = 0;
  int fixedFrameRate = 0;
  int nalHrdPresent = 0;
  H264Hrd nalHrd;
  int vclHrdPresent = 0;
  H264Hrd vclHrd;
  int lowDelayHrd = 0;
  int picStructPresent = 0;
};

struct H264Sps {
  std::int32_t error = 0;  // -103 once the slice parser refused a frame picture
  int profileIdc = 0;
  int constraintSet[4] = {};
  int levelIdc = 0;
  int spsId = 0;
  int chromaFormatIdc = 1;
  int separateColourPlane = 0;
  int bitDepthLuma = 8;
  int bitDepthChroma = 8;
  int transformBypass = 0;
  int scalingMatrixPresent = 0;
  int scalingListPresent[8] = {};
  std::uint8_t scalingList4x4[6][16] = {};
  std::uint8_t scalingList8x8[2][64] = {};
  int useDefaultScaling[8] = {};
  int log2MaxFrameNum = 4;
  int picOrderCntType = 0;
  int log2MaxPocLsb = 4;
  int deltaPicOrderAlwaysZero = 0;
  int offsetForNonRefPic = 0;
  int offsetForTopToBottomField = 0;
  int refFramesInPocCycle = 0;
  int offsetForRefFrame[256] = {};
  int numRefFrames = 0;
  int gapsInFrameNumAllowed = 0;
  int widthInMbs = 0;
  int heightInMapUnits = 0;
  int frameHeightInMbs = 0;
  int frameMbsOnly = 1;
  int mbAdaptiveFrameField = 0;
  int direct8x8Inference = 0;
  int frameCropping = 0;
  int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  int vuiPresent = 0;
  H264Vui vui;
};

struct H264Pps {
  static constexpr int kMaxSliceGroups = 8;
  static constexpr int kMaxSliceGroupIds = 240000;
  int ppsId = 0;
  int spsId = 0;
  int entropyCodingMode = 0;
  int picOrderPresent = 0;
  int numSliceGroups = 1;
  int sliceGroupMapType = 0;
  int runLength[kMaxSliceGroups] = {};
  int topLeft[kMaxSliceGroups] = {};
  int bottomRight[kMaxSliceGroups] = {};
  int sliceGroupChangeDirection = 0;
  int sliceGroupChangeRate = 0;
  int picSizeInMapUnits = 0;
  std::vector<std::uint8_t> sliceGroupIds;
  int numRefIdxL0Active = 1;
  int numRefIdxL1Active = 1;
  int weightedPred = 0;
  int weightedBipredIdc = 0;
  int picInitQp = 26;
  int picInitQs = 26;
  int chromaQpIndexOffset = 0;
  int deblockingFilterControlPresent = 0;
  int constrainedIntraPred = 0;
  int redundantPicCntPresent = 0;
  // Read when a further 1 bit follows: transform_8x8_mode_flag,
  // pic_scaling_matrix_present_flag, second_chroma_qp_index_offset and the
  // bit after them.
  int extra[4] = {};
};

struct H264SliceHeader {
  int firstMbInSlice = 0;
  int sliceType = 0;  // 0 P, 1 B, 2 I
  int ppsId = 0;
  int frameNum = 0;
  int fieldPic = 0;
  int bottomField = 0;
  int idr = 0;
  int idrPicId = 0;
  int picOrderCntLsb = 0;
  int deltaPicOrderCntBottom = 0;
  int deltaPicOrderCnt[2] = {};
  int redundantPicCnt = 0;
  int directSpatialMvPred = 0;
  int numRefIdxOverride = 0;
  int numRefIdxL0Active = 0;
  int numRefIdxL1Active = 0;
};

struct H264ClockTimestamp {
  int clockTimestampFlag = 0;
  int ctType = 0;
  int nuitFieldBased = 0;
  int countingType = 0;
  int fullTimestamp = 0;
  int discontinuity = 0;
  int cntDropped = 0;
  int nFrames = 0;
  int seconds = 0, minutes = 0, hours = 0;
  int timeOffset = 0;
};

struct H264PicTiming {
  std::uint32_t cpbRemovalDelay = 0;
  std::uint32_t dpbOutputDelay = 0;
  int picStruct = -1;
  int clockCount = 0;
  H264ClockTimestamp clock[3];
  int error = 0;  // -106: pic_struct past the table
};

// 0x01 and 0x1F-0xAF open a NAL unit after 00 00 01.
bool NalIsStartByte(std::uint8_t b);
// The first 00 00 01 followed by a start byte; nullptr without one.
const std::uint8_t* NalFindStart(const std::uint8_t* p, long length);
// The first unit followed by another start code; *next is that start code.
bool NalExtract(const std::uint8_t* begin, const std::uint8_t* end, EsNalUnit* unit, const std::uint8_t** next);
// True when the first unit has the wanted type (-1: any); *offset is the
// start code after it.
bool FindNal(const std::uint8_t* begin, const std::uint8_t* end, long* offset, int wantedType, EsNalUnit* unit);

// Parsers of unit payloads.
bool ParseSpsPayload(const EsNalUnit& unit, H264Sps* sps);
bool ParsePpsPayload(const EsNalUnit& unit, const H264Sps* sps, H264Pps* pps);
// The IDR flag is taken from the unit type.
bool ParseSliceHeaderPayload(const EsNalUnit& unit, H264Sps* sps, const H264Pps& pps, H264SliceHeader* slice);
bool ParseSeiPayload(const EsNalUnit& unit, const H264Sps& sps, H264PicTiming* timing);

// The parsers over a buffer: each walks the units to the first of its kind.
bool ParseSps(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, long* offset = nullptr);
bool ParsePps(const std::uint8_t* begin, const std::uint8_t* end, const H264Sps* sps, H264Pps* pps,
              long* offset = nullptr);
bool ParseSei(const std::uint8_t* begin, const std::uint8_t* end, const H264Sps& sps, H264PicTiming* timing,
              int* picStruct);
bool ParseSliceHeader(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, const H264Pps& pps,
                      H264SliceHeader* slice);
// The first SPS, the first PPS after it and the first slice after that
// which parses. picStruct is left as it is.
bool FindPictureStart(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, H264Pps* pps,
                      H264SliceHeader* slice, int* picStruct);
