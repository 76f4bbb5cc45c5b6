/*
 * Runs CCameraImport against a fake import manager and fixed hooks, so that folder names, device
 * choice and failure answers can be predicted. The hooks supply the random draw, the date and the
 * disposal of folders, while the fake logs the calls it gets as text. A test fills the fake's
 * device list, calls RefreshDevices to have it read, and then compares return values and the log.
 * TMPDIR points at a fresh folder, which keeps the capture folders out of the real one.
 */
#include "capture/base/camera_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

class CFakeImportManager : public IDeviceImportManager {
 public:
  bool IsInitialised() override { return initialised; }
  HRESULT Init(HWND) override {
    calls.push_back("init");
    // A failed Init leaves this false, so a later RefreshDevices can try again; FailuresAnswerZero
    // relies on that.
    initialised = SUCCEEDED(initResult);
    return initResult;
  }
  // Fills the list even when enumResult is a failure, which lets a test show that the result
  // counts and not the list. This call is not logged.
  HRESULT EnumDevices(HWND, std::vector<ImportDeviceRecord>* out) override {
    *out = devices;
    return enumResult;
  }
  void* OpenDevice(HWND, const ImportDeviceRecord& device) override {
    calls.push_back("open " + device.name);
    return &attached;
  }
  HRESULT StartTransfer(HWND, const ImportDeviceRecord& device, const std::string& folder, int a, int b,
                        int c) override {
    // The three options are joined without separators: 0, 1 and 1 read as "011".
    calls.push_back("transfer " + device.name + " " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    lastFolder = folder;
    return transferResult;
  }
  int CheckDevice(int value, const ImportDeviceRecord& device) override {
    calls.push_back("check " + std::to_string(value) + " " + device.name);
    return 1;
  }
  int IsDriveReady(int, const std::string& name) override {
    calls.push_back("ready " + name);
    return ready;
  }

  bool initialised = false;
  HRESULT initResult = S_OK;
  HRESULT enumResult = S_OK;
  HRESULT transferResult = S_OK;
  int ready = 1;
  int attached = 0;
  std::vector<ImportDeviceRecord> devices;
  std::vector<std::string> calls;
  std::string lastFolder;
};

class CameraImportTest : public ::testing::Test {
 protected:
  // Declaration order matters: m_env and m_own are both initialised from m_tmp, so it has to come
  // first.
  std::string m_tmp = corvala::testing::MakeTempDir("tmp").string();
  corvala::testing::CScopedEnv m_env{"TMPDIR", m_tmp};
  const std::string m_own = m_tmp + "/corvala-" + std::to_string(::geteuid()) + "/";
  // Draws handed out in turn, starting over after the last. 107 must give the same folder number
  // as 7, so the first four draws compete for one name and the fifth, 3, is free.
  std::vector<int> m_draws{7, 107, 7, 7, 3};
  std::size_t m_next = 0;
  std::vector<std::string> m_trashed;
  CCameraImport::Hooks Hooks() {
    return {[this] { return m_draws[m_next++ % m_draws.size()]; },
            [] {
              std::tm date{};
              // std::tm counts years from 1900 and months from 0, so 126, 11 and 10 mean
              // 2026-12-10.
              date.tm_year = 126;
              date.tm_mon = 11;
              date.tm_mday = 10;
              return date;
            },
            [this](const std::string& folder) {
              m_trashed.push_back(folder);
              fs::remove_all(folder);
            }};
  }
};

TEST_F(CameraImportTest, DatedFoldersTakeANumberWhenTaken) {
  CFakeImportManager manager;
  {
    CCameraImport import(&manager, Hooks());
    // In the user's own folder below TMPDIR, never TMPDIR itself.
    EXPECT_EQ(CCameraImport::CapturesBaseFolder(), m_own + "Brannock Captures");
    const std::string base = m_own + "Brannock Captures/2026-12-10_7";
    const char* expected[] = {"", "2", "3", "4"};
    for (const char* more : expected) {
      // No device is listed, so the answer is null, yet each call still makes a new capture
      // folder. The first is named "2026-12-10_7" and the next three get 2, 3 and 4 appended,
      // giving "_72", "_73" and "_74".
      EXPECT_EQ(import.OpenCamera(), nullptr);
      EXPECT_EQ(import.CaptureFolder(), base + more);
      EXPECT_TRUE(fs::is_directory(import.CaptureFolder()));
    }
    EXPECT_EQ(import.OpenCamera(), nullptr);
    EXPECT_EQ(import.CaptureFolder(), m_own + "Brannock Captures/2026-12-10_3");
  }
  // The import object has been destroyed by now. It passed the base folder to the trash hook once,
  // not each dated folder.
  EXPECT_EQ(m_trashed, (std::vector<std::string>{m_own + "Brannock Captures"}));
  EXPECT_FALSE(fs::exists(m_own + "Brannock Captures"));
}

TEST_F(CameraImportTest, FindsTheFirstCameraThatIsNotAFlashDiskOrTwain) {
  CFakeImportManager manager;
  manager.devices = {{"USB Camera", kImportDeviceFlashDisk, 3},
                     {"USB Camera TWAIN", kImportDeviceTwain, 3},
                     {"Acme USB Camera", kImportDeviceWia, 5},
                     {"USB Camera", kImportDeviceWia, 2}};
  CCameraImport import(&manager, Hooks());
  import.SetDeviceName("USB Camera");
  EXPECT_EQ(import.Transfer(), 0);  // no devices listed yet
  EXPECT_EQ(import.RefreshDevices(), 1);
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"init"}));
  manager.calls.clear();
  // The name need only be part of the device name here: the flash disk and the TWAIN entry are
  // passed over, and "Acme USB Camera" is the first left.
  EXPECT_EQ(import.OpenCamera(), &manager.attached);
  EXPECT_EQ(import.Transfer(), 1);
  EXPECT_EQ(import.CheckCamera(9), 1);
  // CheckCamera wants the exact name and so reaches "USB Camera", not the Acme device. For this
  // WIA device, Transfer asks whether the drive is ready before it sends options 0, 1, 1.
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"open Acme USB Camera", "ready Acme USB Camera",
                                                      "transfer Acme USB Camera 011", "check 9 USB Camera"}));
  EXPECT_EQ(manager.lastFolder, import.CaptureFolder());

  manager.ready = 0;
  EXPECT_EQ(import.Transfer(), 0);
  manager.ready = 1;
  manager.transferResult = E_FAIL;
  EXPECT_EQ(import.Transfer(), 0);

  // Without an exact name the manager is not asked.
  manager.calls.clear();
  import.SetDeviceName("Acme");
  EXPECT_EQ(import.CheckCamera(9), 0);
  EXPECT_TRUE(manager.calls.empty());
}

