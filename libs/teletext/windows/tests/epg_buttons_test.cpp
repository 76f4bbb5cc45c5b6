// The guide grid's row buttons offscreen over a fixture guide: programme
// cells (positions, gaps, separators, category colours, the pressed
// colour), clicks into the information window, hit tests and tooltips that
// follow the last drawing; channel buttons (names, tooltips, logos, clicks);
// navigation buttons (the held command, the click).

#include "libs/teletext/windows/epg_buttons.h"

#include <gtest/gtest.h>

#include "libs/teletext/windows/epg_nav_arrows.h"
#include "libs/teletext/windows/tests/epg_test_support.h"
#include "platform/ui/gdi/bitmap.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/system_colours.h"

namespace epg_test {
namespace {


// A row of network 0 over the guide: "Sport" 19:30-21:00, nothing from
// 21:00 to 21:30, "Film" 21:30-23:00 (theme 0x10, age 16), the grid at
// 20:00 UTC with four slots, 400 x 28 pixels.
struct SRowFixture {
  CZoneAndClock zone{At(20, 0)};
  CFixtureGuide guide;
  CHost host;
  CWindow information;
  SEpgGridState state;
  CEPGBtnProgramming row{&state, &guide.database};

  SRowFixture() {
    guide.Networks({{0x1234, "ARD"}, {0x5678, "ZDF"}});
    guide.Programme(0, At(19, 30), At(21, 0), "Sport", "", "", 0x0C);
    guide.Programme(0, At(21, 30), At(23, 0), "Film", "A story", "Long story", 0x10, 8);
    EXPECT_TRUE(host.Make(500, 100));
    EXPECT_TRUE(information.Create(&host, WS_CHILD | WS_VISIBLE, RECT{0, 60, 400, 90}, 2047));
    state.gridTime = At(20, 0);
    state.texts = SEpgTexts{"No information", "Hidden"};
    EXPECT_TRUE(row.CreateButton(&host, "", WS_VISIBLE, RECT{0, 0, 400, 28}, 2176));
    row.SetData(&information, 0x1234);
    row.SetChain(guide.Chain(0));
    row.SetColours(0, RGB(0xFF, 0xFF, 0xFF), kFill, kEpgNoColour, kEpgNoColour, kText);
  }
};

TEST(EpgProgrammeRow, CellsGapsAndSeparatorsFollowTheGrid) {
  SRowFixture f;
  QImage image = Grab(f.row);
  // Sport ends at 200, the gap runs to 300, Film to the end.
  EXPECT_EQ(f.row.HitTest(100, 10), At(19, 30));
  EXPECT_EQ(f.row.HitTest(250, 10), 0u);
  EXPECT_EQ(f.row.HitTest(350, 10), At(21, 30));
  for (int x : {200, 300}) {
    EXPECT_EQ(Pixel(image, x, 1), kText) << x;
    EXPECT_EQ(Pixel(image, x, 26), kText) << x;
    EXPECT_EQ(Pixel(image, x + 1, 26), kFill) << x;
  }
  // Each cell shows text.
  for (int left : {0, 200, 300}) {
    EXPECT_LT(Count(image, RECT{left + 2, 2, left + 98, 26}, kFill), 96 * 24 - 10) << left;
  }

  // The grid moves: the cells and the hit test follow the new drawing.
  EXPECT_EQ(f.row.SetGridTime(0), 1);
  EXPECT_EQ(f.state.gridTime, At(20, 0));
  EXPECT_EQ(f.row.SetGridTime(At(20, 30)), S_OK);
  f.row.Refresh();
  image = Grab(f.row);
  EXPECT_EQ(f.row.HitTest(50, 10), At(19, 30));
  EXPECT_EQ(f.row.HitTest(150, 10), 0u);  // Sport ends at 100 now
  EXPECT_EQ(f.row.HitTest(250, 10), At(21, 30));
  EXPECT_EQ(Pixel(image, 100, 20), kText);
  EXPECT_EQ(Pixel(image, 200, 20), kText);
  EXPECT_EQ(Pixel(image, 300, 20), kFill);
}

TEST(EpgProgrammeRow, CategoryColoursStayOffUntilOneIsSet) {
  SRowFixture f;
  QImage image = Grab(f.row);
  EXPECT_EQ(Pixel(image, 396, 25), kFill);
  EXPECT_FALSE(f.row.SetColours(136, 0, 0, 0, 0, 0));
  EXPECT_FALSE(f.state.categoryColours);
  // Entry 1 (themes 0x10-0x1F) green; Sport's theme 0x0C has no category.
  ASSERT_TRUE(f.row.SetColours(129, RGB(0xFF, 0xFF, 0xFF), RGB(0, 0xFF, 0), kEpgNoColour, kEpgNoColour, 0));
  EXPECT_TRUE(f.state.categoryColours);
  image = Grab(f.row);
  EXPECT_EQ(Pixel(image, 396, 25), RGB(0, 0xFF, 0));
  EXPECT_EQ(Pixel(image, 301, 27), RGB(0xFF, 0xFF, 0xFF));  // its outline
  EXPECT_EQ(Pixel(image, 150, 25), kFill);
  // Suppressed programmes are not coloured.
  f.row.SetFilter(0, 12, 0);
  f.row.Reset(true);
  image = Grab(f.row);
  EXPECT_EQ(Pixel(image, 396, 25), kFill);
}

TEST(EpgProgrammeRow, ClicksPressAndWriteTheInformationWindow) {
  SRowFixture f;
  f.state.filter = SEpgFilter{0, 12};  // hides Film in the grid, not in its click
  Grab(f.row);
  const COLORREF pressed = GetSysColor(COLOR_INACTIVECAPTION);
  Press(f.row, QPoint(350, 10));
  EXPECT_EQ(f.row.PressedStart(), At(21, 30));
  EXPECT_EQ(f.information.GetWindowText().rfind("23:30 (90m) Film", 0), 0u) << f.information.GetWindowText();
  EXPECT_NE(f.information.GetWindowText().find("(Long story)"), std::string::npos);
  QImage image = Grab(f.row);
  EXPECT_GT(Count(image, RECT{300, 0, 400, 28}, pressed), 0);
  EXPECT_EQ(Count(image, RECT{0, 0, 200, 28}, pressed), 0);
  Release(f.row, QPoint(350, 10));
  EXPECT_EQ(f.row.PressedStart(), 0u);
  ASSERT_EQ(f.host.commands.size(), 1u);
  EXPECT_EQ(f.host.commands[0], MAKEWPARAM(2176, BN_CLICKED));
  image = Grab(f.row);
  EXPECT_EQ(Count(image, RECT{300, 0, 400, 28}, pressed), 0);
  // Outside any programme: the no-information text.
  Click(f.row, QPoint(250, 10));
  EXPECT_EQ(f.information.GetWindowText(), "No information");
}

TEST(EpgProgrammeRow, ToolTipsOfTheProgrammeUnderTheMouse) {
  SRowFixture f;
  f.guide.Programme(0, At(21, 0), At(21, 30), std::string("Gr\xFC\xDF") + std::string(70, 'e'));
  f.row.Reset(true);
  Grab(f.row);
  EXPECT_EQ(f.row.GetToolTipText(100, 10), "21:30 Sport");
  EXPECT_EQ(f.row.GetToolTipText(350, 10).rfind("23:30 Film", 0), 0u);
  EXPECT_NE(f.row.GetToolTipText(350, 10).find(" (A story)."), std::string::npos);
  // Code page 1252 becomes UTF-8, cut at 80 bytes on a character.
  const std::string long_ = f.row.GetToolTipText(250, 10);
  EXPECT_EQ(long_.rfind("23:00 Gr\xC3\xBC\xC3\x9F", 0), 0u);
  EXPECT_LE(long_.size(), 80u);
  EXPECT_GE(long_.size(), 79u);
  f.state.filter = SEpgFilter{0x02, 0};
  EXPECT_EQ(f.row.GetToolTipText(350, 10), "23:30  (Hidden).");
  EXPECT_EQ(f.row.GetToolTipAt(POINT{350, 10}), "23:30  (Hidden).");  // through the window's tool tips
  f.row.Release();
  f.row.Reset(true);
  Grab(f.row);
  EXPECT_EQ(f.row.GetToolTipText(100, 10), "No information");
}

TEST(EpgProgrammeRow, FirstProgrammeAndTheRowsOwnEmptyChain) {
  SRowFixture f;
  {
    CEPGDatabase::ReadGuard guard(f.guide.database);
    const CEPGProgramming* first = f.row.FirstProgramme();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(const_cast<CEPGProgramming*>(first)->GetData()->start, At(19, 30));
  }
  ASSERT_TRUE(f.row.Lock(CEPGBtnProgramming::kWrite, 0));
  EXPECT_EQ(f.row.FirstProgramme(), nullptr);  // the lock is not obtained
  f.row.Unlock(CEPGBtnProgramming::kWrite);
  EXPECT_TRUE(f.row.AttachNewChain());  // it has one: kept
  EXPECT_EQ(f.row.Chain(), f.guide.Chain(0));

  // Without a chain the row draws no cells; with the empty chain it makes
  // of its own, one gap cell over the whole range (its time and the
  // no-information text).
  f.row.Release();
  EXPECT_EQ(f.row.Chain(), nullptr);
  EXPECT_EQ(f.row.FirstProgramme(), nullptr);
  f.row.Reset(true);
  QImage image = Grab(f.row);
  EXPECT_EQ(Count(image, RECT{4, 3, 396, 25}, kFill), 392 * 22);
  EXPECT_TRUE(f.row.AttachNewChain());
  ASSERT_NE(f.row.Chain(), nullptr);
  EXPECT_NE(f.row.Chain(), f.guide.Chain(0));
  EXPECT_EQ(f.row.FirstProgramme(), nullptr);
  f.row.Reset(true);
  image = Grab(f.row);
  EXPECT_LT(Count(image, RECT{4, 3, 396, 25}, kFill), 392 * 22 - 50);
  EXPECT_EQ(f.row.HitTest(100, 10), 0u);
  EXPECT_EQ(f.row.GetToolTipText(100, 10), "No information");
}

TEST(EpgProgrammeRow, TheLockKeepsWritersFromReaders) {
  SEpgGridState state;
  CEPGBtnProgramming row(&state, nullptr);
  ASSERT_TRUE(row.Lock(CEPGBtnProgramming::kRead, 0));
  ASSERT_TRUE(row.Lock(CEPGBtnProgramming::kRead, 0));
  EXPECT_FALSE(row.Lock(CEPGBtnProgramming::kWrite, 5));
  row.Unlock(CEPGBtnProgramming::kRead);
  EXPECT_FALSE(row.Lock(CEPGBtnProgramming::kWrite, 5));
  row.Unlock(CEPGBtnProgramming::kRead);
  ASSERT_TRUE(row.Lock(CEPGBtnProgramming::kWrite, 0));
  EXPECT_FALSE(row.Lock(CEPGBtnProgramming::kRead, 5));
  guide_test::STraceLog traces;
  EXPECT_FALSE(row.AttachNewChain());
  EXPECT_EQ(traces.Matching("Couldn't add, db is locked!").size(), 1u);
  row.Unlock(CEPGBtnProgramming::kWrite);
  EXPECT_TRUE(row.Lock(CEPGBtnProgramming::kRead, 0));
  row.Unlock(CEPGBtnProgramming::kRead);
}

TEST(EpgChannelButton, NamesToolTipsLogosAndClicks) {
  CHost host;
  ASSERT_TRUE(host.Make(200, 100));
  CWindow information;
  ASSERT_TRUE(information.Create(&host, WS_CHILD | WS_VISIBLE, RECT{0, 60, 200, 90}, 2047));
  SEpgGridState state;
  state.texts.noInformation = "No information";
  CEPGChannelButton button(&state);
  ASSERT_TRUE(button.CreateButton(&host, "", WS_VISIBLE, RECT{0, 0, 60, 28}, 2048));
  button.SetColours(RGB(0xFF, 0xFF, 0xFF), kFill, kEpgNoColour, kEpgNoColour, kText);
  button.SetData(&information, 0x4000, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(button.Name(), "***");
  EXPECT_EQ(button.GetToolTip(), "***");
  EXPECT_EQ(button.GetWindowText(), "***");
  Click(button, QPoint(10, 10));
  EXPECT_EQ(information.GetWindowText(), "No information");
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0], MAKEWPARAM(2048, BN_CLICKED));

