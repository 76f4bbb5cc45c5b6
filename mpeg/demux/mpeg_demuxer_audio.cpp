// The audio path of the demultiplexer: audio PES headers, decoding into the
// PCM ring, the read-ahead, the A/V alternation test and the format probe.

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/core/memory_blocks.h"
#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"
#include "mpeg/audio/mpeg_audio_header.h"
#include "mpeg/demux/mpeg_demuxer.h"

namespace {

constexpr int kSubstreamAc3 = 0x80;
constexpr int kSubstreamLpcm = 0xA0;

}  // namespace

void CMpegDemuxer::PcmRingFree::operator()(std::int16_t* ring) const { AlignedFree(ring); }

int CMpegDemuxer::ParseAudioHeader(int kind) {
  // The read position stands right after the packet's start code.
  payloadRemaining = ReadWord();
  if (payloadRemaining > kMaxPesLength) {
    payloadRemaining = 0;
    return 0;
  }
  audioPacketLength = payloadRemaining;
  // Bytes of the packet used by the header so far; a header that claims
  // more than the packet holds is not taken, so the payload count never
  // goes negative.
  auto headerFits = [this](int used) {
    if (used <= payloadRemaining) return true;
    payloadRemaining = 0;
    return false;
  };
  auto readPts = [this]() {
    std::uint8_t pts[5];
    for (auto& byte : pts) byte = static_cast<std::uint8_t>(ReadByteRefill());
    const std::uint32_t middle = static_cast<std::uint32_t>(pts[1]) << 8 | pts[2];
    const std::uint32_t low = static_cast<std::uint32_t>(pts[3]) << 8 | pts[4];
    const std::uint32_t value = (static_cast<std::uint32_t>(pts[0] >> 1) & 3) << 30 | (middle >> 1) << 15 | (low >> 1);
    return static_cast<int>(static_cast<std::int32_t>(value) / 90);
  };
  auto probeMpegHeader = [this](int count) {
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(count, 0)));
    for (auto& byte : payload) byte = static_cast<std::uint8_t>(ReadByteRefill());
    ParseMpegAudioHeader(payload.data(), count, audioSampleRate, audioLayer, audioBitRate, audioChannels);
  };

  if (kind == 2) {
    int b = ReadByteRefill();
    audioKind = 2;
    if ((b & 0xC0) == 0x80) {
      // MPEG-2 PES header.
      if (probeMode) {
        probeMpegHeader(payloadRemaining - 1);
        payloadRemaining = 0;
        return 1;
      }
      const int flags = ReadByteRefill();
      const int headerLength = ReadByteRefill();
      if (!headerFits(headerLength + 3)) return 0;
      if (flags >= 0x80 && headerLength >= 5) {
        mpegAudioPts = readPts();
        Skip(headerLength - 5);
      } else {
        Skip(headerLength);
      }
      payloadRemaining -= headerLength + 3;
      return 1;
    }
    // MPEG-1: stuffing, STD buffer fields, time stamps.
    int used = 1;
    while (b == 0xFF && used < payloadRemaining) {
      b = ReadByteRefill();
      ++used;
    }
    if ((b & 0xC0) == 0x40) {
      ReadByteRefill();
      b = ReadByteRefill();
      used += 2;
    } else if (b >= 0x80) {
      if (headerFits(used)) Skip(payloadRemaining - used);
      payloadRemaining = 0;
      return 0;
    }
    if ((b & 0xF0) == 0x30) {
      Skip(9);
      used += 9;
    } else if ((b & 0xF0) == 0x20) {
      Skip(4);
      used += 4;
    } else if (b != 0x0F) {
      if (headerFits(used)) Skip(payloadRemaining - used);
      payloadRemaining = 0;
      return 0;
    }
    if (!headerFits(used)) return 0;
    payloadRemaining -= used;
    if (probeMode) {
      probeMpegHeader(payloadRemaining);
      payloadRemaining = 0;
    }
    return 1;
  }

  // Private stream 1: the header is taken to be MPEG-2.
  ReadByteRefill();
  const int flags = ReadByteRefill();
  const int headerLength = ReadByteRefill();
  if (!headerFits(headerLength + 4)) return 0;
  if (flags >= 0x80 && headerLength >= 5) {
    privateStreamPts = readPts();
    Skip(headerLength - 5);
  } else {
    Skip(headerLength);
  }
  const int substream = ReadByteRefill();
  payloadRemaining -= headerLength + 4;
  if (substream == kSubstreamAc3 || substream == kSubstreamLpcm) {
    audioKind = substream == kSubstreamAc3 ? 1 : 3;
    if (probeMode) {
      Skip(payloadRemaining);
      payloadRemaining = 0;
      if (audioKind == 1) {
        audioSampleRate = 48000;
        audioLayer = 0;
        audioBitRate = 0;
      }
      return 1;
    }
    // AC-3: frame count and first access unit pointer; LPCM: those and the
    // three bytes of the LPCM header.
    const int extra = audioKind == 1 ? 3 : 6;
    if (!headerFits(extra)) return 0;
    Skip(extra);
    payloadRemaining -= extra;
    return 1;
  }
  Skip(payloadRemaining);
  payloadRemaining = 0;
  return 0;
}

