/*
 * Drives the scanner import against SANE's test devices through the real library, with a private
 * configuration that sets the picture, the errors and the speed of a read. The tests start an
 * acquisition, pump messages until the owner window has the end message, and then look at the
 * notices and the JPEG files in the target folder. A message filter hands posted messages to the
 * source before the window, which keeps a scan going. Pages are decoded and compared with the
 * scanner tool's output, or checked for being dark or light. Previews block instead and answer
 * through a state record.
 */
#include "import/devices/twain_import_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "components/imaging-devices/twain_dsm.h"
#include "idl/messages.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "platform/ui/window/message_filter.h"
#include "platform/ui/window/window.h"
#include "platform/win/temp_file.h"
#include "testing/devices/private_sane_config.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

namespace fs = std::filesystem;
using corvala::testing::CPrivateSaneConfig;
using corvala::testing::CScopedEnv;
using corvala::testing::MakeTempDir;

// The owner window: keeps the notices it is posted, counts its timer.
class ScanOwnerWindow : public CWindow {
 public:
  std::vector<std::unique_ptr<DeviceFileNotify>> notices;
  std::vector<std::pair<WPARAM, LPARAM>> imported;
  int timerTicks = 0;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_DEVICE_NOTIFY:
        EXPECT_EQ(lParam, kDeviceKindTwain);
        notices.push_back(TakeMessagePayload<DeviceFileNotify>(wParam));
        return 0;
      case WM_DEVICE_IMPORTED:
        imported.emplace_back(wParam, lParam);
        return 0;
      case WM_TIMER:
        ++timerTicks;
        return 0;
      default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
  }
};

// 32-bit pixels of a picture, rows top to bottom, B, G, R, X.
struct ScanPixels {
  int width = 0;
  int height = 0;
  std::vector<BYTE> bgrx;
};

ScanPixels DecodeScanJpeg(const fs::path& path) {
  ScanPixels pixels;
  auto image = LoadJpegFile(path.c_str(), 32, nullptr);
  // A file that cannot be decoded gives an empty result of 0 × 0 and no failure of its own; the
  // size checks in the tests catch it.
  if (!image) return pixels;
  CImageLock lock(*image);
  if (!lock) return pixels;
  pixels.width = image->GetWidth();
  pixels.height = image->GetHeight();
  const std::int64_t pitch = image->GetRowBytes();
  for (int y = 0; y < pixels.height; ++y) {
    const BYTE* row = lock.Bits() + y * pitch;
    // Rows are copied one at a time because the pitch may be larger than width × 4; the result is
    // packed, so that two pictures can be compared byte by byte.
    pixels.bgrx.insert(pixels.bgrx.end(), row, row + pixels.width * 4);
  }
  return pixels;
}

// A binary PNM (P5 or P6, 8 bits) as B, G, R, X pixels.
ScanPixels ReadPnm(const fs::path& path) {
  ScanPixels pixels;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  const auto skip = [&in] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
  };
  int maxValue = 0;
  skip();
  in >> pixels.width;
  skip();
  in >> pixels.height;
  skip();
  in >> maxValue;
  // Exactly one white-space byte parts the header from the pixels. Using skip here would swallow
  // first pixels whose value happens to be white space, such as 10.
  in.get();
  const int channels = magic == "P6" ? 3 : 1;
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (maxValue != 255 || data.size() < static_cast<std::size_t>(pixels.width) * pixels.height * channels) {
    return {};
  }
  for (int i = 0; i < pixels.width * pixels.height; ++i) {
    const auto* p = reinterpret_cast<const BYTE*>(data.data()) + i * channels;
    // PNM stores R, G, B: for P6 the indexes are 2, 1, 0, which turns them round. A grey pixel has
    // one byte, and index 0 is used three times.
    pixels.bgrx.insert(pixels.bgrx.end(), {p[channels - 1], p[channels == 3 ? 1 : 0], p[0], 0});
  }
  return pixels;
}

bool AllDark(const ScanPixels& pixels) {
  // An empty picture must not pass as dark, or a page that failed to decode would go unnoticed.
  // The limit of 24 leaves room for JPEG error; the X byte is not tested.
  if (pixels.bgrx.empty()) return false;
  for (std::size_t i = 0; i < pixels.bgrx.size(); i += 4) {
    if (pixels.bgrx[i] > 24 || pixels.bgrx[i + 1] > 24 || pixels.bgrx[i + 2] > 24) return false;
  }
  return true;
}

