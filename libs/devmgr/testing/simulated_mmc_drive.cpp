/*
 * Plays an optical drive in memory, answering MMC commands from a described disc and an optional
 * image file. A transport forwards its calls to the shared drive and passes its own address as the
 * holder, which is how the drive tells claimants apart. Execute records the command, checks the
 * claim, lets Reply build the full answer and then copies out as much as fits. One mutex guards
 * the drive's state; Reply and ReadImage expect it to be held already. The drive source is a
 * separate list, with its own mutex, that hands out such transports.
 */
#include "libs/devmgr/testing/simulated_mmc_drive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "libs/devmgr/engine/mmc_replies.h"
#include "platform/com/unknown.h"

namespace {

// Stores the low 16 bits big-endian, as MMC replies need: 2050 becomes 08 02. The vector must
// already reach at + 1.
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = static_cast<std::uint8_t>(x >> 8);
  v[at + 1] = static_cast<std::uint8_t>(x);
}
// High half first, so 2048 becomes 00 00 08 00.
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  Put16(v, at, x >> 16);
  Put16(v, at + 2, x & 0xFFFF);
}

// A written data track in session 1 that starts at block 0 and has no free blocks.
SimulatedTrack DataTrack(std::uint32_t blocks) { return SimulatedTrack{1, 0, blocks, 0, false, true, 1}; }

// Two transports to one drive are two rival holders. The shared pointer keeps the drive alive even
// after the source has dropped it.
class CSimulatedTransport final : public IMmcTransport {
 public:
  explicit CSimulatedTransport(std::shared_ptr<CSimulatedDrive> drive) : m_drive(std::move(drive)) {}
  bool Execute(const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction, std::uint8_t* data,
               std::size_t length, std::size_t* done, MmcSense* sense, unsigned) override {
    return m_drive->Execute(this, cdb, cdbLength, direction, data, length, done, sense);
  }
  HRESULT Claim() override { return m_drive->Claim(this); }
  void GiveBack() override { m_drive->GiveBack(this); }

 private:
  std::shared_ptr<CSimulatedDrive> m_drive;
};

}  // namespace

// One empty track holding all the free room. There is no image, so reads fail.
SimulatedDisc BlankCdR() {
  SimulatedDisc d;
  d.profile = 0x09;
  d.discStatus = 0;
  d.tracks = {SimulatedTrack{1, 0, 0, 359847, true, true, 1}};
  return d;
}

// Status 2 marks the disc as complete; `blocks` is both the track's size and the limit for reads.
SimulatedDisc ClosedCdR(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d;
  d.profile = 0x09;
  d.discStatus = 2;
  d.tracks = {DataTrack(blocks)};
  d.image = image;
  d.blocks = blocks;
  return d;
}

SimulatedDisc CdRom(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d = ClosedCdR(image, blocks);
  d.profile = 0x08;
  return d;
}

// Written data followed by an open track that begins where the data ends: with 1000 blocks written
// it starts at 1000 and has 2294104 free. Both tracks are in session 1.
SimulatedDisc AppendableDvdPlusR(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d;
  d.profile = 0x1B;
  d.discStatus = 1;
  d.tracks = {DataTrack(blocks), SimulatedTrack{1, blocks, 0, 2295104 - blocks, true, true, 1}};
  d.image = image;
  d.blocks = blocks;
  d.bookType = 10;
  return d;
}

// The erasable flag shows in the disc information and lets the blank command through.
SimulatedDisc ErasableDvdRw(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d;
  d.profile = 0x14;
  d.discStatus = 2;
  d.erasable = true;
  d.tracks = {DataTrack(blocks)};
  d.image = image;
  d.blocks = blocks;
  d.bookType = 3;
  return d;
}

// The base disc computed its free blocks for a single layer, so the open track is corrected here:
// 1000 blocks written leaves 4172824.
SimulatedDisc DvdPlusRDualLayer(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d = AppendableDvdPlusR(image, blocks);
  d.profile = 0x2B;
  d.layers = 2;
  d.bookType = 14;
  d.tracks[1].freeBlocks = 4173824 - blocks;
  return d;
}

