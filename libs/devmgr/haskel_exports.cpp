// The C exports of haskel.so over the process's device manager.
#pragma GCC visibility push(default)
#include "idl/haskel.h"
#pragma GCC visibility pop

#include <chrono>
#include <cstdio>
#include <thread>

#include "libs/devmgr/device_manager.h"
#include "libs/devmgr/udf_driver_control.h"

namespace {

// The process-wide manager behind these exports. It is fetched anew on each call, so no export
// here keeps a pointer to it or a drive state of its own.
CDeviceManager& Manager() { return CDeviceManager::Instance(); }

// Ties the UDF control to the real system: a blocking sleep, trace lines on stderr, and ejects
// sent back through the same device manager that ubsEject uses. The callbacks capture nothing, so
// they stay valid however long the hooks are kept.
CUdfDriverControl::Hooks SystemUdfHooks(IUdfDriverChannel* channel) {
  CUdfDriverControl::Hooks hooks;
  // A borrowed pointer: whoever calls this must keep the channel alive for as long as the control
  // uses the hooks.
  hooks.channel = channel;
  hooks.sleep = [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  hooks.trace = [](const char* line) { std::fputs(line, stderr); };
  hooks.eject = [](int letter, int mode) { return Manager().Eject(letter, mode); };
  return hooks;
}

}  // namespace

HRESULT ubsInitDevice() { return Manager().InitDevice(); }
void ubsReleaseDevice() { Manager().ReleaseDevice(); }
int ubsGetTotalDevice() { return Manager().TotalDevice(); }
int ubsGetDeviceNum(unsigned kind) { return Manager().DeviceNum(kind); }
std::uint32_t ubsGetDeviceCap(int index) { return Manager().DeviceCap(index); }
BOOL ubsGetDeviceName(int index, char* buffer, int size) { return Manager().DeviceName(index, buffer, size); }
BOOL ubsGetDeviceAddr(int index, int* adapter, int* target, int* lun, int* reserved) {
  return Manager().DeviceAddr(index, adapter, target, lun, reserved);
}
int ubsGetDriveLetter(int index) { return Manager().DriveLetter(index); }
int ubsGetDeviceIndex(int letter) { return Manager().DeviceIndex(letter); }
// Folds the HRESULT away: 0 comes back both when the query fails and when it succeeds with no flag
// set. A caller that must tell the two apart needs ubsGetDiscInfoEx.
int ubsGetDiscInfo(int index) {
  int flags = 0;
  return SUCCEEDED(Manager().DiscInfoEx(index, &flags)) ? flags : 0;
}
HRESULT ubsGetDiscInfoEx(int index, int* flags) { return Manager().DiscInfoEx(index, flags); }
HRESULT ubsGetDiscInfoWithBookType(int index, int* flags, int* bookType) {
  return Manager().DiscInfoWithBookType(index, flags, bookType);
}
HRESULT ubsGetInfo(int index, ubsDiscInfoRecord* out) { return Manager().Info(index, out); }
// The exact error is lost here; any success code, S_OK or S_FALSE alike, becomes TRUE.
BOOL ubsGetDiscSpaceInfo(int index, int* capacity, int* freeBlocks, int* used, int* blockSize) {
  return SUCCEEDED(Manager().DiscSpaceInfo(index, capacity, freeBlocks, used, blockSize)) ? TRUE : FALSE;
}
HRESULT ubsEraseDisc(int letter, int mode, int flag) { return Manager().EraseDisc(letter, mode, flag); }
HRESULT ubsEject(int letter, int mode) { return Manager().Eject(letter, mode); }
// The same eject as ubsEject, with the mode fixed at 2.
HRESULT ubsAutoEject(int letter) { return Manager().Eject(letter, 2); }
bool ubsWaitForReady(int letter, int seconds, bool ignoreEmpty) {
  return Manager().WaitForReady(letter, seconds, ignoreEmpty);
}
BOOL ubsIsDeviceBusy(int letter) { return Manager().IsDeviceBusy(letter); }
HRESULT ubsMountUDF(int letter, bool second) { return Manager().MountUdf(letter, second); }
HRESULT ubsGetDeviceInterface(int letter, IUnknown** device) { return Manager().DeviceInterface(letter, device); }
HRESULT ubsGetDeviceClient(int letter, IUnknown** client) { return Manager().DeviceClient(letter, client); }
HRESULT ubsInitVRControl() { return Manager().InitVrControl(); }
void ubsReleaseVRControl() { Manager().ReleaseVrControl(); }
HRESULT ubsShowEngineAboutBox(HWND parent) { return Manager().ShowEngineAboutBox(parent); }
// Goes to a static method, so this one works without creating the manager instance.
HRESULT ubsGetEngineDllPath(const GUID* clsid, char* out) { return CDeviceManager::EngineDllPath(clsid, out); }

// This and the three exports below build a fresh channel and a temporary control per call, so
// nothing is carried over between calls. The channel is a named local because the control borrows
// it: the temporary control dies at the end of the return statement, before the channel does.
BOOL ubsDisableQXVUDF(int letter) {
  const auto channel = CreateSystemUdfChannel();
  return CUdfDriverControl(SystemUdfHooks(channel.get())).Disable(letter);
}
BOOL ubsEnableQXVUDF(int letter) {
  const auto channel = CreateSystemUdfChannel();
  return CUdfDriverControl(SystemUdfHooks(channel.get())).Enable(letter);
}
int ubsGetQXVUDFStatus(int letter) {
  const auto channel = CreateSystemUdfChannel();
  return CUdfDriverControl(SystemUdfHooks(channel.get())).Status(letter);
}
bool ubsIsQXVUDEnable(int letter) {
  const auto channel = CreateSystemUdfChannel();
  return CUdfDriverControl(SystemUdfHooks(channel.get())).IsEnabled(letter);
}
