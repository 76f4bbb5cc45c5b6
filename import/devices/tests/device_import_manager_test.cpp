// The device import manager over fake back ends (the order of the list, the
// availability bits, the scanner's message filter, the transfer's rules)
// and over the flash-disk back end on a fake machine (calls made while a
// copy runs answer busy).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "idl/messages.h"
#include "import/devices/device_import_manager.h"
#include "import/devices/tests/flash_disk_fixture.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using flash_test::FakeFlashMachine;
using flash_test::WriteText;

// The calls of all three fake back ends in one list, so that a test can check their order across
// back ends as well as their arguments.
struct FakeBackEndLog {
  std::vector<std::string> calls;
};

// A back end that answers from its public fields, which a test may change at any time between
// calls. Only Preview, Transfer, Delete and Shutdown are logged; Init, List, Recount and
// OfferMessage leave no trace in the log.
class FakeImportBackEnd : public IDeviceImportBackEnd {
 public:
  FakeImportBackEnd(int kind, FakeBackEndLog* log) : m_kind(kind), m_log(log) {}
  HRESULT Init(HWND) override { return initResult; }
  void SetOwner(HWND) override {}
  HRESULT List(std::vector<ImportDeviceInfo>* out) override {
    // A failing listing returns before it adds a record, so the caller's list keeps what other
    // back ends put there.
    if (FAILED(listResult)) return listResult;
    for (const auto& [name, count] : devices) {
      ImportDeviceInfo record;
      record.name = name;
      record.kind = m_kind;
      record.pictureCount = count;
      out->push_back(record);
    }
    return S_OK;
  }
  HRESULT Recount(ImportDeviceInfo* record) override {
    record->pictureCount = recount;
    return S_OK;
  }
  HRESULT Preview(DeviceImportState*, const ImportDeviceInfo& record) override {
    m_log->calls.push_back("preview " + record.name);
    return S_OK;
  }
  HRESULT Transfer(const std::shared_ptr<DeviceImportState>& state, HWND, const ImportDeviceInfo& record,
                   const std::string& folder, bool move, bool enumerateAll, bool includeFirst) override {
    // Copied at the moment of the call, because the state is shared with the manager and its
    // control may change afterwards.
    controlSeen = state->transferControl.load();
    // Only the last folder component is logged, which keeps the random test folder out of the
    // expected text. The flags follow as digits: move false, enumerateAll true and includeFirst
    // true end the entry with 011.
    m_log->calls.push_back("transfer " + record.name + " " + fs::path(folder).filename().string() + " " +
                           std::to_string(move) + std::to_string(enumerateAll) + std::to_string(includeFirst));
    return S_OK;
  }
  bool Delete(const std::string& path, const ImportDeviceInfo& record) override {
    m_log->calls.push_back("delete " + record.name + " " + path);
    return deleteResult;
  }
  HRESULT OfferMessage(const MSG& message) override {
    if (throws) throw std::runtime_error("source failed");
    // 1 means the message was not taken. It is a success code like S_OK, so the tests compare the
    // exact value instead of using SUCCEEDED.
    return message.message == takes ? S_OK : 1;
  }
  bool IsTransferring() override { return transferring; }
  void Shutdown(DeviceImportState*) override { m_log->calls.push_back("shutdown " + std::to_string(m_kind)); }

  std::vector<std::pair<std::string, int>> devices;
  HRESULT initResult = S_OK;
  HRESULT listResult = S_OK;
  int recount = 0;
  bool deleteResult = true;
  UINT takes = 0x401;
  bool throws = false;
  bool transferring = false;
  // Stays -1 until a transfer reaches this back end, a value that differs from the run control 0.
  int controlSeen = -1;

 private:
  int m_kind;
  // Not owned. Shutdown writes to it while the manager is being destroyed, so the log has to
  // outlive the manager.
  FakeBackEndLog* m_log;
};

