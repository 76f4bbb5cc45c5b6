#pragma once
// CBurnDeviceManager: the recorder table (up to 24, index 0 the image
// recorder), the disc record and track table of each recorder, and the one
// reference to the burning engine. Every recorder, disc, tray and erase
// operation of the program goes through it. It is the burn services'
// device manager (IBurnDeviceManager).
//
// Plain C++; UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "burning/burn_services.h"
#include "components/burnengine/tallyra.h"

using RecorderRecord = TallyraRecorderRecord;
using DiscRecord = TallyraDiscRecord;
using TrackRecord = TallyraTrackRecord;

inline constexpr int kMaxRecorders = 24;
inline constexpr int kMaxTracks = 99;
inline constexpr std::int32_t kNoDiscState = 255;
inline constexpr HRESULT kEraseNotReady = static_cast<HRESULT>(0x80042332);

// Volume broadcast events.
inline constexpr std::uint32_t kDeviceRemovePending = 0x8003;
inline constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;
inline constexpr std::uint16_t kVolumeFlagMedia = 0x1;

// A recorder as lists show it: "%c: %s %s" with the drive letter, the text
// at 49 and the text at 32, each read within its field.
std::string RecorderListText(const RecorderRecord& record);

class CBurnDeviceManager : public IBurnDeviceManager {
 public:
  // Makes the engine (default: by class id through the activation library).
  using EngineFactory = std::function<HRESULT(ITallyra** engine)>;
  // Tells the system a volume goes (event, unit mask, flags).
  using VolumeBroadcast = std::function<void(std::uint32_t event, std::uint32_t unitMask, std::uint16_t flags)>;

  CBurnDeviceManager();
  ~CBurnDeviceManager() override;
  CBurnDeviceManager(const CBurnDeviceManager&) = delete;
  CBurnDeviceManager& operator=(const CBurnDeviceManager&) = delete;

  void SetEngineFactory(EngineFactory factory) { m_factory = std::move(factory); }
  void SetVolumeBroadcast(VolumeBroadcast broadcast) { m_broadcast = std::move(broadcast); }

  // The engine with an added reference; E_POINTER for a null out.
  HRESULT GetEngine(ITallyra** engine);
  HRESULT EnumRecorders(int requireLetters);
  HRESULT RefreshDiscInfo(int index);
  // 1 when the disc of at least one recorder was refreshed, else 0.
  int RefreshAll() override;
  int GetRecorderCount() const override { return m_count; }
  int GetCurrentRecorder() const override { return m_current; }
  int SelectRecorder(int index) override;
  int GetRecorderInfo(int index, RecorderRecord* record) const;
  int GetDiscInfo(int index, DiscRecord* record) const;
  int GetTrackInfo(int index, int track, TrackRecord* record) const;
  std::uint32_t GetCurrentDriveLetter() const;
  bool IsWriter(int index) const override;
  bool IsDvdWriter(int index) const override;
  bool IsDoubleLayerWriter(int index) const override;
  bool IsBluRayDrive(int index) const;
  bool HasDriveLetter(int index) const override;
  int CheckDvdMedia(std::uint32_t medium) const;
  HRESULT EjectDisc(int open);
  HRESULT EraseDisc(int full);
  void SetLastDiscInfo(const DiscRecord& record) { m_lastDisc = record; }
  int IsSameDisc();

  // ---- IBurnDeviceManager --------------------------------------------------------------
  void EnumRecorders() override { EnumRecorders(0); }
  bool GetRecorderInfo(int index, RecorderInfo* info) const override;
  bool GetDiscInfo(int index, DiscInfo* info) const override;
  void EjectDisc(bool open) override { EjectDisc(open ? 1 : 0); }

 private:
  HRESULT CreateEngine();
  void Broadcast(std::uint32_t event) const;

  std::array<RecorderRecord, kMaxRecorders> m_recorders{};
  std::array<DiscRecord, kMaxRecorders> m_discs{};
  std::array<std::array<TrackRecord, kMaxTracks>, kMaxRecorders> m_tracks{};
  int m_current = 0;
  int m_count = 0;
  DiscRecord m_lastDisc{};
  bool m_engineInitialised = false;
  ITallyra* m_engine = nullptr;
  EngineFactory m_factory;
  VolumeBroadcast m_broadcast;
};
