#pragma once
// What the application shell and the library browser use of the disc
// burning side: the recorders and the disc in each (IBurnDeviceManager),
// the disc project of the running disc task (IBurnProject), the burn
// manager window's two calls (IBurnManagerView) and the burning-in-progress
// flag, all reached through IBurnServices. The burn manager implements it;
// until it exists the program runs on CTableBurnServices
// (table_burn_services.h) with the image recorder alone.
//
// Plain C++; UI thread only.

#include <cstdint>
#include <string>

// Media type bits of a recorder's writable mask and of a disc record.
inline constexpr std::uint32_t kMediaCdRom = 0x1;
inline constexpr std::uint32_t kMediaCdR = 0x2;
inline constexpr std::uint32_t kMediaCdRw = 0x4;
inline constexpr std::uint32_t kMediaDvdRom = 0x8;
inline constexpr std::uint32_t kMediaDvdR = 0x10;
inline constexpr std::uint32_t kMediaDvdRw = 0x20;
inline constexpr std::uint32_t kMediaDvdPlusRw = 0x40;
inline constexpr std::uint32_t kMediaDvdRam = 0x80;
inline constexpr std::uint32_t kMediaDvdPlusR = 0x100;
inline constexpr std::uint32_t kMediaBdRom = 0x1000;
inline constexpr std::uint32_t kMediaBdR = 0x2000;
inline constexpr std::uint32_t kMediaBdRw = 0x4000;
inline constexpr std::uint32_t kMediaHdDvdRom = 0x8000;
inline constexpr std::uint32_t kMediaHdDvdR = 0x10000;
inline constexpr std::uint32_t kMediaHdDvdRw = 0x20000;

// Kinds of a disc project.
inline constexpr int kBurnKindAudioCd = 2;
inline constexpr int kBurnKindMp3 = 3;
inline constexpr int kBurnKindWma = 4;
inline constexpr int kBurnKindMixedMode = 5;
inline constexpr int kBurnKindEnhancedCd = 6;
inline constexpr int kBurnKindBootable = 7;
inline constexpr int kBurnKindData = 130;
inline constexpr int kBurnKindMpv = 256;
inline constexpr int kBurnKindHighMat = 257;

// The image recorder (writes disc image files) is recorder 0.
inline constexpr int kImageRecorder = 0;

// CD media: CD-ROM, CD-R, CD-RW.
bool IsCdMedia(std::uint32_t mediaType);
// BD-ROM, BD-R, BD-RW.
bool IsBluRayMedia(std::uint32_t mediaType);
// No disc, CD-ROM, DVD-ROM, BD-ROM, HD DVD-ROM.
bool IsReadOnlyMedia(std::uint32_t mediaType);
// CD-RW, DVD-RW, DVD+RW, DVD-RAM, DVD-RAM protection, BD-RW, HD DVD-RW.
bool IsRewritableMedia(std::uint32_t mediaType);
// A mask with any DVD, Blu-ray or HD DVD class bit (0x36FF0).
bool IsDvdClassMedia(std::uint32_t mediaTypeOrMask);
// The medium class of the engine's speed query: 1 DVD-ROM/-RW, 2 DVD+RW/+R,
// 3 DVD-R, 4 DVD-RAM, 5 Blu-ray, 6 HD DVD, 0 everything else (CDs).
int GetMediaSpeedClass(std::uint32_t mediaType);

struct RecorderInfo {
  char driveLetter = 0;              // 0: none
  std::uint32_t writableMask = 0;    // media type bits it writes
  bool discPresent = false;
  std::string vendor;
  std::string model;
};

// Disc states.
enum BurnDiscState : int {
  kDiscBlank = 0,
  kDiscIncomplete = 1,
  kDiscComplete = 2,
  kDiscRandom = 3,
  kDiscUnreadable = 4,
};

struct DiscInfo {
  std::uint32_t mediaType = 0;        // one media type bit
  std::uint32_t usedSectors = 0;
  std::uint32_t capacitySectors = 0;  // 2048-byte sectors
  int layerCount = 1;
  int state = kDiscBlank;
};

class IBurnDeviceManager {
 public:
  virtual ~IBurnDeviceManager() = default;
  // Asks the burning engine for the recorders again.
  virtual void EnumRecorders() = 0;
  virtual int GetRecorderCount() const = 0;
  // False when the record cannot be read (index out of range included).
  virtual bool GetRecorderInfo(int index, RecorderInfo* info) const = 0;
  virtual bool IsWriter(int index) const = 0;
  virtual bool HasDriveLetter(int index) const = 0;
  // 1 when the index is valid and not the current one (it becomes current).
  virtual int SelectRecorder(int index) = 0;
  virtual int GetCurrentRecorder() const = 0;
  // False without a readable disc.
  virtual bool GetDiscInfo(int index, DiscInfo* info) const = 0;
  virtual bool IsDvdWriter(int index) const = 0;
  virtual bool IsDoubleLayerWriter(int index) const = 0;
  // Refreshes the disc information of every recorder: 1 when at least one
  // was refreshed, else 0.
  virtual int RefreshAll() = 0;
  // Opens the current recorder's tray (nothing for the image recorder).
  virtual void EjectDisc(bool open) = 0;
};

class IBurnProject {
 public:
  virtual ~IBurnProject() = default;
  virtual int GetKind() const = 0;
  // 2048-byte sectors; CD frames (1/75 s) for the audio kinds.
  virtual std::int64_t GetSizeInSectors() const = 0;
  // Non-zero when the project continues an imported session.
  virtual int GetImportedSession() const = 0;
  // Negative when the project has nothing to write.
  virtual int CheckContent() const = 0;
  // The number of discs of `capacityMb` a data project needs; `freeMb`
  // comes in as the free amount and may be changed.
  virtual int SplitAcrossDiscs(std::uint32_t capacityMb, float* freeMb) = 0;
  virtual void SetDiscCapacity(std::uint32_t capacityMb) = 0;
};

class IBurnManagerView {
 public:
  virtual ~IBurnManagerView() = default;
  // 1 when a write page opens, 0 when it closes.
  virtual void ShowViews(int flag) = 0;
  // Re-reads the disc after a recorder change in a data task.
  virtual void RefreshDisc() = 0;
};

class IBurnServices {
 public:
  virtual ~IBurnServices() = default;
  virtual IBurnDeviceManager& GetDeviceManager() = 0;
  // The project of the running disc task; null when there is none.
  virtual IBurnProject* GetProject() = 0;
  // The burn manager window; null while it does not exist.
  virtual IBurnManagerView* GetManagerView() = 0;
  // Set while a burn runs.
  virtual bool IsBurningInProgress() const = 0;
};