// The nonzero format type is what makes READ FORMAT CAPACITIES answer; discs that leave it at 0
// refuse that command.
SimulatedDisc FormattedDvdRam(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d;
  d.profile = 0x12;
  d.discStatus = 2;
  d.tracks = {DataTrack(blocks)};
  d.image = image;
  d.blocks = blocks;
  d.bookType = 1;
  d.formatCurrent = 2236704;
  d.formatType = 2;
  d.formatLargest = 2236704;
  return d;
}

SimulatedDisc FormattedDvdPlusRw(const std::string& image, std::uint32_t blocks) {
  SimulatedDisc d;
  d.profile = 0x1A;
  d.discStatus = 2;
  d.tracks = {DataTrack(blocks)};
  d.image = image;
  d.blocks = blocks;
  d.bookType = 9;
  d.formatCurrent = 2295104;
  d.formatType = 2;
  d.formatLargest = 2295104;
  return d;
}

CSimulatedDrive::CSimulatedDrive(std::vector<std::uint16_t> profiles, std::string product)
    : m_profiles(std::move(profiles)), m_product(std::move(product)) {}

CSimulatedDrive::~CSimulatedDrive() {
  if (m_imageFd >= 0) ::close(m_imageFd);
}

// Also closes the tray. The image stays open until the next disc or the drive's end. If it cannot
// be opened the disc is inserted all the same and reads fail with a sense.
void CSimulatedDrive::Insert(SimulatedDisc disc) {
  std::lock_guard lock(m_mutex);
  m_disc = std::move(disc);
  m_trayOpen = false;
  if (m_imageFd >= 0) ::close(m_imageFd);
  m_imageFd = m_disc.image.empty() ? -1 : ::open(m_disc.image.c_str(), O_RDONLY | O_CLOEXEC);
}

void CSimulatedDrive::SetRecording(bool on) {
  std::lock_guard lock(m_mutex);
  m_recording = on;
}
void CSimulatedDrive::SetTrayOpen(bool open) {
  std::lock_guard lock(m_mutex);
  m_trayOpen = open;
}
bool CSimulatedDrive::TrayOpen() const {
  std::lock_guard lock(m_mutex);
  return m_trayOpen;
}
// Counts commands, not time: with 2, the next two TEST UNIT READY commands that find a disc answer
// "becoming ready" and the third succeeds.
void CSimulatedDrive::SetBecomingReady(int commands) {
  std::lock_guard lock(m_mutex);
  m_becomingReady = commands;
}
void CSimulatedDrive::SetEjectMilliseconds(unsigned ms) {
  std::lock_guard lock(m_mutex);
  m_ejectMs = ms;
}
// While set, Claim fails for everyone, even a transport that already holds the drive and wants to
// nest.
void CSimulatedDrive::HoldElsewhere(bool held) {
  std::lock_guard lock(m_mutex);
  m_heldElsewhere = held;
}
// Caps the bytes handed over per reply, to imitate a drive that answers short.
void CSimulatedDrive::CutReplies(std::size_t bytes) {
  std::lock_guard lock(m_mutex);
  m_replyLimit = bytes;
}
// The opcode stays refused for the drive's lifetime, as nothing here takes it off the list.
void CSimulatedDrive::Refuse(std::uint8_t opcode) {
  std::lock_guard lock(m_mutex);
  m_refused.push_back(opcode);
}

// Returns a copy taken under the lock, so it can be read while other threads go on sending
// commands.
std::vector<std::vector<std::uint8_t>> CSimulatedDrive::Commands() const {
  std::lock_guard lock(m_mutex);
  return m_commands;
}
std::vector<std::vector<std::uint8_t>> CSimulatedDrive::DataOut() const {
  std::lock_guard lock(m_mutex);
  return m_dataOut;
}
void CSimulatedDrive::ClearCommands() {
  std::lock_guard lock(m_mutex);
  m_commands.clear();
  m_dataOut.clear();
}
std::vector<std::vector<std::uint8_t>> CSimulatedDrive::CommandsOf(std::uint8_t opcode) const {
  std::lock_guard lock(m_mutex);
  std::vector<std::vector<std::uint8_t>> found;
  for (const auto& c : m_commands) {
    if (!c.empty() && c[0] == opcode) found.push_back(c);
  }
  return found;
}

