// The image source back end against a source manager of the test's own,
// for what SANE's test backend cannot do: sources listed for the camera
// import, pages the program must refuse, sources that misbehave.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/imaging-devices/twain_dsm.h"
#include "idl/messages.h"
#include "import/devices/twain_import_source.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;

// Stands for the source's own events: the fake posts it to the parent window, and the message loop
// brings it back to the fake through ProcessEvent.
constexpr UINT kFakeSourceEvent = WM_USER + 0x2F1;

// What the fake source manager lists and sends; one at a time.
struct FakeSourceScript {
  std::vector<std::pair<std::string, std::string>> sources;  // product name, family
  TW_IMAGEINFO info{};
  std::vector<std::uint8_t> page;  // the rows it sends
  std::uint32_t extraBytesWritten = 0;  // claims more than it wrote
  bool throwOnImageInfo = false;
  bool silent = false;  // never says a page is ready
  HWND parent = nullptr;
  std::size_t nextSource = 0;
  std::size_t sent = 0;
  // Chooses the answer to the next event: false gives page ready, true gives the request to close.
  bool xferReadyGiven = false;
  int endTransfers = 0;
  int memoryCalls = 0;
  int enables = 0;
  int disables = 0;
};
// The entry point is a plain function with no argument for a context, so it finds its script here.
// It must be set before the first call.
FakeSourceScript* g_fake = nullptr;

