/*
 * Decodes big-endian MMC replies into plain structs and recognises ISO 9660 and UDF descriptors in
 * sector data. Each reply parser first works out how many bytes are valid, using the received size
 * and, where it consults one, the reply's own length field. It returns nullopt if the mandatory
 * fields do not fit, and reads optional fields only when they do.
 */
#include "libs/devmgr/engine/mmc_replies.h"

#include <algorithm>
#include <cstring>

#include "idl/haskel.h"

namespace mmc {

namespace {

// The bytes a reply with a 16-bit length field at its start really holds.
std::size_t Extent16(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The length field does not count its own two bytes: a value of 32 means 34 valid bytes, even if
  // 36 arrived.
  return std::min<std::size_t>(size, std::size_t{Be16(data)} + 2);
}

// Unprintable bytes become blanks first, so trailing NULs are trimmed as well.
std::string Trimmed(const std::uint8_t* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::optional<Inquiry> ParseInquiry(const std::uint8_t* data, std::size_t size) {
  // The revision field ends at byte 35, so 36 bytes are the minimum.
  if (size < 36) return std::nullopt;
  return Inquiry{Trimmed(data + 8, 8), Trimmed(data + 16, 16), Trimmed(data + 32, 4)};
}

std::optional<Configuration> ParseConfiguration(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return std::nullopt;
  // This length field is four bytes long and does not count itself.
  const std::size_t extent = std::min<std::size_t>(size, std::size_t{Be32(data)} + 4);
  if (extent < 8) return std::nullopt;
  Configuration config;
  config.currentProfile = static_cast<std::uint16_t>(Be16(data + 6));
  std::size_t at = 8;
  while (at + 4 <= extent) {
    const std::uint32_t code = Be16(data + at);
    const std::size_t length = data[at + 3];
    // A feature cut off by the end of the reply is read only up to that end.
    const std::size_t end = std::min(extent, at + 4 + length);
    if (code == 0) {
      // Each profile entry takes four bytes with the number in the first two; a feature length of
      // 8 yields two profiles.
      for (std::size_t d = at + 4; d + 4 <= end; d += 4) config.profiles.push_back(static_cast<std::uint16_t>(Be16(data + d)));
    }
    // Even a zero-length feature advances by its 4-byte header, so the loop always ends.
    at += 4 + length;
  }
  return config;
}

std::uint32_t CapabilitiesOfProfiles(const std::vector<std::uint16_t>& profiles) {
  std::uint32_t bits = 0;
  for (const std::uint16_t p : profiles) {
    switch (p) {
      case 0x09: bits |= UBS_CAP_CD_R; break;
      case 0x0A: bits |= UBS_CAP_CD_RW; break;
      case 0x10: bits |= UBS_CAP_DVD_ROM; break;
      case 0x11: bits |= UBS_CAP_DVD_R; break;
      case 0x12: bits |= UBS_CAP_DVD_RAM; break;
      // Both DVD-RW profiles share one capability bit.
      case 0x13:
      case 0x14: bits |= UBS_CAP_DVD_RW; break;
      case 0x1A: bits |= UBS_CAP_DVD_PLUS_RW; break;
      case 0x1B: bits |= UBS_CAP_DVD_PLUS_R; break;
      case 0x2B: bits |= UBS_CAP_DVD_PLUS_R_DL; break;
      default: break;
    }
  }
  return bits;
}

std::optional<DiscInformation> ParseDiscInformation(const std::uint8_t* data, std::size_t size) {
  const std::size_t extent = Extent16(data, size);
  if (extent < 7) return std::nullopt;
  DiscInformation info;
  info.discStatus = data[2] & 0x03;
  info.erasable = (data[2] & 0x10) != 0;
  info.firstTrack = data[3];
  info.sessions = data[4];
  info.firstTrackInLastSession = data[5];
  info.lastTrackInLastSession = data[6];
  // The high bytes of these numbers sit apart from the low ones and are missing from short
  // replies, in which case the low bytes stand alone.
  if (extent >= 12) {
    info.sessions |= data[9] << 8;
    info.firstTrackInLastSession |= data[10] << 8;
    info.lastTrackInLastSession |= data[11] << 8;
  }
  return info;
}

std::optional<TrackInformation> ParseTrackInformation(const std::uint8_t* data, std::size_t size) {
  const std::size_t extent = Extent16(data, size);
  // The size field ends at byte 27, so anything shorter is rejected.
  if (extent < 28) return std::nullopt;
  TrackInformation info;
  info.track = data[2];
  info.session = data[3];
  info.dataTrack = (data[5] & 0x04) != 0;
  info.blank = (data[6] & 0x40) != 0;
  info.dataMode = data[6] & 0x0F;
  info.start = Be32(data + 8);
  info.freeBlocks = Be32(data + 16);
  info.size = Be32(data + 24);
  // Bytes 32 and 33 hold the high bytes of the track and session numbers.
  if (extent >= 34) {
    info.track |= data[32] << 8;
    info.session |= data[33] << 8;
  }
  return info;
}

std::optional<Capacity> ParseReadCapacity(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return std::nullopt;
  return Capacity{Be32(data), Be32(data + 4)};
}

std::optional<PhysicalFormat> ParsePhysicalFormat(const std::uint8_t* data, std::size_t size) {
  const std::size_t extent = Extent16(data, size);
  if (extent < 7) return std::nullopt;
  PhysicalFormat format;
  format.dataLength = Be16(data);
  format.bookType = data[4] >> 4;
  format.discSize = data[5] >> 4;
  // The field stores the layer count minus one: 0x20 in byte 6 gives 1, so two layers.
  format.layers = ((data[6] >> 5) & 0x03) + 1;
  return format;
}

std::optional<MechanismStatus> ParseMechanismStatus(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return std::nullopt;
  return MechanismStatus{(data[1] & 0x10) != 0, (data[0] >> 5) & 0x03};
}

std::optional<FormatCapacities> ParseFormatCapacities(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return std::nullopt;
  // The list length in byte 3 leaves out the 4-byte header: 16 means 20 valid bytes, which is the
  // current descriptor plus one formattable one.
  const std::size_t extent = std::min<std::size_t>(size, std::size_t{data[3]} + 4);
  if (extent < 12) return std::nullopt;
  FormatCapacities caps;
  caps.currentBlocks = Be32(data + 4);
  caps.currentType = data[8] & 0x03;
  // Starting from the current capacity gives a usable answer when no formattable descriptors
  // follow.
  caps.largestBlocks = caps.currentBlocks;
  for (std::size_t at = 12; at + 8 <= extent; at += 8) caps.largestBlocks = std::max(caps.largestBlocks, Be32(data + at));
  return caps;
}

std::optional<std::uint32_t> Iso9660VolumeBlocks(const std::uint8_t* data, std::size_t size) {
  if (size < 83 || std::memcmp(data + 1, "CD001", 5) != 0) return std::nullopt;
  // Bytes 10 20 03 (hex) give 0x032010, or 204816 blocks.
  return std::uint32_t{data[80]} | (std::uint32_t{data[81]} << 8) | (std::uint32_t{data[82]} << 16);
}

bool IsUdfDescriptor(const std::uint8_t* data, std::size_t size) {
  return size >= 6 && (std::memcmp(data + 1, "NSR02", 5) == 0 || std::memcmp(data + 1, "NSR03", 5) == 0);
}

// DiscKind uses this to decide whether to go on to the next sector, so an identifier missing from
// the list ends its search there.
bool IsVolumeRecognitionDescriptor(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return false;
  for (const char* id : {"CD001", "BEA01", "NSR02", "NSR03", "TEA01", "BOOT2", "CDW02"}) {
    if (std::memcmp(data + 1, id, 5) == 0) return true;
  }
  return false;
}

}  // namespace mmc