// shared_from_this needs the drive to be owned by a shared_ptr already; a drive on the stack would
// throw here.
std::unique_ptr<IMmcTransport> CSimulatedDrive::NewTransport() { return std::make_unique<CSimulatedTransport>(shared_from_this()); }

HRESULT CSimulatedDrive::Claim(const void* holder) {
  std::lock_guard lock(m_mutex);
  // The same code that the real transport's claim gives for a busy drive.
  if (m_heldElsewhere || (m_holder != nullptr && m_holder != holder)) return static_cast<HRESULT>(0x80041454u);
  m_holder = holder;
  ++m_claims;
  return S_OK;
}

// A call from a transport that is not the holder, or one too many, changes nothing. The drive is
// free again once the count is back at 0.
void CSimulatedDrive::GiveBack(const void* holder) {
  std::lock_guard lock(m_mutex);
  if (m_holder != holder || m_claims == 0) return;
  if (--m_claims == 0) m_holder = nullptr;
}

bool CSimulatedDrive::ReadImage(std::uint32_t lba, std::uint32_t count, std::size_t sectorSize,
                                std::vector<std::uint8_t>& out) {
  // The sum is taken in 64 bits, so an address near the 32-bit end cannot wrap round and pass. The
  // limit is the disc's stated size, not the image file's length.
  if (m_imageFd < 0 || std::uint64_t{lba} + count > m_disc.blocks) return false;
  // Zeroing first is what makes a short read come out as zero sectors, and it fills the bytes
  // around the user data in raw sectors.
  out.assign(std::size_t{count} * sectorSize, 0);
  if (sectorSize == 2048) {
    // Past the image's end the sectors read as zeros.
    const ssize_t got = ::pread(m_imageFd, out.data(), out.size(), static_cast<off_t>(lba) * 2048);
    return got >= 0;
  }
  // Raw sectors go one at a time because their user data is not contiguous: in 2352 bytes, 24 come
  // before the 2048 and 280 after.
  for (std::uint32_t s = 0; s < count; ++s) {
    std::uint8_t* sector = out.data() + std::size_t{s} * sectorSize;
    std::uint8_t* user = sector;
    if (sectorSize == 2352) {
      // Mode 2 form 1: sync, header, sub-header, then the user data.
      std::memset(sector + 1, 0xFF, 10);
      sector[15] = 2;
      user = sector + 24;
    }
    if (::pread(m_imageFd, user, 2048, static_cast<off_t>(lba + s) * 2048) < 0) return false;
  }
  return true;
}

