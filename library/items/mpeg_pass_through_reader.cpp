/*
 * Takes an MPEG program stream apart without decoding it and hands out its pictures and whole
 * audio frames as they are stored. Bytes go from a block buffer through ReadPacket, which finds
 * pack headers and packets, to FeedVideo and FeedAudio, which cut them into the units ReadPicture
 * gives out. Open and FindGop run the same parser to look for group headers. Both jobs share one
 * file position and one parser state, so SetRange has to come after FindGop and before
 * ReadPicture.
 */
#include "library/items/mpeg_pass_through_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// The length of the MPEG audio frame whose header starts at p, 0 when the
// header is not valid.
int AudioFrameLength(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = (p[1] >> 1) & 3;    // 3 layer I, 2 layer II, 1 layer III
  const int bitIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  const int padding = (p[2] >> 1) & 1;
  // Bit rate index 0 is the free format, which states no rate to compute a length from; the other
  // values refused here are reserved.
  if (version == 1 || layer == 0 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return 0;
  static const int kBitRates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kRates[3] = {44100, 48000, 32000};
  const bool lsf = version != 3;
  const int layerIndex = 3 - layer;  // 0 I, 1 II, 2 III
  const int bitRate = kBitRates[lsf ? 1 : 0][layerIndex][bitIndex] * 1000;
  // MPEG-2 halves and MPEG-2.5 quarters the MPEG-1 rates, so index 0 gives 44100, 22050 or 11025.
  const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  if (layerIndex == 0) return (12 * bitRate / rate + padding) * 4;
  if (layerIndex == 2 && lsf) return 72 * bitRate / rate + padding;
  // The bytes FF FD A4 mean MPEG-1 layer II, 192 kbit/s, 48000 Hz and no padding: 144 * 192000 /
  // 48000 = 576.
  return 144 * bitRate / rate + padding;
}

}  // namespace

int GopTimeCodeToMs(std::uint32_t timeCode, double frameRate) {
  const int hours = static_cast<int>((timeCode >> 19) & 0x1F);
  const int minutes = static_cast<int>((timeCode >> 13) & 0x3F);
  const int seconds = static_cast<int>((timeCode >> 6) & 0x3F);
  const int pictures = static_cast<int>(timeCode & 0x3F);
  // At 25 pictures per second, 0:01:02 and picture 12 give 62000 + 480 = 62480 ms.
  const double ms = (hours * 3600.0 + minutes * 60.0 + seconds) * 1000.0 +
                    (frameRate > 0 ? pictures * 1000.0 / frameRate : 0.0);
  return static_cast<int>(ms);
}

CMpegPassThroughReader::CMpegPassThroughReader() = default;
CMpegPassThroughReader::~CMpegPassThroughReader() { Close(); }

void CMpegPassThroughReader::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_block.clear();
  m_video.clear();
  m_readyPictures.clear();
  m_audioRaw.clear();
  m_audioReady.clear();
}

bool CMpegPassThroughReader::Fill() {
  // m_blockStart is the file offset of m_block[0]. The old fill must be added before it is
  // cleared, or the pack positions would be wrong.
  m_blockStart += m_blockFill;
  m_blockAt = 0;
  m_blockFill = 0;
  for (;;) {
    const ssize_t n = ::read(m_fd, m_block.data(), m_block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) m_failed = true;
    if (n <= 0) return false;
    m_blockFill = static_cast<int>(n);
    return true;
  }
}

int CMpegPassThroughReader::NextByte() {
  if (m_blockAt >= m_blockFill && !Fill()) return -1;
  return m_block[static_cast<std::size_t>(m_blockAt++)];
}

// Moves the file and forgets what was parsed, so that bytes from two places are not joined into
// one start code, picture or audio frame.
bool CMpegPassThroughReader::Position(std::int64_t position) {
  if (m_fd < 0 || position < 0 || ::lseek(m_fd, position, SEEK_SET) != position) return false;
  m_blockStart = position;
  m_blockFill = m_blockAt = 0;
  m_videoShift = 0xFFFFFFFF;
  m_inPicture = false;
  // Nothing is collected before the first picture start code, so a picture cut by the new position
  // is dropped.
  m_skipping = true;
  m_pendingExtension = 0;
  m_video.clear();
  m_readyPictures.clear();
  m_audioRaw.clear();
  m_audioReady.clear();
  m_ended = false;
  m_gopBytes = -1;
  m_gopFound = false;
  m_lastPack = position;
  return true;
}

