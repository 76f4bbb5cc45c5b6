/*
 * Drives the scanner source manager through its entry point as a TWAIN application would, with
 * SANE's test backend as the scanner. The fixture owns a window whose message filter collects the
 * source's posted events; its helpers follow the session in order: open the manager, list and open
 * a source, set capabilities, enable, wait for an event, transfer, end the transfer. A posted
 * event does not say what happened: the source is asked through MSG_PROCESSEVENT whether a page is
 * ready or it wants to close. Tests without the fixture cover source identities, thread
 * cancellation and loading the library.
 */
#include "components/imaging-devices/twain_dsm.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "testing/devices/private_sane_config.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using corvala::testing::CPrivateSaneConfig;

// A window for the source's events and the triplets of one session.
class TwainDsmTest : public ::testing::Test {
 protected:
  // The library name has to be set before the manager is loaded, because loading uses the name of
  // that moment. The filter claims just the source's event message and keeps a copy, which
  // NextEvent later shows to the source.
  void SetUp() override {
    SetScannerLibraryName("libsane.so.1");
    m_entry = LoadScannerSourceManager();
    ASSERT_NE(m_entry, nullptr);
    ASSERT_TRUE(m_window.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_filter = InstallMessageFilter([this](const MSG& message) {
      if (message.message != kScannerSourceEventMessage) return false;
      m_events.push_back(message);
      return true;
    });
    m_app.ProtocolMajor = 1;
    m_app.ProtocolMinor = 7;
  }
  // Closing the manager also closes its open sources, so no test has to send MSG_CLOSEDS. A test
  // that closes the manager itself clears m_dsmOpen, as a second close would fail with
  // TWCC_SEQERROR.
  void TearDown() override {
    RemoveMessageFilter(m_filter);
    if (m_dsmOpen) Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hwnd);
  }

  TW_UINT16 Call(TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data) {
    return m_entry(&m_app, dest, group, type, message, data);
  }
  // Reading the status resets the stored condition to TWCC_SUCCESS, so it can be asked just once
  // after a failure.
  TW_UINT16 Condition() {
    TW_STATUS status{};
    Call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return status.ConditionCode;
  }
  void OpenManager() {
    m_hwnd = m_window.GetSafeHwnd();
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &m_hwnd), TWRC_SUCCESS);
    m_dsmOpen = true;
  }
  // MSG_GETFIRST makes a new device list and MSG_GETNEXT walks it. A failure ends the loop just as
  // the end of the list does, so the callers check the number of sources.
  std::vector<TW_IDENTITY> List() {
    std::vector<TW_IDENTITY> sources;
    TW_IDENTITY identity{};
    for (TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity); rc == TWRC_SUCCESS;
         rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity)) {
      sources.push_back(identity);
    }
    return sources;
  }
  // The caller allocates the container and frees it after MSG_SET, whatever the answer, since the
  // source only reads it.
  TW_UINT16 SetOne(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, TwainAllocContainer(sizeof(TW_ONEVALUE))};
    auto* one = static_cast<TW_ONEVALUE*>(capability.hContainer);
    one->ItemType = itemType;
    one->Item = value;
    const TW_UINT16 rc = Call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
    TwainFreeContainer(capability.hContainer);
    return rc;
  }
  // On success the source has allocated the container and the caller must free it. A failed
  // MSG_GET leaves hContainer null, so there is nothing to free and the result is empty.
  std::optional<TW_UINT32> GetOne(TW_UINT16 cap) {
    TW_CAPABILITY capability{cap, 0, nullptr};
    if (Call(&m_source, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &capability) != TWRC_SUCCESS) return std::nullopt;
    const TW_UINT32 value = static_cast<TW_ONEVALUE*>(capability.hContainer)->Item;
    TwainFreeContainer(capability.hContainer);
    return value;
  }
  void OpenFirstSource() {
    OpenManager();
    const auto sources = List();
    ASSERT_FALSE(sources.empty());
    m_source = sources[0];
    // MSG_OPENDS writes the identity back into m_source, whose Id then selects the source in later
    // calls. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &m_source), TWRC_SUCCESS);
  }
  void Enable() {
    TW_USERINTERFACE ui{0, 0, m_hwnd};
    ASSERT_EQ(Call(&m_source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
  }
  // Waits for the source's next event and asks what it means.
  TW_UINT16 NextEvent() {
    // The count is taken before pumping so that an event handled earlier is not taken for a new
    // one. If the wait ends without an event, the 0xFFFF returned matches no message the tests
    // expect.
    const std::size_t seen = m_events.size();
    if (!PumpUntil([&] { return m_events.size() > seen; })) return 0xFFFF;
    MSG message = m_events.back();
    TW_EVENT event{&message, MSG_NULL};
    EXPECT_EQ(Call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    return event.TWMessage;
  }
  // Transfers the ready page in blocks of `block` bytes; returns its bytes.
  std::vector<std::uint8_t> TransferPage(TW_IMAGEINFO* info, TW_UINT16* pending, std::size_t block = 65536) {
    // Asking for the image info moves the page that was read into the transfer; without it
    // DAT_IMAGEMEMXFER would fail with TWCC_SEQERROR.
    EXPECT_EQ(Call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info), TWRC_SUCCESS);
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> buffer(block);
    for (;;) {
      TW_IMAGEMEMXFER transfer{};
      transfer.Memory = {TWMF_APPOWNS | TWMF_POINTER, static_cast<TW_UINT32>(block), buffer.data()};
      const TW_UINT16 rc = Call(&m_source, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &transfer);
      EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE);
      // The records are packed: their 32-bit fields are read into locals,
      // since a reference (as the EXPECT macros take) to a misaligned field
      // is undefined.
      const std::size_t written = transfer.BytesWritten;
      EXPECT_LE(written, block);
      // EXPECT_LE lets the test go on, so the minimum keeps the copy inside the buffer even when
      // the reported count is too large.
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + std::min(written, block));
      if (rc != TWRC_SUCCESS) break;
    }
    TW_PENDINGXFERS pendingXfers{};
    EXPECT_EQ(Call(&m_source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pendingXfers), TWRC_SUCCESS);
    *pending = pendingXfers.Count;
    return bytes;
  }

  // Settings of the SANE test backend. The tests change them while the manager is closed, so the
  // next opening starts with them.
  CPrivateSaneConfig m_config;
  DSMENTRYPROC m_entry = nullptr;
  CWindow m_window;
  HWND m_hwnd = nullptr;
  int m_filter = 0;
  std::vector<MSG> m_events;
  TW_IDENTITY m_app{};
  TW_IDENTITY m_source{};
  bool m_dsmOpen = false;
};