// Builds the whole reply in `r`, whatever length the host asked for; Execute does the cutting.
// Commands without data leave `r` empty. A failure sets the sense and clears `ok`, and the caller
// then ignores `r`.
void CSimulatedDrive::Reply(const std::uint8_t* cdb, MmcSense* sense, bool* ok, std::vector<std::uint8_t>& r) {
  *ok = true;
  // The buffer is reused from command to command, so the last answer must go first.
  r.clear();
  const auto fail = [&](std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    *ok = false;
    *sense = MmcSense{key, asc, ascq};
  };
  // Answers exactly as an unknown opcode does in the default case below.
  if (std::find(m_refused.begin(), m_refused.end(), cdb[0]) != m_refused.end()) return fail(5, 0x20, 0);
  // A profile of 0 stands for an empty drive, and an open tray hides the disc without removing it.
  const bool medium = !m_trayOpen && m_disc.profile != 0;
  const auto needMedium = [&]() -> bool {
    if (!medium) {
      // "Medium not present", with the qualifier telling tray open (2) from tray closed (1).
      fail(2, 0x3A, m_trayOpen ? 2 : 1);
      return false;
    }
    return true;
  };
  switch (cdb[0]) {
    case mmc::kTestUnitReady:
      if (!needMedium()) return;
      if (m_becomingReady > 0) {
        --m_becomingReady;
        return fail(2, 0x04, 0x01);
      }
      return;
    case mmc::kInquiry: {
      // Filled with spaces because the text fields of INQUIRY are blank-padded; a product name
      // longer than 16 characters is cut.
      r.assign(36, ' ');
      r[0] = 0x05;
      r[1] = 0x80;
      r[2] = 0;
      r[3] = 2;
      // The bytes that follow this one: 36 - 5 = 31.
      r[4] = 31;
      r[5] = r[6] = r[7] = 0;
      std::memcpy(r.data() + 8, "CORVALA ", 8);
      std::memcpy(r.data() + 16, m_product.data(), std::min<std::size_t>(m_product.size(), 16));
      std::memcpy(r.data() + 32, "1.00", 4);
      return;
    }
    case mmc::kGetConfiguration: {
      // An 8-byte header, a 4-byte feature header and 4 bytes per profile. Three profiles make 24
      // bytes, with 20 in the length field, which does not count itself, and 12 in the feature's
      // own length.
      r.assign(12 + 4 * m_profiles.size(), 0);
      Put32(r, 0, static_cast<std::uint32_t>(r.size() - 4));
      // Works without a disc too: the current profile is then 0 and no profile below is marked
      // current.
      Put16(r, 6, medium ? m_disc.profile : 0);
      r[11] = static_cast<std::uint8_t>(4 * m_profiles.size());
      for (std::size_t i = 0; i < m_profiles.size(); ++i) {
        Put16(r, 12 + 4 * i, m_profiles[i]);
        r[14 + 4 * i] = m_profiles[i] == m_disc.profile && medium ? 1 : 0;
      }
      return;
    }
    case mmc::kReadDiscInformation: {
      if (!needMedium()) return;
      r.assign(34, 0);
      // The length field leaves out its own two bytes: 34 - 2.
      Put16(r, 0, 32);
      const int last = static_cast<int>(m_disc.tracks.size());
      const int sessions = m_disc.tracks.empty() ? 1 : m_disc.tracks.back().session;
      // Walks back from the last track to the first of its session. Tracks in sessions 1, 2, 2
      // start at 3 and stop at 2.
      int firstOfLast = last;
      while (firstOfLast > 1 && m_disc.tracks[static_cast<std::size_t>(firstOfLast - 2)].session == sessions) --firstOfLast;
      // Disc status in the low two bits, last session state in the next two, erasable in bit 4: a
      // closed disc gives 0x0E, a closed erasable one 0x1E.
      r[2] = static_cast<std::uint8_t>(m_disc.discStatus | (m_disc.erasable ? 0x10 : 0) |
                                       (m_disc.discStatus == 2 ? 0x0C : 0));
      r[3] = 1;
      r[4] = static_cast<std::uint8_t>(sessions);
      // A disc without tracks still reports track 1.
      r[5] = static_cast<std::uint8_t>(std::max(firstOfLast, 1));
      r[6] = static_cast<std::uint8_t>(std::max(last, 1));
      return;
    }
    case mmc::kReadTrackInformation: {
      if (!needMedium()) return;
      std::uint32_t n = mmc::Be32(cdb + 2);
      // 0xFF asks for the last track. On a disc with no tracks that becomes 0, which the next line
      // refuses.
      if (n == 0xFF) n = static_cast<std::uint32_t>(m_disc.tracks.size());
      if (n == 0 || n > m_disc.tracks.size()) return fail(5, 0x24, 0);
      const SimulatedTrack& t = m_disc.tracks[n - 1];
      r.assign(36, 0);
      Put16(r, 0, 34);
      r[2] = static_cast<std::uint8_t>(n);
      r[3] = static_cast<std::uint8_t>(t.session);
      r[5] = t.data ? 0x04 : 0x00;
      // The blank bit shares the byte with the data mode, so an empty mode 1 track reads 0x41.
      r[6] = static_cast<std::uint8_t>((t.blank ? 0x40 : 0) | t.dataMode);
      Put32(r, 8, t.start);
      Put32(r, 16, t.freeBlocks);
      Put32(r, 24, t.size);
      return;
    }
    case mmc::kReadCapacity: {
      if (!needMedium()) return;
      if (m_disc.blocks == 0) return fail(5, 0x24, 0);
      r.assign(8, 0);
      // READ CAPACITY gives the last block's address, not the count: 1000 blocks report 999. That
      // is why a disc with 0 blocks is refused above.
      Put32(r, 0, m_disc.blocks - 1);
      Put32(r, 4, 2048);
      return;
    }
    case mmc::kReadDvdStructure: {
      if (!needMedium()) return;
      // Profiles below 0x10 are CDs, which have no DVD structure.
      if (m_disc.profile < 0x10) return fail(5, 0x30, 0x02);
      r.assign(2052, 0);
      Put16(r, 0, 2050);
      // The book type takes the high nibble: 10 becomes 0xA0.
      r[4] = static_cast<std::uint8_t>(m_disc.bookType << 4);
      r[5] = static_cast<std::uint8_t>(m_disc.discSize << 4 | 0x02);
      // The layer count is stored less one, from bit 5 up: two layers give 0x21.
      r[6] = static_cast<std::uint8_t>((m_disc.layers - 1) << 5 | 0x01);
      return;
    }
    case mmc::kReadFormatCapacities: {
      if (!needMedium()) return;
      if (m_disc.formatType == 0) return fail(5, 0x20, 0);
      // A 4-byte header and two 8-byte descriptors: the current capacity, then one formattable
      // size. The header counts the 16 bytes after it.
      r.assign(20, 0);
      r[3] = 16;
      Put32(r, 4, m_disc.formatCurrent);
      r[8] = static_cast<std::uint8_t>(m_disc.formatType);
      // Middle byte of a 24-bit block length: 00 08 00 is 2048.
      r[10] = 0x08;
      Put32(r, 12, m_disc.formatLargest);
      r[16] = 0x26 << 2;
      return;
    }
    case mmc::kRead10: {
      if (!needMedium()) return;
      if (!ReadImage(mmc::Be32(cdb + 2), mmc::Be16(cdb + 7), 2048, r)) return fail(5, 0x21, 0);
      return;
    }
    case mmc::kReadCd: {
      if (!needMedium()) return;
      // READ CD carries a 24-bit count where READ(10) has 16 bits, and it returns raw 2352-byte
      // sectors.
      if (!ReadImage(mmc::Be32(cdb + 2), mmc::Be24(cdb + 6), 2352, r)) return fail(5, 0x21, 0);
      return;
    }
    case mmc::kMechanismStatus: {
      r.assign(8, 0);
      r[1] = m_trayOpen ? 0x10 : 0;
      return;
    }
    case mmc::kStartStopUnit:
      // Bit 1 asks for the tray to move and bit 0 picks the way: 0x02 ejects, 0x03 loads. Without
      // bit 1 the command succeeds and changes nothing.
      if (cdb[4] & 0x02) {
        const bool load = (cdb[4] & 0x01) != 0;
        if (!load && !m_trayOpen && m_ejectMs > 0) {
          // The tray takes its time; the drive's lock is not held meanwhile.
          const unsigned ms = m_ejectMs;
          m_mutex.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          // Must be locked again before returning, since the lock object in Execute still counts
          // itself as the owner and will unlock at its end.
          m_mutex.lock();
        }
        m_trayOpen = !load;
      }
      return;
    case mmc::kPreventAllow:
      // Accepted without effect; a later eject still opens the tray.
      return;
    case mmc::kBlank:
      if (!needMedium()) return;
      // The rewritable CD and DVD-RW profiles may be blanked even when the disc's erasable flag is
      // off.
      if (!m_disc.erasable && m_disc.profile != 0x0A && m_disc.profile != 0x13 && m_disc.profile != 0x14) {
        return fail(5, 0x64, 0);
      }
      m_disc.discStatus = 0;
      // One empty track again, with the disc's block count as free room.
      m_disc.tracks = {SimulatedTrack{1, 0, 0, m_disc.blocks, true, true, 1}};
      return;
    case mmc::kFormatUnit:
      if (!needMedium()) return;
      return;
    default:
      return fail(5, 0x20, 0);
  }
}