// Makes the fakes for one manager and keeps a way to reach them. The three pointers are borrowed:
// each is null until its maker has run, and the back end belongs to whoever received it from the
// maker. Tests declare this object before the manager so that it is destroyed after it.
struct FakeBackEnds {
  FakeBackEndLog log;
  FakeImportBackEnd* wia = nullptr;
  FakeImportBackEnd* twain = nullptr;
  FakeImportBackEnd* flash = nullptr;
  std::function<void(FakeImportBackEnd*)> setUpWia, setUpTwain, setUpFlash;

  // The makers capture this object and the addresses of its members, so it must stay in place
  // while they can be called. Since the set-up hook is held by address, the hook that counts is
  // the one assigned when the maker runs.
  DeviceImportBackEnds Makers(bool withTwain = true) {
    DeviceImportBackEnds makers;
    auto maker = [this](int kind, FakeImportBackEnd** slot, std::function<void(FakeImportBackEnd*)>* setUp) {
      return [this, kind, slot, setUp]() -> std::unique_ptr<IDeviceImportBackEnd> {
        auto backEnd = std::make_unique<FakeImportBackEnd>(kind, &log);
        *slot = backEnd.get();
        // Runs before the back end is handed over, which is the only chance to fake the result of
        // its Init.
        if (*setUp) (*setUp)(backEnd.get());
        return backEnd;
      };
    };
    makers.wia = maker(kDeviceKindWia, &wia, &setUpWia);
    // Left out, the maker stays an empty function, which stands for a machine without scanner
    // support.
    if (withTwain) makers.twain = maker(kDeviceKindTwain, &twain, &setUpTwain);
    makers.flash = maker(kDeviceKindFlashDisk, &flash, &setUpFlash);
    return makers;
  }
};

std::vector<std::string> NamesOf(const std::vector<ImportDeviceInfo>& devices) {
  std::vector<std::string> names;
  for (const ImportDeviceInfo& device : devices) names.push_back(device.name);
  return names;
}

TEST(DeviceImportManagerTest, ListOrderByPictureCount) {
  using Devices = std::vector<std::pair<std::string, int>>;
  // With counts 1, 4, 1, 4 the order W2, W4, W1, W3 shows that equal counts keep their listing
  // order. The long name has 98 + 2 + 1 = 101 bytes; a cut at byte 99 would split the two-byte
  // character, so 98 bytes remain.
  struct Case {
    const char* what;
    Devices flash, wia, twain;
    std::vector<std::string> order;
  } cases[] = {
      {"most pictures first", {{"F1", 2}}, {{"W1", 5}, {"W2", 9}}, {}, {"W2", "W1", "F1"}},
      {"ties keep flash disks before cameras", {{"F1", 3}}, {{"W1", 3}}, {}, {"F1", "W1"}},
      {"ties keep the listing order", {}, {{"W1", 1}, {"W2", 4}, {"W3", 1}, {"W4", 4}}, {}, {"W2", "W4", "W1", "W3"}},
      {"scanners always last", {{"F1", 0}}, {{"W1", 0}}, {{"S1", 0}, {"S2", 0}}, {"F1", "W1", "S1", "S2"}},
      {"scanners after pictures", {}, {{"W1", 7}}, {{"S1", 0}}, {"W1", "S1"}},
      {"nothing at all", {}, {}, {}, {}},
      {"long names cut at 99 bytes on a character boundary", {{std::string(98, 'a') + "\xC3\xA9x", 1}}, {}, {},
       {std::string(98, 'a')}},
  };
  for (const Case& c : cases) {
    // Each case gets new fakes and a new manager, so no list or state carries over from the case
    // before.
    FakeBackEnds fakes;
    fakes.setUpFlash = [&](FakeImportBackEnd* b) { b->devices = c.flash; };
    fakes.setUpWia = [&](FakeImportBackEnd* b) { b->devices = c.wia; };
    fakes.setUpTwain = [&](FakeImportBackEnd* b) { b->devices = c.twain; };
    CDeviceImportManager manager(fakes.Makers());
    ASSERT_EQ(manager.Init(nullptr), S_OK);
    std::vector<ImportDeviceInfo> devices{ImportDeviceInfo{}};  // emptied first
    EXPECT_EQ(manager.EnumDevices(nullptr, &devices), S_OK) << c.what;
    EXPECT_EQ(NamesOf(devices), c.order) << c.what;
  }
}

