/*
 * Adapts a CMpegDemuxer to the video source interface by forwarding each call to it. The
 * constructor also hands out pointers into the demuxer for direct reads, so the demuxer must
 * outlive this object.
 */
#include "mpeg/demux/demuxer_video_source.h"

#include "mpeg/demux/mpeg_demuxer.h"

CDemuxerVideoSource::CDemuxerVideoSource(CMpegDemuxer& demuxer) : m_demuxer(demuxer) { SetDirectBytes(); }

void CDemuxerVideoSource::SetDirectBytes() {
  m_direct.data = m_demuxer.Block();
  m_direct.readPointer = m_demuxer.VideoReadPointer();
  m_direct.size = CMpegDemuxer::kBlockSize;
  m_direct.limit = m_demuxer.VideoPayloadLimit();
  // Stores the flag's address, not its value, so a later change of mode is seen without another
  // call.
  m_direct.limitInForce = &m_demuxer.systemStream;
}

void CDemuxerVideoSource::Restart() { m_demuxer.SetReadOffset(-1); }

void CDemuxerVideoSource::SetSkipAudio(bool skip) { m_demuxer.skipAudio = skip ? 1 : 0; }

void CDemuxerVideoSource::SetSystemStream() { m_demuxer.SetSystemStream(); }

std::uint32_t CDemuxerVideoSource::ReadBitsDword() { return m_demuxer.ReadBitsDword(); }

bool CDemuxerVideoSource::FindDword(std::uint32_t pattern, std::uint32_t window) {
  return m_demuxer.FindDword(pattern, window) == 1;
}

std::int64_t CDemuxerVideoSource::GetVideoPacketPosition() const { return m_demuxer.videoPacketPosition; }
