/*
 * Loads haskel.so, resolves its exports into one table, and supplies the simulated drives and disc
 * images the tests run on. Control also runs backwards: the library asks the test program's
 * CorvalaMmcDriveSource for its drives, and that answers from g_source and g_system.
 * SimulatedDrives must have run once before that call, since it sets g_source; SetUp does so
 * before it loads the library. Handle, export table and images are function statics that last for
 * the process, while drives and the library's device table are cleared around each test.
 */
#include "libs/devmgr/tests/haskel_fixture.h"

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "testing/build_paths.h"
#include "testing/test_support.h"

namespace {

CSimulatedDriveSource* g_source = nullptr;
bool g_system = false;

// A missing export is a non-fatal failure, so one run reports the other missing names too; its
// pointer stays null.
template <class F>
void Bind(void* handle, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (!out) ADD_FAILURE() << "haskel.so lacks " << name;
}

std::string Capture(const std::string& command) { return corvala::testing::CommandOutput(command); }

}  // namespace

// The unmangled name and default visibility let the library find this function by symbol lookup. A
// null result sends it to the system's drives.
extern "C" __attribute__((visibility("default"))) IMmcDriveSource* CorvalaMmcDriveSource() {
  return g_system ? nullptr : g_source;
}

void UseSystemDrives(bool system) { g_system = system; }

CSimulatedDriveSource& SimulatedDrives() {
  static CSimulatedDriveSource source;
  g_source = &source;
  return source;
}

void* HaskelHandle() {
  static void* handle = dlopen(HASKEL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

const HaskelExports* Haskel() {
  static const std::unique_ptr<HaskelExports> exports = [] {
    void* handle = HaskelHandle();
    if (!handle) {
      // dlerror describes the latest failed call, so it is read right after the load, before
      // another dl function can replace its text.
      ADD_FAILURE() << "cannot load haskel.so: " << dlerror();
      return std::unique_ptr<HaskelExports>();
    }
    auto e = std::make_unique<HaskelExports>();
    Bind(handle, "ubsInitDevice", e->InitDevice);
    Bind(handle, "ubsReleaseDevice", e->ReleaseDevice);
    Bind(handle, "ubsGetTotalDevice", e->GetTotalDevice);
    Bind(handle, "ubsGetDeviceNum", e->GetDeviceNum);
    Bind(handle, "ubsGetDeviceCap", e->GetDeviceCap);
    Bind(handle, "ubsGetDeviceName", e->GetDeviceName);
    Bind(handle, "ubsGetDeviceAddr", e->GetDeviceAddr);
    Bind(handle, "ubsGetDriveLetter", e->GetDriveLetter);
    Bind(handle, "ubsGetDeviceIndex", e->GetDeviceIndex);
    Bind(handle, "ubsGetDiscInfo", e->GetDiscInfo);
    Bind(handle, "ubsGetDiscInfoEx", e->GetDiscInfoEx);
    Bind(handle, "ubsGetDiscInfoWithBookType", e->GetDiscInfoWithBookType);
    Bind(handle, "ubsGetInfo", e->GetInfo);
    Bind(handle, "ubsGetDiscSpaceInfo", e->GetDiscSpaceInfo);
    Bind(handle, "ubsEraseDisc", e->EraseDisc);
    Bind(handle, "ubsEject", e->Eject);
    Bind(handle, "ubsAutoEject", e->AutoEject);
    Bind(handle, "ubsWaitForReady", e->WaitForReady);
    Bind(handle, "ubsIsDeviceBusy", e->IsDeviceBusy);
    Bind(handle, "ubsMountUDF", e->MountUDF);
    Bind(handle, "ubsGetDeviceInterface", e->GetDeviceInterface);
    Bind(handle, "ubsGetDeviceClient", e->GetDeviceClient);
    Bind(handle, "ubsInitVRControl", e->InitVRControl);
    Bind(handle, "ubsReleaseVRControl", e->ReleaseVRControl);
    Bind(handle, "ubsShowEngineAboutBox", e->ShowEngineAboutBox);
    Bind(handle, "ubsGetEngineDllPath", e->GetEngineDllPath);
    Bind(handle, "ubsDisableQXVUDF", e->DisableQXVUDF);
    Bind(handle, "ubsEnableQXVUDF", e->EnableQXVUDF);
    Bind(handle, "ubsGetQXVUDFStatus", e->GetQXVUDFStatus);
    Bind(handle, "ubsIsQXVUDEnable", e->IsQXVUDEnable);
    return e;
  }();
  return exports.get();
}

namespace {

// Fills four files of 200 KiB with 'a' to 'd', about 400 sectors of 2048 bytes, and has
// genisoimage pack them. The block count is taken from isoinfo, so it includes the file system's
// own sectors.
TestImage MakeImage(const char* name, const char* options) {
  TestImage made;
  const auto folder = corvala::testing::MakeTempDir("iso-content");
  for (int i = 0; i < 4; ++i) {
    std::ofstream file(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
    const std::string block(200 * 1024, static_cast<char>('a' + i));
    file << block;
  }
  made.path = (corvala::testing::TestRoot() / name).string();
  const std::string make = std::string("genisoimage -quiet -V SIMDISC ") + options + " -o '" + made.path + "' '" +
                           folder.string() + "'";
  if (std::system(make.c_str()) != 0) ADD_FAILURE() << "genisoimage failed";
  const std::string info = Capture("isoinfo -d -i '" + made.path + "'");
  const auto at = info.find("Volume size is: ");
  // The searched label is 16 characters long, so the number starts at + 16; stoul stops at the
  // first non-digit after it.
  if (at != std::string::npos) made.blocks = static_cast<std::uint32_t>(std::stoul(info.substr(at + 16)));
  if (made.blocks == 0) ADD_FAILURE() << "isoinfo gave no volume size";
  return made;
}

}  // namespace

const TestImage& SmallIsoImage() {
  static const TestImage image = MakeImage("small.iso", "-J -R");
  return image;
}

const TestImage& SmallUdfImage() {
  static const TestImage image = MakeImage("small-udf.iso", "-udf");
  return image;
}

void HaskelTest::SetUp() {
  SimulatedDrives().Clear();
  SimulatedDrives().SetRecorderControl(nullptr);
  h = Haskel();
  ASSERT_NE(h, nullptr);
}

// Runs even when SetUp failed, hence the test of h. The library lets go of its recorder and table
// before the drives behind them are cleared.
void HaskelTest::TearDown() {
  UseSystemDrives(false);
  if (h) {
    h->ReleaseVRControl();
    h->ReleaseDevice();
  }
  SimulatedDrives().Clear();
}

std::shared_ptr<CSimulatedDrive> HaskelTest::AddDrive(const std::string& node, int letter,
                                                       std::vector<std::uint16_t> profiles,
                                                       const std::string& product) {
  // The target is the number of drives added so far, so the first drive gets 0 and the next 1,
  // matching their table indexes.
  return SimulatedDrives().Add(node, letter, 1, static_cast<int>(SimulatedDrives().DriveCount()), 0,
                               std::make_shared<CSimulatedDrive>(std::move(profiles), product));
}