TEST_F(TwainDsmTest, ListsEachDeviceAsASourceWithItsIdentity) {
  OpenManager();
  const auto sources = List();
  ASSERT_EQ(sources.size(), 2u);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const TW_UINT32 id = sources[i].Id;
    const TW_UINT32 groups = sources[i].SupportedGroups;
    EXPECT_EQ(id, i + 1);
    EXPECT_STREQ(sources[i].ProductName, "frontend-tester");
    EXPECT_STREQ(sources[i].Manufacturer, "Noname");
    EXPECT_STREQ(sources[i].ProductFamily, "virtual device");
    EXPECT_EQ(sources[i].ProtocolMajor, 1);
    EXPECT_EQ(sources[i].ProtocolMinor, 7);
    EXPECT_EQ(groups, DG_CONTROL | DG_IMAGE);
  }
  TW_IDENTITY identity{};
  EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity), TWRC_ENDOFLIST);
}

TEST_F(TwainDsmTest, TextsAreCutOnACharacterBoundary) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"short", "short"},
      {std::string(33, 'a'), std::string(33, 'a')},
      {std::string(40, 'b'), std::string(33, 'b')},
      // "é" is two bytes: at bytes 32-33 it would be cut, so it goes whole.
      {std::string(32, 'c') + "\xC3\xA9" + "d", std::string(32, 'c')},
      {std::string(31, 'c') + "\xC3\xA9" + "d", std::string(31, 'c') + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    char target[34];
    // Filled with letters first, so that a missing terminator would make the string run on past
    // the expected text.
    std::memset(target, 'x', sizeof(target));
    CopyTwainText(target, c.text);
    EXPECT_EQ(std::string(target), c.expected);
  }
}

