#pragma once
// DVB transport streams for the teletext tests and benchmarks: teletext
// PES packets in transport packets from libzvbi's multiplexer
// (vbi_dvb_ts_mux_new), a programme association and a programme map table
// made here (teletext as stream type 6 with a stream identifier
// descriptor, component tag 3, and a teletext descriptor), beside the
// video and MP2 sound of a file that ffmpeg writes (-f mpegts).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "testing/teletext/teletext_stream.h"

constexpr std::size_t kTsBytes = 188;

// The MPEG-2 CRC-32 of PSI sections.
std::uint32_t MpegCrc32(const BYTE* data, std::size_t size);

struct SPmtStream {
  BYTE type = 0;
  DWORD pid = 0;
  std::vector<BYTE> descriptors;
};
// A PAT section listing (programme number, PMT PID) pairs.
std::vector<BYTE> MakePatSection(const std::vector<std::pair<int, DWORD>>& programs);
// A PMT section of one programme.
std::vector<BYTE> MakePmtSection(int programNumber, DWORD pcrPid, const std::vector<SPmtStream>& streams);
// The descriptors of a teletext stream: stream identifier (0x52) with
// `componentTag`, then a teletext descriptor (0x56) naming page 100.
std::vector<BYTE> TeletextDescriptors(BYTE componentTag = 3);
// One section in transport packets on `pid` (pointer field 0, stuffed
// with 0xFF); `counter` is the PID's continuity counter, advanced.
std::vector<BYTE> SectionPackets(DWORD pid, const std::vector<BYTE>& section, unsigned& counter);

// The transport packets of each frame's teletext PES packet on `pid`
// (libzvbi's TS multiplexer), PTS from `firstPts` a frame (3,600) apart.
std::vector<std::vector<BYTE>> TeletextTsPackets(const std::vector<SlicedFrame>& frames, DWORD pid,
                                                 std::int64_t firstPts);

// The PIDs of the made streams.
constexpr DWORD kDvbPmtPid = 0x100;
constexpr DWORD kDvbVideoPid = 0x200;
constexpr DWORD kDvbAudioPid = 0x201;
constexpr DWORD kDvbTeletextPid = 0x300;

// Writes `seconds` of MPEG-2 video (160 x 120, 25 frames/s) and MP2 sound
// with ffmpeg into `path` (PMT PID 0x100, video 0x200, sound 0x201). False
// when ffmpeg fails.
bool MakeAvTransportStream(const std::string& path, int seconds);

// The ffmpeg file's video and sound packets with this table's PAT and PMT
// (before every fourth teletext frame, twice before the first) and the teletext packets of `frames`
// interleaved evenly (first PTS 1.4 s, as ffmpeg's video); an empty path
// gives the tables and the teletext alone. Empty when the file cannot be
// read.
std::vector<BYTE> MuxDvbTransportStream(const std::string& avPath, const std::vector<SlicedFrame>& frames);