// A back end that fails to start only loses its availability bit, and a listing fails as a whole
// only when no back end can list.
TEST(DeviceImportManagerTest, AvailabilityAndFailedListings) {
  struct Case {
    const char* what;
    HRESULT wiaInit, twainInit;
    bool withTwain;
    // The sum of the working kinds: 1 for cameras, 2 for scanners, 4 for flash disks. All three
    // give 7; without scanners 5 remains, without cameras 6.
    int bits;
  } cases[] = {
      {"all", S_OK, S_OK, true, 7},
      {"no scanner back end", S_OK, S_OK, false, 5},
      {"camera back end fails", E_FAIL, S_OK, true, 6},
      {"scanner back end fails", S_OK, E_FAIL, true, 5},
  };
  for (const Case& c : cases) {
    FakeBackEnds fakes;
    fakes.setUpWia = [&](FakeImportBackEnd* b) { b->initResult = c.wiaInit; };
    fakes.setUpTwain = [&](FakeImportBackEnd* b) { b->initResult = c.twainInit; };
    CDeviceImportManager manager(fakes.Makers(c.withTwain));
    std::vector<ImportDeviceInfo> devices;
    EXPECT_EQ(manager.EnumDevices(nullptr, &devices), E_FAIL) << c.what;  // before Init
    // Init succeeds in every case, even where one back end's own Init fails; the bits checked next
    // are what tells the cases apart.
    EXPECT_EQ(manager.Init(nullptr), S_OK);
    EXPECT_EQ(manager.GetAvailability(), c.bits) << c.what;
    EXPECT_EQ(manager.EnumDevices(nullptr, nullptr), E_FAIL) << c.what;
  }
  FakeBackEnds fakes;
  // First all three listings fail, which fails the whole call; then the flash disk alone recovers,
  // and its one device is enough for S_OK although the other two still fail.
  fakes.setUpWia = [](FakeImportBackEnd* b) { b->listResult = E_FAIL; };
  fakes.setUpTwain = [](FakeImportBackEnd* b) { b->listResult = E_FAIL; };
  fakes.setUpFlash = [](FakeImportBackEnd* b) { b->listResult = E_FAIL; };
  CDeviceImportManager manager(fakes.Makers());
  manager.Init(nullptr);
  std::vector<ImportDeviceInfo> devices;
  EXPECT_EQ(manager.EnumDevices(nullptr, &devices), E_FAIL);
  // The manager holds this very object, so the change takes effect at its next listing without
  // another Init.
  fakes.flash->listResult = S_OK;
  fakes.flash->devices = {{"F1", 1}};
  EXPECT_EQ(manager.EnumDevices(nullptr, &devices), S_OK);
  EXPECT_EQ(NamesOf(devices), std::vector<std::string>{"F1"});
}

TEST(DeviceImportManagerTest, ScannerMessageFilter) {
  MSG message{};
  // Equals the fake's default for the message it takes, so a refusal in the block below comes from
  // the absent scanner back end and not from the message.
  message.message = 0x401;
  {
    // Without scanners no message is ever taken.
    FakeBackEnds fakes;
    CDeviceImportManager manager(fakes.Makers(false));
    EXPECT_EQ(manager.ProcessTwainMessage(message), E_FAIL);
    manager.Init(nullptr);
    EXPECT_EQ(manager.GetAvailability() & kDeviceKindTwain, 0);
    EXPECT_EQ(manager.ProcessTwainMessage(message), E_FAIL);
  }
  FakeBackEnds fakes;
  CDeviceImportManager manager(fakes.Makers());
  manager.Init(nullptr);
  EXPECT_EQ(manager.ProcessTwainMessage(message), S_OK);
  message.message = 0x402;
  // A working scanner that does not want the message answers 1, which stays distinct from the
  // E_FAIL of a missing or failing one.
  EXPECT_EQ(manager.ProcessTwainMessage(message), 1);
  // An exception from the back end must not leave the manager, as the caller is a message filter;
  // it comes out as E_FAIL.
  fakes.twain->throws = true;
  EXPECT_EQ(manager.ProcessTwainMessage(message), E_FAIL);
}