bool AllLight(const ScanPixels& pixels) {
  if (pixels.bgrx.empty()) return false;
  for (std::size_t i = 0; i < pixels.bgrx.size(); i += 4) {
    // 231 is 255 - 24, the same room as in AllDark.
    if (pixels.bgrx[i] < 231 || pixels.bgrx[i + 1] < 231 || pixels.bgrx[i + 2] < 231) return false;
  }
  return true;
}

class TwainImportSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScannerLibraryName("libsane.so.1");
    ASSERT_TRUE(m_owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    m_source = std::make_unique<CTwainImportSource>();
    ASSERT_EQ(m_source->Init(m_owner.GetSafeHwnd()), S_OK);
    // What the main frame does: every posted message goes to the source first.
    m_filter = InstallMessageFilter([this](const MSG& message) { return m_source->ProcessEvent(message) == S_OK; });
  }
  void TearDown() override {
    // The filter uses m_source, so it goes first; a message pumped after the reset would call
    // through a null pointer.
    RemoveMessageFilter(m_filter);
    m_source.reset();
  }

  ImportDeviceInfo FirstSource() {
    EXPECT_EQ(m_source->EnumSources(), S_OK);
    if (m_source->Sources().empty()) return {};
    return *m_source->Sources()[0];
  }
  bool WaitForImported(std::size_t count = 1) {
    // The count covers the end messages since the window was made or imported was cleared, so a
    // second scan in one test waits for 2 or clears first.
    return PumpUntil([&] { return m_owner.imported.size() >= count; });
  }
  // Opens the first source with the usual capabilities, lets `more` set its
  // own, then enables it.
  void AcquireWith(const std::function<void(CTwainImportSource&)>& more) {
    const ImportDeviceInfo record = FirstSource();
    ASSERT_EQ(m_source->BeginAcquisition(record, m_folder.string()), S_OK);
    ASSERT_TRUE(m_source->OpenSourceManager());
    ASSERT_TRUE(m_source->OpenSource());
    ASSERT_TRUE(m_source->SetCapabilities());
    // The extra settings come after the usual ones, so that theirs are the values that stand, and
    // before the source is enabled, which starts the scan.
    more(*m_source);
    ASSERT_TRUE(m_source->EnableSource(false));
  }
  static void SetCapability(CTwainImportSource& source, TW_UINT16 cap, TW_UINT16 type, TW_UINT32 value) {
    TW_CAPABILITY capability{cap, TWON_ONEVALUE, TwainAllocContainer(sizeof(TW_ONEVALUE))};
    auto* one = static_cast<TW_ONEVALUE*>(capability.hContainer);
    one->ItemType = type;
    one->Item = value;
    // A failed check here does not return, so the container below is still freed. The caller owns
    // it: the call uses the value and does not take the container over.
    EXPECT_EQ(source.DsmCall(source.SourceIdentity(), DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability),
              TWRC_SUCCESS);
    TwainFreeContainer(capability.hContainer);
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  CPrivateSaneConfig m_config;
  fs::path m_temp = MakeTempDir("scantemp");
  CScopedEnv m_tmpdir{"TMPDIR", m_temp.string()};
  fs::path m_folder = MakeTempDir("scans");
  ScanOwnerWindow m_owner;
  std::unique_ptr<CTwainImportSource> m_source;
  int m_filter = 0;
};

TEST_F(TwainImportSourceTest, ListsEachScannerUnderItsModelName) {
  ASSERT_EQ(m_source->EnumSources(), S_OK);
  ASSERT_EQ(m_source->Sources().size(), 2u);
  for (const auto& record : m_source->Sources()) {
    EXPECT_EQ(record->name, "frontend-tester(TWain)");
    EXPECT_EQ(record->kind, kDeviceKindTwain);
    EXPECT_EQ(record->pictureCount, 0);
    TW_IDENTITY identity;
    // The identity travels in the record as plain bytes; memcpy avoids reading them through a
    // pointer of the wrong type or alignment. Its ProductName lacks the (TWain) ending that the
    // record's name has.
    std::memcpy(&identity, record->sourceIdentity.data(), sizeof(identity));
    EXPECT_STREQ(identity.ProductName, "frontend-tester");
  }
  // Listing leaves the source manager closed.
  EXPECT_FALSE(m_source->IsSourceManagerOpen());
}

