#pragma once
// Stateless byte-level writers and readers of MPEG program streams
// (ISO/IEC 11172-1, 13818-1) in the flavours the copy engines write: plain
// MPEG-1 and MPEG-2, VCD, SVCD and DVD-Video. Everything works on
// caller-owned buffers; nothing allocates or keeps state. Fields are
// big-endian; a 64-bit time holds a 33-bit base in 90 kHz units.

#include <cstdint>

// Format numbers shared by the routines.
enum PsFormat : int {
  kPsMpeg1 = 0,
  kPsMpeg2 = 1,
  kPsVcd = 2,
  kPsSvcd = 3,
  kPsDvd = 4,
};

// Input of the system header writer (only bit 0 of the scale and 13 bits of
// the size are used).
struct PsStreamEntry {
  std::uint8_t streamId = 0;
  std::uint8_t unused = 0;
  std::uint16_t bufferScale = 0;
  std::uint16_t bufferSize = 0;
};

// Output of PsStreamParams, input of the P-STD field.
struct PsStreamParamsRecord {
  std::uint8_t streamId = 0;
  std::uint8_t substreamId = 0;
  std::uint8_t bufferScale = 0;
  std::uint16_t bufferSize = 0;
};

// The sub-header of a DVD audio packet in private stream 1.
struct PsAudioSubHeader {
  std::uint8_t frameHeaders = 0;
  std::uint16_t firstAccessUnit = 0;
  std::uint8_t frameNumber = 0;
  std::uint8_t channels = 0;
};

// ---- time fields -----------------------------------------------------------
// PES_packet_length + 6.
int PsPesPacketSize(const std::uint8_t* packet);
// The packet after this one when it lies wholly before end; nullptr else.
const std::uint8_t* PsNextPacket(const std::uint8_t* packet, const std::uint8_t* end);
// PTS/DTS field; the first byte's high nibble stays 0 (the caller ORs in
// the prefix). Answers 5.
int PsWriteTimeStamp(std::uint8_t* field, std::uint64_t value);
void PsReadTimeStamp(const std::uint8_t* field, std::uint64_t* value);
// MPEG-2 SCR in the 6 bytes after 00 00 01 BA. Answers 6.
int PsWriteScr(std::uint8_t* field, std::uint64_t base, std::uint32_t extension);
// PsWriteScr with base bit 32 cleared.
int PsWriteScrLow32(std::uint8_t* field, std::uint64_t base, std::uint32_t extension);
void PsReadScr(const std::uint8_t* field, std::uint64_t* base, std::uint32_t* extension);
std::uint64_t PsScrTo27MHz(const std::uint8_t* field);
// MPEG-1 SCR ('0010' prefix). Answers 5.
int PsWriteMpeg1Scr(std::uint8_t* field, std::uint64_t value);

// ---- pack and system headers ----------------------------------------------
int PsWritePackHeader(std::uint8_t* out, int streamCount, const PsStreamEntry* streams, int format,
                      int stuffingLength, std::uint32_t muxRate);
int PsWriteDvdPackHeader(std::uint8_t* out, int streamCount, const PsStreamEntry* streams, int stuffingLength,
                         std::uint32_t muxRate);
int PsWriteMpeg1PackHeader(std::uint8_t* out, int streamCount, const PsStreamEntry* streams,
                           std::uint32_t muxRate);
// A negative SCR writes FF in its place. Answers 12.
int PsWriteVcdPackHeader(std::uint8_t* out, std::int64_t scr);
int PsWriteSystemHeader(std::uint8_t* out, int packetRateRestriction, int streamCount,
                        const PsStreamEntry* streams, int format);
// One-stream VCD system header for entry `index` of the table. Answers 15.
int PsWriteVcdSystemHeader(std::uint8_t* out, int index, const PsStreamEntry* streams);

// ---- PES headers ------------------------------------------------------------
int PsPesHeaderSize(int streamId, int substreamId, int ptsDtsFlags, int format, bool withPstd);
int PsWriteDvdPesHeader(std::uint8_t* out, const std::uint8_t* packetEnd, int streamId, int ptsDtsFlags,
                        std::uint64_t pts, std::uint64_t dts, int stuffing, int substreamId,
                        const PsAudioSubHeader* audio);
int PsWritePesHeader(std::uint8_t* out, const std::uint8_t* packetEnd, int streamId, int ptsDtsFlags,
                     std::uint64_t pts, std::uint64_t dts, int substreamId, int stuffing, bool withPstd,
                     const PsStreamParamsRecord* params, const PsAudioSubHeader* audio,
                     const std::uint8_t* privateBytes, int privateLength);
int PsWriteMpeg1PesHeader(std::uint8_t* out, const std::uint8_t* packetEnd, int streamId, int ptsDtsFlags,
                          std::uint64_t pts, std::uint64_t dts, int stuffing);
int PsWriteVcdPesHeader(std::uint8_t* out, const std::uint8_t* packetEnd, int streamId, int ptsDtsFlags,
                        std::uint64_t pts, std::uint64_t dts, int stuffing);

// ---- stream parameters -------------------------------------------------------
// Mux rate in bit/s (0 for an unknown format).
std::uint32_t PsStreamParams(int streamId, int substreamId, int format, PsStreamParamsRecord* record,
                             int* sectorSize);
// Zeroes the end area of a stream (before `position` when backwards), with
// the sequence end code first when asked. Answers the byte count, negative
// when backwards; 0 for a null position.
int PsFillStreamEnd(std::uint8_t* position, int streamId, bool backwards, bool withEndCode);
