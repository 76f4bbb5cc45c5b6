#include "burning/project/mp3_info.h"

#include <vector>

#include "mpeg/audio/mpeg_audio_header.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"

namespace {

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A header the scanner takes: MPEG-1, 2 or 2.5, not free format, not the
// reserved emphasis.
bool IsScanHeader(std::uint32_t w) {
  return IsMpegAudioHeader(w, true) && ((w >> 12) & 15) != 0 && (w & 3) != 2;
}

}  // namespace

int Mp3TableBitrate(int versionBits, int layerBits, int bitrateIndex) {
  if (versionBits == 1) return 0;
  return MpegAudioBitRate(versionBits == 3 ? 1 : 0, 4 - layerBits, bitrateIndex);
}

int Mp3TableSampleRate(int versionBits, int sampleRateIndex) { return MpegAudioSampleRate(versionBits, sampleRateIndex); }

std::string Mp3TagText(const std::uint8_t* field, int length) {
  int n = 0;
  while (n < length && field[n] != 0) ++n;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == 0)) --n;
  // The tag's bytes are ISO-8859-1: each is the code point of its value.
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * 2);
  for (int i = 0; i < n; ++i) AppendUtf8(text, field[i]);
  return text;
}

void CMp3Info::Reset() {
  *this = CMp3Info();
}

int CMp3Info::Scan(const std::string& path) {
  const auto source = CAudioByteSource::OpenFile(path);
  if (!source) {
    Reset();
    m_path = path;
    MessageBox(nullptr, "You tried to open a file\nthat didn't work", path, MB_OK | MB_SYSTEMMODAL);
    return kCannotOpen;
  }
  const int rc = Scan(*source);
  m_path = path;
  return rc;
}

int CMp3Info::Scan(const CAudioByteSource& source) {
  Reset();
  m_fileSize = source.Size();
  // Every offset 0..kSearchLimit that still has four bytes behind it.
  std::vector<std::uint8_t> head(kSearchLimit + 4);
  head.resize(source.ReadAt(0, head.data(), head.size()));
  std::uint64_t offset = 0;
  bool found = false;
  for (; offset <= kSearchLimit && offset + 4 <= head.size(); ++offset) {
    const std::uint32_t w = BigEndian32(head.data() + offset);
    if (IsScanHeader(w)) {
      m_header = w;
      found = true;
      break;
    }
  }
  if (!found) return kNotLayer3;

  const bool mono = ((m_header >> 6) & 3) == 3;
  const int xingOffset = Version() == 3 ? (mono ? 21 : 36) : (mono ? 13 : 21);
  std::uint8_t xing[12];
  if (source.ReadAt(offset + xingOffset, xing, sizeof xing) == sizeof xing) {
    if (xing[0] == 'X' && xing[1] == 'i' && xing[2] == 'n' && xing[3] == 'g') {
      m_vbr = 1;
      if (xing[7] & 1) m_xingFrames = static_cast<int>(BigEndian32(xing + 8));
    } else if (xing[0] == 'I' && xing[1] == 'n' && xing[2] == 'f' && xing[3] == 'o') {
      // The tag frame of a constant-rate file holds no music and may be
      // coded at a lower rate than the frames after it (FFmpeg takes the
      // lowest that holds the tag): the file's rate is the next frame's.
      const int rate = Mp3TableBitrate(Version(), LayerBits(), static_cast<int>((m_header >> 12) & 15));
      const int sampleRate = GetSampleRate();
      std::uint8_t next[4];
      if (rate > 0 && sampleRate > 0) {
        const std::uint64_t frameBytes =
            static_cast<std::uint64_t>(FrameFactor()) * rate * 1000 / sampleRate + ((m_header >> 9) & 1);
        if (source.ReadAt(offset + frameBytes, next, sizeof next) == sizeof next) {
          const std::uint32_t w = BigEndian32(next);
          // Only a frame of the same stream (version, layer, sample rate).
          if (IsScanHeader(w) && (w & 0xFFFE0C00u) == (m_header & 0xFFFE0C00u)) m_header = w;
        }
      }
    }
  }

  std::uint8_t tag[128];
  if (m_fileSize >= sizeof tag && source.ReadAt(m_fileSize - sizeof tag, tag, sizeof tag) == sizeof tag &&
      tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') {
    m_tag = 1;
    m_title = Mp3TagText(tag + 3, 30);
    m_artist = Mp3TagText(tag + 33, 30);
    m_album = Mp3TagText(tag + 63, 30);
    m_year = 0;
    for (int i = 93; i < 97 && tag[i] >= '0' && tag[i] <= '9'; ++i) m_year = m_year * 10 + (tag[i] - '0');
    if (tag[125] == 0 && tag[126] != 0) {
      m_tagVersion = 1.1f;
      m_track = tag[126];
      m_comment = Mp3TagText(tag + 97, 28);
    } else {
      m_tagVersion = 1.0f;
      m_comment = Mp3TagText(tag + 97, 30);
    }
    m_genre = static_cast<signed char>(tag[127]);
  }
  return LayerBits() == 1 ? kOk : kNotLayer3;
}

int CMp3Info::FrameFactor() const {
  if (LayerBits() == 3) return 12;
  if (LayerBits() == 1 && Version() != 3) return 72;
  return 144;
}

int CMp3Info::GetSampleRate() const {
  return Mp3TableSampleRate(Version(), static_cast<int>((m_header >> 10) & 3));
}

double CMp3Info::ExactBitrate() const {
  const int table = Mp3TableBitrate(Version(), LayerBits(), static_cast<int>((m_header >> 12) & 15));
  // A Xing header without a usable frame count leaves the table rate.
  if (!m_vbr || m_xingFrames <= 0) return table;
  const double frameBytes = static_cast<double>(m_fileSize) / m_xingFrames;
  return GetSampleRate() * frameBytes / (FrameFactor() * 1000.0);
}

int CMp3Info::GetBitrate() const { return static_cast<int>(ExactBitrate()); }

int CMp3Info::GetFrameCount() const {
  if (m_vbr && m_xingFrames > 0) return m_xingFrames;
  const int rate = GetBitrate();
  const int sampleRate = GetSampleRate();
  if (rate <= 0 || sampleRate <= 0) return 0;
  const double frameBytes = rate * 1000.0 / sampleRate * FrameFactor();
  return static_cast<int>(static_cast<double>(m_fileSize) / frameBytes);
}

double CMp3Info::GetDurationSeconds() const {
  // The average rate of a VBR file is kept unrounded here: a whole kbit/s
  // less would add up to a frame per minute.
  const double rate = ExactBitrate();
  if (rate < 1) return 0.0;
  return static_cast<double>(m_fileSize) * 8 * 0.001 / rate;
}
