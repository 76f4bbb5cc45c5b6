#pragma once
// Byte layouts of the program-stream sectors: pack header with SCR and mux
// rate, system header, PES packets of video, audio or private stream 1 in
// MPEG-1 or MPEG-2 syntax with their time stamps and buffer field, padding
// packets, and the DVD-Video navigation pack.
//
// A shortfall of fewer than 7 bytes between the data and the packet size
// becomes stuffing inside the PES header; 7 or more become a padding packet
// after the data (a padding packet needs at least its 6-byte header).

#include <array>
#include <cstdint>
#include <vector>

#include "mpeg/encoder/encoder_units.h"

class CElementaryStreamBuffer;

constexpr int kSectorBufferSize = 4096;

struct SSector {
  std::array<std::uint8_t, kSectorBufferSize> bytes{};
  int length = 0;
  int dataCount = 0;       // bytes taken from the elementary stream
  MuxTimecode lastStamp;   // the last time stamp written
};

enum class EStamp { None, Pts, PtsDts };

struct SSectorRequest {
  const std::uint8_t* packHeader = nullptr;  // 12 (MPEG-1) or 14 (MPEG-2) bytes
  const std::uint8_t* systemHeader = nullptr;
  int systemKind = 3;         // streams the system header describes: 1 video, 2 audio, 3 both
  int packetSize = 0;         // p: payload room of the packet
  int dataWanted = 0;         // d
  CElementaryStreamBuffer* source = nullptr;
  int streamId = 0xE0;
  int bufferScale = 0, bufferSize = 0, bufferFlag = 0;
  MuxTimecode pts, dts;
  EStamp stamps = EStamp::None;
  int zeroBytes = 0;
  bool mpeg1 = false;
  bool originalOrCopy = false;  // MPEG-2 PES flag (mux type 3)
};

// Builds one sector; throws std::length_error when it would pass the
// sector buffer.
void BuildSector(SSector& sector, const SSectorRequest& request);

// 12 (MPEG-1) or 14 (MPEG-2) bytes; returns the length.
int BuildPackHeader(std::uint8_t* out, const MuxTimecode& scr, int muxRate, bool mpeg1);

struct SSystemHeaderFields {
  int rateBound = 0, audioBound = 1, fixed = 0, constrained = 0, audioLock = 0, videoLock = 0, videoBound = 1;
  int audioStreamId = 0xC0, audioScale = 0, audioSize = 0;
  int videoStreamId = 0xE0, videoScale = 1, videoSize = 0;
  int which = 3;  // 1 video, 2 audio, 3 both
};
// 18 bytes for both streams, else 15; returns the length.
int BuildSystemHeader(std::uint8_t* out, const SSystemHeaderFields& fields, bool mpeg1);

// Writes a PTS, DTS or MPEG-1 SCR (5 bytes, 4-bit prefix) at out.
void WriteTimestamp(std::uint8_t* out, const MuxTimecode& code, int prefix);
// The MPEG-2 SCR with its extension (6 bytes).
void WriteMpeg2Scr(std::uint8_t* out, const MuxTimecode& code);

// One DVD-Video navigation pack of sectorSize bytes (PCI and DSI packets,
// or one padding packet when navigationPacks is false).
std::vector<std::uint8_t> BuildNavigationPack(const MuxTimecode& scr, int muxRate, int sectorSize, bool navigationPacks);
