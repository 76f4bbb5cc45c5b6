#include "mpeg/demux/demuxer_video_source.h"

#include "mpeg/demux/mpeg_demuxer.h"

void CDemuxerVideoSource::Restart() { m_demuxer.SetReadOffset(-1); }

void CDemuxerVideoSource::SetSkipAudio(bool skip) { m_demuxer.skipAudio = skip ? 1 : 0; }

void CDemuxerVideoSource::SetSystemStream() { m_demuxer.SetSystemStream(); }

std::uint32_t CDemuxerVideoSource::ReadBitsDword() { return m_demuxer.ReadBitsDword(); }

bool CDemuxerVideoSource::FindDword(std::uint32_t pattern, std::uint32_t window) {
  return m_demuxer.FindDword(pattern, window) == 1;
}

std::int64_t CDemuxerVideoSource::GetVideoPacketPosition() const { return m_demuxer.videoPacketPosition; }
