#include "components/authoring/dvd_part_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "dvdformat/packs/dvd_packs.h"
#include "platform/win/unique_fd.h"

namespace {

constexpr std::size_t kPack = 2048;
constexpr std::size_t kReadPacks = 2048;

std::int64_t ReadPts(const std::uint8_t* p) {
  return (static_cast<std::int64_t>(p[0] & 0x0E) << 29) | (static_cast<std::int64_t>(p[1]) << 22) |
         (static_cast<std::int64_t>(p[2] & 0xFE) << 14) | (static_cast<std::int64_t>(p[3]) << 7) | (p[4] >> 1);
}

// The SCR base of an MPEG-2 pack header (low 32 bits, 90 kHz).
std::uint32_t ReadScr(const std::uint8_t* p) {
  const auto at = [p](int i) { return static_cast<std::uint64_t>(p[i]); };
  const std::uint64_t base = ((at(4) & 0x38) << 27) | ((at(4) & 0x03) << 28) | (at(5) << 20) |
                             ((at(6) & 0xF8) << 12) | ((at(6) & 0x03) << 13) | (at(7) << 5) | (at(8) >> 3);
  return static_cast<std::uint32_t>(base);
}

struct SPicture {
  std::size_t vobu = 0;
  std::size_t gop = 0;
  int temporalReference = 0;
  int type = 0;  // 1 I, 2 P, 3 B
  std::int64_t pts = -1;
  std::uint32_t endSector = 0;
};

// The video elementary stream walked across packets: picture, GOP,
// sequence and end codes, each picture's header fields and the pack its
// last byte lies in. Start codes are looked for with memchr; the bytes
// around one (and a packet's first three, which may end a code begun in
// the packet before) go through the byte-wise path.
class CVideoWalk {
 public:
  std::vector<SPicture> pictures;
  std::vector<std::uint64_t> aspectBytes;

  // `offset`: where the payload lies in the part.
  void Packet(const std::uint8_t* payload, std::size_t size, std::uint64_t offset, std::uint32_t sector,
              std::int64_t pts, std::size_t vobu) {
    m_pts = pts;
    m_vobu = vobu;
    std::size_t i = 0;
    while (i < size) {
      if (i < 3 || m_codeNext || m_headerWanted > 0 || m_sequenceByte > 0) {
        Byte(payload[i], i, offset, sector);
        ++i;
        continue;
      }
      const auto* hit = static_cast<const std::uint8_t*>(std::memchr(payload + i, 0x01, size - i));
      if (hit == nullptr) break;
      const auto j = static_cast<std::size_t>(hit - payload);
      if (payload[j - 1] == 0 && payload[j - 2] == 0) {
        m_window = 0x00000001u;
        m_codeNext = true;
      }
      i = j + 1;
    }
    if (size >= 4) {
      m_window = (std::uint32_t{payload[size - 4]} << 24) | (std::uint32_t{payload[size - 3]} << 16) |
                 (std::uint32_t{payload[size - 2]} << 8) | payload[size - 1];
    }
    m_lastSector = sector;
  }
  void End() {
    if (m_open && !pictures.empty()) pictures.back().endSector = m_lastSector;
    m_open = false;
  }

 private:
  void Byte(std::uint8_t b, std::size_t i, std::uint64_t offset, std::uint32_t sector) {
    m_window = (m_window << 8) | b;
    m_codeNext = false;
    if (m_headerWanted > 0) {
      m_header[2 - m_headerWanted] = b;
      if (--m_headerWanted == 0 && !pictures.empty()) {
        pictures.back().temporalReference = (m_header[0] << 2) | (m_header[1] >> 6);
        pictures.back().type = (m_header[1] >> 3) & 7;
      }
    }
    // The fourth byte after a sequence header code: aspect ratio and rate.
    if (m_sequenceByte > 0 && --m_sequenceByte == 0) aspectBytes.push_back(offset + i);
    if ((m_window & 0xFFFFFF00u) == 0x00000100u) {
      // The byte before the code: in this packet, or the one before.
      Code(b, i >= 4 ? sector : m_lastSector);
    } else {
      m_codeNext = (m_window & 0x00FFFFFFu) == 0x000001u;
    }
  }
  void Code(std::uint8_t code, std::uint32_t sectorBefore) {
    if (code != 0x00 && code != 0xB3 && code != 0xB8 && code != 0xB7) return;
    // The byte before the start code closes the open picture.
    if (m_open && !pictures.empty()) pictures.back().endSector = sectorBefore;
    m_open = false;
    if (code == 0xB8) ++m_gop;
    if (code == 0xB3) m_sequenceByte = 4;
    if (code != 0x00) return;
    SPicture picture;
    picture.vobu = m_vobu;
    picture.gop = m_gop;
    // A packet's stamp belongs to the first picture starting in it.
    picture.pts = m_pts;
    m_pts = -1;
    pictures.push_back(picture);
    m_open = true;
    m_headerWanted = 2;
  }

