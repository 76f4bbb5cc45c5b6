/*
 * Checks the callbacks through which the media library gets its captions, progress windows, scan
 * reports and field pictures from the program. The window tests install a host whose factory makes
 * fake progress windows; these write into a log that the fixture owns, and the log's cancel flag
 * decides what they answer. Some tests call the callbacks directly, others go through a real
 * library after InstallLibraryCallbacks. The host is shared by the whole process, so each fixture
 * test sets it up and takes it away again.
 */
#include "app/library_callbacks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/model/base_image.h"
#include "library/media_library.h"
#include "library/storage/tag_field.h"
#include "library/storage/tag_table.h"
#include "skin/package/wui_package.h"
#include "testing/build_paths.h"
#include "testing/scoped_env.h"
#include "testing/test_support.h"

namespace {

using corvala::testing::CScopedEnv;
using corvala::testing::MakeTempDir;

// The record lives in the fixture and not in the window, because the callbacks destroy windows
// while a test still has to read what they were told.
struct WindowLog {
  int made = 0;
  int gone = 0;
  int redraws = 0;
  std::vector<std::pair<DWORD, DWORD>> positions;
  std::vector<HWND> owners;
  std::vector<LibraryProgressKind> kinds;
  // Read at each SetPos, so a test can set it while a window is already open.
  bool cancel = false;
};

// Counting in the constructor and the destructor shows when the callbacks make a window and when
// they let it go.
class FakeProgressWindow : public ILibraryProgressWindow {
 public:
  explicit FakeProgressWindow(WindowLog& log) : m_log(log) { ++m_log.made; }
  ~FakeProgressWindow() override { ++m_log.gone; }
  BOOL SetPos(DWORD current, DWORD total) override {
    m_log.positions.emplace_back(current, total);
    // FALSE stands for a cancel by the user; the progress callbacks pass it on to their caller as
    // 0.
    return m_log.cancel ? FALSE : TRUE;
  }
  void Redraw() override { ++m_log.redraws; }

 private:
  WindowLog& m_log;
};

// No real window stands behind this value. It is only compared, to see that the host's main window
// arrives as the owner.
HWND const kOwner = reinterpret_cast<HWND>(0x77);

class LibraryCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLibraryUiHost host;
    // The factory captures the fixture, so the host must not outlive it; TearDown sees to that.
    host.makeProgressWindow = [this](LibraryProgressKind kind, HWND owner) {
      m_log.kinds.push_back(kind);
      m_log.owners.push_back(owner);
      return std::make_unique<FakeProgressWindow>(m_log);
    };
    host.mainWindow = [] { return kOwner; };
    SetLibraryUiHost(std::move(host));
  }
  // An empty host drops the factory that refers to this fixture. An open window would still refer
  // to m_log, which is why the window tests end with theirs closed.
  void TearDown() override { SetLibraryUiHost({}); }

  WindowLog m_log;
};

TEST(LibraryTextCallbacks, CaptionsAndUnitsByFieldId) {
  const struct {
    int id;
    const char* caption;  // null: the text stays as it was
  } cases[] = {
      {256, "Filename"}, {257, "File Path"}, {262, "Media Start Time"}, {263, "Duration"},
      {268, "Caption"},  {270, "Age"},       {271, nullptr},             {255, nullptr},
  };
  for (const auto& c : cases) {
    // A preset text shows whether the callback wrote at all: for 271 and 255 it has to come back
    // as "before".
    std::string text = "before";
    FieldCaptionCallback(c.id, text);
    EXPECT_EQ(text, c.caption != nullptr ? c.caption : "before") << c.id;
  }
  std::string unit = "before";
  UnitTextCallback(263, unit);
  EXPECT_EQ(unit, "Duration");
  UnitTextCallback(264, unit);
  EXPECT_EQ(unit, "Resolution");
  // 265 has no unit text, so "Resolution" is still there from the call before.
  UnitTextCallback(265, unit);
  EXPECT_EQ(unit, "Resolution");
}