TEST_F(TwainImportSourceTest, ColourPageMatchesTheScannerToolWithinJpegError) {
  if (!corvala::testing::HaveTool("scanimage") || !corvala::testing::HaveTool("cjpeg")) GTEST_SKIP() << "tools missing";
  m_config.Set("test-picture", "\"Color pattern\"");
  ASSERT_EQ(m_source->Acquire(FirstSource(), m_folder.string(), false), S_OK);
  ASSERT_TRUE(WaitForImported());
  EXPECT_EQ(m_owner.imported[0], (std::pair<WPARAM, LPARAM>{0, kDeviceKindTwain}));
  ASSERT_EQ(m_owner.notices.size(), 1u);
  EXPECT_EQ(m_owner.notices[0]->path, (m_folder / "Image0.jpg").string());
  EXPECT_EQ(m_owner.notices[0]->index, 0);
  EXPECT_EQ(m_owner.notices[0]->value, 0);
  EXPECT_EQ(m_source->ImageNames(), (std::vector<std::string>{"Image0"}));
  EXPECT_FALSE(m_source->IsSourceManagerOpen());

  const fs::path pnm = m_temp / "reference.pnm";
  const std::string command = corvala::testing::ScanimageCommand("-d test:0 --mode Color --depth 8 --format=pnm", pnm);
  ASSERT_EQ(corvala::testing::RunProcess("/bin/sh", {"-c", command}), 0);
  const ScanPixels reference = ReadPnm(pnm);
  const ScanPixels ours = DecodeScanJpeg(m_folder / "Image0.jpg");
  ASSERT_GT(reference.width, 0);
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);
  // The same page through the JPEG tool at the same quality sets the error
  // that JPEG itself brings (the pattern's sharp colour edges cost much).
  const fs::path toolJpeg = m_temp / "reference.jpg";
  ASSERT_EQ(corvala::testing::RunProcess(
                "/bin/sh", {"-c", "cjpeg -quality 90 '" + pnm.string() + "' > '" + toolJpeg.string() + "'"}),
            0);
  const ScanPixels tool = DecodeScanJpeg(toolJpeg);
  ASSERT_EQ(tool.bgrx.size(), reference.bgrx.size());
  const auto meanError = [&reference](const ScanPixels& pixels) {
    double sum = 0;
    for (std::size_t i = 0; i < pixels.bgrx.size(); i += 4) {
      // Sums the absolute differences over B, G and R; X is left out. Sizes must agree with the
      // reference, as checked before each call, since both are read at the same index.
      for (int c = 0; c < 3; ++c) sum += std::abs(int(pixels.bgrx[i + c]) - int(reference.bgrx[i + c]));
    }
    return sum / (static_cast<double>(pixels.width) * pixels.height * 3);
  };
  const double toolError = meanError(tool);
  // A tool error of 4 allows ours 4 × 1.1 + 0.5 = 4.9. The added half keeps the limit usable when
  // the tool's error is close to 0.
  EXPECT_LE(meanError(ours), toolError * 1.1 + 0.5);
}

