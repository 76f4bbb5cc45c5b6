#include "mpeg/demux/mpeg_demuxer.h"

#include <algorithm>

#include "imaging/core/my_error.h"
#include "imaging/core/stream.h"

namespace {

constexpr std::uint32_t kPackStartCode = 0x1BA;
constexpr std::uint32_t kSystemHeaderCode = 0x1BB;
constexpr std::uint32_t kPrivateStream1Code = 0x1BD;
constexpr std::uint32_t kPrivateStream2Code = 0x1BF;
constexpr std::uint32_t kAudioStream0Code = 0x1C0;
constexpr std::uint32_t kVideoStream0Code = 0x1E0;
// 00 00 01 E0 in file order, as a big-endian word.
constexpr std::uint32_t kVideoPacketPattern = 0x000001E0;

}  // namespace

CMpegDemuxer::CMpegDemuxer(CStream* stream)
    : m_stream(stream), m_block(new std::uint8_t[kBlockSize]()) {}

CMpegDemuxer::~CMpegDemuxer() = default;

// ---- Blocks -----------------------------------------------------------------

std::int64_t CMpegDemuxer::LoadBlock() {
  const std::int64_t position = m_stream->Tell();
  std::int64_t count = 0;
  // A stream may deliver fewer bytes than asked before its end; keep reading
  // until the block is full or nothing more comes.
  while (count < kBlockSize) {
    const std::int64_t got = m_stream->Read(m_block.get() + count, kBlockSize - count);
    if (got <= 0) break;
    count += got;
  }
  if (count == 0) return 0;
  m_blockPosition = position;
  m_blockValid = count;
  m_blockLoaded = count;
  if (count < kBlockSize) {
    // Zero bytes up to a multiple of 4, then sequence end codes, so that a
    // reader of the video stream meets 0x1B7 after the last real byte.
    std::int64_t i = count;
    while (i % 4 != 0) m_block[i++] = 0;
    for (; i < kBlockSize; i += 4) {
      m_block[i] = 0x00;
      m_block[i + 1] = 0x00;
      m_block[i + 2] = 0x01;
      m_block[i + 3] = 0xB7;
    }
  }
  return count;
}

void CMpegDemuxer::FillBuffer() {
  if (LoadBlock() == 0) throw EMyFileEnd();
  m_readPointer = 0;
  if (systemStream) m_payloadLimit -= kBlockSize;
}

void CMpegDemuxer::RefillWhilePastEnd() {
  while (m_readPointer >= kBlockSize) {
    // Whether the stream was moved elsewhere since the block was read.
    const bool moved = m_stream->Tell() != m_blockPosition + m_blockLoaded;
    const std::int64_t count = LoadBlock();
    if (count == 0) throw EMyFileEnd();
    // A short block drops any overshoot: reading goes on at its start.
    if (count < kBlockSize) m_readPointer = kBlockSize;
    m_readPointer -= kBlockSize;
    m_payloadLimit -= kBlockSize;
    if (moved) {
      // Data from a new position: a skip or a video packet of the old data
      // does not go on there. Reading starts at the block's first byte, and
      // in a system stream the first video read enters the next packet.
      m_readPointer = 0;
      m_payloadLimit = 0;
    }
  }
}

// ---- Reading ----------------------------------------------------------------

int CMpegDemuxer::ReadByteRefill() {
  RefillWhilePastEnd();
  return m_block[m_readPointer++];
}

int CMpegDemuxer::ReadWord() {
  const int high = ReadByteRefill();
  return high << 8 | ReadByteRefill();
}

bool CMpegDemuxer::ReadByte(std::uint8_t* out, bool followPackets) {
  if (out == nullptr) return false;
  if (pesAware && followPackets) EnsureVideoPayload(kFollowForward);
  *out = static_cast<std::uint8_t>(ReadByteRefill());
  return true;
}

int CMpegDemuxer::ReadDword(std::uint32_t* out, bool followPackets) {
  if (out == nullptr) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pesAware && followPackets) EnsureVideoPayload(kFollowForward);
    value = value << 8 | static_cast<std::uint32_t>(ReadByteRefill());
  }
  *out = value;
  return 1;
}

int CMpegDemuxer::ReadVideoByte() {
  if (systemStream) {
    if (m_videoEndPadding < 0 && m_readPointer >= m_payloadLimit) {
      try {
        // A packet whose header used up its whole length has no payload: go
        // on to the next one.
        while (m_readPointer >= m_payloadLimit) NextVideoPacket();
      } catch (const EMyFileEnd&) {
        m_videoEndPadding = kVideoEndPadding;
      }
    }
    if (m_videoEndPadding >= 0) {
      if (m_videoEndPadding == 0) throw EMyFileEnd();
      static constexpr std::uint8_t kEndCode[4] = {0x00, 0x00, 0x01, 0xB7};
      const int index = (kVideoEndPadding - m_videoEndPadding) % 4;
      --m_videoEndPadding;
      return kEndCode[index];
    }
  }
  return ReadByteRefill();
}

