#pragma once
// What a buffer of H.264 or VC-1 advanced-profile elementary stream holds:
// profile, picture size, frame rate, interlacing, unit and frame ends, and
// whether a buffer starts a new picture. All return 0 when the units they
// need are not in the buffer.

#include <cstdint>

#include "dvdformat/streams/es_h264.h"

long EsNextNalOffset(const std::uint8_t* begin, const std::uint8_t* end);
int EsGetPictureSize(const std::uint8_t* begin, const std::uint8_t* end, int* width, int* height);
int EsParseSps(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps);
int EsParsePps(const std::uint8_t* begin, const std::uint8_t* end, H264Pps* pps, long* offset);
int EsParseSliceHeader(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, const H264Pps& pps,
                       H264SliceHeader* out, H264SliceHeader* work);
// Parses the slice into `work` and compares it with `previous`.
int EsIsNewPicture(const std::uint8_t* begin, const std::uint8_t* end, H264Sps* sps, const H264Pps& pps,
                   const H264SliceHeader& previous, H264SliceHeader* work);
// Process-wide: parameter sets and the last slice are kept between calls
// (guarded, so concurrent callers do not corrupt them; the answers of
// interleaved streams still mix).
int EsIsNewAccessUnit(const std::uint8_t* begin, const std::uint8_t* end);
// Clears the records EsIsNewAccessUnit keeps.
void EsResetAccessUnitState();
// 66 → 1, 77 → 2, 88 → 3, 100 → 4, 110 → 5, 122 → 6, 144 → 7, else 0.
int EsGetProfile(const std::uint8_t* begin, const std::uint8_t* end, int* code);
int EsIsMbaff(const std::uint8_t* begin, const std::uint8_t* end, int* flag);
int EsGetFrameRate(const std::uint8_t* begin, const std::uint8_t* end, double* rate);

// VC-1 advanced profile.
long Vc1SequenceHeaderSize(const std::uint8_t* begin, const std::uint8_t* end);
long Vc1FrameSize(const std::uint8_t* begin, const std::uint8_t* end);
// The header from its start code (00 00 01 0F); sizes are written only
// when both out pointers are given, the rate only for FRMRTQ_POSTPROC 7.
int Vc1GetSequenceInfo(const std::uint8_t* header, const std::uint8_t* end, int* width, int* height,
                       int* interlace, double* frameRate);
int EsProbeH264(const std::uint8_t* begin, const std::uint8_t* end);
int EsProbeVc1(const std::uint8_t* begin, const std::uint8_t* end);
