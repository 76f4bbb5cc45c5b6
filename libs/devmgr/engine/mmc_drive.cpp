/*
 * Builds MMC command blocks for one optical drive, sends them through a single serialized call,
 * and combines the parsed replies into media state, disc kind, used size and erase results. A
 * query helper fills a stack buffer and passes the byte count that arrived to its parser, so a
 * failed command or a reply too short to parse both come back as nullopt. The last sense data and
 * the timeout are shared under a mutex that covers one command at a time. That mutex is not
 * recursive, so the higher-level answers must not hold it while they issue commands.
 */
#include "libs/devmgr/engine/mmc_drive.h"

#include <cstring>

#include "idl/haskel.h"

namespace {

constexpr std::size_t kSector = 2048;
constexpr std::size_t kRawSector = 2352;

// CD-RW and DVD-RW profiles are left out on purpose of the test: they never gain the write-once
// flag in MediaStatus.
bool IsWriteOnce(unsigned profile) {
  return profile == 0x09 || profile == 0x11 || profile == 0x15 || profile == 0x16 || profile == 0x1B ||
         profile == 0x2B;
}
// Of the two DVD-RW profiles only 0x13 counts here; 0x14 has to be blanked before it is written
// again, which is why Erase handles it but WriteCheck answers 1 for it.
bool IsOverwritable(unsigned profile) { return profile == 0x12 || profile == 0x13 || profile == 0x1A; }
bool IsReadOnly(unsigned profile) { return profile == 0x08 || profile == 0x10; }

// MMC fields are big-endian whatever the host is: block 16 is stored as 00 00 00 10.
void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

// The order of the tests matters, since each one relies on those before it: 0x0A fails the first
// and lands in the CD range, 0x1A falls through to recordable DVD. Profile 0 would also count as a
// recordable CD, so DiscKind rejects it before calling.
std::uint32_t KindOfProfile(unsigned profile) {
  return profile == 0x08   ? UBS_DISC_CD_ROM
         : profile < 0x10  ? UBS_DISC_CD_RECORDABLE
         : profile == 0x10 ? UBS_DISC_DVD_ROM
                           : UBS_DISC_DVD_RECORDABLE;
}

CMmcDrive::CMmcDrive(std::unique_ptr<IMmcTransport> transport) : m_transport(std::move(transport)) {}

// The lock is held for the whole transport call, so a slow command delays the other callers of
// this drive, including LastSense and SetTimeout.
int CMmcDrive::Run(const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction, std::uint8_t* data,
                   std::size_t length, std::size_t* done) {
  std::lock_guard lock(m_mutex);
  if (direction == MmcDirection::In && data != nullptr) std::memset(data, 0, length);
  std::size_t moved = 0;
  MmcSense sense;
  const bool ok = m_transport->Execute(cdb, cdbLength, direction, data, length, &moved, &sense, m_timeoutMs);
  // Callers use this count as the bound for parsing their buffer, so it must never exceed the
  // buffer's length.
  if (moved > length) moved = length;
  // Success clears the sense, so LastSense cannot report an older command's failure.
  m_sense = ok ? MmcSense{} : sense;
  if (done) *done = moved;
  return ok ? 1 : 0;
}

MmcSense CMmcDrive::LastSense() const {
  std::lock_guard lock(m_mutex);
  return m_sense;
}

HRESULT CMmcDrive::Acquire() { return m_transport->Claim(); }
void CMmcDrive::Release() { m_transport->GiveBack(); }

// Probes by taking the claim and handing it straight back, so the answer holds only for that
// moment. Any result other than S_OK counts as in use.
bool CMmcDrive::InUse() {
  if (m_transport->Claim() != S_OK) return true;
  m_transport->GiveBack();
  return false;
}

void CMmcDrive::SetTimeout(int seconds) {
  std::lock_guard lock(m_mutex);
  // Zero or a negative value restores the default of 60000 ms; 5 gives 5000 ms.
  m_timeoutMs = seconds > 0 ? static_cast<unsigned>(seconds) * 1000u : 60000u;
}

bool CMmcDrive::TestUnitReady() {
  const std::uint8_t cdb[6] = {mmc::kTestUnitReady};
  return Run(cdb, 6, MmcDirection::None, nullptr, 0) == 1;
}

std::optional<mmc::Inquiry> CMmcDrive::Inquiry() {
  // The allocation length in the command block must match the reply buffer, here 96 bytes; the
  // other query helpers keep the same pairing.
  const std::uint8_t cdb[6] = {mmc::kInquiry, 0, 0, 0, 96, 0};
  std::uint8_t reply[96];
  std::size_t got = 0;
  if (!Run(cdb, 6, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParseInquiry(reply, got);
}

std::optional<mmc::Configuration> CMmcDrive::Configuration() {
  // The length is split over two bytes: 0x01, 0x00 is 256.
  const std::uint8_t cdb[10] = {mmc::kGetConfiguration, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0};
  std::uint8_t reply[256];
  std::size_t got = 0;
  if (!Run(cdb, 10, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParseConfiguration(reply, got);
}

std::optional<unsigned> CMmcDrive::CurrentProfile() {
  // Eight bytes are just the header, which is the least ParseConfiguration accepts; its feature
  // loop then has nothing to walk.
  const std::uint8_t cdb[10] = {mmc::kGetConfiguration, 0x02, 0, 0, 0, 0, 0, 0, 8, 0};
  std::uint8_t reply[8];
  std::size_t got = 0;
  if (!Run(cdb, 10, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  const auto config = mmc::ParseConfiguration(reply, got);
  if (!config) return std::nullopt;
  return config->currentProfile;
}

std::optional<mmc::DiscInformation> CMmcDrive::DiscInformation() {
  const std::uint8_t cdb[10] = {mmc::kReadDiscInformation, 0, 0, 0, 0, 0, 0, 0, 34, 0};
  std::uint8_t reply[34];
  std::size_t got = 0;
  if (!Run(cdb, 10, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParseDiscInformation(reply, got);
}

std::optional<mmc::TrackInformation> CMmcDrive::TrackInformation(int track) {
  // The 0x01 in byte 1 makes the drive read bytes 2-5 as a track number and not as a block
  // address.
  std::uint8_t cdb[10] = {mmc::kReadTrackInformation, 0x01, 0, 0, 0, 0, 0, 0, 36, 0};
  PutBe32(cdb + 2, static_cast<std::uint32_t>(track));
  std::uint8_t reply[36];
  std::size_t got = 0;
  if (!Run(cdb, 10, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParseTrackInformation(reply, got);
}

std::optional<mmc::Capacity> CMmcDrive::ReadCapacity() {
  const std::uint8_t cdb[10] = {mmc::kReadCapacity};
  std::uint8_t reply[8];
  std::size_t got = 0;
  if (!Run(cdb, 10, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParseReadCapacity(reply, got);
}

std::optional<mmc::PhysicalFormat> CMmcDrive::PhysicalFormat() {
  const std::uint8_t cdb[12] = {mmc::kReadDvdStructure, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0};
  std::uint8_t reply[100];
  std::size_t got = 0;
  if (!Run(cdb, 12, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParsePhysicalFormat(reply, got);
}

std::optional<mmc::FormatCapacities> CMmcDrive::FormatCapacities() {
  const std::uint8_t cdb[10] = {mmc::kReadFormatCapacities, 0, 0, 0, 0, 0, 0, 0, 252, 0};
  std::uint8_t reply[252];
  std::size_t got = 0;
  if (!Run(cdb, 10, MmcDirection::In, reply, sizeof(reply), &got)) return std::nullopt;
  return mmc::ParseFormatCapacities(reply, got);
}

bool CMmcDrive::ReadBlocks(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size) {
  // READ(10) has a 16-bit block count, hence the 0xFFFF limit. A count of 300 (0x012C) goes out as
  // 0x01 and 0x2C. A transfer that ends short is reported as failure even if the command
  // succeeded.
  if (count <= 0 || count > 0xFFFF || size < static_cast<std::size_t>(count) * kSector) return false;
  std::uint8_t cdb[10] = {mmc::kRead10};
  PutBe32(cdb + 2, start);
  cdb[7] = static_cast<std::uint8_t>(count >> 8);
  cdb[8] = static_cast<std::uint8_t>(count);
  std::size_t got = 0;
  return Run(cdb, 10, MmcDirection::In, buffer, static_cast<std::size_t>(count) * kSector, &got) == 1 &&
         got == static_cast<std::size_t>(count) * kSector;
}

bool CMmcDrive::ReadRawBlocks(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size) {
  // Raw sectors take 2352 bytes each, so two blocks need a buffer of at least 4704.
  if (count <= 0 || count > 0xFFFF || size < static_cast<std::size_t>(count) * kRawSector) return false;
  std::uint8_t cdb[12] = {mmc::kReadCd};
  PutBe32(cdb + 2, start);
  cdb[7] = static_cast<std::uint8_t>(count >> 8);
  cdb[8] = static_cast<std::uint8_t>(count);
  cdb[9] = 0xF8;  // sync, header, user data, EDC and ECC
  std::size_t got = 0;
  return Run(cdb, 12, MmcDirection::In, buffer, static_cast<std::size_t>(count) * kRawSector, &got) == 1 &&
         got == static_cast<std::size_t>(count) * kRawSector;
}

bool CMmcDrive::LoadEject(bool eject) {
  // Bit 1 asks for a tray movement and bit 0 for a start: 0x02 ejects, 0x03 loads and spins up.
  const std::uint8_t cdb[6] = {mmc::kStartStopUnit, 0, 0, 0, static_cast<std::uint8_t>(eject ? 0x02 : 0x03), 0};
  return Run(cdb, 6, MmcDirection::None, nullptr, 0) == 1;
}

bool CMmcDrive::PreventRemoval(bool prevent) {
  const std::uint8_t cdb[6] = {mmc::kPreventAllow, 0, 0, 0, static_cast<std::uint8_t>(prevent ? 1 : 0), 0};
  return Run(cdb, 6, MmcDirection::None, nullptr, 0) == 1;
}

// A failed query and a drive with no recognised profile both give 0.
std::uint32_t CMmcDrive::Capabilities() {
  const auto config = Configuration();
  return config ? mmc::CapabilitiesOfProfiles(config->profiles) : 0;
}

std::uint32_t CMmcDrive::MediaStatus(HRESULT* result) {
  *result = S_OK;
  if (!TestUnitReady()) {
    // The sense must be fetched before another command runs, because each Run replaces it. Key 2
    // with code 0x3A means that no medium is present.
    const MmcSense sense = LastSense();
    return sense.key == 2 && sense.asc == 0x3A ? UBS_MEDIA_NO_MEDIUM : UBS_MEDIA_NOT_READY;
  }
  const auto current = CurrentProfile();
  if (!current) {
    *result = E_FAIL;
    return 0;
  }
  const unsigned profile = *current;
  if (profile == 0) return UBS_MEDIA_NO_MEDIUM;
  std::uint32_t flags = profile >= 0x10 ? UBS_MEDIA_DVD : 0;
  if (IsReadOnly(profile)) return flags | UBS_MEDIA_COMPLETE;
  // If this query fails, the status bits are simply missing and the result stays S_OK; the profile
  // still supplies the flags below.
  if (const auto info = DiscInformation()) {
    if (info->discStatus == 0) flags |= UBS_MEDIA_BLANK;
    if (info->discStatus == 1) flags |= UBS_MEDIA_APPENDABLE;
    if (info->discStatus == 2) flags |= UBS_MEDIA_COMPLETE;
    if (info->erasable) flags |= UBS_MEDIA_ERASABLE;
  }
  if (IsWriteOnce(profile)) flags |= UBS_MEDIA_WRITE_ONCE;
  if (IsOverwritable(profile)) flags |= UBS_MEDIA_ERASABLE;
  // A blank CD-R (0x09) ends as blank, write-once and writable. A complete DVD+RW (0x1A) is
  // writable too, because it can be overwritten in place.
  if ((flags & (UBS_MEDIA_BLANK | UBS_MEDIA_APPENDABLE)) != 0 || IsOverwritable(profile)) flags |= UBS_MEDIA_WRITABLE;
  return flags;
}

// An unreadable profile also answers 1.
int CMmcDrive::WriteCheck() {
  const auto profile = CurrentProfile();
  return profile && IsOverwritable(*profile) ? 0 : 1;
}

// Accepts exactly the profiles that Erase handles with FORMAT UNIT.
bool CMmcDrive::Formattable() {
  const auto profile = CurrentProfile();
  return profile && (*profile == 0x12 || *profile == 0x1A);
}

// Formats or blanks depending on the current profile. Once the claim is taken, every path must
// reach Release; a profile outside both branches sends no erase command and returns E_FAIL.
HRESULT CMmcDrive::Erase(int mode, int flag) {
  const auto current = CurrentProfile();
  if (!current) return E_FAIL;
  const unsigned profile = *current;
  if (Acquire() != S_OK) return UBS_E_DRIVE_IN_USE;
  bool ok = false;
  if (profile == 0x1A || profile == 0x12) {
    // Formatting in place: the whole disc at its largest capacity.
    const auto caps = FormatCapacities();
    // 0x11 announces a parameter list (0x10) and selects format code 1.
    const std::uint8_t cdb[6] = {mmc::kFormatUnit, 0x11, 0, 0, 0, 0};
    // A 4-byte header followed by one 8-byte descriptor; the 8 in the header is the descriptor's
    // length.
    std::uint8_t list[12] = {0, static_cast<std::uint8_t>(flag ? 0x02 : 0x00), 0, 8};
    // Without a capacity reply, the largest possible block count is requested.
    PutBe32(list + 4, caps ? caps->largestBlocks : 0xFFFFFFFFu);
    if (profile == 0x1A) {
      // The format type occupies the upper six bits of this byte, so 0x26 is stored as 0x98.
      list[8] = 0x26 << 2;
    } else {
      list[8] = 0x00;
      list[10] = 0x08;  // 2048-byte blocks
    }
    ok = Run(cdb, 6, MmcDirection::Out, list, sizeof(list)) == 1;
  } else if (profile == 0x0A || profile == 0x13 || profile == 0x14) {
    // Mode 1 selects minimal blanking and any other mode a full one; a nonzero flag asks the drive
    // to return at once. Mode 1 with the flag gives 0x11.
    const std::uint8_t cdb[12] = {mmc::kBlank,
                                  static_cast<std::uint8_t>((mode == 1 ? 0x01 : 0x00) | (flag ? 0x10 : 0x00))};
    ok = Run(cdb, 12, MmcDirection::None, nullptr, 0) == 1;
  }
  Release();
  return ok ? S_OK : E_FAIL;
}

HRESULT CMmcDrive::UsedBlocks(std::uint32_t* used) {
  *used = 0;
  const auto info = DiscInformation();
  if (!info) return E_FAIL;
  return UsedBlocks(*info, used);
}

// Finds the end of the last recorded track by walking backwards. If track 3 is blank and track 2
// starts at 10000 with 5000 blocks, the answer is 15000. A disc with no recorded track gives 0
// with S_OK, while a failed track query gives 0 with E_FAIL.
HRESULT CMmcDrive::UsedBlocks(const mmc::DiscInformation& info, std::uint32_t* used) {
  *used = 0;
  if (info.discStatus == 0) return S_OK;
  for (int track = info.lastTrackInLastSession; track >= 1 && track >= info.firstTrack; --track) {
    const auto t = TrackInformation(track);
    if (!t) return E_FAIL;
    if (!t->blank && t->size > 0) {
      *used = t->start + t->size;
      return S_OK;
    }
  }
  return S_OK;
}

int CMmcDrive::TrackCount() {
  if (const auto info = DiscInformation()) return info->discStatus == 0 ? 0 : info->lastTrackInLastSession;
  // Drives without READ DISC INFORMATION: the last track's number.
  const auto last = TrackInformation(0xFF);
  return last && !last->blank ? last->track : 0;
}

std::uint32_t CMmcDrive::DiscKind(HRESULT* result) {
  *result = S_OK;
  const auto current = CurrentProfile();
  if (!current || *current == 0) {
    *result = E_FAIL;
    return 0;
  }
  const unsigned profile = *current;
  std::uint32_t kind = KindOfProfile(profile);
  // Only track 1 of a CD decides the audio bit, and an audio disc skips the file system search.
  if (profile < 0x10) {
    if (const auto first = TrackInformation(1); first && !first->blank && !first->dataTrack) kind |= UBS_DISC_AUDIO;
  }
  if ((kind & UBS_DISC_AUDIO) == 0) {
    // The volume recognition sequence from sector 16 until it ends: ISO
    // 9660's descriptors, then UDF's extended area. Its usual length is
    // read at once, then a sector at a time.
    constexpr int kFirst = 4;
    std::uint8_t sectors[kFirst * kSector];
    // A failed read leaves the kind based on the profile alone and is not an error.
    if (ReadBlocks(16, kFirst, sectors, sizeof(sectors))) {
      if (mmc::Iso9660VolumeBlocks(sectors, kSector)) kind |= UBS_DISC_ISO9660;
      bool going = true;
      for (int i = 0; i < kFirst && going; ++i) {
        const std::uint8_t* sector = sectors + i * kSector;
        if (mmc::IsUdfDescriptor(sector, kSector)) kind |= UBS_DISC_UDF;
        going = mmc::IsVolumeRecognitionDescriptor(sector, kSector);
      }
      // Continues at sector 20 only if all four sectors read so far belonged to the sequence, and
      // stops at sector 31 at the latest.
      for (std::uint32_t lba = 16 + kFirst; going && lba < 32 && ReadBlocks(lba, 1, sectors, kSector); ++lba) {
        if (mmc::IsUdfDescriptor(sectors, kSector)) kind |= UBS_DISC_UDF;
        going = mmc::IsVolumeRecognitionDescriptor(sectors, kSector);
      }
    }
  }
  return kind;
}