TEST(LibraryTextCallbacks, FormatAgeAndOrientationWords) {
  std::string f, mono, stereo, none, audio;
  AudioFormatTextsCallback(f, mono, stereo, none, audio);
  // The format comes back with its %d places unfilled; putting in the numbers is left to the
  // caller.
  EXPECT_EQ(std::vector<std::string>({f, mono, stereo, none, audio}),
            std::vector<std::string>({"%dHZ,%dBits", "Mono", "Stereo", "No Audio", "Audio"}));
  std::string y, yo, m, d;
  AgeTextsCallback(y, yo, m, d);
  EXPECT_EQ(std::vector<std::string>({y, yo, m, d}), std::vector<std::string>({"Years", "Years Old", "Months", "Days"}));
  std::string l, p;
  OrientationTextsCallback(l, p);
  EXPECT_EQ(l, "Landscape");
  EXPECT_EQ(p, "Portrait");
}

TEST_F(LibraryCallbacksTest, TwoCopyingCallsOpenAndCloseTheWindow) {
  EXPECT_EQ(CopyingProgressCallback(5, 10), 1);  // no window: goes on
  EXPECT_EQ(m_log.made, 0);
  // The pair -1, -1 works as a switch: it opens the window when none is open and closes it when
  // one is, as the same call further down does.
  EXPECT_EQ(CopyingProgressCallback(-1, -1), 1);
  ASSERT_TRUE(IsCopyingWindowOpen());
  EXPECT_EQ(m_log.kinds.at(0), LibraryProgressKind::Copying);
  EXPECT_EQ(m_log.owners.at(0), kOwner);
  EXPECT_EQ(CopyingProgressCallback(3, 10), 1);
  // A cancel does not close the window. The caller gets 0 and has to send the closing -1, -1
  // itself, which still returns 1.
  m_log.cancel = true;
  EXPECT_EQ(CopyingProgressCallback(4, 10), 0);
  EXPECT_EQ(CopyingProgressCallback(-1, -1), 1);
  EXPECT_FALSE(IsCopyingWindowOpen());
  EXPECT_EQ(m_log.gone, 1);
  // Neither the call before the window opened nor the two switching calls reach SetPos, so just
  // the two real positions are logged.
  EXPECT_EQ(m_log.positions, (std::vector<std::pair<DWORD, DWORD>>{{3, 10}, {4, 10}}));
}

TEST_F(LibraryCallbacksTest, JobStepsWithoutAWindowGoOn) {
  EXPECT_EQ(JobProgressCallback(kJobUpdate, 1, 10), 1);
  EXPECT_EQ(JobProgressCallback(kJobRedraw, 0, 0), 1);
  EXPECT_EQ(JobProgressCallback(kJobEnd, 10, 10), 1);
  // Unlike the three steps above, which return 1 without a window, the step 3 gives 0.
  EXPECT_EQ(JobProgressCallback(3, 0, 0), 0);
  EXPECT_EQ(m_log.made, 0);
}

TEST_F(LibraryCallbacksTest, JobWindowLifecycle) {
  EXPECT_EQ(JobProgressCallback(kJobStart, 0, 10), 1);
  EXPECT_EQ(m_log.kinds.at(0), LibraryProgressKind::Job);
  EXPECT_EQ(JobProgressCallback(kJobUpdate, 4, 10), 1);
  EXPECT_EQ(JobProgressCallback(kJobRedraw, 0, 0), 1);
  EXPECT_EQ(m_log.redraws, 1);
  // A new job replaces a window left open.
  EXPECT_EQ(JobProgressCallback(kJobStart, 0, 5), 1);
  // Two windows made and one gone: the first was destroyed by the second start, and one is open.
  EXPECT_EQ(m_log.made, 2);
  EXPECT_EQ(m_log.gone, 1);
  m_log.cancel = true;
  EXPECT_EQ(JobProgressCallback(kJobUpdate, 2, 5), 0);
  // The end returns 1 although cancel is still set. It also passes its position on before the
  // window goes, so {5, 5} is the last entry.
  EXPECT_EQ(JobProgressCallback(kJobEnd, 5, 5), 1);
  EXPECT_FALSE(IsJobWindowOpen());
  EXPECT_EQ(m_log.gone, 2);
  EXPECT_EQ(m_log.positions.back(), (std::pair<DWORD, DWORD>{5, 5}));
}