TEST_F(TwainImportSourceTest, GreyAndLineartPagesKeepBlackAndWhite) {
  // SANE's 1 is black: with the pixel flavour the source answers, a clear
  // bit (colour 0) is white.
  const struct {
    TW_UINT16 pixelType;
    const char* picture;
    bool dark;
  } cases[] = {
      {TWPT_GRAY, "\"Solid black\"", true},
      {TWPT_BW, "\"Solid black\"", true},
      {TWPT_GRAY, "\"Solid white\"", false},
      {TWPT_BW, "\"Solid white\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixelType) + c.picture);
    m_config.Set("test-picture", c.picture);
    // Cleared for each picture, so that the wait and the notice count concern this scan alone. The
    // folder is left as it is, and the four pages end as Image0 and Image0_1 to Image0_3.
    m_owner.imported.clear();
    m_owner.notices.clear();
    AcquireWith([&](CTwainImportSource& source) { SetCapability(source, ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType); });
    ASSERT_TRUE(WaitForImported());
    ASSERT_EQ(m_owner.notices.size(), 1u);
    const ScanPixels pixels = DecodeScanJpeg(m_owner.notices[0]->path);
    EXPECT_EQ(pixels.width, 157);
    EXPECT_EQ(pixels.height, 196);
    EXPECT_EQ(AllDark(pixels), c.dark);
    if (!c.dark) {
      EXPECT_TRUE(AllLight(pixels));
    }
  }
  // No page replaced another.
  EXPECT_EQ(FolderNames(),
            (std::vector<std::string>{"Image0.jpg", "Image0_1.jpg", "Image0_2.jpg", "Image0_3.jpg"}));
}

TEST_F(TwainImportSourceTest, HandHeldScannerPageOfUnknownLengthArrivesWhole) {
  m_config.Set("hand-scanner", "true");
  ASSERT_EQ(m_source->Acquire(FirstSource(), m_folder.string(), false), S_OK);
  ASSERT_TRUE(WaitForImported());
  ASSERT_EQ(m_owner.notices.size(), 1u);
  const ScanPixels pixels = DecodeScanJpeg(m_owner.notices[0]->path);
  // The device does not tell the length in advance; the page has every row
  // the scanner tool gets of it.
  if (!corvala::testing::HaveTool("scanimage")) GTEST_SKIP() << "scanimage missing";
  const fs::path pnm = m_temp / "hand.pnm";
  ASSERT_EQ(corvala::testing::RunProcess("/bin/sh", {"-c", corvala::testing::ScanimageCommand(
                                                           "-d test:0 --mode Color --depth 8 --format=pnm", pnm)}),
            0);
  const ScanPixels reference = ReadPnm(pnm);
  ASSERT_GT(reference.height, 0);
  EXPECT_EQ(pixels.width, reference.width);
  EXPECT_EQ(pixels.height, reference.height);
  EXPECT_TRUE(AllDark(pixels));
}

TEST_F(TwainImportSourceTest, FeederPagesAreNumberedFromZeroThenTheSourceCloses) {
  AcquireWith([](CTwainImportSource& source) { SetCapability(source, CAP_FEEDERENABLED, TWTY_BOOL, 1); });
  ASSERT_TRUE(WaitForImported());
  // The rest of the queue is pumped before the list is compared, so that a second end message
  // would show: ten pages must bring just one.
  PumpPending();
  EXPECT_EQ(m_owner.imported, (std::vector<std::pair<WPARAM, LPARAM>>{{0, kDeviceKindTwain}}));
  ASSERT_EQ(m_owner.notices.size(), 10u);
  std::vector<std::string> expected;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(m_owner.notices[i]->index, i);
    EXPECT_EQ(m_owner.notices[i]->path, (m_folder / ("Image" + std::to_string(i) + ".jpg")).string());
    expected.push_back("Image" + std::to_string(i) + ".jpg");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(), expected);
}

TEST_F(TwainImportSourceTest, DeviceErrorsSaveNoPartialPageAndEndTheImport) {
  for (const char* status : {"\"SANE_STATUS_JAMMED\"", "\"SANE_STATUS_IO_ERROR\""}) {
    SCOPED_TRACE(status);
    m_owner.imported.clear();
    m_config.Set("read-status-code", status);
    ASSERT_EQ(m_source->Acquire(FirstSource(), m_folder.string(), false), S_OK);
    ASSERT_TRUE(WaitForImported());
    EXPECT_EQ(m_owner.imported[0], (std::pair<WPARAM, LPARAM>{0, kDeviceKindTwain}));
    // A failed read brings neither notice nor file, yet the end message comes as after a good
    // scan, so whoever waits for it is released.
    EXPECT_TRUE(m_owner.notices.empty());
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_FALSE(m_source->IsSourceManagerOpen());
  }
}

TEST_F(TwainImportSourceTest, SecondAcquisitionKeepsTheFirstFiles) {
  ASSERT_EQ(m_source->Acquire(FirstSource(), m_folder.string(), false), S_OK);
  ASSERT_TRUE(WaitForImported(1));
  const auto first = corvala::testing::ReadFileBytes(m_folder / "Image0.jpg");
  // Another picture for the second scan makes an overwritten first file show in the byte
  // comparison.
  m_config.Set("test-picture", "\"Color pattern\"");
  ASSERT_EQ(m_source->Acquire(FirstSource(), m_folder.string(), false), S_OK);
  ASSERT_TRUE(WaitForImported(2));
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Image0.jpg", "Image0_1.jpg"}));
  EXPECT_EQ(corvala::testing::ReadFileBytes(m_folder / "Image0.jpg"), first);
  ASSERT_EQ(m_owner.notices.size(), 2u);
  EXPECT_EQ(m_owner.notices[1]->path, (m_folder / "Image0_1.jpg").string());
  // The page index starts again at 0; the number in Image0_1 comes from the name already taken,
  // not from the page.
  EXPECT_EQ(m_owner.notices[1]->index, 0);
  EXPECT_EQ(m_source->ImageNames(), (std::vector<std::string>{"Image0_1"}));
}