HRESULT CMpegPassThroughReader::Open(const std::string& path, double frameRate, int fileLengthMs, bool hasAudio,
                                     int blockSize) {
  if (frameRate <= 0 || blockSize < 16) return E_INVALIDARG;
  Close();
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) return E_FAIL;
  m_fileSize = ::lseek(m_fd, 0, SEEK_END);
  m_block.assign(static_cast<std::size_t>(blockSize), 0);
  m_video.reserve(kPassThroughAccumulatorBytes);
  m_audioRaw.reserve(kPassThroughAccumulatorBytes);
  // The rate and the audio flag must be set before the scan below: the group's time is computed
  // from the rate, and ReadPacket asks the flag.
  m_frameRate = frameRate;
  m_fileLengthMs = fileLengthMs;
  m_hasAudio = hasAudio;
  Gop gop;
  if (!Position(0) || !NextGop(gop)) {
    Close();
    return E_FAIL;
  }
  // FindGop subtracts this time, since a file's time codes need not start at 0.
  m_firstTimeMs = gop.timeMs;
  return S_OK;
}

// On success the reader stands on the first payload byte and remaining is the payload's size. A
// header longer than its packet gives false with remaining not negative, and ReadPacket then goes
// on to the next start code.
bool CMpegPassThroughReader::SkipPesHeader(int& remaining) {
  auto take = [&]() {
    --remaining;
    return NextByte();
  };
  int b = take();
  if (b < 0 || remaining < 0) return false;
  if ((b & 0xC0) == 0x80) {  // MPEG-2
    if (take() < 0) return false;
    const int length = take();
    if (length < 0 || length > remaining) return false;
    for (int i = 0; i < length; ++i) take();
    return remaining >= 0;
  }
  while (b == 0xFF && remaining > 0) b = take();
  // In MPEG-1 an optional two-byte buffer size, marked by the top bits 01, comes before the time
  // stamps.
  if ((b & 0xC0) == 0x40) {
    take();
    b = take();
  }
  int extra = 0;
  // b is already the first byte of the time stamps: one stamp has 5 bytes, so 4 are left, and two
  // have 10, so 9 are left.
  if ((b & 0xF0) == 0x20) extra = 4;
  else if ((b & 0xF0) == 0x30) extra = 9;
  if (extra > remaining) return false;
  for (int i = 0; i < extra; ++i) take();
  return b >= 0 && remaining >= 0;
}

// The state is kept in members, so a start code, time code or extension id may be split between
// two packets. Bytes are collected at once and taken off again when they prove to belong to the
// next unit.
void CMpegPassThroughReader::FeedVideo(const std::uint8_t* data, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t byte = data[i];
    if (!m_skipping) m_video.push_back(byte);
    if (m_gopBytes > 0) {
      m_gopCode = (m_gopCode << 8) | byte;
      if (--m_gopBytes == 0) {
        // The time code is the first 25 of the 32 bits read; the shift drops the 7 after it.
        m_gop.timeMs = GopTimeCodeToMs(m_gopCode >> 7, m_frameRate);
        m_gopFound = true;
        m_gopBytes = -1;
      }
    }
    if (m_pendingExtension) {
      m_pendingExtension = 0;
      const int id = byte >> 4;
      if (id == 1 || id == 2 || id == 5) {
        // Takes off the start code's four bytes and the id byte. Skipping then lasts until the
        // next picture start code.
        if (!m_skipping) m_video.resize(m_video.size() - 5);
        m_skipping = true;
      }
    }
    m_videoShift = (m_videoShift << 8) | byte;
    if ((m_videoShift & 0xFFFFFF00u) != 0x00000100u) continue;
    const int code = static_cast<int>(byte);
    if (code == 0x00) {
      // This start code ends the previous picture, so its four bytes come off the old one and
      // begin the new one.
      if (!m_skipping) m_video.resize(m_video.size() - 4);
      if (m_inPicture && !m_video.empty()) m_readyPictures.push_back(std::move(m_video));
      m_video.assign({0x00, 0x00, 0x01, 0x00});
      m_inPicture = true;
      m_skipping = false;
    } else if (code == 0xB3 || code == 0xB8 || code == 0xB7) {
      // The picture's data ends here, but m_video holds it until the next picture start code or
      // the end of the file.
      if (!m_skipping) m_video.resize(m_video.size() - 4);
      m_skipping = true;
      if (code == 0xB8) {
        m_gopBytes = 4;
        m_gopCode = 0;
        // Noted at the start code, because the time code itself may arrive in a later pack.
        m_gop.packPosition = m_lastPack;
      }
    } else if (code == 0xB5) {
      m_pendingExtension = 1;
    }
    if (m_video.size() > kMaxPassThroughPicture) m_failed = true;
  }
}

