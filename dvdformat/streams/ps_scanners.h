#pragma once
// Stateless scanners over program-stream and MPEG video/audio bytes:
// pack payloads, PES time stamps, picture, GOP and sequence headers, closed
// caption user data and MPEG audio frame headers. A start code is
// 00 00 01 xx; every read stays before `end`.

#include <cstdint>

// First byte after the pack header and a system header that follows it;
// nullptr when the pack start code, the sizes or the bytes are missing.
const std::uint8_t* PsPackPayload(const std::uint8_t* pack, const std::uint8_t* end);
// MPEG-2 PES header: flags, PTS and DTS (-1 when absent or cut off); returns
// the payload, nullptr for an MPEG-1 header or short input. dts may be null.
const std::uint8_t* PsReadPesTimeStamps(const std::uint8_t* packet, const std::uint8_t* end, int* flags,
                                        std::int64_t* pts, std::int64_t* dts);
// MPEG-1 PES header: PTS or -1; flag and second are set to 0. Returns the
// payload, nullptr for an MPEG-2 header or short input.
const std::uint8_t* PsReadMpeg1PesPts(const std::uint8_t* packet, const std::uint8_t* end, int* flag,
                                      std::int64_t* pts, std::int64_t* second);
bool PsIsMpegAudioPacket(const std::uint8_t* p, const std::uint8_t* end);
bool PsIsAudioPacket(const std::uint8_t* p, const std::uint8_t* end);
bool PsIsTimedVideoPacket(const std::uint8_t* p, const std::uint8_t* end);

const std::uint8_t* PsFindStartCode(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t code);
const std::uint8_t* PsFindGop(const std::uint8_t* begin, const std::uint8_t* end);
const std::uint8_t* PsFindPicture(const std::uint8_t* begin, const std::uint8_t* end);
const std::uint8_t* PsFindSequenceEnd(const std::uint8_t* begin, const std::uint8_t* end);
// 1: the first GOP is closed, 2: open, 0: no GOP header.
int PsGopKind(const std::uint8_t* begin, const std::uint8_t* end);
bool PsIsClosedGop(const std::uint8_t* begin, const std::uint8_t* end);
bool PsIsOpenGop(const std::uint8_t* begin, const std::uint8_t* end);
bool PsHasIntraPicture(const std::uint8_t* begin, const std::uint8_t* end);
int PsFirstPictureType(const std::uint8_t* begin, const std::uint8_t* end);
int PsCountPictures(const std::uint8_t* begin, const std::uint8_t* end);
int PsPictureHasTemporalRef(const std::uint8_t* begin, const std::uint8_t* end, int* nonZero);
// Zeroes the 11 bytes and copies the first 10 of the first sequence header.
bool PsReadSequenceHeader(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t out[11]);
bool PsReadPictureSize(const std::uint8_t* begin, const std::uint8_t* end, int* width, int* height);
// drop_frame_flag, hours, minutes, seconds, pictures.
bool PsReadGopTimeCode(const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t out[5]);
const std::uint8_t* PsFindClosedCaption(const std::uint8_t* begin, const std::uint8_t* end);
int PsCountPictureTypes(const std::uint8_t* begin, const std::uint8_t* end, int* intra, int* predicted,
                        int* bidirectional, int* endFlag);
int PsIntraPictureSize(const std::uint8_t* begin, const std::uint8_t* end, int* bytes);

const std::uint8_t* MpegAudioFindSync(const std::uint8_t* p, const std::uint8_t* end);
bool MpegAudioLayerMode(const std::uint8_t* p, const std::uint8_t* end, int* layer, int* mode);
bool MpegAudioRates(const std::uint8_t* p, const std::uint8_t* end, int* samplingRate, int* bitrate);
bool MpegAudioHeaderInfo(const std::uint8_t* p, const std::uint8_t* end, int* layerBits, int* samplingRate,
                         int* bitrate, int* mode, int* emphasis);
