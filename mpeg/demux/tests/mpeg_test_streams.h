#pragma once
// Test helpers of the MPEG demultiplexer tests: a stream over bytes placed in
// a virtual file of zero bytes (which may be larger than 4 GB), builders of
// small video elementary streams and of program streams around them, and an
// independent reference parser that lists the pictures and GOPs of a stream.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/core/stream.h"
#include "mpeg/demux/mpeg_demuxer.h"

namespace mpegtest {

using Bytes = std::vector<std::uint8_t>;

// The demultiplexer reads and refills in blocks of this size.
constexpr int kBlock = CMpegDemuxer::kBlockSize;

// A read-only CStream of `size` bytes, zero except where pieces were placed.
class CSparseTestStream : public CStream {
 public:
  explicit CSparseTestStream(std::int64_t size) : m_size(size) {}
  explicit CSparseTestStream(const Bytes& bytes) : m_size(static_cast<std::int64_t>(bytes.size())) {
    Place(0, bytes);
  }

  void Place(std::int64_t offset, const Bytes& bytes) { m_pieces[offset] = bytes; }
  // Reads deliver at most this many bytes per call (0: no limit).
  void SetMaxReadChunk(std::int64_t chunk) { m_maxChunk = chunk; }

  std::int64_t Read(void* buffer, std::int64_t count) override;
  int GetHandle() override { return 0; }
  std::uint16_t ReadWord() override;
  std::uint32_t ReadDword() override;
  std::uint8_t ReadByte() override;
  double ReadDouble() override { return 0.0; }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int32_t WriteByte(std::uint8_t) override { return 0; }
  std::int32_t WriteWord(std::uint16_t) override { return 0; }
  std::int32_t WriteDword(std::uint32_t) override { return 0; }
  std::int32_t WriteDouble(double) override { return 0; }
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override { return m_position; }
  std::int64_t GetSize() override { return m_size; }

 private:
  std::int64_t m_size;
  std::int64_t m_position = 0;
  std::int64_t m_maxChunk = 0;
  std::map<std::int64_t, Bytes> m_pieces;
};

// A demultiplexer over a sparse test stream, which it reads from.
struct Opened {
  std::unique_ptr<CSparseTestStream> stream;
  std::unique_ptr<CMpegDemuxer> demuxer;
};

// ---- Elementary stream builder ---------------------------------------------

// Picture structures; kNoExtension writes an MPEG-1 style picture without a
// picture coding extension.
constexpr int kNoExtension = 0;
constexpr int kTopField = 1;
constexpr int kBottomField = 2;
constexpr int kFrame = 3;

// The 32 bits after a group start code for a time code.
std::uint32_t GopBits(int hours, int minutes, int seconds, int pictures, bool closedGop = true);
// The time code value those bits give (hours bits 25-21 ...).
int GopValue(int hours, int minutes, int seconds, int pictures);

class EsBuilder {
 public:
  // 176 x 144 at 25 frames/s; with mpeg2 a sequence extension follows.
  void SequenceHeader(bool mpeg2);
  void Gop(int hours, int minutes, int seconds, int pictures);
  // A group header with the given 32 bits after the start code.
  void GopRaw(std::uint32_t bits);
  // A picture header (type 1 I, 2 P, 3 B), a picture coding extension with
  // the structure (unless kNoExtension) and one slice of sliceBytes filler
  // bytes that hold no start code prefix.
  void Picture(int temporalReference, int type, int structure = kFrame, int sliceBytes = 40);
  void SequenceEnd();
  void Raw(const Bytes& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }

  // Offsets (in the elementary stream) of the start codes written.
  std::vector<std::int64_t> pictureOffsets;
  std::vector<std::int64_t> gopOffsets;
  const Bytes& bytes() const { return bytes_; }

 private:
  void StartCode(std::uint8_t code);
  Bytes bytes_;
};

// ---- Program stream builder ------------------------------------------------

struct PsOptions {
  bool mpeg1 = false;        // MPEG-1 pack and PES headers
  int payloadPerPacket = 2000;
  bool audioBetween = true;  // an MPEG audio packet after every video packet
  bool ptsInHeaders = true;
  bool navPackets = false;   // a private stream 2 packet in each pack
  bool packStuffing = false; // MPEG-2 pack headers with 3 stuffing bytes
  // Sizes of the first packets' payloads (then payloadPerPacket), to place
  // packet boundaries at chosen points of the elementary stream.
  std::vector<int> firstPayloads;
};

struct BuiltStream {
  Bytes bytes;
  // File offset of every byte of the elementary stream.
  std::vector<std::int64_t> esToFile;
  // File offsets of the video packet start codes and audio packet start codes.
  std::vector<std::int64_t> videoPackets;
  std::vector<std::int64_t> audioPackets;
};

BuiltStream BuildProgramStream(const Bytes& es, const PsOptions& options = {});

// Bytes of an MPEG-2 video PES packet carrying the payload (with a PTS when
// pts >= 0) and of an MPEG audio packet of n filler bytes.
Bytes VideoPes(const Bytes& payload, std::int64_t pts = -1);
Bytes AudioPes(int n);

// ---- Reference parser --------------------------------------------------------

struct StreamEvent {
  int code = 0;         // 0x100 picture, 0x1B8 GOP
  int timeCode = 0;     // GOP: time code value
  int temporalReference = 0;
  int codingType = 0;
  int structure = 3;    // from the picture coding extension; 3 without one
  bool operator==(const StreamEvent&) const = default;
};
std::string ToString(const std::vector<StreamEvent>& events);

// The video elementary stream of a program or MPEG-1 system stream (stream
// 0xE0), with the file offset of each byte; an elementary stream is
// returned as it is.
struct ExtractedEs {
  Bytes es;
  std::vector<std::int64_t> esToFile;
  bool systemStream = false;
};
ExtractedEs ExtractVideoEs(const Bytes& file);

// Pictures and GOPs of an elementary stream in stream order, with the ES
// offsets of their start codes.
std::vector<StreamEvent> ListEvents(const Bytes& es, std::vector<std::int64_t>* offsets = nullptr);

// Whether the video words read from a system stream are the elementary
// stream followed by padding bytes of sequence end codes (00 00 01 B7 ...),
// as many as whole words allow.
::testing::AssertionResult IsEsThenEndCodes(const Bytes& video, const Bytes& es, std::size_t padding);

}  // namespace mpegtest
