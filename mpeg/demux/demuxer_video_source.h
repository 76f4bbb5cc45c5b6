#pragma once
// The video source of a decoder that reads through a CMpegDemuxer (program
// streams, system streams and elementary streams in files).

#include "mpeg/demux/video_bit_source.h"

class CMpegDemuxer;

class CDemuxerVideoSource : public CVideoBitSource {
 public:
  explicit CDemuxerVideoSource(CMpegDemuxer& demuxer);

  void Restart() override;
  void SetSkipAudio(bool skip) override;
  void SetSystemStream() override;
  std::uint32_t ReadBitsDword() override;
  bool FindDword(std::uint32_t pattern, std::uint32_t window) override;
  std::int64_t GetVideoPacketPosition() const override;

 private:
  // Points the direct reads at the demuxer's block, bounded by the payload
  // limit while the demuxer is in system-stream mode.
  void SetDirectBytes();

  CMpegDemuxer& m_demuxer;
};