std::uint32_t CMpegDemuxer::ReadBitsDword() {
  std::uint32_t value = 0;
  if (systemStream && m_payloadLimit - m_readPointer < 4) {
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint32_t>(ReadVideoByte());
  } else if (m_readPointer >= 0 && kBlockSize - m_readPointer >= 4) {
    const std::uint8_t* p = m_block.get() + m_readPointer;
    value = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
            static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    m_readPointer += 4;
  } else {
    for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint32_t>(ReadVideoByte());
  }
  return value;
}

bool CMpegDemuxer::ReadByteBackward(std::uint8_t* out, bool followPackets) {
  if (out == nullptr) return false;
  try {
    while (m_readPointer <= 0) {
      // The block before the current one: the 40,960 bytes before it, or
      // all bytes from the start of the file when fewer.
      if (m_blockPosition <= 0) return false;
      const std::int64_t start = std::max<std::int64_t>(m_blockPosition - kBlockSize, 0);
      const std::int64_t wanted = m_blockPosition - start;
      if (m_stream->Seek(start, 0) != start) return false;
      const std::int64_t count = LoadBlock();
      if (count == 0) return false;
      m_blockValid = std::min(count, wanted);
      m_readPointer = m_blockValid;
    }
    --m_readPointer;
    if (followPackets) EnsureVideoPayload(kFollowBackward);
    // Returning to the last byte of a packet may leave the read pointer on
    // the first byte after the block; bring that byte in.
    RefillWhilePastEnd();
    *out = m_block[m_readPointer];
    return true;
  } catch (const EMyError&) {
    return false;
  }
}

int CMpegDemuxer::FindDword(std::uint32_t pattern, std::uint32_t window) {
  // The caller's last three bytes come first, so that a pattern starting in
  // them is found; then every byte of the video data is shifted in.
  std::uint32_t bytes = window & 0xFFFFFF;
  for (;;) {
    std::int64_t end = kBlockSize;
    if (systemStream) end = std::min<std::int64_t>(m_payloadLimit, kBlockSize);
    if (m_readPointer >= end) {
      if (!systemStream || m_payloadLimit >= kBlockSize) {
        RefillWhilePastEnd();
      } else {
        NextVideoPacket();
      }
      continue;
    }
    const std::uint8_t* data = m_block.get();
    for (std::int64_t i = m_readPointer; i < end; ++i) {
      bytes = bytes << 8 | data[i];
      if (bytes == pattern) {
        m_readPointer = i + 1;
        return 1;
      }
    }
    m_readPointer = end;
  }
}

// ---- Position ---------------------------------------------------------------

std::int64_t CMpegDemuxer::Tell() {
  m_lastPosition = m_blockPosition + m_readPointer;
  return m_lastPosition;
}

bool CMpegDemuxer::Seek(std::int64_t position, bool resetLimit) {
  if (position < 0) return false;
  const std::int64_t streamPosition = m_stream->Tell();
  if (position < m_blockPosition) {
    // Read a block that ends at the position, so that backward reading finds
    // the bytes before it in memory; near the start, one that starts there.
    const bool endsAtPosition = position > kBlockSize;
    const std::int64_t start = endsAtPosition ? position - kBlockSize : position;
    if (m_stream->Seek(start, 0) != start || LoadBlock() == 0) {
      m_stream->Seek(streamPosition, 0);
      return false;
    }
    m_readPointer = std::min<std::int64_t>(position - m_blockPosition, kBlockSize);
    m_payloadLimit = m_blockValid;
  } else if (m_blockValid > 0 && position <= m_blockPosition + m_blockValid) {
    m_readPointer = position - m_blockPosition;
  } else {
    if (position >= m_stream->GetSize()) return false;
    if (m_stream->Seek(position, 0) != position || LoadBlock() == 0) {
      m_stream->Seek(streamPosition, 0);
      return false;
    }
    m_readPointer = 0;
  }
  if (resetLimit) m_payloadLimit = kBlockSize;
  Repositioned();
  return true;
}

void CMpegDemuxer::SetReadOffset(std::int64_t offset) {
  m_payloadLimit = kBlockSize;
  Repositioned();
  if (offset < 0) {
    m_readPointer = kBlockSize;
    if (systemStream) {
      NextVideoPacket();
    } else {
      FillBuffer();
    }
  } else {
    m_readPointer = std::min<std::int64_t>(offset, kBlockSize);
  }
}

int CMpegDemuxer::SeekStream(std::int64_t position) {
  m_stream->Seek(std::max<std::int64_t>(position, 0), 0);
  m_payloadLimit = kBlockSize;
  Repositioned();
  FillBuffer();
  return 0;
}