// Moves whole frames to m_audioReady and keeps an unfinished one for the next packet. With frames
// of 576 bytes, 1000 raw bytes give one frame and leave 424.
void CMpegPassThroughReader::CompleteAudioFrames() {
  std::size_t at = 0;
  while (at + 4 <= m_audioRaw.size()) {
    const int length = AudioFrameLength(&m_audioRaw[at]);
    if (length <= 0) {
      ++at;  // not a frame header: look for the next sync
      continue;
    }
    if (at + static_cast<std::size_t>(length) > m_audioRaw.size()) break;
    m_audioReady.insert(m_audioReady.end(), m_audioRaw.begin() + static_cast<std::ptrdiff_t>(at),
                        m_audioRaw.begin() + static_cast<std::ptrdiff_t>(at) + length);
    at += static_cast<std::size_t>(length);
  }
  m_audioRaw.erase(m_audioRaw.begin(), m_audioRaw.begin() + static_cast<std::ptrdiff_t>(at));
  if (m_audioRaw.size() + m_audioReady.size() > kMaxPassThroughPicture) m_failed = true;
}

void CMpegPassThroughReader::FeedAudio(const std::uint8_t* data, int n) {
  m_audioRaw.insert(m_audioRaw.end(), data, data + n);
  CompleteAudioFrames();
}

bool CMpegPassThroughReader::ReadPacket() {
  std::uint32_t shift = 0xFFFFFFFF;
  for (;;) {
    const int b = NextByte();
    if (b < 0) return false;
    shift = (shift << 8) | static_cast<std::uint32_t>(b);
    if ((shift & 0xFFFFFF00u) != 0x00000100u) continue;
    const int code = b;
    if (code == 0xBA) {
      // The four bytes of the start code are already read: for a pack at 2048 the next byte is at
      // 2052.
      m_lastPack = m_blockStart + m_blockAt - 4;
      // Eight bytes complete an MPEG-1 pack header; what an MPEG-2 one has beyond them is passed
      // over by the start code search.
      for (int i = 0; i < 8; ++i) NextByte();
      return true;
    }
    // These packets are passed over by their length, since their payload may hold bytes that look
    // like start codes.
    const bool skipped = code == 0xBB || (code >= 0xBD && code <= 0xBF) || (code >= 0xC1 && code <= 0xCF) ||
                         (code >= 0xE1 && code <= 0xEF) || (code == 0xC0 && !m_hasAudio);
    if (!skipped && code != 0xC0 && code != 0xE0) continue;
    const int hi = NextByte();
    const int lo = NextByte();
    if (hi < 0 || lo < 0) return false;
    int remaining = (hi << 8) | lo;
    if (skipped) {
      for (int i = 0; i < remaining; ++i)
        if (NextByte() < 0) return false;
      return true;
    }
    if (!SkipPesHeader(remaining)) return remaining >= 0;
    std::vector<std::uint8_t> payload;
    payload.reserve(static_cast<std::size_t>(remaining));
    for (int i = 0; i < remaining; ++i) {
      const int v = NextByte();
      if (v < 0) break;
      payload.push_back(static_cast<std::uint8_t>(v));
    }
    if (code == 0xE0) FeedVideo(payload.data(), static_cast<int>(payload.size()));
    else FeedAudio(payload.data(), static_cast<int>(payload.size()));
    return true;
  }
}

bool CMpegPassThroughReader::NextGop(Gop& gop) {
  m_gopFound = false;
  while (!m_gopFound) {
    if (!ReadPacket()) return false;
    m_readyPictures.clear();  // a scan hands nothing out
  }
  gop = m_gop;
  return true;
}

HRESULT CMpegPassThroughReader::FindGop(int ms, int* startMs, std::int64_t* bytePosition, bool /*firstRead*/) {
  if (m_fd < 0 || startMs == nullptr || bytePosition == nullptr) return E_FAIL;
  // SetRange refuses the file size as a position, so this result cannot be used to read on.
  if (ms >= m_fileLengthMs) {
    *startMs = m_fileLengthMs;
    *bytePosition = m_fileSize;
    return S_OK;
  }
  std::int64_t from = 0;
  // Estimates a position one second early from the average data rate: 61000 ms in a file of 120000
  // ms and 60000000 bytes starts at 30000000.
  if (m_hasAudio && ms > 1000 && m_fileLengthMs > 0)
    from = static_cast<std::int64_t>(static_cast<double>(ms - 1000) * static_cast<double>(m_fileSize) / m_fileLengthMs);
  Gop gop;
  // Step back until the first group found lies at or before the target.
  for (;;) {
    if (!Position(from)) return E_FAIL;
    if (!NextGop(gop)) {
      if (from == 0) return E_FAIL;
      from = std::max<std::int64_t>(0, from - 40960);
      continue;
    }
    if (from == 0 || gop.timeMs - m_firstTimeMs <= ms) break;
    from = std::max<std::int64_t>(0, from - 40960);
  }
  for (;;) {
    if (gop.timeMs - m_firstTimeMs >= ms) break;
    Gop next;
    if (!NextGop(next)) break;
    // The nearer group wins and a tie goes to the earlier: for 800 ms between groups at 500 and
    // 1000 the distances are 300 and 200, so 1000 is taken.
    if (next.timeMs - m_firstTimeMs > ms) {
      // Take the group that holds the target when the next one is past it.
      gop = next.timeMs - m_firstTimeMs - ms < ms - (gop.timeMs - m_firstTimeMs) ? next : gop;
      break;
    }
    gop = next;
  }
  *startMs = gop.timeMs - m_firstTimeMs;
  *bytePosition = gop.packPosition;
  return S_OK;
}