TEST_F(TwainImportSourceTest, PreviewReturnsWithItsPictureWhileTimersRun) {
  // Slow reads, so that the owner's timer fires while the preview waits.
  m_config.Set("read-delay", "true");
  m_config.Set("read-delay-duration", "100000");
  m_config.Set("read-limit", "true");
  m_config.Set("read-limit-size", "8192");
  DeviceImportState state;
  const fs::path stale = m_temp / "old-preview.jpg";
  // The stream is a temporary and closes at the end of the statement, so the old file is complete
  // before the preview has to delete it.
  std::ofstream(stale) << "x";
  state.previewPath = stale.string();
  state.pictureCount = 5;
  ASSERT_NE(m_owner.SetTimer(1, 10), 0u);
  // The call returns with the picture already saved, but it pumps messages while it waits; the
  // timer ticks counted below prove that the owner was still served.
  ASSERT_EQ(m_source->PreparePreview(&state, FirstSource()), S_OK);
  m_owner.KillTimer(1);
  EXPECT_GT(m_owner.timerTicks, 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_EQ(state.pictureCount, 0);
  EXPECT_EQ(state.previewPath, GetTempPath() + "Image0.jpg");  // the user's own folder below TMPDIR
  const ScanPixels pixels = DecodeScanJpeg(state.previewPath);
  EXPECT_EQ(pixels.width, 157);
  EXPECT_FALSE(m_source->InPreview());
  EXPECT_FALSE(m_source->IsSourceManagerOpen());
  // The preview is not one of the acquired pictures.
  EXPECT_TRUE(m_owner.notices.empty());
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(TwainImportSourceTest, PreviewOfAJammedSourceEndsAtTheCloseRequest) {
  m_config.Set("read-status-code", "\"SANE_STATUS_JAMMED\"");
  DeviceImportState state;
  std::ofstream(GetTempPath() + "Image0.jpg") << "an earlier preview";
  // S_OK here says that the wait ended in order, not that a picture came; the empty previewPath
  // tells. The older Image0.jpg must be gone too, or it could be taken for the new preview.
  ASSERT_EQ(m_source->PreparePreview(&state, FirstSource()), S_OK);
  EXPECT_FALSE(m_source->InPreview());
  EXPECT_TRUE(state.previewPath.empty());
  EXPECT_FALSE(fs::exists(GetTempPath() + "Image0.jpg"));
  // The end message is there to be found after the preview has returned, so an owner must expect
  // one from a preview too.
  ASSERT_TRUE(WaitForImported());
  EXPECT_EQ(m_owner.imported[0], (std::pair<WPARAM, LPARAM>{0, kDeviceKindTwain}));
}

TEST_F(TwainImportSourceTest, RecordsOfOtherKindsAndMissingWindowsAreRefused) {
  ImportDeviceInfo camera;
  camera.kind = kDeviceKindWia;
  EXPECT_EQ(m_source->Acquire(camera, m_folder.string(), false), E_INVALIDARG);
  DeviceImportState state;
  EXPECT_EQ(m_source->PreparePreview(&state, camera), E_INVALIDARG);
  EXPECT_FALSE(m_source->InPreview());
  CTwainImportSource other;
  EXPECT_EQ(other.Init(nullptr), E_FAIL);
  // Messages that are not the source's are never taken.
  MSG message{m_owner.GetSafeHwnd(), WM_TIMER, 1, 0};
  // E_FAIL means not taken: the filter holds back a message only on S_OK, so this timer message
  // would go on to its window.
  EXPECT_EQ(m_source->ProcessEvent(message), E_FAIL);
}

TEST_F(TwainImportSourceTest, WithoutTheScannerLibraryThereIsNoSourceManager) {
  SetScannerLibraryName("libsane-missing-for-tests.so.1");
  CTwainImportSource other;
  EXPECT_EQ(other.Init(m_owner.GetSafeHwnd()), E_FAIL);
  EXPECT_EQ(other.EnumSources(), E_FAIL);
  // Even the source's own event message is not taken without a source manager.
  MSG message{m_owner.GetSafeHwnd(), kScannerSourceEventMessage, 1, 0};
  EXPECT_EQ(other.ProcessEvent(message), E_FAIL);
  // The name is held outside the source object, so it outlives other and is put back. The checks
  // above do not return early, so this line is reached.
  SetScannerLibraryName("libsane.so.1");
}

}  // namespace