TEST(TwainDsmIdentityTest, CamerasOfTheCameraImportCarryItsFamily) {
  const struct {
    const char* device;
    const char* family;
  } cases[] = {
      {"gphoto2:usb:001,004", "Twain Data Source On WIA"},
      {"v4l:/dev/video0", "Twain Data Source On WIA"},
      {"test:0", "virtual device"},
      {"genesys:libusb:001:002", "virtual device"},
      {"xgphoto2:usb", "virtual device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    TW_IDENTITY identity;
    // Every byte starts non-zero, so a field left unset cannot pass as cleared. The 40-letter
    // model must end after 33 letters with a zero byte.
    std::memset(&identity, 0x7F, sizeof(identity));
    FillScannerSourceIdentity(&identity, c.device, "Maker", std::string(40, 'M'), "virtual device", 3);
    const TW_UINT32 id = identity.Id;
    EXPECT_EQ(id, 3u);
    EXPECT_STREQ(identity.ProductFamily, c.family);
    EXPECT_STREQ(identity.Manufacturer, "Maker");
    EXPECT_EQ(std::string(identity.ProductName), std::string(33, 'M'));
    EXPECT_EQ(identity.ProductName[33], '\0');
  }
}

TEST_F(TwainDsmTest, GreyPageIsReadThenTheSourceAsksToClose) {
  OpenFirstSource();
  ASSERT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY), TWRC_SUCCESS);
  ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
  EXPECT_EQ(GetOne(ICAP_PIXELTYPE), TWPT_GRAY);
  EXPECT_EQ(GetOne(ICAP_PIXELFLAVOR), TWPF_VANILLA);
  EXPECT_EQ(GetOne(CAP_FEEDERENABLED), 0u);
  Enable();
  ASSERT_EQ(NextEvent(), MSG_XFERREADY);
  TW_SETUPMEMXFER setup{};
  ASSERT_EQ(Call(&m_source, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
  const TW_UINT32 preferred = setup.Preferred;
  EXPECT_EQ(preferred, 65536u);
  TW_IMAGEINFO info{};
  // Starts at 9 so that the 0 expected later must have been written by MSG_ENDXFER.
  TW_UINT16 pending = 9;
  const auto bytes = TransferPage(&info, &pending, preferred);
  // 80 x 100 mm at 50 dpi.
  const TW_INT32 width = info.ImageWidth;
  const TW_INT32 length = info.ImageLength;
  EXPECT_EQ(width, 157);
  EXPECT_EQ(length, 196);
  EXPECT_EQ(info.BitsPerPixel, 8);
  EXPECT_EQ(info.PixelType, TWPT_GRAY);
  // A row of 157 grey bytes is padded to 160, so the page has 31,360 bytes; the loops compare only
  // the 157 picture bytes of each row.
  EXPECT_EQ(bytes.size(), 160u * 196u);
  for (int y = 0; y < 196; ++y) {
    for (int x = 0; x < 157; ++x) ASSERT_EQ(bytes[y * 160 + x], 0) << x << "," << y;
  }
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(NextEvent(), MSG_CLOSEDSREQ);
}

TEST_F(TwainDsmTest, SixteenBitAndThreePassPagesGiveTheirRgbRows) {
  // A solid black page is zero in every channel and would hide swapped colours.
  m_config.Set("test-picture", "\"Color pattern\"");
  // Reads one colour page after `set` ran on the open source.
  const auto readPage = [&](const std::function<void()>& set) {
    OpenFirstSource();
    set();
    Enable();
    EXPECT_EQ(NextEvent(), MSG_XFERREADY);
    TW_IMAGEINFO info{};
    TW_UINT16 pending = 0;
    auto bytes = TransferPage(&info, &pending);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(NextEvent(), MSG_CLOSEDSREQ);
    // The manager is closed after each page so that the next call can open it again with changed
    // backend settings.
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hwnd), TWRC_SUCCESS);
    m_dsmOpen = false;
    return bytes;
  };
  const auto plain = readPage([] {});
  ASSERT_FALSE(plain.empty());
  // 16-bit samples give their high bytes: the scanner tool's 16-bit page
  // (big-endian samples) cut to its high bytes.
  const auto deep = readPage([&] { EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 48), TWRC_SUCCESS); });
  if (corvala::testing::HaveTool("scanimage")) {
    const auto pnm = corvala::testing::MakeTempDir("pnm") / "deep.pnm";
    ASSERT_EQ(corvala::testing::RunProcess(
                  "/bin/sh", {"-c", corvala::testing::ScanimageCommand("-d test:0 --mode Color --depth 16 --format=pnm", pnm)}),
              0);
    const auto file = corvala::testing::ReadFileBytes(pnm);
    const std::string header = "P6\n# SANE data follows\n157 196\n65535\n";
    ASSERT_GT(file.size(), header.size());
    ASSERT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    ASSERT_EQ(file.size() - header.size(), 157u * 196u * 6u);
    ASSERT_EQ(deep.size(), 472u * 196u);
    for (std::size_t y = 0; y < 196; ++y) {
      for (std::size_t i = 0; i < 157 * 3; ++i) {
        // The file has no row padding and stores the high byte first, so doubling the sample index
        // lands on the high byte: row 1, sample 0 is byte 942 after the header and byte 472 of the
        // page.
        ASSERT_EQ(deep[y * 472 + i], file[header.size() + (y * 157 * 3 + i) * 2]) << y << "," << i;
      }
    }
  }
  // A scanner of three passes gives the same rows as one of one.
  m_config.Set("three-pass", "true");
  const auto passes = readPage([] {});
  EXPECT_EQ(passes, plain);
}