TEST_F(LibraryCallbacksTest, ScanReportsReachTheHostOnly) {
  // With an empty host a scan report has to be dropped quietly; the call below would crash if the
  // callback used a missing function.
  SetLibraryUiHost({});
  ScanReportCallback(1, 2, 3, nullptr, "x", 4);  // nothing to reach
  std::vector<std::string> seen;
  CLibraryUiHost host;
  // The lambda refers to the local `seen`, so no scan may be reported between the end of this
  // test's body and TearDown.
  host.scanReport = [&](int a, int b, int c, CBaseImage* image, const std::string& text, int flag) {
    // The arguments are run together into one string: 1, 2, 3, no image, "path" and 4 give
    // "123-path4", which also proves their order.
    seen.push_back(std::to_string(a) + std::to_string(b) + std::to_string(c) + (image ? "i" : "-") + text +
                   std::to_string(flag));
    return true;
  };
  SetLibraryUiHost(std::move(host));
  ScanReportCallback(1, 2, 3, nullptr, "path", 4);
  EXPECT_EQ(seen, std::vector<std::string>{"123-path4"});
}

TEST_F(LibraryCallbacksTest, TheLibrarysBusyCallbackDrivesTheCopyingWindow) {
  const auto folder = MakeTempDir("copying");
  CMediaLibrary library(folder.string());
  // This connects the library's busy reports to the copying window, so ReportBusy below must
  // behave as direct calls of CopyingProgressCallback do.
  InstallLibraryCallbacks(library);
  EXPECT_EQ(library.ReportBusy(-1, -1), 1);
  ASSERT_TRUE(IsCopyingWindowOpen());
  EXPECT_EQ(m_log.kinds, std::vector<LibraryProgressKind>{LibraryProgressKind::Copying});
  EXPECT_EQ(m_log.owners.at(0), kOwner);
  EXPECT_EQ(library.ReportBusy(2, 4), 1);
  m_log.cancel = true;
  EXPECT_EQ(library.ReportBusy(3, 4), 0);
  EXPECT_EQ(library.ReportBusy(-1, -1), 1);
  EXPECT_FALSE(IsCopyingWindowOpen());
  EXPECT_EQ(m_log.positions, (std::vector<std::pair<DWORD, DWORD>>{{2, 4}, {3, 4}}));
}

// The picture of a field or value: 16 x 16 with alpha, clear at its
// corner, drawn at its middle.
void ExpectPicture(const CBaseImage* picture, const std::string& what) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next picture.
  ASSERT_NE(picture, nullptr) << what;
  EXPECT_EQ(picture->GetWidth(), 16) << what;
  EXPECT_EQ(picture->GetHeight(), 16) << what;
  ASSERT_EQ(picture->GetBitsPerPixel(), 32) << what;
  // The lock takes an image that is not const. The pixels are only read here.
  auto* image = const_cast<CBaseImage*>(picture);
  CImageLock lock(*image);
  ASSERT_TRUE(lock) << what;
  const BYTE* corner = lock.Bits();
  // At 32 bits a pixel has four bytes and the last one is its alpha, so byte 3 belongs to the
  // corner pixel.
  EXPECT_EQ(corner[3], 0) << what;
  int drawn = 0;
  for (int y = 0; y < 16; ++y) {
    // Rows are a pitch apart: the alpha of x = 2, y = 1 lies at pitch + 11. A pixel counts as
    // drawn when it is more than half opaque.
    for (int x = 0; x < 16; ++x) drawn += lock.Bits()[y * image->GetPitch() + x * 4 + 3] > 128 ? 1 : 0;
  }
  EXPECT_GT(drawn, 4) << what;
}

