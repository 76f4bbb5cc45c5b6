// The strip's host window offscreen: what it shows, clicks and keys through
// its messages, and the band it blends while dragged.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "platform/ui/window/messages.h"
#include "skin/package/wui_package.h"
#include "storyboard/strip/strip_host_view.h"
#include "storyboard/strip/tests/strip_test_support.h"
#include "testing/build_paths.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

using strip_test::FakePictures;

class StripHostViewTest : public ::testing::Test {
 protected:
    void SetUp() override {
        strip_test::BuildPictures(m_project, std::vector<int>(10, 4000));
        m_strip.SetOwner(&m_project, strip_test::MakeLoader(nullptr), &m_pictures);
        ASSERT_TRUE(m_strip.LoadStripImages());
        m_view = std::make_unique<CStripHostView>(m_project, m_strip);
        ASSERT_TRUE(m_view->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 558, 160}));
        PumpPending();
    }
    void TearDown() override { m_view.reset(); }
    QImage Shown() {
        m_view->Invalidate(FALSE);
        PumpPending();
        return m_view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    POINT Centre(int clip) const {
        const RECT r = m_strip.ThumbnailRect(clip - m_strip.GetFirstVisible());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Click(POINT p, WPARAM keys) {
        m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MakePointLParam(p.x, p.y));
        m_view->SendMessage(WM_LBUTTONUP, keys, MakePointLParam(p.x, p.y));
    }
    static QColor Colour(DWORD rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
    static bool Near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    }

    CStoryProject m_project;
    FakePictures m_pictures;
    CStoryStrip m_strip;
    std::unique_ptr<CStripHostView> m_view;
};

TEST_F(StripHostViewTest, ShowsTheBandAndSelectsByClicks) {
    EXPECT_EQ(m_strip.GetColumns(), 4);
    const QImage shown = Shown();
    const POINT c5 = Centre(5);
    EXPECT_TRUE(Near(shown.pixelColor(c5.x, c5.y), Colour(FakePictures::ThumbColour(105))));
    EXPECT_TRUE(Near(shown.pixelColor(46, 5), Colour(0x202020)));

    Click(Centre(2), 0);
    Click(Centre(5), MK_SHIFT);
    EXPECT_EQ(strip_test::SelectedClips(m_project), (std::set<int>{2, 3, 4, 5}));
    Click(Centre(3), MK_CONTROL);
    EXPECT_EQ(strip_test::SelectedClips(m_project), (std::set<int>{2, 4, 5}));
    // The view has the focus: selected clips get the selection frame.
    const RECT t4 = m_strip.ThumbnailRect(4);
    EXPECT_TRUE(Near(Shown().pixelColor(t4.left, t4.top), Colour(CStoryStrip::kSelectionColour)));

    m_view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(strip_test::SelectedClips(m_project), std::set<int>{9});
    m_view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(strip_test::SelectedClips(m_project), std::set<int>{0});
    EXPECT_EQ(m_view->Control().GetScrollPosition(), 0);
}

TEST_F(StripHostViewTest, BandIsBlendedWhileDragged) {
    m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointLParam(2, 2));
    const POINT to = Centre(1);
    m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointLParam(to.x, to.y));
    EXPECT_EQ(strip_test::SelectedClips(m_project), (std::set<int>{0, 1}));
    const QImage shown = Shown();
    // The film at (46, 5) under the band: 0x20 moved 65/256 toward 0x7B.
    const int grey = 0x20 + ((65 * (0x7B - 0x20)) >> 8);
    EXPECT_TRUE(Near(shown.pixelColor(46, 5), QColor(grey, grey, grey)));
    m_view->SendMessage(WM_LBUTTONUP, 0, MakePointLParam(to.x, to.y));
    EXPECT_TRUE(Near(Shown().pixelColor(46, 5), Colour(0x202020)));
}

TEST(StripSkin, TheSkinHoldsEveryStripImage) {
    SetSkinFolder(CORVALA_UI_DIR);
    CStoryProject project;
    CStoryStrip strip;
    strip.SetOwner(&project, MakeSkinStripImageLoader(), nullptr);
    ASSERT_TRUE(strip.LoadStripImages());
    for (int image = 0; image < CStoryStrip::kImageCount; ++image) {
        EXPECT_NE(strip.GetImage(image), nullptr) << CStoryStrip::ImageName(image);
    }
    EXPECT_EQ(strip.GetCellWidth(), 93);
    EXPECT_EQ(strip.GetCellHeight(), 70);
    EXPECT_EQ(strip.GetThumbnailOffsetX(), 8);
    EXPECT_EQ(strip.GetThumbnailOffsetY(), 7);
    EXPECT_EQ(strip.GetTransitionWidth(), 34);
    EXPECT_EQ(strip.GetTransitionHeight(), 26);
}

}  // namespace