bool CSimulatedDrive::Execute(const void* holder, const std::uint8_t* cdb, std::size_t cdbLength,
                              MmcDirection direction, std::uint8_t* data, std::size_t length, std::size_t* done,
                              MmcSense* sense) {
  std::unique_lock lock(m_mutex);
  *done = 0;
  *sense = MmcSense{};
  // Recorded before any check, so refused and failed commands show up in the log as well.
  if (m_recording) {
    m_commands.emplace_back(cdb, cdb + cdbLength);
    if (direction == MmcDirection::Out && data) m_dataOut.emplace_back(data, data + length);
  }
  // Commands that move the tray or change the disc are refused to others while someone holds the
  // claim. Reads and queries always pass, and with no holder so do these.
  const bool exclusive = cdb[0] == mmc::kBlank || cdb[0] == mmc::kFormatUnit || cdb[0] == mmc::kStartStopUnit;
  if (exclusive && m_holder != nullptr && m_holder != holder) {
    *sense = MmcSense{2, 0x04, 0x08};
    return false;
  }
  bool ok = true;
  std::vector<std::uint8_t>& reply = m_reply;
  Reply(cdb, sense, &ok, reply);
  if (ok && direction == MmcDirection::In && data) {
    // The smallest of three limits wins: a 36-byte INQUIRY reply, 255 bytes asked for and a cap of
    // 5 copies 5.
    const std::size_t n = std::min({reply.size(), length, m_replyLimit});
    std::memcpy(data, reply.data(), n);
    *done = n;
  } else if (ok && direction == MmcDirection::Out) {
    *done = length;
  }
  return ok;
}

