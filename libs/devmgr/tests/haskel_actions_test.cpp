// haskel.so's actions through its C exports: erase, eject and load, the
// wait for a ready drive, the busy test, and the engine objects it hands
// out; and the UDF driver exports on a system without the driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "libs/devmgr/engine/engine_interfaces.h"
#include "libs/devmgr/tests/haskel_fixture.h"

namespace {

std::atomic<int> g_pumped{0};
std::atomic<bool> g_quit{false};

}  // namespace

// The program's message pump, as haskel.so finds it: one message per call,
// false once the program is quitting.
extern "C" __attribute__((visibility("default"))) BOOL CorvalaHostPumpMessage() {
  ++g_pumped;
  return g_quit ? FALSE : TRUE;
}

namespace {

struct EraseCase {
  const char* name;
  SimulatedDisc (*make)(const TestImage&);
  int mode;
  int flag;
  std::vector<std::uint8_t> cdb;   // the erase command's first bytes
  std::vector<std::uint8_t> data;  // its parameter list, when it has one
};

SimulatedDisc RwDisc(const TestImage& i) { return ErasableDvdRw(i.path, i.blocks); }
SimulatedDisc CdRw(const TestImage& i) {
  SimulatedDisc d = ClosedCdR(i.path, i.blocks);
  d.profile = 0x0A;
  d.erasable = true;
  return d;
}
SimulatedDisc PlusRw(const TestImage& i) { return FormattedDvdPlusRw(i.path, i.blocks); }
SimulatedDisc RamDisc(const TestImage& i) { return FormattedDvdRam(i.path, i.blocks); }

const EraseCase kErases[] = {
    {"DVD-RW full", RwDisc, 0, 0, {0xA1, 0x00}, {}},
    {"DVD-RW minimal at once", RwDisc, 1, 1, {0xA1, 0x11}, {}},
    {"CD-RW minimal", CdRw, 1, 0, {0xA1, 0x01}, {}},
    {"DVD+RW", PlusRw, 0, 0, {0x04, 0x11}, {0, 0, 0, 8, 0x00, 0x23, 0x05, 0x40, 0x98, 0, 0, 0}},
    {"DVD-RAM at once", RamDisc, 0, 1, {0x04, 0x11}, {0, 2, 0, 8, 0x00, 0x22, 0x21, 0x20, 0x00, 0, 0x08, 0}},
};

TEST_F(HaskelTest, EraseSendsTheCommandOfTheDisc) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  ASSERT_EQ(h->InitDevice(), S_OK);
  EXPECT_EQ(h->EraseDisc(0, 0, 0), E_INVALIDARG);
  EXPECT_EQ(h->EraseDisc('Q', 0, 0), E_INVALIDARG);
  for (const EraseCase& c : kErases) {
    SCOPED_TRACE(c.name);
    drive->Insert(c.make(image));
    drive->ClearCommands();
    EXPECT_EQ(h->EraseDisc('e', c.mode, c.flag), S_OK);
    const auto erases = drive->CommandsOf(c.cdb[0]);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(erases[0].begin(), erases[0].begin() + 2), c.cdb);
    const auto data = drive->DataOut();
    if (c.data.empty()) {
      EXPECT_TRUE(data.empty());
    } else {
      ASSERT_EQ(data.size(), 1u);
      EXPECT_EQ(data[0], c.data);
    }
  }
}

TEST_F(HaskelTest, EjectLoadsTogglesAndRefusesABusyDrive) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  drive->Insert(ClosedCdR(image.path, image.blocks));
  drive->SetEjectMilliseconds(600);
  ASSERT_EQ(h->InitDevice(), S_OK);

  EXPECT_EQ(h->Eject('E', 1), S_OK);
  EXPECT_TRUE(drive->TrayOpen());
  EXPECT_EQ(h->Eject('E', 0), S_OK);
  EXPECT_FALSE(drive->TrayOpen());
  // A closed tray takes its time to open: it stays open.
  EXPECT_EQ(h->AutoEject('E'), S_OK);
  EXPECT_TRUE(drive->TrayOpen());
  // An open tray answers at once: the toggle loads.
  EXPECT_EQ(h->AutoEject('e'), S_OK);
  EXPECT_FALSE(drive->TrayOpen());
  // Medium removal is allowed before each move.
  const auto allow = drive->CommandsOf(0x1E);
  ASSERT_FALSE(allow.empty());
  EXPECT_EQ(allow[0][4], 0);

  drive->HoldElsewhere(true);
  EXPECT_TRUE(h->IsDeviceBusy('E'));
  EXPECT_EQ(h->Eject('E', 1), E_FAIL);
  EXPECT_FALSE(drive->TrayOpen());
  int flags = 0, book = 0;
  EXPECT_EQ(h->GetDiscInfoWithBookType(0, &flags, &book), UBS_E_DRIVE_IN_USE);
  EXPECT_FALSE(h->WaitForReady('E', 2, false));
  // A drive in use is not read for its volume either.
  drive->ClearCommands();
  int used = -1;
  EXPECT_FALSE(h->GetDiscSpaceInfo(0, nullptr, nullptr, &used, nullptr));
  EXPECT_EQ(used, 0);
  EXPECT_TRUE(drive->CommandsOf(0x28).empty());
  drive->HoldElsewhere(false);
  EXPECT_FALSE(h->IsDeviceBusy('E'));
  EXPECT_TRUE(h->IsDeviceBusy('Q'));
  EXPECT_EQ(h->Eject('Q', 1), E_FAIL);
}