HRESULT CMpegPassThroughReader::SetRange(int /*startMs*/, std::int64_t bytePosition, int lengthMs) {
  if (m_fd < 0) return E_FAIL;
  if (bytePosition < 0 || bytePosition >= m_fileSize || lengthMs > m_fileLengthMs) return E_INVALIDARG;
  // 2000 ms at 25 pictures per second give 51, and a length of 0 still gives one picture.
  const int count = static_cast<int>(std::lround(lengthMs * m_frameRate / 1000.0)) + 1;
  if (count <= 0) return E_FAIL;
  if (!Position(bytePosition)) return E_FAIL;
  m_picturesLeft = count;
  return S_OK;
}

HRESULT CMpegPassThroughReader::ReadPicture(std::uint8_t* video, int videoCapacity, std::uint8_t* audio,
                                            int audioCapacity, int* videoBytes, int* audioBytes) {
  if (m_fd < 0 || videoBytes == nullptr || audioBytes == nullptr) return E_FAIL;
  *videoBytes = *audioBytes = 0;
  for (;;) {
    if (m_picturesLeft <= 0) return S_FALSE;
    while (m_readyPictures.empty() && !m_ended && !m_failed) {
      if (!ReadPacket()) {
        m_ended = true;
        // No start code follows the last picture, so the end of the file completes it.
        if (m_inPicture && m_video.size() > 4) m_readyPictures.push_back(std::move(m_video));
        m_video.clear();
        m_inPicture = false;
      }
    }
    if (m_failed) return E_FAIL;
    if (m_readyPictures.empty()) {
      // The end of the file: what audio is left goes out alone.
      if (m_audioReady.empty()) return S_FALSE;
      if (static_cast<std::size_t>(audioCapacity) < m_audioReady.size() || audio == nullptr) {
        *audioBytes = static_cast<int>(m_audioReady.size());
        return kInsufficientBuffer;
      }
      std::memcpy(audio, m_audioReady.data(), m_audioReady.size());
      *audioBytes = static_cast<int>(m_audioReady.size());
      m_audioReady.clear();
      return S_OK;
    }
    const std::vector<std::uint8_t>& picture = m_readyPictures.front();
    // The coding type is three bits of the sixth byte, so 0x0F gives 1. Types 1 to 3 are I, P and
    // B pictures; others are dropped without lowering m_picturesLeft.
    const bool valid = picture.size() >= 6 && picture[0] == 0 && picture[1] == 0 && picture[2] == 1 &&
                       picture[3] == 0 && ((picture[5] >> 3) & 7) >= 1 && ((picture[5] >> 3) & 7) <= 3;
    if (!valid) {
      m_readyPictures.erase(m_readyPictures.begin());
      continue;
    }
    // Nothing has left the queues yet, so the next call meets the same picture and sound. A null
    // video buffer therefore serves to ask for the sizes.
    if (video == nullptr || static_cast<std::size_t>(videoCapacity) < picture.size() ||
        (!m_audioReady.empty() && (audio == nullptr || static_cast<std::size_t>(audioCapacity) < m_audioReady.size()))) {
      *videoBytes = static_cast<int>(picture.size());
      *audioBytes = static_cast<int>(m_audioReady.size());
      return kInsufficientBuffer;
    }
    std::memcpy(video, picture.data(), picture.size());
    *videoBytes = static_cast<int>(picture.size());
    if (!m_audioReady.empty()) std::memcpy(audio, m_audioReady.data(), m_audioReady.size());
    *audioBytes = static_cast<int>(m_audioReady.size());
    m_audioReady.clear();
    m_readyPictures.erase(m_readyPictures.begin());
    --m_picturesLeft;
    return S_OK;
  }
}