// Hands the drive back so that a caller can create and register it in one expression. The index is
// its place in order of adding, and a node name over the field's size is cut.
std::shared_ptr<CSimulatedDrive> CSimulatedDriveSource::Add(const std::string& node, int letter, int adapter,
                                                            int target, int lun,
                                                            std::shared_ptr<CSimulatedDrive> drive) {
  std::lock_guard lock(m_mutex);
  Entry e;
  std::snprintf(e.info.node, sizeof(e.info.node), "%s", node.c_str());
  e.info.letter = letter;
  e.info.adapter = adapter;
  e.info.target = target;
  e.info.lun = lun;
  e.drive = std::move(drive);
  m_entries.push_back(e);
  return m_entries.back().drive;
}

// Drops the source's references only; a drive with an open transport lives on.
void CSimulatedDriveSource::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

void CSimulatedDriveSource::SetRecorderControl(IUnknown* recorder) {
  std::lock_guard lock(m_mutex);
  // The new reference is taken before the old one is released, so setting the same object again
  // cannot destroy it. Null just clears the slot.
  if (recorder) recorder->AddRef();
  if (m_recorder) m_recorder->Release();
  m_recorder = recorder;
}

CSimulatedDriveSource::~CSimulatedDriveSource() {
  if (m_recorder) m_recorder->Release();
}

int CSimulatedDriveSource::DriveCount() {
  std::lock_guard lock(m_mutex);
  return static_cast<int>(m_entries.size());
}

bool CSimulatedDriveSource::Drive(int index, MmcDriveInfo* info) {
  std::lock_guard lock(m_mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return false;
  *info = m_entries[static_cast<std::size_t>(index)].info;
  return true;
}

IMmcTransport* CSimulatedDriveSource::OpenTransport(int index) {
  std::lock_guard lock(m_mutex);
  if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return nullptr;
  // Ownership passes to the caller, who deletes the transport.
  return m_entries[static_cast<std::size_t>(index)].drive->NewTransport().release();
}

IUnknown* CSimulatedDriveSource::CreateRecorderControl() {
  std::lock_guard lock(m_mutex);
  // The added reference belongs to the caller; the source keeps its own until it is replaced or
  // destroyed.
  if (m_recorder) m_recorder->AddRef();
  return m_recorder;
}
