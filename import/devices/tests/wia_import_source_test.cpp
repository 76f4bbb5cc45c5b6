// The camera back end over the test camera (a "Directory Browse" camera
// over a copy of a fixture folder): counting, the preview, transfers with
// their names, notices and moves, deleting by a written file, a busy
// camera on an injected clock and a folder that goes away mid-transfer.

#include "import/devices/wia_import_source.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "components/imaging-devices/camera_device_manager.h"
#include "components/imaging-devices/tests/camera_fixture.h"
#include "idl/messages.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/base_image.h"
#include "platform/win/temp_file.h"
#include "platform/ui/dialogs/picture_selection_dialog.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"
#include "testing/ui/modal_driver.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::MakeTempDir;
using corvala::testing::ReadFileBytes;

fs::path CameraFixture() { return fs::path(CORVALA_CAMERA_FIXTURE_DIR); }

// Holds copies of the fields, because the record behind the message's pointer belongs to the
// sender and is read just while the message is handled.
struct Notice {
  std::string name;
  int index;
  int total;
};

class ImportReceiver : public CWindow {
 public:
  std::vector<Notice> notices;
  std::vector<std::pair<WPARAM, LPARAM>> imported;
  // Runs inside the handling of a notice, which lets a test change the world in the middle of a
  // transfer.
  std::function<void()> onNotice;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DEVICE_NOTIFY) {
      const auto* record = reinterpret_cast<const DeviceFileNotify*>(wParam);
      EXPECT_EQ(lParam, 1);
      notices.push_back(Notice{fs::path(record->path).filename().string(), record->index, record->value});
      if (onNotice) onNotice();
      return 0;
    }
    if (message == WM_DEVICE_IMPORTED) {
      // The first value is the number of pictures transferred, the second the message's lParam;
      // the tests expect 1 there.
      imported.emplace_back(wParam, lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

// A device manager that answers busy until the clock reaches a time, and
// counts the opening attempts.
class CBusyDeviceManager final : public IWiaDevMgr {
 public:
  // Reads the clock through a pointer, so the fixture's time must outlive this object. A busyUntil
  // of 0 means never busy.
  CBusyDeviceManager(IWiaDevMgr* inner, const std::uint64_t* clock, std::uint64_t busyUntil)
      : m_inner(inner), m_clock(clock), m_busyUntil(busyUntil) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++m_refs; }
  // Releasing never deletes: the tests own this object through a unique_ptr or on the stack. The
  // count is a plain integer, and the tests that start a thread use another manager.
  ULONG Release() override { return --m_refs; }
  HRESULT EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** devices) override {
    return m_inner->EnumDeviceInfo(flags, devices);
  }
  HRESULT CreateDevice(BSTR id, IWiaItem** root) override {
    // Refused attempts count as well, so an unchanged number proves that the camera was not
    // approached at all.
    ++opens;
    // At exactly busyUntil the device opens; the busy time excludes its end.
    if (*m_clock < m_busyUntil) {
      *root = nullptr;
      return WIA_ERROR_BUSY;
    }
    return m_inner->CreateDevice(id, root);
  }
  HRESULT RegisterEventCallbackInterface(LONG flags, BSTR id, const GUID* event, IWiaEventCallback* callback,
                                         IUnknown** registration) override {
    return m_inner->RegisterEventCallbackInterface(flags, id, event, callback, registration);
  }
  int opens = 0;

 private:
  CComPtr<IWiaDevMgr> m_inner;
  const std::uint64_t* m_clock;
  std::uint64_t m_busyUntil;
  ULONG m_refs = 1;
};

class WiaImportSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(receiver.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    camera = std::make_unique<CTestCameraFolder>(CameraFixture());
    ASSERT_EQ(CreateCameraDeviceManager(&real.p), S_OK);
    busy = std::make_unique<CBusyDeviceManager>(real, &now, 0);
    // Sleeping just moves the fixture's time forward, so waits of seconds pass at once and end at
    // predictable times.
    source = std::make_unique<CWiaImportSource>(
        WiaImportClock{[this] { return now; }, [this](std::uint32_t ms) { now += ms; }});
    // The source works through the wrapper, so tests can count the openings even though it passes
    // everything on at once here.
    ASSERT_EQ(source->InitWithDeviceManager(receiver.GetSafeHwnd(), busy.get()), S_OK);
    record.name = camera->Name();
    record.kind = kImportKindWia;
    record.deviceId = camera->DeviceId();
    destination = MakeTempDir("imported");
    source->SetDestinationFolder(destination.string());
  }

  HRESULT Transfer(int includeFirst, int move) {
    LONG count = 0;
    std::vector<CComPtr<IStream>> streams;
    HRESULT hr = source->TransferAll(&state, record.deviceId, 1, includeFirst, move, &count, &streams);
    // Checked on failures too: the count must match the streams handed back however the transfer
    // ended.
    EXPECT_EQ(static_cast<std::size_t>(count), streams.size());
    return hr;
  }

  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted. A '.' sorts before '_', which puts
    // IMG_0001.jpg ahead of IMG_0001_1.jpg in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path CameraFile(const char* relative) const { return camera->Folder() / "DCIM" / relative; }

  // Members are destroyed in reverse order: the source goes before the manager wrapper it was
  // given, and the wrapper before the clock it points to.
  ImportReceiver receiver;
  std::unique_ptr<CTestCameraFolder> camera;
  CComPtr<IWiaDevMgr> real;
  std::uint64_t now = 1000;
  std::unique_ptr<CBusyDeviceManager> busy;
  std::unique_ptr<CWiaImportSource> source;
  ImportDeviceInfo record;
  DeviceImportState state;
  fs::path destination;
};

TEST_F(WiaImportSourceTest, ListsAndCountsTheCamera) {
  ASSERT_EQ(source->EnumDevices(), S_OK);
  const ImportDeviceInfo* found = nullptr;
  for (const auto& device : source->Devices()) {
    // The camera is looked up by its id, since the machine running the test may list other devices
    // too.
    if (device->deviceId == camera->DeviceId()) found = device.get();
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "Test Camera");
  EXPECT_EQ(found->kind, kImportKindWia);
  // The text file in 101TEST is not counted; the three pictures lie in two folders.
  EXPECT_EQ(found->pictureCount, 3);
}

TEST_F(WiaImportSourceTest, PreviewCopiesTheFirstPicture) {
  state.previewPath = (MakeTempDir("old") / "old-preview.jpg").string();
  { std::ofstream(state.previewPath) << "old"; }
  // The path is copied because PreparePreview replaces it in the state, and the old file's removal
  // is checked afterwards.
  std::string old = state.previewPath;
  ASSERT_EQ(source->PreparePreview(&state, record), S_OK);
  EXPECT_FALSE(fs::exists(old));
  // The preview goes to the temp folder under the camera's own name, with the extension in lower
  // case.
  EXPECT_EQ(state.previewPath, GetTempPath() + "IMG_0001.jpg");
  EXPECT_EQ(ReadFileBytes(state.previewPath), ReadFileBytes(CameraFile("100TEST/IMG_0001.JPG")));
  EXPECT_EQ(state.pictureCount.load(), 3);
}

