/*
 * Takes a drive through libisoburn, reads what its disc holds into BurnDiscFacts and gives the
 * drive back. CBurnDriveHandle acquires in its constructor and releases in its destructor, both
 * under the table lock; ReadBurnDiscFacts takes no lock and needs a drive that stays acquired
 * while it runs.
 */
#include "components/burnengine/burn_drive_access.h"

#include "components/burnengine/burn_libraries.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "components/burnengine/data_disc_plan.h"

std::mutex& BurnDriveTableLock() {
  static std::mutex lock;
  return lock;
}

void WaitForBurnThreads(const CStartedThreads& threads) {
  // The wait gives up after 30 seconds with a message on stderr, and the caller goes on either
  // way.
  if (!threads.WaitEnded(std::chrono::seconds(30))) {
    std::fprintf(stderr, "burn engine: a thread started with the write still runs after 30 s\n");
  }
}

CBurnDriveHandle::CBurnDriveHandle(const std::string& address, int flags) {
  EnsureBurnLibraries();
  // The library takes a writable character buffer, so it gets a copy of the address.
  std::string copy = address;
  std::lock_guard<std::mutex> table(BurnDriveTableLock());
  if (isoburn_drive_aquire(&m_infos, copy.data(), flags) == 1 && m_infos != nullptr) {
    m_drive = m_infos[0].drive;
  } else {
    m_infos = nullptr;
  }
}

CBurnDriveHandle::~CBurnDriveHandle() {
  std::lock_guard<std::mutex> table(BurnDriveTableLock());
  // The drive is released before the info array it was taken from is freed.
  if (m_drive != nullptr) isoburn_drive_release(m_drive, 0);
  if (m_infos != nullptr) burn_drive_info_free(m_infos);
}

std::string CBurnDriveHandle::Vendor() const { return m_infos ? std::string(m_infos[0].vendor) : std::string(); }
std::string CBurnDriveHandle::Product() const { return m_infos ? std::string(m_infos[0].product) : std::string(); }

std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t index = 0; index < size; ++index) {
    hash ^= data[index];
    hash *= 16777619u;
  }
  return hash;
}

BurnDiscFacts ReadBurnDiscFacts(burn_drive* drive) {
  BurnDiscFacts facts;
  const enum burn_disc_status status = isoburn_disc_get_status(drive);
  if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNSUITABLE) return facts;
  facts.present = true;
  char name[80] = {};
  burn_disc_get_profile(drive, &facts.profile, name);
  facts.state = status == BURN_DISC_BLANK ? 0 : status == BURN_DISC_APPENDABLE ? 1 : 2;
  // A blank disc has a profile but no sessions to list, so the rest stays zero.
  if (facts.state == 0) return facts;

  struct isoburn_toc_disc* toc = isoburn_toc_drive_get_disc(drive);
  if (toc != nullptr) {
    facts.usedSectors = std::max(0, isoburn_toc_disc_get_sectors(toc));
    int sessionCount = 0;
    struct isoburn_toc_session** sessions = isoburn_toc_disc_get_sessions(toc, &sessionCount);
    int number = 1;
    for (int session = 0; session < sessionCount; ++session) {
      int trackCount = 0;
      struct isoburn_toc_track** tracks = isoburn_toc_session_get_tracks(sessions[session], &trackCount);
      for (int track = 0; track < trackCount && facts.tracks.size() < kTallyraMaxTracks; ++track) {
        TallyraTrackRecord record{};
        struct burn_toc_entry entry{};
        isoburn_toc_track_get_entry(tracks[track], &entry);
        int start = 0;
        int blocks = 0;
        char volume[33] = {};
        // Media without real sessions, such as overwritable ones, have them emulated by
        // libisoburn, which then gives start and size itself; otherwise the TOC entry's values
        // count, if its extension bit marks them valid.
        if (isoburn_toc_track_get_emul(tracks[track], &start, &blocks, volume, 0) == 1) {
          record.start = start;
          record.sectors = blocks;
        } else if ((entry.extensions_valid & 1) != 0) {
          record.start = entry.start_lba;
          record.sectors = entry.track_blocks;
        }
        record.session = session + 1;
        record.mode = (entry.control & 4) != 0 ? 1 : 0;
        if ((entry.extensions_valid & 1) == 0) record.mode = 1;  // emulated sessions hold data
        // Numbers run on across sessions: two tracks in the first session make the second
        // session's first track number 3.
        record.number = number++;
        facts.tracks.push_back(record);
      }
    }
    isoburn_toc_disc_free(toc);
  }
  int msc1 = 0;
  if (isoburn_disc_get_msc1(drive, &msc1) == 1) {
    std::vector<char> pvd(2048);
    off_t count = 0;
    // The primary volume descriptor is the 17th block of a session: for a session at 1000, block
    // 1016 is read, at byte 2080768. A failed or short read leaves the hash 0.
    if (burn_read_data(drive, (static_cast<off_t>(msc1) + 16) * 2048, pvd.data(), 2048, &count, 2) > 0 &&
        count == 2048) {
      facts.pvdHash = static_cast<std::int32_t>(Fnv1a(reinterpret_cast<const std::uint8_t*>(pvd.data()), 2048));
    }
  }
  return facts;
}