void CMpegDemuxer::DecodeAudioPayload() {
  if (payloadRemaining <= 0) {
    payloadRemaining = 0;
    return;
  }
  if (audioKind == 3) {
    // LPCM: 16-bit big-endian samples, read through the byte reader so that
    // a payload crossing the block end continues in the next block.
    const int samples = payloadRemaining / 2;
    const bool fits = m_pcmRing && pcmFill + samples <= pcmCapacity;
    std::int16_t* out = fits ? m_pcmRing.get() + pcmFill : nullptr;
    for (int i = 0; i < samples; ++i) {
      const int high = ReadByteRefill();
      const int low = ReadByteRefill();
      if (out) out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
    }
    if (payloadRemaining % 2) ReadByteRefill();
    if (fits) {
      pcmFill += samples;
    } else {
      pcmFill = pcmCapacity;  // lost; the ring counts as full
    }
    payloadRemaining = 0;
    return;
  }
  if (!m_audioDecoder) {
    m_audioDecoder = std::make_unique<CAudioDecoder>(audioKind == 1 ? CAudioDecoder::kAc3 : CAudioDecoder::kMpegAudio);
  }
  while (payloadRemaining > 0) {
    RefillWhilePastEnd();
    // The last block of the file ends at its last real byte.
    const std::int64_t blockEnd = std::min<std::int64_t>(kBlockSize, m_blockValid);
    if (m_readPointer >= blockEnd) {
      payloadRemaining = 0;  // the packet runs past the end of the file
      return;
    }
    const int piece = static_cast<int>(std::min<std::int64_t>(payloadRemaining, blockEnd - m_readPointer));
    int produced = 0;
    if (m_pcmRing && pcmCapacity > pcmFill) {
      produced = m_audioDecoder->Decode(m_block.get() + m_readPointer, piece,
                                        reinterpret_cast<std::uint8_t*>(m_pcmRing.get() + pcmFill),
                                        (pcmCapacity - pcmFill) * 2);
    } else {
      pcmFill = 0;  // a full ring is emptied and the piece is lost
    }
    pcmFill += produced / 2;
    payloadRemaining -= piece;
    m_readPointer += piece;
  }
}

void CMpegDemuxer::FillAudio() {
  // NextPacket rewrites the video packet fields for every video packet it
  // passes; all of them come back afterwards.
  const std::int64_t block = m_blockPosition;
  const std::int64_t readPointer = m_readPointer;
  const std::int64_t payloadLimit = m_payloadLimit;
  const std::int64_t packetPosition = videoPacketPosition;
  const std::int64_t payloadStart = videoPayloadStart;
  const std::int64_t payloadEnd = videoPayloadEnd;
  const int pts = videoPts;
  savedVideoPacketPosition = videoPacketPosition;
  auto restore = [&]() {
    if (m_blockPosition != block) {
      m_stream->Seek(block, 0);
      FillBuffer();
    }
    m_readPointer = readPointer;
    m_payloadLimit = payloadLimit;
    videoPacketPosition = packetPosition;
    videoPayloadStart = payloadStart;
    videoPayloadEnd = payloadEnd;
    videoPts = pts;
  };
  try {
    for (;;) {
      if (NextPacket() != 1) {
        // A video packet: its payload (which holds no system start code)
        // is passed over by its length rather than searched byte by byte.
        m_readPointer = std::max(m_readPointer, m_payloadLimit);
        continue;
      }
      if (!ParseAudioHeader(audioPacketKind)) continue;
      if (probeMode) return;
      DecodeAudioPayload();
      if (pcmFill > pcmBlockSamples) break;
    }
  } catch (const EMyFileEnd&) {
    if (!audioOnly && !probeMode) restore();
    throw;
  }
  if (audioOnly) return;
  restore();
}

