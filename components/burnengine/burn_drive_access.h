#pragma once
// A libburn drive held through libisoburn for one operation, and what the
// engine reads of its disc: medium, state, sessions and tracks, and the
// fingerprint of the last session's primary volume descriptor.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "components/burnengine/tallyra.h"
#include "platform/win/started_threads.h"

namespace burn {
struct burn_drive;
struct burn_drive_info;
}

// libburn keeps its drives in one table without a lock of its own: a drive
// taken on one thread may be given the slot another thread is freeing, or
// the same free slot as a drive taken at the same moment, and a write then
// finds its drive's buffer gone. Every taking, scan and release of a drive
// in this process holds this lock (never while a drive is written).
std::mutex& BurnDriveTableLock();

// libburn writes and erases on a detached thread of its own and reports the
// drive idle while re-reading the medium, before that thread has put back
// the drive's transfer buffer: a session's activation (which writes through
// that buffer) or the drive's release meanwhile races it, and the write
// crashed or lost its head. `threads` noted the threads the start of the
// operation made; this waits for them to end (bounded: a thread some other
// part of the process started at that moment is not waited for long).
void WaitForBurnThreads(const CStartedThreads& threads);

class CBurnDriveHandle {
 public:
  // Acquires the drive at a libburn address ("/dev/sr0", "stdio:/path").
  CBurnDriveHandle(const std::string& address, int flags = 0);
  ~CBurnDriveHandle();
  CBurnDriveHandle(const CBurnDriveHandle&) = delete;
  CBurnDriveHandle& operator=(const CBurnDriveHandle&) = delete;

  bool Ok() const { return m_drive != nullptr; }
  burn::burn_drive* Drive() const { return m_drive; }
  // Vendor and product as libburn names the drive.
  std::string Vendor() const;
  std::string Product() const;

 private:
  burn::burn_drive_info* m_infos = nullptr;
  burn::burn_drive* m_drive = nullptr;
};

struct BurnDiscFacts {
  bool present = false;   // a disc is in the drive
  int profile = 0;        // MMC profile
  int state = 0;          // 0 blank, 1 appendable, 2 full
  std::int32_t usedSectors = 0;
  std::int32_t freeSectors = 0;
  std::int32_t pvdHash = 0;
  std::vector<TallyraTrackRecord> tracks;
};

// Reads what the engine reports of the disc in an acquired drive.
BurnDiscFacts ReadBurnDiscFacts(burn::burn_drive* drive);
// FNV-1a (32-bit) of bytes.
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size);