TEST_F(WiaImportSourceTest, TransfersEveryPictureUnderItsOwnName) {
  ASSERT_EQ(Transfer(1, 0), S_OK);
  // Two folders on the camera hold an IMG_0001.JPG, so the second one gets "_1". The PNG arrives
  // with a .jpg name.
  EXPECT_EQ(Written(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0001_1.jpg", "IMG_0002.jpg"}));
  EXPECT_EQ(ReadFileBytes(destination / "IMG_0001.jpg"), ReadFileBytes(CameraFile("100TEST/IMG_0001.JPG")));
  EXPECT_EQ(ReadFileBytes(destination / "IMG_0001_1.jpg"), ReadFileBytes(CameraFile("101TEST/IMG_0001.JPG")));
  // The third picture was a PNG, so it is checked by loading it and comparing its size in pixels,
  // not byte by byte.
  std::unique_ptr<CBaseImage> png = LoadImageFile((destination / "IMG_0002.jpg").c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->GetWidth(), 8);
  EXPECT_EQ(png->GetHeight(), 6);
  ASSERT_EQ(receiver.notices.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(receiver.notices[i].index, i);
    EXPECT_EQ(receiver.notices[i].total, 3);
  }
  EXPECT_EQ(source->TransferredCount(), 3);
  // Without the move flag the camera keeps its picture.
  EXPECT_TRUE(fs::exists(CameraFile("100TEST/IMG_0001.JPG")));

  // A second transfer into the same folder takes new names.
  receiver.notices.clear();
  ASSERT_EQ(Transfer(1, 0), S_OK);
  EXPECT_EQ(Written().size(), 6u);
  // IMG_0001.jpg and IMG_0001_1.jpg are taken from the first run, so the next free number is 2.
  EXPECT_EQ(receiver.notices[0].name, "IMG_0001_2.jpg");
}

// Answers the device's picture selection: the pictures of the listed
// names stay chosen, the others are taken out, and the choice is taken.
// An empty list cancels. `shown` receives the names the dialog offered.
std::unique_ptr<ModalDriver<QDialog>> ChoosePictures(std::vector<std::string> keep, std::vector<std::string>* shown) {
  // The list is captured by value because the driver outlives this call; `shown` is captured as a
  // pointer and must live as long as the driver.
  return std::make_unique<ModalDriver<QDialog>>([keep, shown](QDialog& dialog) {
    auto* list = dialog.findChild<QListWidget*>(kPictureSelectionListName);
    auto* ok = dialog.findChild<QPushButton*>(kPictureSelectionOkName);
    // A dialog without the expected widgets is rejected rather than left open, as an open modal
    // dialog would hang the test.
    if (!list || !ok || keep.empty()) {
      dialog.reject();
      return;
    }
    for (int i = 0; i < list->count(); ++i) {
      const std::string name = list->item(i)->text().toStdString();
      shown->push_back(name);
      // The tile shows the picture (the camera's files are small).
      EXPECT_FALSE(list->item(i)->icon().isNull()) << name;
      // Entries are matched as "index:name", since the name alone is ambiguous: positions 0 and 1
      // are both IMG_0001.JPG.
      list->item(i)->setSelected(std::find(keep.begin(), keep.end(), std::to_string(i) + ":" + name) != keep.end());
    }
    ok->click();
  });
}

TEST_F(WiaImportSourceTest, OnlyThePicturesChosenInTheDevicesDialogArrive) {
  // The second and third pictures: both copied, numbered after the
  // preview's place.
  std::vector<std::string> shown;
  // The driver has to exist before the transfer starts, because TransferAll does not return until
  // the dialog is answered.
  auto driver = ChoosePictures({"1:IMG_0001.JPG", "2:IMG_0002.PNG"}, &shown);
  LONG count = 0;
  std::vector<CComPtr<IStream>> streams;
  // The 0 after the device id asks for the dialog; the Transfer helper passes 1 there and takes
  // the whole camera.
  ASSERT_EQ(source->TransferAll(&state, record.deviceId, 0, 0, 0, &count, &streams), S_OK);
  EXPECT_TRUE(driver->Acted());
  EXPECT_EQ(shown, (std::vector<std::string>{"IMG_0001.JPG", "IMG_0001.JPG", "IMG_0002.PNG"}));
  // The picture from 101TEST gets the plain name this time, as its namesake was not chosen and
  // nothing in the folder is in the way.
  EXPECT_EQ(Written(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg"}));
  EXPECT_EQ(ReadFileBytes(destination / "IMG_0001.jpg"), ReadFileBytes(CameraFile("101TEST/IMG_0001.JPG")));
  std::unique_ptr<CBaseImage> png = LoadImageFile((destination / "IMG_0002.jpg").c_str(), -1, -1, 0, 32, false);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->GetWidth(), 8);
  EXPECT_EQ(png->GetHeight(), 6);
  ASSERT_EQ(receiver.notices.size(), 2u);
  // With includeFirst 0 the numbering starts at 1, while the total counts just the two chosen
  // pictures. The last index therefore equals the total.
  EXPECT_EQ(receiver.notices[0].index, 1);
  EXPECT_EQ(receiver.notices[1].index, 2);
  EXPECT_EQ(receiver.notices[1].total, 2);
  EXPECT_EQ(state.pictureCount.load(), 2);
  // Copies: the camera keeps its pictures.
  EXPECT_TRUE(fs::exists(CameraFile("100TEST/IMG_0001.JPG")));
  EXPECT_TRUE(fs::exists(CameraFile("101TEST/IMG_0002.PNG")));

  // A cancel copies nothing.
  fs::remove_all(destination);
  // The folder is made again because a missing one fails the transfer before the camera is opened,
  // and no dialog would appear to be cancelled.
  fs::create_directories(destination);
  receiver.notices.clear();
  shown.clear();
  driver = ChoosePictures({}, &shown);
  streams.clear();
  EXPECT_EQ(source->TransferAll(&state, record.deviceId, 0, 1, 0, &count, &streams), E_FAIL);
  EXPECT_TRUE(driver->Acted());
  EXPECT_TRUE(Written().empty());
  EXPECT_TRUE(receiver.notices.empty());
  // The count from the first selection must not survive the cancel.
  EXPECT_EQ(state.pictureCount.load(), 0);
}

TEST_F(WiaImportSourceTest, TheTransferThreadAsksTheUiThreadForTheChoice) {
  // The device's first picture chosen without includeFirst: the preview
  // holds it, so only the third arrives.
  std::vector<std::string> shown;
  auto driver = ChoosePictures({"0:IMG_0001.JPG", "2:IMG_0002.PNG"}, &shown);
  auto params = std::make_unique<WiaTransferParams>();
  params->state = std::make_shared<DeviceImportState>();
  params->deviceId = record.deviceId;
  // The owner window receives the notices and the final message, so the thread depends on this
  // thread's message loop.
  params->owner = receiver.GetSafeHwnd();
  params->enumerateAll = 0;
  params->includeFirst = 0;
  params->folder = destination.string();
  params->deviceManager = real;
  CWiaTransferThread thread;
  ASSERT_TRUE(thread.Start(std::move(params)));
  // The result is kept instead of asserted at once, so that the thread is stopped before a failed
  // assertion can leave the test. Pumping also lets the dialog open here on the UI thread.
  const bool ended = PumpUntil([&] { return !receiver.imported.empty(); });
  EXPECT_TRUE(thread.Stop(nullptr, 10000, [] { PumpPending(); }));
  ASSERT_TRUE(ended);
  EXPECT_TRUE(driver->Acted());
  EXPECT_EQ(shown.size(), 3u);
  // Two pictures were chosen, but the first is left out as the preview's, which leaves one file,
  // one notice with index 1 and a final count of 1.
  EXPECT_EQ(Written(), std::vector<std::string>{"IMG_0002.jpg"});
  ASSERT_EQ(receiver.notices.size(), 1u);
  EXPECT_EQ(receiver.notices[0].index, 1);
  EXPECT_EQ(receiver.imported.front(), (std::pair<WPARAM, LPARAM>{1, 1}));
}

TEST_F(WiaImportSourceTest, WithoutTheFirstAndWithMove) {
  // Without includeFirst the first picture (the preview's) is skipped.
  ASSERT_EQ(Transfer(0, 0), S_OK);
  // With the first picture skipped, the second IMG_0001.JPG finds its plain name free and needs no
  // suffix.
  EXPECT_EQ(Written(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0002.jpg"}));
  EXPECT_EQ(ReadFileBytes(destination / "IMG_0001.jpg"), ReadFileBytes(CameraFile("101TEST/IMG_0001.JPG")));
  ASSERT_EQ(receiver.notices.size(), 2u);
  EXPECT_EQ(receiver.notices[0].index, 1);
  EXPECT_EQ(receiver.notices[1].index, 2);

  // A move keeps a copy of every picture it takes off the camera, the
  // first one included.
  fs::remove_all(destination);
  fs::create_directories(destination);
  receiver.notices.clear();
  // The bytes are read before the move, which takes the file off the camera.
  std::vector<std::uint8_t> first = ReadFileBytes(CameraFile("100TEST/IMG_0001.JPG"));
  // includeFirst is still 0 here, but the move overrides it: the first picture would otherwise
  // leave the camera without a copy.
  ASSERT_EQ(Transfer(0, 1), S_OK);
  EXPECT_EQ(Written(), (std::vector<std::string>{"IMG_0001.jpg", "IMG_0001_1.jpg", "IMG_0002.jpg"}));
  EXPECT_EQ(ReadFileBytes(destination / "IMG_0001.jpg"), first);
  EXPECT_FALSE(fs::exists(CameraFile("100TEST/IMG_0001.JPG")));
  EXPECT_FALSE(fs::exists(CameraFile("101TEST/IMG_0001.JPG")));
  EXPECT_FALSE(fs::exists(CameraFile("101TEST/IMG_0002.PNG")));
  // A move takes pictures; other files in the same folder stay.
  EXPECT_TRUE(fs::exists(CameraFile("101TEST/NOTES.TXT")));
}

TEST_F(WiaImportSourceTest, DeletesExactlyThePictureAFileCameFrom) {
  ASSERT_EQ(Transfer(1, 0), S_OK);
  // A file the back end did not write, with a matching name part, deletes
  // nothing.
  EXPECT_FALSE(source->DeleteByName((destination / "IMG_0001_1_copy.jpg").string(), record));
  // The name is one that was written, but in a different folder, so the whole path has to match
  // and not the last part alone.
  EXPECT_FALSE(source->DeleteByName("/elsewhere/IMG_0001.jpg", record));
  EXPECT_TRUE(fs::exists(CameraFile("100TEST/IMG_0001.JPG")));
  EXPECT_TRUE(fs::exists(CameraFile("101TEST/IMG_0001.JPG")));

  // The suffixed file leads back to the picture in 101TEST, although both camera files have the
  // same name. Matching by name would hit the wrong folder.
  EXPECT_TRUE(source->DeleteByName((destination / "IMG_0001_1.jpg").string(), record));
  EXPECT_TRUE(fs::exists(CameraFile("100TEST/IMG_0001.JPG")));
  EXPECT_FALSE(fs::exists(CameraFile("101TEST/IMG_0001.JPG")));
  // Once only.
  EXPECT_FALSE(source->DeleteByName((destination / "IMG_0001_1.jpg").string(), record));
  EXPECT_TRUE(fs::exists(CameraFile("100TEST/IMG_0001.JPG")));
}

TEST_F(WiaImportSourceTest, ABusyCameraIsWaitedForFiveSeconds) {
  // With a limit of five seconds, 3000 ms of busy time end in a normal count of 3, while 6000 ms
  // outlast the wait and return the busy error.
  struct Case {
    std::uint64_t busyMs;
    HRESULT result;
    int pictures;
  } cases[] = {{3000, S_OK, 3}, {6000, WIA_ERROR_BUSY, 0}};
  for (const Case& c : cases) {
    // The busy time is relative to the current clock because the previous case has already moved
    // it on. The manager is declared first so that it outlives the source using it.
    CBusyDeviceManager manager(real, &now, now + c.busyMs);
    CWiaImportSource waiting(WiaImportClock{[this] { return now; }, [this](std::uint32_t ms) { now += ms; }});
    ASSERT_EQ(waiting.InitWithDeviceManager(receiver.GetSafeHwnd(), &manager), S_OK);
    ImportDeviceInfo device = record;
    // An impossible starting count shows that a failure sets it to 0 rather than leaving it as it
    // was.
    device.pictureCount = 99;
    EXPECT_EQ(waiting.CountPictures(&device), c.result) << c.busyMs;
    EXPECT_EQ(device.pictureCount, c.pictures) << c.busyMs;
  }
}

TEST_F(WiaImportSourceTest, ACameraWithoutPicturesEndsAtOnce) {
  fs::remove_all(camera->Folder() / "DCIM");
  fs::create_directories(camera->Folder() / "DCIM");
  // No pictures is a success with nothing written, not an error.
  ASSERT_EQ(Transfer(1, 0), S_OK);
  EXPECT_TRUE(Written().empty());
  EXPECT_TRUE(receiver.notices.empty());

  auto params = std::make_unique<WiaTransferParams>();
  // The test keeps its own reference to the state, so it can read the control after the thread has
  // ended.
  auto shared = std::make_shared<DeviceImportState>();
  params->state = shared;
  params->owner = receiver.GetSafeHwnd();
  params->deviceId = record.deviceId;
  params->folder = destination.string();
  params->deviceManager = real;
  CWiaTransferThread thread;
  ASSERT_TRUE(thread.Start(std::move(params)));
  ASSERT_TRUE(PumpUntil([&] { return !receiver.imported.empty(); }));
  // The final message can arrive while the thread is still finishing, so its end is waited for
  // separately; the Stop below allows no waiting time.
  ASSERT_TRUE(PumpUntil([&] { return !thread.Running(); }));
  // Letting go of an ended thread leaves the control alone for the next.
  EXPECT_TRUE(thread.Stop(nullptr, 0));
  EXPECT_EQ(shared->transferControl.load(), 0);
  // The message comes even with a count of 0, so the owner learns of the end in this case too.
  EXPECT_EQ(receiver.imported[0], (std::pair<WPARAM, LPARAM>{0, 1}));
}

TEST_F(WiaImportSourceTest, TheThreadPostsTheCountAndHandsOnItsRecords) {
  auto params = std::make_unique<WiaTransferParams>();
  auto shared = std::make_shared<DeviceImportState>();
  params->state = shared;
  // The thread adds to the list that belongs to the source, which is how the source can later
  // delete by files it did not write itself.
  params->managerFiles = source->WrittenFileList();
  params->owner = receiver.GetSafeHwnd();
  params->deviceId = record.deviceId;
  params->folder = destination.string();
  params->deviceManager = real;
  CWiaTransferThread thread;
  ASSERT_TRUE(thread.Start(std::move(params)));
  // The notices are sent from the thread: the UI thread keeps pumping.
  ASSERT_TRUE(PumpUntil([&] { return !receiver.imported.empty(); }));
  // The pump runs while Stop waits, so a thread that is sending to this window can still finish.
  EXPECT_TRUE(thread.Stop(shared.get(), 10000, [] { PumpPending(); }));
  // enumerateAll and includeFirst were left at their defaults, and with those all three pictures
  // arrive without a dialog.
  EXPECT_EQ(receiver.imported[0], (std::pair<WPARAM, LPARAM>{3, 1}));
  EXPECT_EQ(receiver.notices.size(), 3u);
  EXPECT_EQ(source->WrittenFiles().size(), 3u);
  // The manager's back end deletes by what the thread wrote.
  EXPECT_TRUE(source->DeleteByName((destination / "IMG_0002.jpg").string(), record));
  EXPECT_FALSE(fs::exists(CameraFile("101TEST/IMG_0002.PNG")));
}

// A device manager whose opening waits until the test lets it go.
class CBlockingDeviceManager final : public IWiaDevMgr {
 public:
  explicit CBlockingDeviceManager(IWiaDevMgr* inner) : m_inner(inner) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    // The count is kept in a local because the members are gone after the delete.
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT EnumDeviceInfo(LONG flags, IEnumWIA_DEV_INFO** devices) override {
    return m_inner->EnumDeviceInfo(flags, devices);
  }
  HRESULT CreateDevice(BSTR id, IWiaItem** root) override {
    std::unique_lock<std::mutex> hold(m_lock);
    m_entered = true;
    m_changed.notify_all();
    // Waiting gives up the lock, so WaitEntered and ReleaseOpen can get in. The flag stays set
    // once released, so later openings pass straight through.
    m_changed.wait(hold, [this] { return m_released; });
    return m_inner->CreateDevice(id, root);
  }
  HRESULT RegisterEventCallbackInterface(LONG, BSTR, const GUID*, IWiaEventCallback*, IUnknown**) override {
    return E_NOTIMPL;
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(m_lock);
    // Waiting on the flag rather than on the signal alone also works when the thread got there
    // first.
    m_changed.wait(hold, [this] { return m_entered; });
  }
  void ReleaseOpen() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_released = true;
    m_changed.notify_all();
  }
  ULONG References() const { return m_refs.load(); }

 private:
  CComPtr<IWiaDevMgr> m_inner;
  // Starts at 0, so the first CComPtr makes it 1. It is atomic because the test and the transfer
  // thread both hold references.
  std::atomic<ULONG> m_refs{0};
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_released = false;
};

TEST_F(WiaImportSourceTest, StoppingTheThreadIsBounded) {
  // A stop value ends a running transfer between pictures.
  {
    auto params = std::make_unique<WiaTransferParams>();
    auto shared = std::make_shared<DeviceImportState>();
    params->state = shared;
    params->owner = receiver.GetSafeHwnd();
    params->deviceId = record.deviceId;
    params->folder = destination.string();
    params->deviceManager = real;
    CWiaTransferThread thread;
    ASSERT_TRUE(thread.Start(std::move(params)));
    // The stop comes right after the start, so how far the transfer gets depends on timing. That
    // is why the count below is merely bounded by 3.
    EXPECT_TRUE(thread.Stop(shared.get(), 60000, [] { PumpPending(); }));
    EXPECT_FALSE(thread.Running());
    EXPECT_NE(shared->transferControl.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !receiver.imported.empty(); }));
    EXPECT_LE(receiver.imported[0].first, 3u);
  }
  // A thread held up inside the device is left behind after the wait, and
  // ends on its own later with what it shares.
  receiver.imported.clear();
  CComPtr<CBlockingDeviceManager> blocking(new CBlockingDeviceManager(real));
  auto params = std::make_unique<WiaTransferParams>();
  auto shared = std::make_shared<DeviceImportState>();
  params->state = shared;
  params->owner = receiver.GetSafeHwnd();
  params->deviceId = record.deviceId;
  params->folder = destination.string();
  params->deviceManager = blocking.p;
  {
    CWiaTransferThread thread;
    ASSERT_TRUE(thread.Start(std::move(params)));
    // Makes sure the thread is inside the opening before Stop is tried; otherwise the stop value
    // might end it early and the wait would not run out.
    blocking->WaitEntered();
    EXPECT_FALSE(thread.Stop(shared.get(), 50, [] { PumpPending(); }));
    // Running is false because the object has let go of the thread, not because the thread has
    // ended: it is still waiting in CreateDevice.
    EXPECT_FALSE(thread.Running());
  }
  // With the thread object and this reference gone, the state is kept alive by the thread's own
  // share of it.
  shared.reset();
  blocking->ReleaseOpen();
  ASSERT_TRUE(PumpUntil([&] { return !receiver.imported.empty(); }));
  // The stop value set before the wait ran out still holds once the opening returns, so no picture
  // is transferred.
  EXPECT_EQ(receiver.imported[0], (std::pair<WPARAM, LPARAM>{0, 1}));
  // The thread lets go of its parameters (the manager among them) as it
  // ends; the test waits for that, so that nothing of the thread still
  // runs while the fixture and the process wind down.
  ASSERT_TRUE(PumpUntil([&] { return blocking->References() == 1; }));
}

TEST_F(WiaImportSourceTest, AFolderThatGoesAwayEndsTheTransfer) {
  // The first notice comes after the first picture is written; removing the folder there makes the
  // next write fail, hence one transferred picture and one notice.
  receiver.onNotice = [&] { fs::remove_all(destination); };
  EXPECT_TRUE(FAILED(Transfer(1, 0)));
  EXPECT_EQ(source->TransferredCount(), 1);
  EXPECT_EQ(receiver.notices.size(), 1u);

  // A folder that is not there fails before the camera is opened.
  receiver.onNotice = nullptr;
  int opens = busy->opens;
  EXPECT_TRUE(FAILED(Transfer(1, 0)));
  // The wrapper counts attempts, so an equal number proves that the folder is checked first.
  EXPECT_EQ(busy->opens, opens);
}

TEST_F(WiaImportSourceTest, StopsWhenTheControlSaysSo) {
  state.transferControl = 1;
  // A control of 1 set beforehand ends the transfer before the first picture, and that counts as
  // success.
  ASSERT_EQ(Transfer(1, 0), S_OK);
  EXPECT_TRUE(Written().empty());
  // A pause waits in steps until the control changes.
  int steps = 0;
  // This source gets its own sleep function, which doubles as the one who resumes: with no second
  // thread, the control can change only while the transfer sleeps.
  CWiaImportSource paused(WiaImportClock{[this] { return now; },
                                         [&](std::uint32_t ms) {
                                           now += ms;
                                           // Sleeps of other lengths are not counted, so a wait
                                           // for another reason would not end the pause early.
                                           if (ms == CWiaImportSource::kPauseStepMs && ++steps == 3) {
                                             state.transferControl = 0;
                                           }
                                         }});
  ASSERT_EQ(paused.InitWithDeviceManager(receiver.GetSafeHwnd(), real), S_OK);
  paused.SetDestinationFolder(destination.string());
  state.transferControl = 2;
  LONG count = 0;
  std::vector<CComPtr<IStream>> streams;
  ASSERT_EQ(paused.TransferAll(&state, record.deviceId, 1, 1, 0, &count, &streams), S_OK);
  // Exactly three steps: the control is read again after each sleep, and the transfer goes on as
  // soon as it is 0.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(Written().size(), 3u);
}

}  // namespace