HRESULT CMpegDemuxer::TakePcm(std::int16_t* out) {
  if (pcmBlockSamples <= 0 || pcmFill < pcmBlockSamples || out == nullptr) return E_FAIL;
  std::memcpy(out, m_pcmRing.get(), static_cast<std::size_t>(pcmBlockSamples) * 2);
  pcmFill -= pcmBlockSamples;
  std::memmove(m_pcmRing.get(), m_pcmRing.get() + pcmBlockSamples, static_cast<std::size_t>(pcmFill) * 2);
  return S_OK;
}

HRESULT CMpegDemuxer::SetPcmLayout(int blockSamples, int factor) {
  pcmBlockSamples = std::max(blockSamples, 0);
  pcmFactor = factor;
  const std::int64_t capacity = static_cast<std::int64_t>(pcmBlockSamples) * std::max(factor, 0) * 40;
  std::unique_ptr<std::int16_t[], PcmRingFree> ring;
  if (capacity > 0 && capacity <= (1 << 28)) {
    ring.reset(static_cast<std::int16_t*>(AlignedAlloc(static_cast<std::size_t>(capacity) * 2, true)));
  }
  pcmCapacity = ring ? static_cast<int>(capacity) : 0;
  // Samples held move to the new ring when they fit; otherwise they are
  // dropped, so the fill never counts bytes the ring does not hold.
  if (ring && m_pcmRing && pcmFill <= pcmCapacity) {
    std::memcpy(ring.get(), m_pcmRing.get(), static_cast<std::size_t>(pcmFill) * 2);
  } else {
    pcmFill = 0;
  }
  m_pcmRing = std::move(ring);
  return S_OK;
}

int CMpegDemuxer::NeedsAudio() {
  if (pcmFill < pcmBlockSamples) return 1;
  return Tell() > audioPacketPosition + audioPacketLength + kAudioLead ? 0 : 1;
}

void CMpegDemuxer::ResetAudio() {
  pcmFill = 0;
  audioPacketPosition = 0;
  audioPacketLength = 0;
  ResetAudioDecoder();
}

void CMpegDemuxer::ResetAudioDecoder() {
  if (m_audioDecoder) m_audioDecoder->Reset();
}

HRESULT CMpegDemuxer::ProbeAudioFormat(int& kind, int& rate, int& layer, int& bitRate, int& channels) {
  audioKind = 0;
  audioSampleRate = audioLayer = audioBitRate = audioChannels = 0;
  try {
    SeekStream(0);
    skipAudio = 0;
    probeMode = 1;
    FillAudio();
  } catch (const EMyError&) {
    // No audio packet before the end of the file: no format.
  }
  try {
    SeekStream(0);
  } catch (const EMyError&) {
  }
  probeMode = 0;
  skipAudio = 1;
  switch (audioKind) {
    case 1:
    case 3:
      kind = audioKind;
      rate = 48000;
      layer = 0;
      bitRate = 0;
      channels = 2;
      return S_OK;
    case 2:
      if (audioSampleRate == 0) break;  // no frame header in the packet
      kind = 2;
      rate = audioSampleRate;
      layer = audioLayer;
      bitRate = audioBitRate;
      channels = audioChannels;
      return S_OK;
    default:
      break;
  }
  kind = 0;
  return E_FAIL;
}

int CMpegDemuxer::ParseMpegAudioHeader(const std::uint8_t* from, int count, int& rate, int& layer, int& bitRate,
                                       int& channels) {
  for (int at = 0; at + 4 <= count;) {
    const std::uint32_t word = static_cast<std::uint32_t>(from[at]) << 24 | static_cast<std::uint32_t>(from[at + 1]) << 16 |
                               static_cast<std::uint32_t>(from[at + 2]) << 8 | from[at + 3];
    if (IsMpegAudioHeader(word)) {
      const MpegAudioHeader h = DecodeMpegAudioHeader(word);
      rate = h.sampleRate;
      layer = h.layer;
      bitRate = h.bitRate;
      channels = h.channels;
      return 1;
    }
    at += MpegAudioSyncStep(word);
  }
  return 0;
}
