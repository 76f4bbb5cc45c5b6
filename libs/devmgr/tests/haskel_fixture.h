#pragma once
// haskel.so as an outside program uses it: loaded with dlopen, its exports
// looked up by name. The test program exports CorvalaMmcDriveSource, which
// hands the library the simulated drives of the running test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "idl/haskel.h"
#include "libs/devmgr/testing/simulated_mmc_drive.h"

struct HaskelExports {
  decltype(&ubsInitDevice) InitDevice;
  decltype(&ubsReleaseDevice) ReleaseDevice;
  decltype(&ubsGetTotalDevice) GetTotalDevice;
  decltype(&ubsGetDeviceNum) GetDeviceNum;
  decltype(&ubsGetDeviceCap) GetDeviceCap;
  decltype(&ubsGetDeviceName) GetDeviceName;
  decltype(&ubsGetDeviceAddr) GetDeviceAddr;
  decltype(&ubsGetDriveLetter) GetDriveLetter;
  decltype(&ubsGetDeviceIndex) GetDeviceIndex;
  decltype(&ubsGetDiscInfo) GetDiscInfo;
  decltype(&ubsGetDiscInfoEx) GetDiscInfoEx;
  decltype(&ubsGetDiscInfoWithBookType) GetDiscInfoWithBookType;
  decltype(&ubsGetInfo) GetInfo;
  decltype(&ubsGetDiscSpaceInfo) GetDiscSpaceInfo;
  decltype(&ubsEraseDisc) EraseDisc;
  decltype(&ubsEject) Eject;
  decltype(&ubsAutoEject) AutoEject;
  decltype(&ubsWaitForReady) WaitForReady;
  decltype(&ubsIsDeviceBusy) IsDeviceBusy;
  decltype(&ubsMountUDF) MountUDF;
  decltype(&ubsGetDeviceInterface) GetDeviceInterface;
  decltype(&ubsGetDeviceClient) GetDeviceClient;
  decltype(&ubsInitVRControl) InitVRControl;
  decltype(&ubsReleaseVRControl) ReleaseVRControl;
  decltype(&ubsShowEngineAboutBox) ShowEngineAboutBox;
  decltype(&ubsGetEngineDllPath) GetEngineDllPath;
  decltype(&ubsDisableQXVUDF) DisableQXVUDF;
  decltype(&ubsEnableQXVUDF) EnableQXVUDF;
  decltype(&ubsGetQXVUDFStatus) GetQXVUDFStatus;
  decltype(&ubsIsQXVUDEnable) IsQXVUDEnable;
};

// The library, loaded once per process; null with a test failure when it
// cannot be loaded or lacks an export.
const HaskelExports* Haskel();
void* HaskelHandle();

// The drives the library sees.
CSimulatedDriveSource& SimulatedDrives();
// Without the simulated drives the library reads the system's.
void UseSystemDrives(bool system);

// A small ISO 9660 image made by genisoimage (once per process) and its
// volume size as isoinfo -d reports it.
struct TestImage {
  std::string path;
  std::uint32_t blocks = 0;
};
const TestImage& SmallIsoImage();
// The same content as an ISO 9660 and UDF bridge image (genisoimage -udf).
const TestImage& SmallUdfImage();

// Each test starts with no drives and no device table.
class HaskelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::shared_ptr<CSimulatedDrive> AddDrive(const std::string& node, int letter, std::vector<std::uint16_t> profiles,
                                            const std::string& product = "SIM WRITER");
  const HaskelExports* h = nullptr;
};

// Profile lists of the simulated drives.
inline std::vector<std::uint16_t> CdRomReaderProfiles() { return {0x08}; }
inline std::vector<std::uint16_t> DvdWriterProfiles() {
  return {0x08, 0x09, 0x0A, 0x10, 0x11, 0x13, 0x14, 0x1A, 0x1B, 0x2B};
}
inline std::vector<std::uint16_t> DvdRamProfiles() { return {0x08, 0x10, 0x12}; }