// Answers by group and type of the call, as a source manager would, and refuses other calls with
// TWRC_FAILURE. One page takes this path: enabling posts an event, the first event reports a page
// ready, the page is described and sent in blocks, and ending the transfer posts a second event,
// which asks to close.
TW_UINT16 FakeDsmEntry(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 group, TW_UINT16 type, TW_UINT16 message,
                       TW_MEMREF data) {
  FakeSourceScript& fake = *g_fake;
  if (group == DG_CONTROL && type == DAT_PARENT) {
    if (message == MSG_OPENDSM) fake.parent = *static_cast<HWND*>(data);
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && type == DAT_IDENTITY) {
    auto* identity = static_cast<TW_IDENTITY*>(data);
    if (message == MSG_GETFIRST) fake.nextSource = 0;
    if (message == MSG_GETFIRST || message == MSG_GETNEXT) {
      if (fake.nextSource >= fake.sources.size()) return TWRC_ENDOFLIST;
      *identity = TW_IDENTITY{};
      identity->Id = static_cast<TW_UINT32>(fake.nextSource + 1);
      CopyTwainText(identity->ProductName, fake.sources[fake.nextSource].first);
      CopyTwainText(identity->ProductFamily, fake.sources[fake.nextSource].second);
      ++fake.nextSource;
    }
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && type == DAT_STATUS) {
    static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_BUMMER;
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && type == DAT_CAPABILITY) return TWRC_SUCCESS;
  if (group == DG_CONTROL && type == DAT_USERINTERFACE) {
    // Readiness comes later through the message loop and not from this call. A silent source posts
    // nothing, so whoever waits for it needs another way to end.
    if (message == MSG_ENABLEDS && !fake.silent) ::PostMessage(fake.parent, kFakeSourceEvent, 0, 0);
    if (message == MSG_ENABLEDS) ++fake.enables;
    if (message == MSG_DISABLEDS) ++fake.disables;
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && type == DAT_EVENT) {
    auto* event = static_cast<TW_EVENT*>(data);
    if (static_cast<const MSG*>(event->pEvent)->message != kFakeSourceEvent) return TWRC_NOTDSEVENT;
    event->TWMessage = fake.xferReadyGiven ? MSG_CLOSEDSREQ : MSG_XFERREADY;
    fake.xferReadyGiven = true;
    return TWRC_DSEVENT;
  }
  if (group == DG_CONTROL && type == DAT_SETUPMEMXFER) {
    *static_cast<TW_SETUPMEMXFER*>(data) = {1, 4096, 4096};
    return TWRC_SUCCESS;
  }
  if (group == DG_CONTROL && type == DAT_PENDINGXFERS) {
    ++fake.endTransfers;
    static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
    ::PostMessage(fake.parent, kFakeSourceEvent, 0, 0);
    return TWRC_SUCCESS;
  }
  if (group == DG_IMAGE && type == DAT_IMAGEINFO) {
    if (fake.throwOnImageInfo) throw std::runtime_error("source failure");
    *static_cast<TW_IMAGEINFO*>(data) = fake.info;
    return TWRC_SUCCESS;
  }
  if (group == DG_IMAGE && type == DAT_IMAGEMEMXFER) {
    ++fake.memoryCalls;
    auto* transfer = static_cast<TW_IMAGEMEMXFER*>(data);
    // A block is limited by the room offered and by what is left to send. In the ordinary page
    // both are 24 bytes at first, so one call sends it all and reports the end.
    const std::size_t count = std::min<std::size_t>(transfer->Memory.Length, fake.page.size() - fake.sent);
    std::memcpy(transfer->Memory.TheMem, fake.page.data() + fake.sent, count);
    fake.sent += count;
    transfer->BytesWritten = static_cast<TW_UINT32>(count) + fake.extraBytesWritten;
    return fake.sent == fake.page.size() ? TWRC_XFERDONE : TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

class FakeOwnerWindow : public CWindow {
 public:
  std::vector<std::unique_ptr<DeviceFileNotify>> notices;
  std::vector<std::pair<WPARAM, LPARAM>> imported;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_DEVICE_NOTIFY) {
      notices.push_back(TakeMessagePayload<DeviceFileNotify>(wParam));
      return 0;
    }
    if (message == WM_DEVICE_IMPORTED) {
      imported.emplace_back(wParam, lParam);
      return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

class TwainFakeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &m_fake;
    ASSERT_TRUE(m_owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_source.UseSourceManager(&FakeDsmEntry);
    ASSERT_EQ(m_source.Init(m_owner.GetSafeHwnd()), S_OK);
    // Pumped messages go to the source first, and one it answers with S_OK is not passed on.
    // Without this filter the fake's events would not reach ProcessEvent and no acquisition would
    // end.
    m_filter = InstallMessageFilter([this](const MSG& message) { return m_source.ProcessEvent(message) == S_OK; });
    m_fake.sources = {{"Flatbed One", "Scanners"}};
    m_fake.info.ImageWidth = 3;
    m_fake.info.ImageLength = 2;
    m_fake.info.BitsPerPixel = 24;
    m_fake.info.PixelType = TWPT_RGB;
    // Three pixels of 24 bits are 9 bytes, padded to 12; two rows make the 24 bytes.
    m_fake.page.assign(24, 0x40);
  }
  void TearDown() override {
    // The filter calls m_source, so it is removed before the members are destroyed. After g_fake
    // is cleared no call may reach the fake.
    RemoveMessageFilter(m_filter);
    g_fake = nullptr;
  }
  void AcquireAndWait() {
    ASSERT_EQ(m_source.EnumSources(), S_OK);
    ASSERT_FALSE(m_source.Sources().empty());
    ASSERT_EQ(m_source.Acquire(*m_source.Sources()[0], m_folder.string(), false), S_OK);
    // The end message is waited for, not the page, since it comes also when the page is lost. Its
    // 0 is no count of pages: an ordinary page gives 0 too.
    ASSERT_TRUE(PumpUntil([&] { return !m_owner.imported.empty(); }));
    EXPECT_EQ(m_owner.imported[0], (std::pair<WPARAM, LPARAM>{0, kDeviceKindTwain}));
  }
  bool FolderEmpty() const { return fs::is_empty(m_folder); }

  FakeSourceScript m_fake;
  FakeOwnerWindow m_owner;
  CTwainImportSource m_source;
  int m_filter = 0;
  fs::path m_folder = corvala::testing::MakeTempDir("fakescans");
};

TEST_F(TwainFakeSourceTest, SourcesOfTheCameraImportAreNotListed) {
  m_fake.sources = {{"Flatbed One", "Scanners"},
                    {"Camera", "Twain Data Source On WIA"},
                    {"Other Camera", "TWAIN DATA SOURCE ON wia"},
                    {"Flatbed Two", ""}};
  ASSERT_EQ(m_source.EnumSources(), S_OK);
  std::vector<std::string> names;
  for (const auto& record : m_source.Sources()) names.push_back(record->name);
  // The family decides, in upper or lower case, and an empty family does not shut a source out.
  EXPECT_EQ(names, (std::vector<std::string>{"Flatbed One(TWain)", "Flatbed Two(TWain)"}));
}

TEST_F(TwainFakeSourceTest, AnOrdinaryPageIsSaved) {
  AcquireAndWait();
  ASSERT_EQ(m_owner.notices.size(), 1u);
  EXPECT_TRUE(fs::exists(m_folder / "Image0.jpg"));
  EXPECT_EQ(m_fake.endTransfers, 1);
}

TEST_F(TwainFakeSourceTest, PagesThatCannotBeHeldAreDroppedAndTheTransferEnded) {
  const struct {
    const char* name;
    TW_INT32 width, length;
    TW_INT16 bits;
  } cases[] = {
      {"wider than 65,535", 65536, 2, 24},
      {"longer than 65,535", 3, 65536, 24},
      {"over a thousand million bytes", 60000, 60000, 24},
      {"negative width", -3, 2, 24},
      {"16 bits a pixel", 3, 2, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole script is replaced, because a left-over xferReadyGiven would answer the next scan
    // with a close request and no page. g_fake stays good, as m_fake is assigned in place.
    m_fake = FakeSourceScript{};
    m_fake.sources = {{"Flatbed One", "Scanners"}};
    m_fake.info.ImageWidth = c.width;
    m_fake.info.ImageLength = c.length;
    m_fake.info.BitsPerPixel = c.bits;
    m_fake.page.assign(64, 1);
    m_owner.imported.clear();
    AcquireAndWait();
    // The page has 64 bytes ready, yet none are asked for: the size and depth are judged before
    // the first block.
    EXPECT_EQ(m_fake.memoryCalls, 0);
    EXPECT_EQ(m_fake.endTransfers, 1);
    EXPECT_TRUE(m_owner.notices.empty());
    EXPECT_TRUE(FolderEmpty());
  }
}

TEST_F(TwainFakeSourceTest, ASourceClaimingMoreThanItWasOfferedSavesNothing) {
  // With 24 bytes offered the fake reports 25, and the page is dropped whole, not cut to what was
  // offered.
  m_fake.extraBytesWritten = 1;
  AcquireAndWait();
  EXPECT_EQ(m_fake.endTransfers, 1);
  EXPECT_TRUE(m_owner.notices.empty());
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(TwainFakeSourceTest, ASourceSendingMoreThanItsPageIsCutOff) {
  // Two rows announced (24 bytes of input), 4 KiB sent.
  m_fake.page.assign(4096 * 3, 0x20);
  AcquireAndWait();
  EXPECT_EQ(m_fake.memoryCalls, 1);  // one block, bounded by the 24 bytes left
  EXPECT_EQ(m_fake.endTransfers, 1);
  EXPECT_TRUE(m_owner.notices.empty());
}

TEST_F(TwainFakeSourceTest, AFailureInsideTheSourceManagerIsAFailedCall) {
  m_fake.throwOnImageInfo = true;
  TW_IMAGEINFO info{};
  // The exception thrown by the entry point must not leave DsmCall; it becomes TWRC_FAILURE, and
  // the condition code is the one from the fake's status answer.
  EXPECT_EQ(m_source.DsmCall(m_source.SourceIdentity(), DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_FAILURE);
  EXPECT_EQ(CTwainImportSource::LastStatus().ConditionCode, TWCC_BUMMER);
  // The page is lost; the transfer is ended so that the source asks to close.
  AcquireAndWait();
  EXPECT_EQ(m_fake.endTransfers, 1);
  EXPECT_TRUE(m_owner.notices.empty());
}

}  // namespace

namespace {

// Destroys another window when it gets its message: the program's main
// window going away while a preview waits.
class WindowCloser : public CWindow {
 public:
  CWindow* target = nullptr;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER + 0x2F2 && target) target->DestroyWindow();
    return CWindow::WindowProc(message, wParam, lParam);
  }
};

TEST_F(TwainFakeSourceTest, PreviewOfASilentSourceEndsAtItsTimeOut) {
  m_fake.silent = true;
  m_source.SetPreviewTimeout(50);
  ASSERT_EQ(m_source.EnumSources(), S_OK);
  DeviceImportState state;
  // The owner starts disabled, so that the last check sees it enabled by the preview's end and not
  // by default.
  m_owner.EnableWindow(FALSE);
  EXPECT_EQ(m_source.PreparePreview(&state, *m_source.Sources()[0]), E_FAIL);
  EXPECT_FALSE(m_source.InPreview());
  EXPECT_FALSE(m_source.IsSourceManagerOpen());
  EXPECT_EQ(m_fake.disables, 1);
  EXPECT_TRUE(m_owner.IsWindowEnabled());  // a failed preview gives the owner back
}

TEST_F(TwainFakeSourceTest, PreviewEndsWhenTheOwnerWindowGoes) {
  m_fake.silent = true;
  ASSERT_EQ(m_source.EnumSources(), S_OK);
  WindowCloser closer;
  ASSERT_TRUE(closer.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
  closer.target = &m_owner;
  // Posted before the preview starts, the message is handled inside the preview's own wait, which
  // must therefore pump messages. The source is silent and no short time-out is set, so the loss
  // of the window has to end the wait.
  ASSERT_TRUE(closer.PostMessage(WM_USER + 0x2F2, 0, 0));
  DeviceImportState state;
  EXPECT_EQ(m_source.PreparePreview(&state, *m_source.Sources()[0]), E_FAIL);
  EXPECT_FALSE(m_source.InPreview());
  EXPECT_FALSE(m_source.IsSourceManagerOpen());
}

}  // namespace
