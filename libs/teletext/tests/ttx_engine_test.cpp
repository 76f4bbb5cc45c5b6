// The engine behind the C interface, linked in (not through the shared
// library) so that the tests can read its parts: the display-mode cycles
// of the DSP_ toggles with the store's hold, and the DVB input opening the
// guide from the program's folder once.

#include <gtest/gtest.h>

#include <vector>

#include "libs/teletext/ttx_c_api.h"
#include "libs/teletext/ttx_engine.h"
#include "libs/teletext/windows/epg_window.h"
#include "platform/win/module_path.h"
#include "testing/test_support.h"
#include "testing/ui/gui_test_environment.h"

namespace ttx_engine_test {

class TtxEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TT_Init(), S_OK); }
  void TearDown() override { TT_Done(); }
  static WORD Mode() { return TtxEngine()->Display().DSP_GetDisplayMode(); }
};

TEST_F(TtxEngineTest, TogglesStepTheirModesAndANonzeroFlagReturnsToNormal) {
  struct SStep {
    const char* what;
    HRESULT (*call)(int flag);
    int flag;
    WORD set;    // the bits that must be set afterwards
    WORD clear;  // the partner bits that must be clear
  };
  auto doubleHeight = [](int flag) { return TT_DSP_DoubleHeight(flag); };
  auto reveal = [](int flag) { return TT_DSP_Reveal(flag); };
  auto transparent = [](int flag) { return TT_DSP_Transparent(flag, 0x11223300); };
  auto hold = [](int flag) { return TT_DSP_Hold(flag != 0); };
  const SStep steps[] = {
      {"double height", doubleHeight, 0, 0x400, 0xA00}, {"double height", doubleHeight, 0, 0x800, 0x600},
      {"double height", doubleHeight, 0, 0x200, 0xC00}, {"double height", doubleHeight, 0, 0x400, 0xA00},
      {"double height", doubleHeight, 1, 0x200, 0xC00}, {"double height", doubleHeight, 1, 0x200, 0xC00},
      {"reveal", reveal, 0, 0x1000, 0x2000},            {"reveal", reveal, 0, 0x2000, 0x1000},
      {"reveal", reveal, 0, 0x1000, 0x2000},            {"reveal", reveal, 1, 0x2000, 0x1000},
      {"reveal", reveal, 1, 0x2000, 0x1000},            {"transparent", transparent, 0, 0x20, 0x100},
      {"transparent", transparent, 0, 0x100, 0x20},     {"transparent", transparent, 0, 0x20, 0x100},
      {"transparent", transparent, 1, 0x100, 0x20},     {"hold", hold, 0, 0x1, 0x40},
      {"hold", hold, 0, 0x40, 0x1},                     {"hold", hold, 0, 0x1, 0x40},
      {"hold", hold, 1, 0x40, 0x1},
  };
  int index = 0;
  for (const SStep& step : steps) {
    ASSERT_GE(step.call(step.flag), 0) << step.what << " " << index;
    EXPECT_EQ(Mode() & step.set, step.set) << step.what << " step " << index;
    EXPECT_EQ(Mode() & step.clear, 0) << step.what << " step " << index;
    ++index;
  }
}

TEST_F(TtxEngineTest, DvbInputOpensTheGuideFromTheProgramFolderOnce) {
  CEPGDatabase& guide = TtxEngine()->Guide();
  EXPECT_TRUE(guide.Path().empty());
  BYTE packet[188] = {0x47, 0x1F, 0xFF, 0x10};
  TT_DVB_DecodeTS(packet, sizeof packet);
  EXPECT_EQ(guide.Path(), GetProgramFolder() + "/db/EPGData.dat");
  // Closed by the host, the guide is not opened again by the DVB input.
  ASSERT_EQ(TT_EPG_Done(), S_OK);
  EXPECT_TRUE(guide.Path().empty());
  TT_DVB_DecodeTS(packet, sizeof packet);
  TT_DVB_DecodePS(packet, sizeof packet, 0x100);
  EXPECT_TRUE(guide.Path().empty());
}

TEST_F(TtxEngineTest, WindowedGuideOpensTheDataFolderArmsAndShowsTheGrid) {
  setenv("XDG_DATA_HOME", corvala::testing::MakeTempDir("engine-data").c_str(), 1);
  CTtxEngine& engine = *TtxEngine();
  bool ntsc = false;
  ASSERT_EQ(engine.Decoder().NTSC_GetMode(&ntsc), S_OK);
  EXPECT_TRUE(ntsc);  // the decoder's start
  CWindow parent;
  ASSERT_TRUE(parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 640, 480}));
  RECT rect{0, 0, 600, 400};
  CWindow* window = nullptr;
  ASSERT_EQ(TT_EPG_Init(&parent, rect, window, true), S_OK);
  std::string folder;
  ASSERT_EQ(GetTeletextFolder(folder), S_OK);
  EXPECT_EQ(engine.Guide().Path(), folder + "db/EPGData.dat");
  ASSERT_EQ(engine.Decoder().NTSC_GetMode(&ntsc), S_OK);
  EXPECT_FALSE(ntsc);
  CEPGWindow* grid = engine.GuideWindow();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetParent(), &parent);
  // The six texts, in their places.
  EXPECT_EQ(grid->ToolTipFor(kEpgIdTitle, POINT{}), "EPG Programming Information");
  EXPECT_EQ(grid->ToolTipFor(kEpgIdInformation, POINT{}), "The Info Window");
  EXPECT_EQ(grid->ToolTipFor(kEpgIdTimeBar, POINT{}), "The Time Bar");
  EXPECT_EQ(grid->ToolTipFor(kEpgIdEarlier, POINT{}), "Guide Navigation");
  EXPECT_EQ(TT_EPG_Done(), S_OK);
  EXPECT_EQ(engine.GuideWindow(), nullptr);
  parent.DestroyWindow();
}

}  // namespace ttx_engine_test
