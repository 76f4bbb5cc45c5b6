#pragma once
// Simulated optical drives for the device library's tests and benchmark:
// an MMC responder per drive (its profiles, the disc's status and tracks,
// the tray, sense, a backing disc image for READ(10) and READ CD), every
// command block recorded, and a drive source handing the drives to the
// engine.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/devmgr/engine/mmc_transport.h"

struct SimulatedTrack {
  int session = 1;
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint32_t freeBlocks = 0;
  bool blank = false;     // the invisible track of an open disc
  bool data = true;
  std::uint8_t dataMode = 1;  // 1 mode 1, 2 mode 2 (read raw)
};

struct SimulatedDisc {
  std::uint16_t profile = 0;  // 0: no medium
  int discStatus = 2;         // 0 blank, 1 appendable, 2 complete
  bool erasable = false;
  std::vector<SimulatedTrack> tracks;
  std::string image;          // backing image of the sectors
  std::uint32_t blocks = 0;   // READ CAPACITY's count
  int layers = 1;
  std::uint8_t bookType = 0;
  std::uint8_t discSize = 0;  // 0: 120 mm, 1: 80 mm
  std::uint32_t formatCurrent = 0;
  int formatType = 0;         // 1 unformatted, 2 formatted
  std::uint32_t formatLargest = 0;
};

// Discs of the tests, each over `image` where it has data.
SimulatedDisc BlankCdR();
SimulatedDisc ClosedCdR(const std::string& image, std::uint32_t blocks);
SimulatedDisc CdRom(const std::string& image, std::uint32_t blocks);
SimulatedDisc AppendableDvdPlusR(const std::string& image, std::uint32_t blocks);
SimulatedDisc ErasableDvdRw(const std::string& image, std::uint32_t blocks);
SimulatedDisc DvdPlusRDualLayer(const std::string& image, std::uint32_t blocks);
SimulatedDisc FormattedDvdRam(const std::string& image, std::uint32_t blocks);
SimulatedDisc FormattedDvdPlusRw(const std::string& image, std::uint32_t blocks);

class CSimulatedDrive : public std::enable_shared_from_this<CSimulatedDrive> {
 public:
  CSimulatedDrive(std::vector<std::uint16_t> profiles, std::string product);
  ~CSimulatedDrive();

  // The drive's state; changed by tests between calls.
  void Insert(SimulatedDisc disc);
  void SetTrayOpen(bool open);
  bool TrayOpen() const;
  // TEST UNIT READY answers "becoming ready" this many more times.
  void SetBecomingReady(int commands);
  // How long an eject of a closed tray takes.
  void SetEjectMilliseconds(unsigned ms);
  // Another program's exclusive open.
  void HoldElsewhere(bool held);
  // Commands of this operation code fail (illegal request), as on drives
  // that lack them.
  void Refuse(std::uint8_t opcode);
  // Every reply is cut after this many bytes (a short transfer).
  void CutReplies(std::size_t bytes);

  // Command blocks are recorded unless switched off (the benchmark).
  void SetRecording(bool on);
  std::vector<std::vector<std::uint8_t>> Commands() const;
  std::vector<std::vector<std::uint8_t>> DataOut() const;
  void ClearCommands();
  // Command blocks of one operation code.
  std::vector<std::vector<std::uint8_t>> CommandsOf(std::uint8_t opcode) const;

  std::unique_ptr<IMmcTransport> NewTransport();

  bool Execute(const void* holder, const std::uint8_t* cdb, std::size_t cdbLength, MmcDirection direction,
               std::uint8_t* data, std::size_t length, std::size_t* done, MmcSense* sense);
  HRESULT Claim(const void* holder);
  void GiveBack(const void* holder);

 private:
  void Reply(const std::uint8_t* cdb, MmcSense* sense, bool* ok, std::vector<std::uint8_t>& reply);
  bool ReadImage(std::uint32_t lba, std::uint32_t count, std::size_t sectorSize, std::vector<std::uint8_t>& out);

  mutable std::mutex m_mutex;
  std::vector<std::uint16_t> m_profiles;
  std::string m_product;
  SimulatedDisc m_disc;
  bool m_trayOpen = false;
  int m_becomingReady = 0;
  unsigned m_ejectMs = 0;
  bool m_heldElsewhere = false;
  std::vector<std::uint8_t> m_refused;
  std::size_t m_replyLimit = SIZE_MAX;
  bool m_recording = true;
  std::vector<std::uint8_t> m_reply;  // kept between commands for its capacity
  int m_imageFd = -1;
  const void* m_holder = nullptr;
  int m_claims = 0;
  std::vector<std::vector<std::uint8_t>> m_commands;
  std::vector<std::vector<std::uint8_t>> m_dataOut;
};

class CSimulatedDriveSource final : public IMmcDriveSource {
 public:
  // A drive under `letter` (0: none) at the given address.
  std::shared_ptr<CSimulatedDrive> Add(const std::string& node, int letter, int adapter, int target, int lun,
                                       std::shared_ptr<CSimulatedDrive> drive);
  void Clear();
  // The recorder control the engine creates (a reference is kept).
  void SetRecorderControl(IUnknown* recorder);

  int DriveCount() override;
  bool Drive(int index, MmcDriveInfo* info) override;
  IMmcTransport* OpenTransport(int index) override;
  IUnknown* CreateRecorderControl() override;
  ~CSimulatedDriveSource() override;

 private:
  struct Entry {
    MmcDriveInfo info;
    std::shared_ptr<CSimulatedDrive> drive;
  };
  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  IUnknown* m_recorder = nullptr;
};