void CMpegDemuxer::SeekToByte(std::int64_t position) {
  m_stream->Seek(std::max<std::int64_t>(position, 0), 0);
  SetReadOffset(-1);
}

HRESULT CMpegDemuxer::SetPayloadLimit(std::int64_t position) {
  try {
    if (!pesAware) {
      m_payloadLimit = kBlockSize;
      return S_OK;
    }
    if (position < videoPayloadStart || position > videoPayloadEnd) EnsureVideoPayload(kFollowAround);
    m_payloadLimit = videoPayloadEnd - m_blockPosition;
    return S_OK;
  } catch (const EMyError&) {
    return E_FAIL;
  }
}

void CMpegDemuxer::EnsureVideoPayload(int flags) {
  if (!pesAware) return;
  const std::int64_t p = Tell();
  if (videoPayloadStart <= p && p < videoPayloadEnd) return;

  if (!(flags & kPayloadBackward)) {
    // Forward into the next video packet that has payload bytes.
    do {
      NextVideoPacket();
    } while (Tell() >= videoPayloadEnd);
    if (flags & kPayloadToEnd) {
      Seek(std::min(videoPayloadEnd, m_stream->GetSize()) - 1, false);
    } else if (flags & kPayloadReturn) {
      Seek(p, false);
    }
    return;
  }

  // Search back for 00 00 01 E0. Without kPayloadFirstMatch the first match
  // is the packet p lies in and is passed over, and a later match whose
  // length field is not plausible is passed over too.
  bool skipNext = !(flags & kPayloadFirstMatch);
  std::uint32_t bytes = 0xFFFFFFFF;
  for (;;) {
    std::uint8_t b = 0;
    if (!ReadByteBackward(&b, false)) throw EMyInternalError();
    if (p - Tell() > kMaxPacketSearchBack) throw EMyInternalError();
    bytes = bytes >> 8 | static_cast<std::uint32_t>(b) << 24;
    if (bytes != kVideoPacketPattern) continue;
    if (skipNext) {
      skipNext = false;
      continue;
    }
    const std::int64_t match = Tell();
    if (!(flags & kPayloadFirstMatch)) {
      ReadByteRefill();  // the four start code bytes, then the length
      ReadByteRefill();
      ReadByteRefill();
      ReadByteRefill();
      const int length = ReadWord();
      if (!Seek(match, false)) throw EMyInternalError();
      if (length > kMaxPesLength) continue;
    }
    NextVideoPacket();  // forward from the match: enters that packet
    if (flags & kPayloadToEnd) {
      // The last payload byte; a packet cut short by the end of the file
      // ends at its last real byte, and a damaged length never takes the
      // backward reading past p again. A packet without payload bytes is
      // passed over: the search goes on before it.
      const std::int64_t end = std::min({videoPayloadEnd, m_stream->GetSize(), p + 1});
      if (end <= videoPayloadStart) {
        if (!Seek(match, false)) throw EMyInternalError();
        bytes = 0xFFFFFFFF;
        continue;
      }
      Seek(end - 1, false);
    } else if (flags & kPayloadReturn) {
      Seek(p, false);
    }
    return;
  }
}

void CMpegDemuxer::SeekIntoVideo(std::int64_t position) {
  if (!Seek(position, false)) throw EMyInternalError();
  if (pesAware && (position < videoPayloadStart || position >= videoPayloadEnd)) {
    EnsureVideoPayload(kFollowAround);
  }
}

// ---- Packets ----------------------------------------------------------------

