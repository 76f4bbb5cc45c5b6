// The program's device import behind the capture module's view of it: the
// records handed out and found again by name and kind, and the message
// filter through which the scanner back end takes posted messages first
// (only while the object lives).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_device_import.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// The message the back end claims and the window counts, so any count in the window means that it
// got past the filter.
constexpr UINT kScannerEventMessage = 0x7F01;

// One class plays both the WIA and the TWAIN back end, told apart by the kind it is given. The log
// belongs to the test and must outlive the import object that owns the back ends.
class ImportListBackEnd : public IDeviceImportBackEnd {
 public:
  ImportListBackEnd(int kind, std::vector<std::string> names, std::vector<std::string>* log)
      : m_kind(kind), m_names(std::move(names)), m_log(log) {}
  HRESULT Init(HWND) override { return S_OK; }
  void SetOwner(HWND) override {}
  // Appends and does not clear, so records already in the vector stay. A TWAIN record has a
  // picture count of 0, any other kind 2.
  HRESULT List(std::vector<ImportDeviceInfo>* devices) override {
    for (const std::string& name : m_names) {
      ImportDeviceInfo record;
      record.name = name;
      record.kind = m_kind;
      record.pictureCount = m_kind == kDeviceKindTwain ? 0 : 2;
      devices->push_back(record);
    }
    return S_OK;
  }
  HRESULT Recount(ImportDeviceInfo* record) override {
    // Differs from the 2 given by List, so a test can tell that the record was counted again.
    record->pictureCount = 7;
    return S_OK;
  }
  HRESULT Preview(DeviceImportState*, const ImportDeviceInfo&) override { return S_OK; }
  HRESULT Transfer(const std::shared_ptr<DeviceImportState>&, HWND, const ImportDeviceInfo& record,
                   const std::string&, bool move, bool enumerateAll, bool includeFirst) override {
    // The three flags are logged as digits in the order move, enumerateAll, includeFirst; false,
    // true, true reads 011.
    m_log->push_back("transfer " + record.name + " " + std::to_string(move) + std::to_string(enumerateAll) +
                     std::to_string(includeFirst));
    return S_OK;
  }
  bool Delete(const std::string& path, const ImportDeviceInfo& record) override {
    m_log->push_back("delete " + record.name + " " + path);
    return true;
  }
  // S_OK means that the message was taken and must go no further; 1, which is S_FALSE, lets it
  // pass on to the window.
  HRESULT OfferMessage(const MSG& message) override { return message.message == kScannerEventMessage ? S_OK : 1; }

 private:
  int m_kind;
  std::vector<std::string> m_names;
  std::vector<std::string>* m_log;
};

// Counts the message and still hands it to the base class, so the window behaves as usual.
class CountingWindow : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kScannerEventMessage) ++events;
    return CWindow::WindowProc(message, wParam, lParam);
  }
  int events = 0;
};

// Gives factories and not objects, so the import creates its back ends itself. Just WIA and TWAIN
// are filled in, each with one device.
DeviceImportBackEnds ListBackEnds(std::vector<std::string>* log) {
  DeviceImportBackEnds backEnds;
  backEnds.wia = [log] {
    return std::make_unique<ImportListBackEnd>(kDeviceKindWia, std::vector<std::string>{"Acme USB Camera"}, log);
  };
  backEnds.twain = [log] {
    return std::make_unique<ImportListBackEnd>(kDeviceKindTwain, std::vector<std::string>{"Flatbed(TWain)"}, log);
  };
  return backEnds;
}