TEST(LibraryDefaultFields, TheDefaultFieldsAndValuesTakeTheirPicturesFromTheSkin) {
  SetSkinFolder(CORVALA_UI_DIR);
  const auto folder = MakeTempDir("newlib_pictures");
  // Both passes use the same folder. The first finds it empty and makes the fields; the second
  // reads what the first one's Flush wrote, so pictures must come back for stored fields too.
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "read back from Tag.tab" : "made");
    CMediaLibrary library(folder.string());
    InstallLibraryCallbacks(library);
    ASSERT_EQ(library.Open(), 1);
    const CTagTable& tags = *library.GetTagTable();
    // Fields with a picture, by default slot; the others have none.
    const std::vector<int> pictured = {0, 1, 3, 4, 5, 6, 7, 8};
    for (int slot = 0; slot < 22; ++slot) {
      // Slots 2 and 9 to 21 are not in the list and must give null.
      const bool has = std::find(pictured.begin(), pictured.end(), slot) != pictured.end();
      if (has) {
        ExpectPicture(tags.GetFieldIcon(slot), "field " + std::to_string(slot));
      } else {
        EXPECT_EQ(tags.GetFieldIcon(slot), nullptr) << slot;
      }
    }
    // Rating's and Subject's values have their own; Location's none.
    for (const char* value : {"Excellent", "Very Good", "Good"}) {
      // FindTagValue gives the value's index within the field, which GetValue then takes.
      ExpectPicture(tags.GetField(4)->GetValue(tags.FindTagValue(4, value, 0xFFFF))->m_icon.get(), value);
    }
    for (const char* value : {"Trip", "Sports", "Birthday", "Wedding", "Nature", "Fun"}) {
      ExpectPicture(tags.GetField(5)->GetValue(tags.FindTagValue(5, value, 0xFFFF))->m_icon.get(), value);
    }
    EXPECT_EQ(tags.GetField(3)->GetValue(tags.FindTagValue(3, "Europe", 0xFFFF))->m_icon, nullptr);
    ASSERT_TRUE(library.Flush());
  }
  EXPECT_EQ(LoadFieldPicture(130, 0), nullptr);
}

TEST(LibraryDefaultFields, NewLibraryGetsTheDefaultFieldsFromTheStringTable) {
  const auto folder = MakeTempDir("newlib");
  {
    CMediaLibrary library(folder.string());
    InstallLibraryCallbacks(library);
    ASSERT_EQ(library.Open(), 1);
    const CTagTable& tags = *library.GetTagTable();
    ASSERT_EQ(tags.GetFieldCount(), 22);
    // The position in this list is the slot number, which the picture test relies on as well: 3 is
    // Location, 4 Rating and 5 Subject.
    const char* names[] = {"File Type", "Artist",       "Year",      "Location",      "Rating",         "Subject",
                           "People",    "Folder",       "Film Roll", "Status",        "Camera Model",   "Focal Length",
                           "Exposure Time", "Flash",    "FNumber",   "ISO Speed",     "CD Label",       "Import History",
                           "Audio Album", "Genre",      "Auto Categorize", "FaceCount"};
    for (int slot = 0; slot < 22; ++slot) {
      EXPECT_EQ(tags.GetSlotEntry(slot), slot);
      ASSERT_NE(tags.GetFieldName(slot), nullptr);
      EXPECT_EQ(*tags.GetFieldName(slot), names[slot]) << slot;
    }
    // The File Type tree: four groups, the formats under them.
    EXPECT_EQ(tags.FindTagValue(0, "Image", 0xFFFF), 0);
    EXPECT_EQ(tags.FindTagValue(0, "Video", 0xFFFF), 1);
    EXPECT_EQ(tags.FindTagValue(0, "Music", 0xFFFF), 2);
    EXPECT_EQ(tags.FindTagValue(0, "Document", 0xFFFF), 3);
    // Document is value 3, and 3 is passed as the parent here. AVI is looked up with -1 and must
    // then turn out to have parent 1, Video.
    EXPECT_GE(tags.FindTagValue(0, "Adobe PDF", 3), 0);
    EXPECT_EQ(tags.GetValueParent(0, tags.FindTagValue(0, "AVI", -1)), 1);
    // Built-in fields take their captions.
    ASSERT_NE(tags.GetFieldName(268), nullptr);
    EXPECT_EQ(*tags.GetFieldName(268), "Caption");
  }
  // Flush is not called in this test, so Tag.tab has to be on disk once the library object is
  // gone.
  EXPECT_TRUE(std::filesystem::exists(folder / "Tag.tab"));
}

}  // namespace