TEST_F(TwainDsmTest, FeederGivesTenPagesWithPendingCountsThenCloses) {
  OpenFirstSource();
  ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
  EXPECT_EQ(GetOne(CAP_FEEDERENABLED), 1u);
  Enable();
  int pages = 0;
  TW_UINT16 event = NextEvent();
  while (event == MSG_XFERREADY) {
    TW_UINT16 pending = 0;
    // A pending count of 1 means that the next page is already waiting and can be transferred
    // without a new event; after 0 the next event tells whether another page or the close request
    // follows. Which way a page comes depends on how fast the reader is.
    do {
      TW_IMAGEINFO info{};
      // 4096 is no multiple of a 472-byte row, so a page arrives in several pieces that break
      // inside rows.
      TransferPage(&info, &pending, 4096);
      EXPECT_EQ(info.PixelType, TWPT_RGB);
      ++pages;
      ASSERT_LE(pages, 10);
    } while (pending == 1);
    event = NextEvent();
  }
  EXPECT_EQ(event, MSG_CLOSEDSREQ);
  EXPECT_EQ(pages, 10);
}

TEST_F(TwainDsmTest, ReadErrorGivesNoPageButACloseRequest) {
  for (const char* status : {"\"SANE_STATUS_JAMMED\"", "\"SANE_STATUS_IO_ERROR\""}) {
    SCOPED_TRACE(status);
    m_config.Set("read-status-code", status);
    OpenFirstSource();
    Enable();
    EXPECT_EQ(NextEvent(), MSG_CLOSEDSREQ);
    TW_IMAGEINFO info{};
    EXPECT_EQ(Call(&m_source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &m_hwnd), TWRC_SUCCESS);
    m_dsmOpen = false;
  }
}

TEST_F(TwainDsmTest, OtherMessagesAreNotTheSourcesEvents) {
  OpenFirstSource();
  MSG message{m_hwnd, 0x0113, 1, 0};
  TW_EVENT event{&message, MSG_NULL};
  EXPECT_EQ(Call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  // The message number is right, but the wParam names another source, so it must be turned down as
  // well.
  MSG other{m_hwnd, kScannerSourceEventMessage, m_source.Id + 5, 0};
  event.pEvent = &other;
  EXPECT_EQ(Call(&m_source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
  // Capabilities outside the list, and values a source cannot take.
  EXPECT_EQ(SetOne(ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE), TWRC_FAILURE);
  EXPECT_EQ(Condition(), TWCC_BADVALUE);
  EXPECT_FALSE(GetOne(0x7777).has_value());
  EXPECT_EQ(Condition(), TWCC_BADCAP);
}

// A backend loaded at run time binds pthread_setcanceltype through the
// process's global scope: the thread it asks to be cancelled asynchronously
// stays cancellable only at cancellation points, so that a cancel never
// lands while it holds a lock of the C library or the loader.
TEST(TwainDsmLoadTest, BackendThreadsAreNeverCancelledAsynchronously) {
  using SetCancelType = int (*)(int, int*);
  const auto bound = reinterpret_cast<SetCancelType>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
  ASSERT_NE(bound, nullptr);
  int asked = -1;
  int kept = -1;
  // A separate thread takes the change, so the test's own thread keeps its cancel type. The second
  // call reports the type left by the first: had the asynchronous request been honoured, kept
  // would be PTHREAD_CANCEL_ASYNCHRONOUS.
  std::thread reader([&] {
    bound(PTHREAD_CANCEL_ASYNCHRONOUS, &asked);
    bound(PTHREAD_CANCEL_DEFERRED, &kept);
  });
  reader.join();
  EXPECT_EQ(asked, PTHREAD_CANCEL_DEFERRED);
  EXPECT_EQ(kept, PTHREAD_CANCEL_DEFERRED);
}

TEST(TwainDsmLoadTest, MissingLibraryGivesNoManager) {
  SetScannerLibraryName("libsane-missing-for-tests.so.1");
  EXPECT_EQ(LoadScannerSourceManager(), nullptr);
  // The failed load left the manager without a library, and both name and state are shared by the
  // whole process, so the real library is loaded again for tests that run later.
  SetScannerLibraryName("libsane.so.1");
  EXPECT_NE(LoadScannerSourceManager(), nullptr);
}

}  // namespace
