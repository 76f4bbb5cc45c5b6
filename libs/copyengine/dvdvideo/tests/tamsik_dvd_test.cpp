// The DVD-Video engine as a client reaches it: through TamsikControl, which
// probes its engines and keeps the DVD-Video one for a DVD folder; the
// notices reach the program's exported poster.

#include <gtest/gtest.h>

#include <filesystem>

#include "libs/copyengine/control/tamsik_control.h"
#include "libs/copyengine/dvdvideo/tests/dvdvideo_fixture.h"
#include "dvdformat/ifo/tests/ifo_test_disc.h"
#include "testing/test_support.h"

namespace {

// Runs two whole copies through CTamsikControl on a temporary DVD folder and compares the notices
// posted and a VOB written with what is expected. g_log is the state shared with the exported
// poster, whose fixed C signature leaves no room for an object. Both tests point it at their own
// NoticeLog before making the control, then clear it once the control's block has ended. The tests
// differ in option 0x08, which turns the plain folder copy into a collection run.
corvala::testing::NoticeLog* g_log = nullptr;

}  // namespace

// The program's poster: notices of engines made by the control land here.
extern "C" __attribute__((visibility("default"))) BOOL CorvalaHostPostMessage(HWND hwnd, UINT message, WPARAM wParam,
                                                                              LPARAM lParam) {
  // With no log set the notice is dropped and the caller gets FALSE.
  return g_log ? g_log->Poster()(hwnd, message, wParam, lParam) : FALSE;
}

namespace {

namespace fs = std::filesystem;

TEST(TamsikDvdVideo, TheControlKeepsTheDvdEngineAndCopiesAFolder) {
  corvala::testing::LoadDeviceServers();
  if (!corvala::testing::IfoMenuDisc().Made()) GTEST_SKIP() << corvala::testing::IfoMenuDisc().why;
  const fs::path dir = corvala::testing::MakeTempDir("tamsik-dvd");
  fs::create_directories(dir / "FILM");
  // The copy gives the test a folder of its own; its name FILM comes back as the disc name and as
  // the output folder.
  fs::copy(corvala::testing::IfoMenuDisc().videoTs, dir / "FILM" / "VIDEO_TS", fs::copy_options::recursive);
  corvala::testing::NoticeLog log;
  g_log = &log;
  {
    // The block releases the control while log and g_log still stand, so a notice posted during
    // its release still has a target.
    CComPtr<CTamsikControl> control;
    control = new CTamsikControl();
    ASSERT_EQ(control->Open(0), S_OK);
    // The handle is a made-up number, not a window; the poster only passes it on to the log.
    ASSERT_EQ(control->SetNotifyWindow(reinterpret_cast<HWND>(std::uintptr_t{7})), S_OK);
    ASSERT_EQ(control->SetSource(CComBSTR((dir / "FILM").string())), S_OK);
    // type starts at 9 so that the expected 0 must have been written by GetDiscType.
    ULONG type = 9, version = 0, titles = 0, volumes = 0, number = 0, layout = 0;
    ASSERT_EQ(control->GetDiscType(&type, &version), S_OK);
    EXPECT_EQ(type, 0u);
    CComBSTR name;
    ASSERT_EQ(control->GetDiscInfo(&name, &volumes, &number, &layout, &titles), S_OK);
    EXPECT_EQ(name.ToUtf8(), "FILM");
    EXPECT_EQ(titles, 3u);
    ASSERT_EQ(control->SetTarget(CComBSTR((dir / "out").string())), S_OK);
    ASSERT_EQ(control->Start(), S_OK);
    // The notices and the output are examined only after this wait.
    ASSERT_FALSE(log.WaitFinal().empty());
    EXPECT_EQ(log.Phases(), (std::vector<std::uint32_t>{0, 2, 12, 14, 19}));
    EXPECT_EQ(corvala::testing::FileText(dir / "out" / "FILM" / "VIDEO_TS" / "VTS_02_1.VOB"),
              corvala::testing::FileText(dir / "FILM" / "VIDEO_TS" / "VTS_02_1.VOB"));
    EXPECT_EQ(control->Close(), S_OK);
  }
  g_log = nullptr;
  fs::remove_all(dir);
}

TEST(TamsikDvdVideo, TheControlCollectsTitlesIntoTheCollectionFolder) {
  corvala::testing::LoadDeviceServers();
  if (!corvala::testing::IfoMenuDisc().Made()) GTEST_SKIP() << corvala::testing::IfoMenuDisc().why;
  const fs::path dir = corvala::testing::MakeTempDir("tamsik-collect");
  fs::create_directories(dir / "FILM");
  fs::copy(corvala::testing::IfoMenuDisc().videoTs, dir / "FILM" / "VIDEO_TS", fs::copy_options::recursive);
  corvala::testing::NoticeLog log;
  g_log = &log;
  {
    CComPtr<CTamsikControl> control;
    control = new CTamsikControl();
    ASSERT_EQ(control->Open(0), S_OK);
    ASSERT_EQ(control->SetNotifyWindow(reinterpret_cast<HWND>(std::uintptr_t{7})), S_OK);
    ASSERT_EQ(control->SetSource(CComBSTR((dir / "FILM").string())), S_OK);
    ASSERT_EQ(control->SetTarget(CComBSTR((dir / "out").string())), S_OK);
    ASSERT_EQ(control->SetOption(0x08, TRUE), S_OK);
    ASSERT_EQ(control->Start(), S_OK);
    ASSERT_FALSE(log.WaitFinal().empty());
    std::vector<std::uint32_t> phases;
    // Progress notices are left out, so the comparison does not depend on how many arrive.
    for (std::uint32_t code : log.Phases()) {
      if (code != COPY_NOTIFY_COLLECTION_PROGRESS) phases.push_back(code);
    }
    EXPECT_EQ(phases, (std::vector<std::uint32_t>{28, 30, 19}));
    // A collection run writes to MDVD, not to a folder named after the source.
    EXPECT_EQ(corvala::testing::FileText(dir / "out" / "MDVD" / "VIDEO_TS" / "VTS_02_1.VOB"),
              corvala::testing::FileText(dir / "FILM" / "VIDEO_TS" / "VTS_02_1.VOB"));
    EXPECT_TRUE(fs::exists(dir / "out" / "MDVD" / "VIDEO_TS" / "tt.ifo"));
    EXPECT_EQ(control->Close(), S_OK);
  }
  g_log = nullptr;
  fs::remove_all(dir);
}

}  // namespace