TEST_F(CameraImportTest, OtherKindsTransferWithoutOptions) {
  CFakeImportManager manager;
  manager.initialised = true;
  manager.devices = {{"Cam", 8, 1}};
  CCameraImport import(&manager, Hooks());
  import.SetDeviceName("Cam");
  ASSERT_EQ(import.RefreshDevices(), 1);
  EXPECT_EQ(import.Transfer(), 1);
  // Kind 8 is transferred with all options 0 and without a ready call.
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"transfer Cam 000"}));
  manager.transferResult = E_INVALIDARG;
  // A failed transfer of this kind answers E_FAIL whatever the error was, whereas the WIA device
  // above answers 0.
  EXPECT_EQ(import.Transfer(), E_FAIL);
}

TEST_F(CameraImportTest, FailuresAnswerZero) {
  CCameraImport none(nullptr, Hooks());
  EXPECT_EQ(none.RefreshDevices(), 0);
  EXPECT_EQ(none.OpenCamera(), nullptr);
  EXPECT_EQ(none.Transfer(), 0);
  EXPECT_EQ(none.CheckCamera(1), 0);

  CFakeImportManager manager;
  manager.initResult = E_FAIL;
  CCameraImport import(&manager, Hooks());
  EXPECT_EQ(import.RefreshDevices(), 0);
  manager.initResult = S_OK;
  // Init succeeds this time, so the 0 now comes from the empty list.
  EXPECT_EQ(import.RefreshDevices(), 0);  // no devices
  manager.devices = {{"Cam", kImportDeviceWia, 1}};
  manager.enumResult = E_FAIL;
  EXPECT_EQ(import.RefreshDevices(), 0);
}

}  // namespace