// Follows one camera record through accepted and refused transfers, then through the recount and
// the check. The shared log proves which calls reached a back end.
TEST(DeviceImportManagerTest, TransferRules) {
  const fs::path root = MakeTempDir("manager");
  FakeBackEnds fakes;
  CDeviceImportManager manager(fakes.Makers());
  manager.Init(nullptr);
  ImportDeviceInfo camera;
  camera.name = "Cam";
  camera.kind = kDeviceKindWia;

  // A leftover control value from before the transfer; if it were kept, the new transfer would
  // start out stopped.
  manager.SetTransferControl(7);
  // Neither a nor b exists yet, so the manager has to create the whole chain of folders before it
  // calls the back end.
  EXPECT_EQ(manager.StartTransfer(nullptr, camera, (root / "a" / "b").string(), false, true, true), S_OK);
  EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
  EXPECT_EQ(fakes.wia->controlSeen, kTransferRun);  // reset before the transfer

  // A folder that cannot be made fails before the device is touched.
  WriteText(root / "file", "x");
  // Its parent is a regular file, so no folder can be created below it.
  EXPECT_EQ(manager.StartTransfer(nullptr, camera, (root / "file" / "sub").string(), false, true, true), E_FAIL);
  ImportDeviceInfo unknown;
  // Matches none of the kinds 1, 2 and 4, so there is no back end to route the call to.
  unknown.kind = 8;
  EXPECT_EQ(manager.StartTransfer(nullptr, unknown, (root / "c").string(), false, false, false), E_FAIL);
  EXPECT_EQ(manager.SelectDevice(nullptr, unknown), E_FAIL);
  // A camera transfer still running answers busy.
  fakes.wia->transferring = true;
  EXPECT_EQ(manager.StartTransfer(nullptr, camera, (root / "d").string(), false, true, true), kDeviceImportBusy);
  // The single entry belongs to the first transfer. The four calls refused since then, one for the
  // folder, two for the unknown kind and one for busy, never reached a logging method of a back
  // end.
  EXPECT_EQ(fakes.log.calls, std::vector<std::string>{"transfer Cam b 011"});

  // Recounts for cameras and flash disks only; checks route by kind.
  fakes.wia->recount = 12;
  // The return value is the fresh count from the back end, not the 0 that the record held.
  EXPECT_EQ(manager.OpenDevice(nullptr, &camera), 12);
  ImportDeviceInfo scanner;
  scanner.name = "S";
  scanner.kind = kDeviceKindTwain;
  EXPECT_EQ(manager.OpenDevice(nullptr, &scanner), 0);
  EXPECT_FALSE(manager.CheckDevice("/x.jpg", nullptr));
  EXPECT_TRUE(manager.CheckDevice("/x.jpg", &scanner));
  fakes.wia->deleteResult = false;
  // The back end's own failure to delete is passed on to the caller.
  EXPECT_FALSE(manager.CheckDevice("/x.jpg", &camera));
  EXPECT_EQ(fakes.log.calls.back(), "delete Cam /x.jpg");
}

