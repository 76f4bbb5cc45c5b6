/*
 * Steps through an MP3 source from frame header to frame header, adding up frame count, bit rates
 * and playing time, then looks for a tag in the last 128 bytes. Each read starts from a reset
 * object. The walk and the tag set separate status bits, so either can be present without the
 * other.
 */
#include "burning/project/mp3_header_reader.h"

#include "burning/project/mp3_info.h"
#include "library/items/audio_item.h"
#include "platform/win/text.h"

namespace {

int VersionFromBits(int bits) {
  switch (bits) {
    case 3: return 3;
    case 2: return 2;
    case 0: return 1;
    default: return 0;
  }
}

}  // namespace

CMp3HeaderReader::CMp3HeaderReader(const std::string& path) {
  Reset();
  if (!path.empty()) Read(path);
}

// Assigning a default object gives every member its initial value from the class, so a new member
// needs no line here.
void CMp3HeaderReader::Reset() {
  *this = CMp3HeaderReader();
}

int CMp3HeaderReader::Read(const std::string& path) {
  Reset();
  const auto source = CAudioByteSource::OpenFile(path);
  if (!source) return 0;
  Read(*source);
  // Set last, because the read from the source resets the object and would clear it.
  m_path = path;
  return 1;
}

int CMp3HeaderReader::Read(const CAudioByteSource& source) {
  Reset();
  WalkFrames(source);
  ReadTag(source);
  return 1;
}

void CMp3HeaderReader::WalkFrames(const CAudioByteSource& source) {
  CAudioByteCursor cursor(source);
  int versionBits = -1;
  int layerBits = 0;
  int sampleRate = 0;
  double seconds = 0.0;
  std::int64_t rateSum = 0;
  for (;;) {
    std::uint32_t w = 0;
    int steps = 0;
    bool synced = false;
    // Each search has its own limit of kSyncSteps bytes. A header begins with eleven set bits,
    // which is what the comparison with 0xFFE00000 tests.
    while (steps < kSyncSteps && cursor.PeekWord(&w)) {
      if (w >= 0xFFE00000u) {
        synced = true;
        break;
      }
      cursor.Skip(1);
      ++steps;
    }
    if (!synced) break;

    // The first header fixes version and layer for the whole walk; sample rate, channel mode and
    // the flags below end up as the last frame's.
    if (versionBits < 0) {
      versionBits = static_cast<int>((w >> 19) & 3);
      layerBits = static_cast<int>((w >> 17) & 3);
      m_version = VersionFromBits(versionBits);
      // The bits count backwards: 3 is Layer I, 2 is Layer II, 1 is Layer III.
      m_layer = layerBits == 0 ? 0 : 4 - layerBits;
      m_protection = static_cast<int>((w >> 16) & 1);
    }
    const int rate = Mp3TableBitrate(versionBits, layerBits, static_cast<int>((w >> 12) & 15));
    // A reserved rate index or version keeps the last frame's rate.
    const int frameRate = Mp3TableSampleRate(versionBits, static_cast<int>((w >> 10) & 3));
    if (frameRate != 0) sampleRate = frameRate;
    // No usable sample rate so far, and the length formulas divide by it.
    if (sampleRate == 0) break;
    m_sampleRate = sampleRate;
    m_channelMode = static_cast<int>((w >> 6) & 3);
    m_copyright = static_cast<int>((w >> 3) & 1);
    m_original = static_cast<int>((w >> 2) & 1);
    m_emphasis = static_cast<int>(w & 3);
    const int padding = static_cast<int>((w >> 9) & 1);
    std::int64_t length = 0;
    if (m_layer == 1) {
      length = (std::int64_t{rate} * 12000 / sampleRate + padding) * 4;
    } else {
      // A Layer III frame at the low sampling rates holds 576 samples.
      const int perRate = m_layer == 3 && versionBits != 3 ? 72000 : 144000;
      // Header FF FB 90 00 means 128 kbit/s at 44,100 Hz without padding: 128 * 144000 / 44100
      // gives 417 bytes.
      length = std::int64_t{rate} * perRate / sampleRate + padding;
    }
    // A frame that would not move the walk forward (free format, a
    // reserved rate or layer) ends it.
    if (length <= 4) break;
    ++m_frames;
    if (rate != 0) {
      seconds += static_cast<double>(length) * 8 / (rate * 1000.0);
      rateSum += rate;
    }
    // The length includes the 4 header bytes, and the cursor still stands on the header.
    cursor.Skip(static_cast<std::uint64_t>(length));
  }
  if (m_frames > 0) {
    m_status |= kFramesRead;
    // A plain mean over the frames, cut to whole kbit/s: one frame of 128 and one of 192 give 160.
    m_bitrate = static_cast<int>(rateSum / m_frames);
    m_seconds = static_cast<int>(seconds);
  }
}

void CMp3HeaderReader::ReadTag(const CAudioByteSource& source) {
  std::uint8_t tag[128];
  if (source.Size() < sizeof tag || source.ReadAt(source.Size() - sizeof tag, tag, sizeof tag) != sizeof tag) return;
  if (tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return;
  // Takes a fixed-width field up to its first zero byte, or all of it when there is none; trailing
  // spaces stay.
  auto cut = [&](int from, int length) {
    int n = 0;
    while (n < length && tag[from + n] != 0) ++n;
    // ISO-8859-1 bytes to UTF-8.
    std::string text;
    for (int i = 0; i < n; ++i) AppendUtf8(text, tag[from + i]);
    return text;
  };
  m_title = cut(3, 30);
  m_artist = cut(33, 30);
  m_album = cut(63, 30);
  m_year = cut(93, 4);
  // A zero at byte 125 marks the ID3v1.1 layout, which shortens the comment to 28 bytes and puts
  // the track number in byte 126.
  if (tag[125] == 0) {
    m_comment = cut(97, 28);
    m_track = tag[126];
    m_genre = tag[127];
  } else {
    m_comment = cut(97, 30);
  }
  m_status |= kTagRead;
}

int CMp3HeaderReader::GetChannels() const {
  if (m_channelMode == 3) return 1;
  if (m_channelMode >= 0 && m_channelMode <= 2) return 2;
  return 0;
}

std::string CMp3HeaderReader::GetGenreName() const {
  // The list's own last entry is "Unknown" too.
  const char* name = m_genre >= 0 && m_genre < kGenreCount ? ::GetGenreName(m_genre) : nullptr;
  return name ? name : "Unknown";
}