  std::uint32_t m_window = 0xFFFFFFFFu;
  bool m_codeNext = false;
  std::uint32_t m_lastSector = 0;
  std::uint8_t m_header[2] = {};
  int m_headerWanted = 0;
  int m_sequenceByte = 0;
  bool m_open = false;
  std::size_t m_gop = 0;
  std::int64_t m_pts = -1;
  std::size_t m_vobu = 0;
};

// The length of the MPEG audio frame whose header is at `h` (Layer II, or
// Layer III; MPEG-1 or the half rates); 0 when it is not a header.
std::size_t AudioFrameLength(const std::uint8_t* h) {
  static constexpr int kMpeg1Layer2[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  static constexpr int kMpeg1Layer3[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr int kHalfRate[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const bool mpeg1 = (h[1] & 0x08) != 0;
  const int layer = 4 - ((h[1] >> 1) & 3);
  const int rateIndex = h[2] >> 4, sampleIndex = (h[2] >> 2) & 3;
  if ((layer != 2 && layer != 3) || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3) return 0;
  const int kbits = !mpeg1 ? kHalfRate[rateIndex] : layer == 2 ? kMpeg1Layer2[rateIndex] : kMpeg1Layer3[rateIndex];
  const int rate = kRates[sampleIndex] / (mpeg1 ? 1 : 2);
  const int slots = layer == 3 && !mpeg1 ? 72 : 144;
  return static_cast<std::size_t>(slots * kbits * 1000 / rate + ((h[2] >> 1) & 1));
}

// The channels of the first frame header in the payload whose length leads
// to another header (or that opens the payload); 0 when none is found.
int AudioChannels(const std::uint8_t* payload, std::size_t size) {
  for (std::size_t i = 0; i + 4 <= size; ++i) {
    const std::size_t length = AudioFrameLength(payload + i);
    if (length == 0) continue;
    const bool confirmed = i + length + 4 <= size ? AudioFrameLength(payload + i + length) != 0 : i == 0;
    if (confirmed) return (payload[i + 3] >> 6) == 3 ? 1 : 2;
  }
  return 0;
}

bool ScanFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::int64_t PictureTicks(double frameRate) {
  return frameRate > 0 ? static_cast<std::int64_t>(std::llround(90000.0 / frameRate)) : 3600;
}

bool ScanDvdPart(const std::string& path, double frameRate, const std::atomic<bool>* stop, SScannedPart* part,
                 std::string* error) {
  *part = SScannedPart();
  const CUniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.Get();
  if (fd < 0) return ScanFail(error, "cannot read " + path);
  std::vector<std::uint8_t> buffer(kPack * kReadPacks);
  CVideoWalk video;
  int audioStream = -1;
  std::uint32_t sector = 0;
  std::size_t filled = 0;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return ScanFail(error, "stopped");
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ScanFail(error, "cannot read " + path);
    filled += static_cast<std::size_t>(got);
    if (got > 0 && filled < buffer.size()) continue;
    if (filled % kPack != 0) return ScanFail(error, path + " is not whole packs");
    for (std::size_t at = 0; at < filled; at += kPack, ++sector) {
      const std::uint8_t* p = buffer.data() + at;
      if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA || (p[4] & 0xC0) != 0x40) {
        return ScanFail(error, path + ": pack " + std::to_string(sector) + " has no MPEG-2 pack header");
      }
      if (IsFullNavPack(p)) {
        SScannedVobu vobu;
        vobu.sector = sector;
        vobu.scr = ReadScr(p);
        part->vobus.push_back(vobu);
        continue;
      }
      if (part->vobus.empty()) return ScanFail(error, path + " does not open with a NAV pack");
      std::size_t pos = 14 + (p[13] & 7u);
      while (pos + 6 <= kPack && p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 1) {
        const int id = p[pos + 3];
        const std::size_t length = (static_cast<std::size_t>(p[pos + 4]) << 8) | p[pos + 5];
        const std::size_t end = pos + 6 + length;
        if (end > kPack) break;
        const bool isVideo = id == 0xE0;
        const bool isAudio = id >= 0xC0 && id <= 0xC7 && (audioStream < 0 || audioStream == id);
        if ((isVideo || isAudio) && length >= 3 && (p[pos + 6] & 0xC0) == 0x80) {
          const std::size_t payload = pos + 9 + p[pos + 8];
          const std::int64_t pts = (p[pos + 7] & 0x80) != 0 && pos + 14 <= end ? ReadPts(p + pos + 9) : -1;
          if (payload <= end) {
            if (isVideo) {
              part->vobus.back().hasVideo = true;
              video.Packet(p + payload, end - payload, std::uint64_t{sector} * kPack + payload, sector, pts,
                           part->vobus.size() - 1);
            } else {
              if (audioStream < 0) audioStream = id;
              if (part->audioChannels == 0) part->audioChannels = AudioChannels(p + payload, end - payload);
              if (pts >= 0) part->audioPacks.push_back({sector, pts});
            }
          }
        }
        pos = end;
      }
    }
    filled = 0;
    if (got == 0) break;
  }
  video.End();
  part->sectors = sector;
  part->aspectBytes = std::move(video.aspectBytes);
  // Sound whose headers were not found is taken for two channels.
  if (audioStream >= 0 && part->audioChannels == 0) part->audioChannels = 2;
  if (part->vobus.empty()) return ScanFail(error, path + " holds no VOBU");
  for (std::size_t v = 0; v < part->vobus.size(); ++v) {
    const std::uint32_t next = v + 1 < part->vobus.size() ? part->vobus[v + 1].sector : sector;
    part->vobus[v].sectors = next - part->vobus[v].sector;
  }
  // Each picture's display time from the first stamped picture of its
  // group: the group's pictures are shown in temporal-reference order.
  const std::int64_t tick = PictureTicks(frameRate);
  std::vector<std::int64_t> gopBase;
  for (const SPicture& picture : video.pictures) {
    if (picture.gop >= gopBase.size()) gopBase.resize(picture.gop + 1, INT64_MIN);
    if (gopBase[picture.gop] == INT64_MIN && picture.pts >= 0) {
      gopBase[picture.gop] = picture.pts - picture.temporalReference * tick;
    }
  }
  // A group without any stamp follows on from the one before.
  std::int64_t lastEnd = 0;
  std::vector<std::int64_t> gopEnd(gopBase.size(), 0);
  std::vector<bool> seen(part->vobus.size(), false);
  for (const SPicture& picture : video.pictures) {
    std::int64_t& base = gopBase[picture.gop];
    if (base == INT64_MIN) base = picture.gop > 0 ? gopEnd[picture.gop - 1] : 0;
    const std::int64_t time = base + picture.temporalReference * tick;
    gopEnd[picture.gop] = std::max(gopEnd[picture.gop], time + tick);
    SScannedVobu& vobu = part->vobus[picture.vobu];
    if (!seen[picture.vobu]) {
      vobu.startPtm = time;
      vobu.endPtm = time + tick;
      seen[picture.vobu] = true;
    } else {
      vobu.startPtm = std::min(vobu.startPtm, time);
      vobu.endPtm = std::max(vobu.endPtm, time + tick);
    }
    if (picture.type == 1 && vobu.iPictureTime < 0) vobu.iPictureTime = time;
    if (picture.type == 1 || picture.type == 2) {
      for (std::uint32_t& end : vobu.referenceEnds) {
        if (end == 0) {
          end = std::max<std::uint32_t>(picture.endSector, vobu.sector) - vobu.sector;
          if (end == 0) end = 1;
          break;
        }
      }
    }
    lastEnd = std::max(lastEnd, time + tick);
  }
  // VOBUs without pictures hold the time where the one before ended; each
  // VOBU ends where the next begins.
  std::int64_t carried = 0;
  for (std::size_t v = 0; v < part->vobus.size(); ++v) {
    SScannedVobu& vobu = part->vobus[v];
    if (!seen[v]) vobu.startPtm = vobu.endPtm = carried;
    if (v > 0 && seen[v] && seen[v - 1] && part->vobus[v - 1].endPtm != vobu.startPtm &&
        vobu.startPtm > part->vobus[v - 1].startPtm) {
      part->vobus[v - 1].endPtm = vobu.startPtm;
    }
    carried = vobu.endPtm;
    for (std::uint32_t& end : vobu.referenceEnds) end = std::min(end, vobu.sectors - 1);
  }
  part->videoStart = part->vobus.front().startPtm;
  part->videoEnd = std::max(part->vobus.back().endPtm, lastEnd);
  part->vobus.back().endPtm = part->videoEnd;
  if (video.pictures.empty()) return ScanFail(error, path + " holds no picture");
  return true;
}