// A failed registration is not remembered, so the next call tries again; a successful one is, and
// later calls answer 1 without registering. Three calls therefore make two registrations.
TEST(DeviceImportManagerTest, EventRegistrationOnce) {
  FakeBackEnds fakes;
  DeviceImportBackEnds makers = fakes.Makers();
  int registrations = 0;
  HRESULT answer = E_ACCESSDENIED;
  // Captures by reference, so changing the answer below changes what the next attempt returns even
  // though the makers have been moved into the manager. The registration object is made only on
  // success.
  makers.registerEvents = [&](HWND, std::unique_ptr<IDeviceEventRegistration>* out) {
    ++registrations;
    if (SUCCEEDED(answer)) *out = std::make_unique<IDeviceEventRegistration>();
    return answer;
  };
  CDeviceImportManager manager(std::move(makers));
  EXPECT_EQ(manager.RegisterWiaEvents(nullptr), E_ACCESSDENIED);
  answer = S_OK;
  EXPECT_EQ(manager.RegisterWiaEvents(nullptr), S_OK);
  EXPECT_EQ(manager.RegisterWiaEvents(nullptr), 1);
  EXPECT_EQ(registrations, 2);
}

// The inner scope destroys the manager while the log lives on. Each back end is shut down exactly
// once, in the order cameras, scanners, flash disks.
TEST(DeviceImportManagerTest, BackEndsEndWithTheManager) {
  FakeBackEnds fakes;
  {
    CDeviceImportManager manager(fakes.Makers());
    manager.Init(nullptr);
  }
  EXPECT_EQ(fakes.log.calls, (std::vector<std::string>{"shutdown 1", "shutdown 2", "shutdown 4"}));
}

// The owner window of a flash copy, calling into the manager while a
// picture is notified.
class ReenteringOwner : public CWindow {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The notice is read through the pointer in wParam during the call itself, as the message is
    // sent and not posted. The hook runs before the count goes up, so it sees 0 notices at the
    // first picture.
    if (message == WM_DEVICE_NOTIFY && onNotice) onNotice(*reinterpret_cast<const DeviceFileNotify*>(wParam));
    if (message == WM_DEVICE_NOTIFY) ++notices;
    if (message == WM_DEVICE_IMPORTED) imported = static_cast<int>(wParam);
    return CWindow::WindowProc(message, wParam, lParam);
  }
  std::function<void(const DeviceFileNotify&)> onNotice;
  int notices = 0;
  // -1 means that no end message has come; 0 would be a valid number of pictures.
  int imported = -1;
};

