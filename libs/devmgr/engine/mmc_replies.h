#pragma once
// The MMC replies the engine reads, each parsed from the bytes that
// arrived: a field past `size` (or past the reply's own length field, when
// that is shorter) reads as absent, never as the buffer's other bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mmc {

inline std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
inline std::uint32_t Be24(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 16) | Be16(p + 1); }
inline std::uint32_t Be32(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 24) | Be24(p + 1); }

// Operation codes.
constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kFormatUnit = 0x04;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kStartStopUnit = 0x1B;
constexpr std::uint8_t kPreventAllow = 0x1E;
constexpr std::uint8_t kReadFormatCapacities = 0x23;
constexpr std::uint8_t kReadCapacity = 0x25;
constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kGetConfiguration = 0x46;
constexpr std::uint8_t kReadDiscInformation = 0x51;
constexpr std::uint8_t kReadTrackInformation = 0x52;
constexpr std::uint8_t kBlank = 0xA1;
constexpr std::uint8_t kReadDvdStructure = 0xAD;
constexpr std::uint8_t kMechanismStatus = 0xBD;
constexpr std::uint8_t kReadCd = 0xBE;

struct Inquiry {
  std::string vendor, product, revision;  // trailing blanks trimmed
};
std::optional<Inquiry> ParseInquiry(const std::uint8_t* data, std::size_t size);

struct Configuration {
  std::uint16_t currentProfile = 0;
  std::vector<std::uint16_t> profiles;  // the profile list feature
};
std::optional<Configuration> ParseConfiguration(const std::uint8_t* data, std::size_t size);
// The drive's capability bits (UBS_CAP_*) from its profiles.
std::uint32_t CapabilitiesOfProfiles(const std::vector<std::uint16_t>& profiles);

struct DiscInformation {
  int discStatus = 0;  // 0 blank, 1 incomplete (appendable), 2 complete, 3 other
  bool erasable = false;
  int firstTrack = 0;
  int sessions = 0;
  int lastTrackInLastSession = 0;
  int firstTrackInLastSession = 0;
};
std::optional<DiscInformation> ParseDiscInformation(const std::uint8_t* data, std::size_t size);

struct TrackInformation {
  int track = 0;
  int session = 0;
  bool blank = false;
  bool dataTrack = false;
  std::uint8_t dataMode = 0;
  std::uint32_t start = 0;
  std::uint32_t freeBlocks = 0;
  std::uint32_t size = 0;
};
std::optional<TrackInformation> ParseTrackInformation(const std::uint8_t* data, std::size_t size);

struct Capacity {
  std::uint32_t lastBlock = 0;
  std::uint32_t blockLength = 0;
};
std::optional<Capacity> ParseReadCapacity(const std::uint8_t* data, std::size_t size);

struct PhysicalFormat {
  std::uint32_t dataLength = 0;
  std::uint8_t bookType = 0;  // high nibble of byte 4
  std::uint8_t discSize = 0;  // high nibble of byte 5 (0: 120 mm)
  int layers = 1;
};
std::optional<PhysicalFormat> ParsePhysicalFormat(const std::uint8_t* data, std::size_t size);

struct MechanismStatus {
  bool doorOpen = false;
  int changerState = 0;
};
std::optional<MechanismStatus> ParseMechanismStatus(const std::uint8_t* data, std::size_t size);

struct FormatCapacities {
  std::uint32_t currentBlocks = 0;
  int currentType = 0;  // 1 unformatted, 2 formatted, 3 no medium
  std::uint32_t largestBlocks = 0;  // of the current and every formattable descriptor
};
std::optional<FormatCapacities> ParseFormatCapacities(const std::uint8_t* data, std::size_t size);

// The 24-bit volume size of an ISO 9660 primary volume descriptor ("CD001"
// at offset 1, little-endian bytes 80-82).
std::optional<std::uint32_t> Iso9660VolumeBlocks(const std::uint8_t* data, std::size_t size);
// Whether a sector holds a UDF volume structure descriptor ("NSR02"/"NSR03").
bool IsUdfDescriptor(const std::uint8_t* data, std::size_t size);
// Whether a sector belongs to the volume recognition sequence (ISO 9660's
// "CD001", UDF's "BEA01", "NSR02", "NSR03", "TEA01", "BOOT2", "CDW02").
bool IsVolumeRecognitionDescriptor(const std::uint8_t* data, std::size_t size);

}  // namespace mmc