int CMpegDemuxer::NextPacket() {
  payloadRemaining = 0;
  for (;;) {
    std::uint32_t word = 0;
    if (m_readPointer >= 0 && kBlockSize - m_readPointer > 4) {
      const std::uint8_t* p = m_block.get() + m_readPointer;
      word = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
             static_cast<std::uint32_t>(p[2]) << 8 | p[3];
      m_readPointer += 4;
    } else {
      for (int i = 0; i < 4; ++i) word = word << 8 | static_cast<std::uint32_t>(ReadByteRefill());
    }
    while ((word >> 8) != 1) word = word << 8 | static_cast<std::uint32_t>(ReadByteRefill());

    const std::uint32_t code = word;
    if (code == kPackStartCode) {
      // The rest of an MPEG-2 pack header and its stuffing are passed over
      // by the byte-wise search.
      Skip(8);
      continue;
    }
    if (code == kPrivateStream1Code || code == kAudioStream0Code) {
      const int kind = code == kPrivateStream1Code ? 1 : 2;
      if (skipAudio) {
        payloadRemaining = ReadWord();
        Skip(payloadRemaining);
        continue;
      }
      if (probeMode || audioOnly) {
        audioPacketKind = kind;
        return 1;
      }
      const std::int64_t position = Tell() - 4;
      if (position > audioPacketPosition) {
        audioPacketPosition = position;
        audioPacketKind = kind;
        return 1;
      }
      // Taken before (by a read-ahead): pass over it.
      Skip(ReadWord());
      continue;
    }
    if (code == kPrivateStream2Code) {
      navPacketsSeen = 1;
      Skip(ReadWord());
      continue;
    }
    if (code == kVideoStream0Code) {
      const std::int64_t packetPosition = Tell() - 4;
      videoPacketPosition = packetPosition;
      const int length = ReadWord();
      if (length > kMaxPesLength) continue;  // not trusted: search on after the length
      const std::int64_t lengthEnd = m_readPointer;  // where a resynchronisation searches on
      std::int64_t payloadLimit = m_readPointer + TrustedPacketLength(length);
      int b = ReadByteRefill();
      if ((b & 0xC0) == 0x80) {
        // MPEG-2 PES header.
        const int headerFlags = ReadByteRefill();
        const int headerLength = ReadByteRefill();
        if (headerFlags >= 0x80 && headerLength >= 5) {
          std::uint8_t pts[5];
          for (auto& byte : pts) byte = static_cast<std::uint8_t>(ReadByteRefill());
          const std::uint32_t middle = static_cast<std::uint32_t>(pts[1]) << 8 | pts[2];
          const std::uint32_t low = static_cast<std::uint32_t>(pts[3]) << 8 | pts[4];
          const std::uint32_t value = (static_cast<std::uint32_t>(pts[0] >> 1) & 3) << 30 |
                                      (middle >> 1) << 15 | (low >> 1);
          videoPts = static_cast<std::int32_t>(value) / 90;
          Skip(headerLength - 5);
        } else {
          // A header too short to hold the PTS it announces is passed over
          // by its length; the payload stays where the header says.
          Skip(headerLength);
        }
      } else {
        // MPEG-1: stuffing (at most 16 bytes), STD buffer fields, time
        // stamps.
        bool valid = true;
        for (int stuffing = 0; b == 0xFF && valid; ++stuffing) {
          valid = stuffing < 16;
          b = ReadByteRefill();
        }
        if ((b & 0xC0) == 0x40) {
          ReadByteRefill();
          b = ReadByteRefill();
        } else if (b >= 0x80) {
          valid = false;
        }
        if ((b & 0xF0) == 0x30) {
          Skip(9);
        } else if ((b & 0xF0) == 0x20) {
          Skip(4);
        } else if (b != 0x0F) {
          valid = false;
        }
        if (!valid) {
          // A damaged header: the packet is dropped and the search goes on
          // at the next pack or packet start code.
          m_readPointer = lengthEnd;
          continue;
        }
      }
      if (m_readPointer > payloadLimit) {
        m_readPointer = lengthEnd;  // a header longer than its packet: damaged
        continue;
      }
      videoPayloadEnd = packetPosition + 6 + (payloadLimit - lengthEnd);
      m_payloadLimit = payloadLimit;
      videoPayloadStart = Tell();
      return 0;
    }
    if (code < kSystemHeaderCode) continue;  // sequence end and video codes: no length
    const int length = ReadWord();
    Skip(TrustedPacketLength(length));
  }
}

int CMpegDemuxer::TrustedPacketLength(int length) const {
  // Every packet is followed by a pack or packet start code (or the end of
  // the data). When the bytes at the end the length gives are in the block
  // and are no start code prefix, the length is damaged: the packet then
  // ends at the next system start code (00 00 01 B9 to FF; video data holds
  // none) in the block, so that neither good packets are passed over nor a
  // packet's data cut short. Without such a code in the block the length is
  // all there is to go by.
  const std::int64_t end = m_readPointer + length;
  if (m_readPointer < 0 || end + 3 > m_blockValid) return length;
  const std::uint8_t* data = m_block.get();
  if (data[end] == 0 && data[end + 1] == 0 && data[end + 2] == 1) return length;
  for (std::int64_t i = m_readPointer; i + 3 < m_blockValid; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] >= 0xB9) {
      return static_cast<int>(i - m_readPointer);
    }
  }
  return length;
}

int CMpegDemuxer::NextVideoPacket() {
  while (NextPacket() != 0) {
    if (ParseAudioHeader(audioPacketKind)) DecodeAudioPayload();
  }
  return 1;
}

void CMpegDemuxer::SetSystemStream() {
  if (systemStream) return;
  systemStream = 1;
  // The caller met a pack or video packet start code in what it read so far;
  // step back over its read-ahead so that the next video read enters that
  // packet (or the first video packet after that pack) and from then on
  // only video payload is delivered.
  m_readPointer = std::max<std::int64_t>(std::min<std::int64_t>(m_readPointer, kBlockSize) - kSystemSwitchRewind, 0);
  m_payloadLimit = m_readPointer;
}