// Runs the real flash-disk back end on the fake machine: listing, two previews, a copy whose
// notification calls back into the manager, and the deletion of a copied original. The steps build
// on each other, since the second preview decides which picture the copy skips.
TEST(DeviceImportManagerTest, FlashDiskThroughTheManagerAndBusyWhileCopying) {
  const fs::path root = MakeTempDir("managerflash");
  FakeFlashMachine machine(root);
  WriteText(machine.Drive("D") / "DCIM" / "a.jpg", "a");
  WriteText(machine.Drive("D") / "DCIM" / "b.jpg", "b");
  DeviceImportBackEnds makers;
  // Only this maker is set, so the availability below is the flash-disk bit alone.
  makers.flash = [&] { return MakeFlashDiskBackEnd(machine.Paths()); };
  CDeviceImportManager manager(std::move(makers));
  manager.Init(nullptr);
  EXPECT_EQ(manager.GetAvailability(), kDeviceKindFlashDisk);
  ReenteringOwner owner;
  ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  std::vector<ImportDeviceInfo> devices;
  ASSERT_EQ(manager.EnumDevices(owner.GetSafeHwnd(), &devices), S_OK);
  // Of the fixture's four drives only D and F are both removable and on the USB bus. D comes first
  // with 2 pictures, F has none.
  ASSERT_EQ(NamesOf(devices), (std::vector<std::string>{"D:\\(FLASHDISK)", "F:\\(FLASHDISK)"}));
  EXPECT_EQ(devices[0].pictureCount, 2);

  // The preview, and a second one deleting the first's file.
  ASSERT_EQ(manager.SelectDevice(owner.GetSafeHwnd(), devices[0]), S_OK);
  const std::string firstPreview = manager.GetPreviewPath();
  EXPECT_EQ(fs::path(firstPreview).filename(), "a.jpg");
  // With a.jpg gone, the next scan finds b.jpg first, which makes b.jpg the preview and its
  // source.
  fs::remove(machine.Drive("D") / "DCIM" / "a.jpg");
  ASSERT_EQ(manager.SelectDevice(owner.GetSafeHwnd(), devices[0]), S_OK);
  EXPECT_FALSE(fs::exists(firstPreview));
  EXPECT_EQ(fs::path(manager.GetPreviewPath()).filename(), "b.jpg");
  // Put back so that the copy finds two pictures, one to skip and one to write.
  WriteText(machine.Drive("D") / "DCIM" / "a.jpg", "a");

  std::vector<HRESULT> answers;
  std::vector<ImportDeviceInfo> during;
  // Runs inside StartTransfer, while the copy waits for the owner to return from the notification.
  // The check has no busy code to give, so its refusal is false, stored as 0 among the HRESULTs.
  owner.onNotice = [&](const DeviceFileNotify&) {
    answers.push_back(manager.EnumDevices(owner.GetSafeHwnd(), &during));
    answers.push_back(manager.SelectDevice(owner.GetSafeHwnd(), devices[0]));
    answers.push_back(manager.StartTransfer(owner.GetSafeHwnd(), devices[0], (root / "again").string(), false, 1, 1));
    answers.push_back(manager.CheckDevice((root / "out" / "a.jpg").string(), &devices[0]) ? 1 : 0);
    answers.push_back(manager.Init(owner.GetSafeHwnd()));
  };
  // The copy is finished when this returns, but its end message is only posted; PumpPending has to
  // deliver it before the owner's fields are checked.
  ASSERT_EQ(manager.StartTransfer(owner.GetSafeHwnd(), devices[0], (root / "out").string(), false, 1, 1), S_OK);
  PumpPending();
  // b.jpg is the preview's source and is skipped; a.jpg is copied.
  EXPECT_EQ(owner.notices, 1);
  // The end message carries the number of pictures found, so the skipped b.jpg counts too.
  EXPECT_EQ(owner.imported, 2);
  EXPECT_EQ(answers, (std::vector<HRESULT>{kDeviceImportBusy, kDeviceImportBusy, kDeviceImportBusy, 0,
                                           kDeviceImportBusy}));
  // The refused inner transfer did not even create its folder, so the busy test comes before that
  // step.
  EXPECT_FALSE(fs::exists(root / "again"));
  EXPECT_TRUE(fs::exists(machine.Drive("D") / "DCIM" / "a.jpg"));  // the check during the copy deleted nothing

  // After the copy the check deletes the original of the copy.
  EXPECT_TRUE(manager.CheckDevice((root / "out" / "a.jpg").string(), &devices[0]));
  EXPECT_FALSE(fs::exists(machine.Drive("D") / "DCIM" / "a.jpg"));
  // The window goes while the locals captured by its hook are still alive, and the last pump
  // delivers what is still queued for it.
  owner.DestroyWindow();
  PumpPending();
}

// A flash disk is ready only when its letter leads to a mounted drive: D is in the fixture's mount
// table, Q is not. For a camera a name that is not empty is enough here, as no such device exists
// on the fake machine.
TEST(DeviceImportManagerTest, DriveReadiness) {
  const fs::path root = MakeTempDir("ready");
  FakeFlashMachine machine(root);
  const FlashDiskPaths paths = machine.Paths();
  struct Case {
    int kind;
    const char* name;
    bool ready;
  } cases[] = {{kDeviceKindFlashDisk, "D:\\(FLASHDISK)", true}, {kDeviceKindFlashDisk, "Q:\\(FLASHDISK)", false},
               {kDeviceKindFlashDisk, "", false},                {kDeviceKindWia, "Acme USB Camera", true},
               {kDeviceKindWia, "", false}};
  for (const Case& c : cases) EXPECT_EQ(IsDriveReady(c.kind, c.name, paths), c.ready) << c.name;
}

}  // namespace