TEST(AppDeviceImportTest, RecordsAreFoundAgainByNameAndKind) {
  std::vector<std::string> log;
  CAppDeviceImport import(ListBackEnds(&log));
  EXPECT_FALSE(import.IsInitialised());
  ASSERT_EQ(import.Init(nullptr), S_OK);
  EXPECT_TRUE(import.IsInitialised());
  std::vector<ImportDeviceRecord> devices;
  ASSERT_EQ(import.EnumDevices(nullptr, &devices), S_OK);
  ASSERT_EQ(devices.size(), 2u);
  // The WIA device comes before the TWAIN one, and the later checks rely on it as devices[0].
  EXPECT_EQ(devices[0].name, "Acme USB Camera");
  EXPECT_EQ(devices[0].kind, kImportDeviceWia);
  EXPECT_EQ(devices[0].pictures, 2);
  EXPECT_EQ(devices[1].kind, kImportDeviceTwain);

  auto* opened = static_cast<ImportDeviceInfo*>(import.OpenDevice(nullptr, devices[0]));
  ASSERT_NE(opened, nullptr);
  // OpenDevice has the back end count again before it returns the record: 7 here, while the listed
  // record said 2.
  EXPECT_EQ(opened->pictureCount, 7);
  EXPECT_EQ(import.StartTransfer(nullptr, devices[0], testing::TempDir() + "app_device_import", 0, 1, 1), S_OK);
  // This reaches the back end's Delete, as the second log entry shows; the result is what Delete
  // returned.
  EXPECT_TRUE(import.CheckPicture("/pictures/IMG_0001.jpg", devices[0]));
  EXPECT_EQ(import.CheckDevice(0, devices[0]), 1);
  // A device of the same name but another kind, or an unknown one, is not
  // the listed device.
  const ImportDeviceRecord other{"Acme USB Camera", kImportDeviceFlashDisk, 2};
  // Name and kind must both match. The same name as a flash disk is unknown to every call that
  // follows.
  EXPECT_EQ(import.CheckDevice(0, other), 0);
  EXPECT_FALSE(import.CheckPicture("/pictures/IMG_0001.jpg", other));
  EXPECT_EQ(import.StartTransfer(nullptr, other, testing::TempDir(), 0, 1, 1), E_FAIL);
  EXPECT_EQ(import.OpenDevice(nullptr, other), nullptr);
  // Two entries and no more, so the calls with the unknown record were refused before they reached
  // a back end. The flags 0, 1, 1 arrive as 011.
  EXPECT_EQ(log, (std::vector<std::string>{"transfer Acme USB Camera 011",
                                           "delete Acme USB Camera /pictures/IMG_0001.jpg"}));
  EXPECT_EQ(import.IsDriveReady(kImportDeviceWia, "Acme USB Camera"), 1);
  // An empty name cannot stand for a device and is reported as not ready.
  EXPECT_EQ(import.IsDriveReady(kImportDeviceWia, ""), 0);
}

TEST(AppDeviceImportTest, TheScannerTakesItsMessagesFirstWhileTheObjectLives) {
  CountingWindow window;
  ASSERT_TRUE(window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  // Declared outside the block, so the log is still there when the import object and its back ends
  // are destroyed.
  std::vector<std::string> log;
  {
    CAppDeviceImport import(ListBackEnds(&log));
    ASSERT_EQ(import.Init(window.GetSafeHwnd()), S_OK);
    // A second Init must not add a second filter, which could otherwise outlast the object.
    ASSERT_EQ(import.Init(window.GetSafeHwnd()), S_OK);  // one filter all the same
    ::PostMessage(window.GetSafeHwnd(), kScannerEventMessage, 0, 0);
    ::PostMessage(window.GetSafeHwnd(), kScannerEventMessage + 1, 0, 0);
    PumpPending();
    // The window counts just the first message, so zero shows that the back end took it. The other
    // one is declined by the back end and reaches the window uncounted.
    EXPECT_EQ(window.events, 0);
  }
  ::PostMessage(window.GetSafeHwnd(), kScannerEventMessage, 0, 0);
  // With the import object gone, its filter is gone too, and the same message now arrives at the
  // window.
  ASSERT_TRUE(PumpUntil([&] { return window.events == 1; }));
  window.DestroyWindow();
  PumpPending();
}

}  // namespace