  button.SetData(&information, 0x1234, "M\xDCNCHEN", "Das Erste", nullptr, 0);
  EXPECT_EQ(button.GetToolTip(), "M\xDCNCHEN (Das Erste)");
  EXPECT_EQ(button.GetToolTipAt(POINT{5, 5}), "M\xC3\x9CNCHEN (Das Erste)");
  Click(button, QPoint(10, 10));
  EXPECT_EQ(information.GetWindowText(), "M\xC3\x9CNCHEN: Das Erste");
  // The name in the caption text colour, the inactive caption colour while pressed.
  QImage image = Grab(button);
  EXPECT_GT(Count(image, RECT{2, 2, 58, 26}, GetSysColor(COLOR_CAPTIONTEXT)), 0);
  EXPECT_EQ(Pixel(image, 30, 26), kFill);
  Press(button, QPoint(10, 10));
  image = Grab(button);
  EXPECT_GT(Count(image, RECT{2, 2, 58, 26}, GetSysColor(COLOR_INACTIVECAPTION)), 0);
  Release(button, QPoint(10, 10));

  // A logo stretched inside 2 pixels, one pixel further while pressed.
  EXPECT_EQ(button.SetLogo(4, nullptr), E_FAIL);
  auto logo = CBitmap::CreateBitmap(16, 16, 1, 32, nullptr);
  {
    auto dc = CDC::CreateCompatibleDC(nullptr);
    dc->SelectObject(logo.get());
    dc->FillSolidRect(0, 0, 16, 16, RGB(0xFF, 0, 0));
  }
  ASSERT_EQ(button.SetLogo(0, logo.get()), S_OK);
  image = Grab(button);
  EXPECT_EQ(Pixel(image, 2, 2), RGB(0xFF, 0, 0));
  EXPECT_EQ(Pixel(image, 57, 25), RGB(0xFF, 0, 0));
  EXPECT_NE(Pixel(image, 58, 26), RGB(0xFF, 0, 0));
  Press(button, QPoint(10, 10));
  image = Grab(button);
  EXPECT_NE(Pixel(image, 2, 2), RGB(0xFF, 0, 0));
  EXPECT_EQ(Pixel(image, 3, 3), RGB(0xFF, 0, 0));
  EXPECT_EQ(Pixel(image, 58, 26), RGB(0xFF, 0, 0));
  Release(button, QPoint(10, 10));
}

// A frame colour apart from the caption text's white.
constexpr COLORREF kFrame = RGB(0x80, 0x80, 0x80);

// The box of the pixels other than the fill inside a rectangle (the ink of
// antialiased text; empty when none).
QRect InkBox(const QImage& image, const RECT& r) {
  QRect box;
  for (int y = static_cast<int>(r.top); y < r.bottom; ++y) {
    for (int x = static_cast<int>(r.left); x < r.right; ++x) {
      if (Pixel(image, x, y) != kFill) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

TEST(EpgChannelButton, TheNumberInTheLowerHalfTheNameAboveIt) {
  CHost host;
  ASSERT_TRUE(host.Make(200, 100));
  SEpgGridState state;
  CEPGChannelButton button(&state);
  ASSERT_TRUE(button.CreateButton(&host, "", WS_VISIBLE, RECT{0, 0, 60, 40}, 2048));
  button.SetColours(kFrame, kFill, kEpgNoColour, kEpgNoColour, kText);
  const COLORREF ink = GetSysColor(COLOR_CAPTIONTEXT);

  // Without a number the name is centred in the whole button.
  button.SetData(nullptr, 0x1234, "ARD", nullptr, nullptr, 0);
  QImage image = Grab(button);
  QRect name = InkBox(image, RECT{2, 2, 58, 39});
  ASSERT_FALSE(name.isEmpty());
  EXPECT_GT(Count(image, RECT{2, 2, 58, 39}, ink), 0);
  EXPECT_NEAR(name.center().x(), 30, 2);
  EXPECT_NEAR(name.center().y(), 20, 3);

  // With one, the number ("%i") is centred in the lower half, which ends
  // two pixels above the bottom (rows 20-37), the name in the upper half.
  button.SetData(nullptr, 0x1234, "ARD", nullptr, nullptr, 8);
  EXPECT_EQ(button.Number(), 8);
  image = Grab(button);
  name = InkBox(image, RECT{2, 2, 58, 20});
  const QRect number = InkBox(image, RECT{2, 20, 58, 39});
  ASSERT_FALSE(name.isEmpty());
  ASSERT_FALSE(number.isEmpty());
  EXPECT_NEAR(name.center().y(), 10, 3);
  EXPECT_NEAR(number.center().y(), 29, 3);
  EXPECT_NEAR(number.center().x(), 30, 2);
  EXPECT_LT(number.width(), name.width());  // "8" is narrower than "ARD"
  EXPECT_LT(number.bottom(), 38);
}

TEST(EpgChannelButton, TheLogoFillsTheInsetAndMovesWhilePressed) {
  CHost host;
  ASSERT_TRUE(host.Make(200, 100));
  SEpgGridState state;
  CEPGChannelButton button(&state);
  ASSERT_TRUE(button.CreateButton(&host, "", WS_VISIBLE, RECT{0, 0, 60, 28}, 2048));
  button.SetColours(kFrame, kFill, kEpgNoColour, kEpgNoColour, kText);
  button.SetData(nullptr, 0x1234, "ARD", nullptr, nullptr, 3);
  // 16 x 16, the left half red, the right half green: stretched into
  // (2, 2)-(58, 26) each half is 28 pixels wide.
  const COLORREF red = RGB(0xFF, 0, 0);
  const COLORREF green = RGB(0, 0xFF, 0);
  auto logo = CBitmap::CreateBitmap(16, 16, 1, 32, nullptr);
  {
    auto dc = CDC::CreateCompatibleDC(nullptr);
    dc->SelectObject(logo.get());
    dc->FillSolidRect(0, 0, 8, 16, red);
    dc->FillSolidRect(8, 0, 8, 16, green);
  }
  ASSERT_EQ(button.SetLogo(0, logo.get()), S_OK);
  struct SProbe {
    int x, y;
    COLORREF up, pressed;
  };
  const SProbe probes[] = {
      {1, 1, kFill, kFill},   {2, 2, red, kFill},     {3, 3, red, red},       {29, 10, red, red},
      {30, 10, green, red},   {31, 10, green, green}, {57, 25, green, green}, {58, 26, kFill, green},
      {57, 26, kFill, green}, {59, 27, kFrame, kFrame}, {2, 25, red, kFill},    {3, 26, kFill, red},
  };
  QImage image = Grab(button);
  for (const SProbe& p : probes) EXPECT_EQ(Pixel(image, p.x, p.y), p.up) << p.x << "," << p.y;
  // The number and name are not drawn over a logo.
  EXPECT_EQ(Count(image, RECT{0, 0, 60, 28}, GetSysColor(COLOR_CAPTIONTEXT)), 0);
  Press(button, QPoint(10, 10));
  image = Grab(button);
  for (const SProbe& p : probes) EXPECT_EQ(Pixel(image, p.x, p.y), p.pressed) << p.x << "," << p.y << " pressed";
  Release(button, QPoint(10, 10));
  image = Grab(button);
  EXPECT_EQ(Pixel(image, 2, 2), red);
}

TEST(EpgNavButton, PressHoldsTheCommandAndTheClickGoesToTheWindow) {
  struct STarget : IEPGGridTarget {
    std::vector<int> pending;
    void SetPendingCommand(int id) override { pending.push_back(id); }
    HRESULT Navigate(UINT, int) override { return S_OK; }
  } target;
  CHost host;
  ASSERT_TRUE(host.Make(200, 100));
  CEPGNavButton button(&target);
  ASSERT_TRUE(button.CreateButton(&host, "BTN", WS_VISIBLE, RECT{0, 0, 16, 16}, 2033));
  Press(button, QPoint(5, 5));
  EXPECT_EQ(target.pending, std::vector<int>{2033});
  EXPECT_TRUE(host.commands.empty());
  Release(button, QPoint(5, 5));
  EXPECT_EQ(target.pending, (std::vector<int>{2033, 0}));
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0], MAKEWPARAM(2033, BN_CLICKED));
  // Released outside: no command.
  Press(button, QPoint(5, 5));
  Release(button, QPoint(40, 5));
  EXPECT_EQ(host.commands.size(), 1u);

  // The pictures: an unknown id a framed empty button; the later arrow
  // (its tip at x 10, its base at x 6 over rows 3-12) and, pressed, the
  // same one pixel down and right with the edges swapped.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  button.SetPictures(999, 998);
  QImage image = Grab(button);
  EXPECT_EQ(Pixel(image, 0, 0), shadow);
  EXPECT_EQ(Pixel(image, 8, 8), face);
  button.SetPictures(103, 104);
  EXPECT_EQ(EpgNavArrow(100), nullptr);
  EXPECT_EQ(EpgNavArrow(109), nullptr);
  image = Grab(button);
  EXPECT_EQ(Pixel(image, 0, 5), light);
  EXPECT_EQ(Pixel(image, 15, 5), shadow);
  EXPECT_EQ(Pixel(image, 10, 7), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 6, 3), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 6, 12), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 11, 7), face);
  EXPECT_EQ(Pixel(image, 10, 6), face);
  Press(button, QPoint(5, 5));
  image = Grab(button);
  EXPECT_EQ(Pixel(image, 0, 5), shadow);
  EXPECT_EQ(Pixel(image, 11, 8), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 7, 13), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 6, 3), face);
  Release(button, QPoint(40, 5));
  // Twice the size: every picture pixel two screen pixels.
  button.MoveWindow(0, 0, 32, 32);
  image = Grab(button);
  EXPECT_EQ(Pixel(image, 20, 14), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 21, 15), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(image, 22, 14), face);
}

}  // namespace
}  // namespace epg_test
