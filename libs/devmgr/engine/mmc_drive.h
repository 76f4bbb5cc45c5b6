#pragma once
// CMmcDrive: one optical drive as the engine talks to it, over its command
// transport: the command helpers (every reply read only as far as it
// arrived), the claim, and the engine's answers built from MMC replies
// (media status, capabilities, erase, used blocks, format capacities,
// layers, disc kind). Thread-safe: commands of one drive run one at a time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "libs/devmgr/engine/mmc_replies.h"
#include "libs/devmgr/engine/mmc_transport.h"

// The disc kind (UBS_DISC_CD_ROM ... UBS_DISC_DVD_RECORDABLE) of a current
// profile.
std::uint32_t KindOfProfile(unsigned profile);

class CMmcDrive {
 public:
  explicit CMmcDrive(std::unique_ptr<IMmcTransport> transport);

  // Runs a command block; 1 on success, 0 on failure (sense kept). The
  // buffer is zeroed first, so bytes the drive did not send read as 0.
  int Run(const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction, std::uint8_t* data,
          std::size_t length, std::size_t* done = nullptr);
  MmcSense LastSense() const;

  HRESULT Acquire();
  void Release();
  // Another holder has the drive.
  bool InUse();
  void SetTimeout(int seconds);

  bool TestUnitReady();
  std::optional<mmc::Inquiry> Inquiry();
  std::optional<mmc::Configuration> Configuration();
  // The current profile alone (the configuration's header).
  std::optional<unsigned> CurrentProfile();
  std::optional<mmc::DiscInformation> DiscInformation();
  std::optional<mmc::TrackInformation> TrackInformation(int track);
  std::optional<mmc::Capacity> ReadCapacity();
  std::optional<mmc::PhysicalFormat> PhysicalFormat();
  std::optional<mmc::FormatCapacities> FormatCapacities();
  bool ReadBlocks(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size);
  bool ReadRawBlocks(std::uint32_t start, int count, std::uint8_t* buffer, std::size_t size);
  bool LoadEject(bool eject);
  bool PreventRemoval(bool prevent);

  // The engine's answers.
  std::uint32_t Capabilities();
  // UBS_MEDIA_* bits; 0 with E_FAIL when the drive answered nothing usable.
  std::uint32_t MediaStatus(HRESULT* result);
  // 0 when the disc can be overwritten in place (DVD+RW, DVD-RAM,
  // restricted-overwrite DVD-RW), else 1.
  int WriteCheck();
  bool Formattable();
  HRESULT Erase(int mode, int flag);
  HRESULT UsedBlocks(std::uint32_t* used);
  // The same from a disc information already read.
  HRESULT UsedBlocks(const mmc::DiscInformation& info, std::uint32_t* used);
  // Disc kind and file systems (UBS_DISC_*).
  std::uint32_t DiscKind(HRESULT* result);
  int TrackCount();

 private:
  std::unique_ptr<IMmcTransport> m_transport;
  mutable std::mutex m_mutex;
  MmcSense m_sense;
  unsigned m_timeoutMs = 60000;
};
