// The guide grid's look: cell fills, gradients, frames, the shared colour
// set and font, and local time.

#include "libs/teletext/windows/epg_look.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "libs/teletext/guide/epg_mjd.h"
#include "platform/ui/gdi/font.h"
#include "testing/ui/canvas.h"
#include "testing/ui/gui_test_environment.h"

namespace {

std::int64_t g_clock = 0;
std::int64_t TestClock() { return g_clock; }

TEST(EpgLook, FillCellOutlinesFillsAndGradients) {
  Canvas canvas(20, 8, 32);
  canvas.Clear(RGB(0, 0, 0));
  CEPGLook::FillCell(*canvas.dc, RECT{2, 1, 12, 7}, SEpgColours{0xFFFFFF, 0x800000, kEpgNoColour, kEpgNoColour});
  EXPECT_EQ(canvas.At(2, 1), 0xFFFFFFu);   // the outline in a
  EXPECT_EQ(canvas.At(11, 6), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(5, 3), 0x800000u);   // the inside in b
  EXPECT_EQ(canvas.At(12, 3), 0u);
  // c unlike b: the whole rectangle again from b to c, column by column.
  CEPGLook::FillCell(*canvas.dc, RECT{2, 1, 12, 7}, SEpgColours{0xFFFFFF, 0x000000, 0x0000FF, kEpgNoColour});
  EXPECT_EQ(canvas.At(2, 3), 0x000000u);
  EXPECT_EQ(canvas.At(11, 3), 0x0000FFu);
  EXPECT_EQ(canvas.At(11, 1), 0x0000FFu);
  EXPECT_EQ(canvas.At(5, 3) & 0xFF, 85u);  // 255 x 3 / 9
  // c equal to b: no gradient; no outline without a.
  canvas.Clear(RGB(0, 0, 0));
  CEPGLook::FillCell(*canvas.dc, RECT{2, 1, 12, 7}, SEpgColours{kEpgNoColour, 0x123456, 0x123456, kEpgNoColour});
  EXPECT_EQ(canvas.At(2, 1), 0x123456u);
  EXPECT_EQ(canvas.At(11, 6), 0x123456u);
}

TEST(EpgLook, FrameAndBackground) {
  Canvas canvas(10, 8, 32);
  canvas.Clear(RGB(0, 0, 0));
  CEPGLook look;
  look.SetColours(nullptr, 0xFFFFFF, 0x800000, kEpgNoColour, 0x00FF00, 0xFFFF);
  look.PaintBackground(*canvas.dc, RECT{0, 0, 10, 8});
  EXPECT_EQ(canvas.dc->GetTextColor(), 0xFFFFu);
  EXPECT_EQ(canvas.At(4, 4), 0x800000u);
  look.DrawFrame(*canvas.dc, RECT{0, 0, 10, 8});
  EXPECT_EQ(canvas.At(1, 4), 0xFFFFFFu);   // left, in a
  EXPECT_EQ(canvas.At(4, 1), 0xFFFFFFu);   // top
  EXPECT_EQ(canvas.At(8, 4), 0x00FF00u);   // right, in d
  EXPECT_EQ(canvas.At(4, 6), 0x00FF00u);   // bottom
  EXPECT_EQ(canvas.At(1, 7), 0xFFFFFFu);   // a drawn last
  EXPECT_EQ(canvas.At(2, 2), 0x800000u);
  // No frame without a; no fill without b.
  canvas.Clear(RGB(0, 0, 0));
  look.SetColours(nullptr, kEpgNoColour, kEpgNoColour, kEpgNoColour, 0x00FF00, 0xFF);
  look.PaintBackground(*canvas.dc, RECT{0, 0, 10, 8});
  look.DrawFrame(*canvas.dc, RECT{0, 0, 10, 8});
  EXPECT_EQ(canvas.At(9, 7), 0u);
  EXPECT_EQ(canvas.dc->GetTextColor(), 0xFFu);
}

TEST(EpgLook, SharedLooksShareColoursAndFont) {
  auto first = std::make_unique<CEPGLook>();
  auto second = std::make_unique<CEPGLook>();
  CEPGLook own;
  first->SetShared(true);
  second->SetShared(true);
  EXPECT_EQ(first->Colours().b, 0xC00000u);
  EXPECT_EQ(own.Colours().b, 0x800000u);
  first->SetColours(nullptr, 1, 2, 3, 4, 5);
  EXPECT_EQ(second->Colours().b, 2u);
  EXPECT_EQ(second->TextColour(), 5u);
  EXPECT_EQ(own.Colours().b, 0x800000u);
  // The shared font is made with the first background: Tahoma 10 pt.
  Canvas canvas(4, 4, 32);
  EXPECT_EQ(second->Font(), nullptr);
  first->PaintBackground(*canvas.dc, RECT{0, 0, 4, 4});
  ASSERT_NE(second->Font(), nullptr);
  EXPECT_EQ(second->Font()->GetLogFont().lfHeight, EpgFontHeight(10));
  EXPECT_STREQ(second->Font()->GetLogFont().lfFaceName, "Tahoma");
  EXPECT_EQ(own.Font(), nullptr);
  ASSERT_TRUE(own.SetFont(13, "Tahoma", nullptr));
  EXPECT_EQ(own.Font()->GetLogFont().lfHeight, -(13 * 96 / 72));
  second->SetFont(8, "Tahoma", nullptr);
  EXPECT_EQ(first->Font()->GetLogFont().lfHeight, EpgFontHeight(8));
  first->SetColours(nullptr, 0xFFFFFF00u, 0xC00000, kEpgNoColour, kEpgNoColour, 0xFFFFFF);
}

TEST(EpgLook, SharedFontGoesWithTheLastLook) {
  {
    auto first = std::make_unique<CEPGLook>();
    first->SetShared(true);
    ASSERT_TRUE(first->SetFont(9, "Tahoma", nullptr));
    CEPGLook second;
    second.SetShared(true);
    first.reset();
    EXPECT_NE(second.Font(), nullptr);  // one look still lives
  }
  CEPGLook later;
  later.SetShared(true);
  EXPECT_EQ(later.Font(), nullptr);
}

TEST(EpgLook, LocalTimeFollowsTheZoneAtTheClock) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  SetEpgClock(&TestClock);
  g_clock = 1782475200;  // 2026-06-26 12:00 UTC: summer time
  CEPGLook::UpdateTimeZone();
  EXPECT_EQ(CEPGLook::LocalOffsetHours(), 2);
  WORD time = 0x2230;
  EXPECT_TRUE(CEPGLook::ToLocal(time));
  EXPECT_EQ(time, 0x0030);
  g_clock = 1798761600;  // 2027-01-01 00:00 UTC: winter
  CEPGLook::UpdateTimeZone();
  EXPECT_EQ(CEPGLook::LocalOffsetHours(), 1);
  time = 0x1260;
  EXPECT_FALSE(CEPGLook::ToLocal(time));  // a minute byte of 0x5A or more is no time
  EXPECT_EQ(time, 0x1260);
  time = 0x2330;
  EXPECT_TRUE(CEPGLook::ToLocal(time));
  EXPECT_EQ(time, 0x0030);
  SetEpgClock(nullptr);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  CEPGLook::UpdateTimeZone();
}

}  // namespace
