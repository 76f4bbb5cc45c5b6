#pragma once
// CDeviceManager: the one device table of the process over the burning
// engine, and the bodies of the library's ubs exports (idl/haskel.h).
// Table reads and rebuilds take one process-wide lock, so a rebuild never
// frees the table under a reader; engine objects are reference counted
// and live on outside it while a long call (a wait, an eject) runs.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "idl/haskel.h"
#include "libs/devmgr/engine/engine_interfaces.h"
#include "platform/com/com_ptr.h"

class CDeviceManager {
 public:
  static CDeviceManager& Instance();
  CDeviceManager();
  ~CDeviceManager();
  CDeviceManager(const CDeviceManager&) = delete;
  CDeviceManager& operator=(const CDeviceManager&) = delete;

  HRESULT InitDevice();
  void ReleaseDevice();
  int TotalDevice();
  int DeviceNum(unsigned kind);
  std::uint32_t DeviceCap(int index);
  BOOL DeviceName(int index, char* buffer, int size);
  BOOL DeviceAddr(int index, int* adapter, int* target, int* lun, int* reserved);
  int DriveLetter(int index);
  int DeviceIndex(int letter);

  HRESULT DiscInfoEx(int index, int* flags);
  HRESULT DiscInfoWithBookType(int index, int* flags, int* bookType);
  HRESULT Info(int index, ubsDiscInfoRecord* out);
  HRESULT DiscSpaceInfo(int index, int* capacity, int* freeBlocks, int* used, int* blockSize);

  HRESULT EraseDisc(int letter, int mode, int flag);
  HRESULT Eject(int letter, int mode);
  bool WaitForReady(int letter, int seconds, bool ignoreEmpty);
  BOOL IsDeviceBusy(int letter);
  HRESULT MountUdf(int letter, bool second);
  HRESULT DeviceInterface(int letter, IUnknown** device);
  HRESULT DeviceClient(int letter, IUnknown** client);
  HRESULT InitVrControl();
  void ReleaseVrControl();
  HRESULT ShowEngineAboutBox(HWND parent);
  static HRESULT EngineDllPath(const GUID* clsid, char* out);

  // The pump of one waiting window message during ubsWaitForReady (false
  // when the program is quitting); by default the program's exported
  // CorvalaHostPumpMessage, none when it exports none.
  void SetMessagePump(std::function<bool()> pump);

 private:
  HRESULT DeviceByIndex(int index, IUbsDevice** device);
  HRESULT DeviceByLetter(int letter, IUbsDevice** device);
  HRESULT DiscType(IUbsDevice* device, int* type);
  HRESULT IsoUsedBlocks(IUbsDevice* device, std::uint32_t* used, int* blockSize);
  bool PumpOne();
  void ReleaseLocked();

  std::recursive_mutex m_mutex;
  CComPtr<IUbsDeviceList> m_list;
  CComPtr<IUbsRecorderControl> m_recorder;
  int m_count = 0;
  std::vector<ubsDeviceRecord> m_table;
  std::array<int, 12> m_counters{};
  std::function<bool()> m_pump;
  bool m_pumpSet = false;
};