TEST_F(HaskelTest, WaitForReadySequences) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  ASSERT_EQ(h->InitDevice(), S_OK);
  const auto turs = [&] { return drive->CommandsOf(0x00).size(); };

  // No seconds: no command at all.
  EXPECT_FALSE(h->WaitForReady('E', 0, false));
  EXPECT_EQ(turs(), 0u);

  // No medium, and the tray open: false at the first pass.
  EXPECT_FALSE(h->WaitForReady('E', 5, false));
  EXPECT_EQ(turs(), 1u);
  drive->SetTrayOpen(true);
  drive->ClearCommands();
  EXPECT_FALSE(h->WaitForReady('E', 5, false));
  EXPECT_EQ(turs(), 1u);

  // Becoming ready: the second pass finds the drive ready, a pass apart.
  drive->Insert(ClosedCdR(image.path, image.blocks));
  drive->SetBecomingReady(2);
  drive->ClearCommands();
  g_pumped = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(h->WaitForReady('E', 5, false));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_EQ(drive->CommandsOf(0xBD).size(), 1u);
  EXPECT_EQ(drive->CommandsOf(0xBD)[0][9], 128);
  EXPECT_EQ(g_pumped, 1);

  // The program quitting ends the wait.
  drive->SetBecomingReady(1000);
  g_quit = true;
  EXPECT_FALSE(h->WaitForReady('E', 5, false));
  g_quit = false;
  EXPECT_FALSE(h->WaitForReady('Q', 5, false));
}

TEST_F(HaskelTest, EngineObjectsByLetter) {
  const TestImage& image = SmallIsoImage();
  auto drive = AddDrive("sim0", 'E', DvdWriterProfiles());
  drive->Insert(AppendableDvdPlusR(image.path, image.blocks));
  ASSERT_EQ(h->InitDevice(), S_OK);

  IUnknown* device = nullptr;
  ASSERT_EQ(h->GetDeviceInterface('e', &device), S_OK);
  ASSERT_NE(device, nullptr);
  IUbsDriveControl* control = nullptr;
  ASSERT_EQ(device->QueryInterface(IID_IUbsDriveControl, reinterpret_cast<void**>(&control)), S_OK);
  EXPECT_EQ(control->TestUnitReady(), 1);
  control->Release();
  void* none = nullptr;
  EXPECT_EQ(device->QueryInterface(IID_IUbsUdfVolume, &none), E_NOINTERFACE);
  device->Release();
  EXPECT_EQ(h->GetDeviceInterface('Q', &device), E_INVALIDARG);
  EXPECT_EQ(h->MountUDF('E', false), E_FAIL);
  EXPECT_EQ(h->MountUDF('E', true), E_FAIL);

  IUnknown* client = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(h->GetDeviceClient('Q', &client), E_INVALIDARG);
  EXPECT_EQ(client, reinterpret_cast<IUnknown*>(0x1));
  EXPECT_EQ(h->GetDeviceClient('E', nullptr), E_FAIL);
  ASSERT_EQ(h->GetDeviceClient('E', &client), S_OK);
  ASSERT_NE(client, nullptr);
  IUbsCapacityQuery* capacity = nullptr;
  ASSERT_EQ(client->QueryInterface(IID_IUbsCapacityQuery, reinterpret_cast<void**>(&capacity)), S_OK);
  std::uint32_t status = 0, freeBlocks = 0, total = 0, used = 0, blockSize = 0;
  EXPECT_EQ(capacity->Query(&status, &freeBlocks, &total, &used, &blockSize, 0, 0), S_OK);
  EXPECT_EQ(used, image.blocks);
  EXPECT_EQ(total, 2295104u);
  capacity->Release();
  client->Release();
}

TEST_F(HaskelTest, UdfDriverExportsFailWithoutTheDriver) {
  AddDrive("sim0", 'E', DvdWriterProfiles());
  ASSERT_EQ(h->InitDevice(), S_OK);
  EXPECT_FALSE(h->DisableQXVUDF('E'));
  EXPECT_FALSE(h->EnableQXVUDF('E'));
  EXPECT_EQ(h->GetQXVUDFStatus('E'), 0);
  EXPECT_FALSE(h->IsQXVUDEnable('E'));
}

}  // namespace
