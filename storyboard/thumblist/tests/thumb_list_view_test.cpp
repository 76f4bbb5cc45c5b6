// The grid's window offscreen: what it paints, the animation timer, clicks
// through its messages, scrolling by keys and the album drag it starts.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "browser/dialogs/clips/clip_package.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/clipboard.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/window/messages.h"
#include "playback/effects/image_effect.h"
#include "skin/pages/focus_manager.h"
#include "skin/pages/skin_messages.h"
#include "storyboard/thumblist/album_drag_token.h"
#include "storyboard/thumblist/thumb_list_view.h"
#include "storyboard/thumblist/thumb_package_reader.h"
#include "testing/test_support.h"
#include "testing/ui/event_loop.h"
#include "testing/ui/gui_test_environment.h"

namespace {

// Paints the whole destination in one flat colour and ignores the source, so the colour of a pixel
// in the view tells which effect drew that cell.
class ViewSolidEffect : public CImageEffect {
 public:
    explicit ViewSolidEffect(DWORD colour) : m_colour(colour) {}
    void Apply(CBaseImage*, CBaseImage* destination, int progress) override {
        last = progress;
        FillImageRect(*destination, 0, 0, destination->GetWidth(), destination->GetHeight(), m_colour);
    }
    int last = -1;

 private:
    DWORD m_colour;
};

class ThumbListViewTest : public ::testing::Test {
 protected:
    void SetUp() override {
        // Each effect gets its own colour: number 4 is 0x200000 + 4 * 0x10 = 0x200040. The last
        // field of an entry becomes the item's index, so position and index agree in these tests.
        for (int i = 0; i < 23; ++i) {
            m_effects.push_back(std::make_unique<ViewSolidEffect>(0x200000 + static_cast<DWORD>(i) * 0x10));
            m_table.push_back(TransEffectEntry{m_effects.back().get(), 24200 + i, i});
        }
        m_sample = std::make_unique<CImageBuffer>(132, 100, 32);
        ASSERT_TRUE(m_parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}));
        m_view = std::make_unique<CThumbListView>(&m_table, kThumbListKindEffect, m_sample.get(), nullptr);
        m_view->SetSelectionCallback([this](CWindow* owner, int has) {
            m_reports.push_back(has);
            m_owner = owner;
            return 0;
        });
        m_view->SetItemActivateCallback([this](CWindow*, CThumbListItem* item) {
            m_activated = item->index;
            return 0;
        });
        // The bar's width is added to 320 so that the room left for the cells does not depend on
        // the platform's scroll bar metric.
        ASSERT_TRUE(m_view->Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 320 + Bar(), 200}));
        PumpPending();
    }
    // The view goes first: it is a child of the parent window and was given plain pointers to the
    // table and the sample, which the fixture still owns.
    void TearDown() override {
        m_view.reset();
        m_parent.DestroyWindow();
    }
    static int Bar() { return GetSystemMetrics(SM_CXVSCROLL); }
    // With false the layout answers in client coordinates, the scroll position taken off, so the
    // point can go into a mouse message as it is.
    POINT Centre(int item) const {
        const RECT r = m_view->Grid().Layout().ItemRect(item, false);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Press(int item, WPARAM keys) {
        const POINT p = Centre(item);
        m_view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MakePointLParam(p.x, p.y));
        m_view->SendMessage(WM_LBUTTONUP, keys, MakePointLParam(p.x, p.y));
    }
    // Invalidating only asks for a paint; pumping the loop runs it, and the widget is grabbed
    // after that.
    QImage Shown() {
        m_view->Invalidate(FALSE);
        PumpPending();
        return m_view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::vector<std::unique_ptr<ViewSolidEffect>> m_effects;
    std::vector<TransEffectEntry> m_table;
    std::unique_ptr<CImageBuffer> m_sample;
    CWindow m_parent;
    std::unique_ptr<CThumbListView> m_view;
    std::vector<int> m_reports;
    CWindow* m_owner = nullptr;
    int m_activated = -1;
};

TEST_F(ThumbListViewTest, PaintsTheVisibleCells) {
    EXPECT_EQ(m_view->Items().GetCount(), 23);
    EXPECT_EQ(m_view->Grid().GetSelectedCount(), 1);
    EXPECT_EQ(m_view->Grid().Layout().GetColumns(), 3);
    const QImage shown = Shown();
    const POINT c4 = Centre(4);
    // Item 4 fills with 0x200040, which is red 0x20, green 0 and blue 0x40.
    EXPECT_EQ(shown.pixelColor(c4.x, c4.y), QColor(0x20, 0x00, 0x40));
    // Item 0 carries the selection frame.
    const RECT r0 = m_view->Grid().Layout().ItemRect(0, false);
    EXPECT_EQ(shown.pixelColor(r0.left, r0.top), QColor(0x2B, 0xD0, 0xFF));
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(0xE2, 0xE8, 0xED));
    ASSERT_NE(m_view->GetLastFrame(), nullptr);
    // A label was drawn under the first cell in the label colour's family.
    bool labelInk = false;
    const RECT cell = m_view->Grid().Layout().CellRect(0);
    // The scan starts below the picture because the selection frame would pass the ink test too:
    // its blue 255 is far above its red 43. The background does not pass, with blue 237 against
    // red 226.
    for (int y = cell.top + 54; y < cell.bottom && !labelInk; ++y) {
        for (int x = cell.left; x < cell.right; ++x) {
            const QColor ink = shown.pixelColor(x, y);
            if (ink.blue() > ink.red() + 30) labelInk = true;
        }
    }
    EXPECT_TRUE(labelInk);
}

TEST_F(ThumbListViewTest, AnimationTimerSteps) {
    // The test drives the ticks itself (the running timer may have ticked
    // before it was stopped).
    m_view->KillTimer(CThumbListView::kAnimationTimer);
    // Repeats the rule of Tick: the wrap is tested before the step is added, so 0x10000 is a phase
    // that gets shown and is followed by 0x2000, not by 0.
    auto next = [](int phase) { return (phase > 0xFFFF ? 0 : phase) + 0x2000; };
    const int before = m_view->Grid().GetPhase();
    m_view->SendMessage(WM_TIMER, CThumbListView::kAnimationTimer, 0);
    m_view->SendMessage(WM_TIMER, CThumbListView::kAnimationTimer, 0);
    const int phase = next(next(before));
    EXPECT_EQ(m_view->Grid().GetPhase(), phase);
    // A tick only moves the phase on; an effect receives the new value when its cell is painted,
    // so a paint has to come before last is read.
    Shown();
    EXPECT_EQ(m_effects[0]->last, phase);
    // Hidden, the timer does nothing.
    m_view->ShowWindow(SW_HIDE);
    m_view->SendMessage(WM_TIMER, CThumbListView::kAnimationTimer, 0);
    EXPECT_EQ(m_view->Grid().GetPhase(), phase);
}

TEST_F(ThumbListViewTest, ClicksKeysAndActivation) {
    // Item 0 is selected from the start. Two Ctrl presses on item 2 select and deselect it, and
    // one on item 0 takes away the last selection, so the final report carries 0.
    Press(2, MK_CONTROL);
    Press(2, MK_CONTROL);
    Press(0, MK_CONTROL);
    EXPECT_EQ(m_view->Grid().GetSelectedCount(), 0);
    ASSERT_FALSE(m_reports.empty());
    EXPECT_EQ(m_reports.back(), 0);
    EXPECT_EQ(m_owner, &m_parent);
    Press(5, MK_CONTROL);
    const POINT p = Centre(5);
    m_view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointLParam(p.x, p.y));
    EXPECT_EQ(m_activated, 5);
    m_view->SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    // Page Down moves by the view's height, 200 pixels here, starting from position 0.
    EXPECT_EQ(m_view->Grid().Layout().GetPosition(), 200);
    m_view->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(m_view->Grid().Layout().GetPosition(), m_view->Grid().Layout().GetLastPosition());
    m_view->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(m_view->Grid().Layout().GetPosition(), 0);
}

// Records the focus keys the ring's owner receives.
class FocusRingOwner : public CWindow {
 public:
    std::vector<std::pair<WPARAM, LPARAM>> keys;

 protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_FOCUS_RING) {
            keys.emplace_back(wParam, lParam);
            return 0;
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
};

class DeleteCountingView : public CThumbListView {
 public:
    using CThumbListView::CThumbListView;
    void OnDeleteKey() override { ++deletes; }
    int deletes = 0;
};

TEST_F(ThumbListViewTest, TabGoesToTheRingAndTheFocusMakesTheViewCurrent) {
    CGraphFocusManager& manager = GetGraphFocusManager();
    FocusRingOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, WS_POPUP, RECT{0, 0, 10, 10}));
    // The manager has to know the owner before Tab is sent, since the owner's window is where the
    // key is forwarded.
    manager.SetOwnerWindow(owner.GetSafeHwnd());
    const int page = manager.RegisterPage(m_view.get(), FALSE);
    ASSERT_GE(page, 0);
    // Tab is passed on with the view; the selection stays.
    m_view->SendMessage(WM_KEYDOWN, VK_TAB, 0);
    ASSERT_EQ(owner.keys.size(), 1u);
    EXPECT_EQ(owner.keys[0].first, static_cast<WPARAM>(VK_TAB));
    // The cast to CWindow* comes before the one to LPARAM because the receiver can only turn the
    // number back into the pointer type it was made from.
    EXPECT_EQ(owner.keys[0].second, reinterpret_cast<LPARAM>(static_cast<CWindow*>(m_view.get())));
    EXPECT_EQ(m_view->Grid().GetSelectedCount(), 1);
    // A click takes the focus; the view becomes the manager's current page.
    m_view->SetFocus();
    PumpPending();
    EXPECT_EQ(manager.GetCurrentPageIndex(), page);
    EXPECT_EQ(manager.GetFocusControl(), m_view.get());
    // The owner is a local window while the manager outlives the test, so the manager has to let
    // go of the handle before the window is destroyed.
    manager.SetOwnerWindow(nullptr);
    owner.DestroyWindow();
}

TEST_F(ThumbListViewTest, DeleteReachesTheListsHookAndTheBaseKeepsItsItems) {
    m_view->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(m_view->Items().GetCount(), 23);
    DeleteCountingView counting(&m_table, kThumbListKindEffect, m_sample.get(), nullptr);
    ASSERT_TRUE(counting.Create(&m_parent, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}));
    counting.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    // Page Down is sent to show that another key does not reach the hook: the count stays at 1.
    counting.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(counting.deletes, 1);
    counting.DestroyWindow();
}

TEST(ThumbPackageReader, AGridReadsItsPackageAsItemsComeIntoView) {
    // A package of 59 pictures as the build writes them (24 bits a pixel),
    // slot i of colour 0x400000 + i.
    const std::filesystem::path folder = corvala::testing::TestRoot() / "albumres_grid";
    std::filesystem::create_directories(folder);
    std::vector<std::unique_ptr<CImageBuffer>> pictures;
    std::vector<const CBaseImage*> packaged;
    for (int i = 0; i < 59; ++i) {
        pictures.push_back(std::make_unique<CImageBuffer>(66, 50, 24));
        FillImageRect(*pictures.back(), 0, 0, 66, 50, 0x400000 + static_cast<DWORD>(i));
        packaged.push_back(pictures.back().get());
    }
    ASSERT_TRUE(WriteClipPackage((folder / "TransRes").string(), packaged));
    SetClipPackageFolder(folder.string());
    // One reader, every slot in a row and then back: each its own picture.
    {
        CClipPackageReader reader("TransRes");
        // The order jumps forwards and back and asks for slot 0 twice, so a reader that could only
        // fetch the next picture would fail.
        for (int i : {0, 1, 2, 3, 40, 41, 58, 5, 0}) {
            std::unique_ptr<CBaseImage> picture = reader.Read(i);
            ASSERT_NE(picture, nullptr) << i;
            EXPECT_EQ(GetPixelColor(*picture, 3, 3), 0x400000u + static_cast<DWORD>(i)) << i;
        }
        EXPECT_EQ(reader.Read(59), nullptr);
        // Nine pictures plus the refused slot 59: a read past the end returns null but is still
        // counted.
        EXPECT_EQ(reader.GetReads(), 10);
    }
    CThumbItemList list;
    CThumbGridControl grid(list);
    grid.SetPackageReader(MakeThumbPackageReader("TransRes"));
    // With false nothing is read yet; the pictures come in when their cells are drawn.
    ASSERT_EQ(grid.PopulateFromPackage(59, kThumbListKindTransition, false), 59);
    grid.Resize(320, 200, 0);
    CImageBuffer back(320, 200, 32);
    CThumbGridControl::ClearBackBuffer(back);
    grid.Draw(back);
    // 320 by 200 shows nine cells, so nine of the 59 packaged pictures were read.
    EXPECT_EQ(grid.GetPackageReads(), 9);
    const RECT r = grid.Layout().ItemRect(4, false);
    EXPECT_EQ(GetPixelColor(back, (r.left + r.right) / 2, (r.top + r.bottom) / 2), 0x400004u);
    grid.Layout().Scroll(kThumbGridBottom);
    grid.LoadVisibleThumbnails();
    const int last = grid.Layout().GetFirstVisible() + grid.Layout().GetVisibleCount() - 1;
    EXPECT_EQ(last, 58);
    CThumbGridControl::ClearBackBuffer(back);
    grid.Draw(back);
    const RECT r58 = grid.Layout().ItemRect(58, false);
    EXPECT_EQ(GetPixelColor(back, (r58.left + r58.right) / 2, (r58.top + r58.bottom) / 2), 0x40003Au);
    // The folder setting outlasts this test, so it is emptied for those that follow.
    SetClipPackageFolder({});
}

TEST_F(ThumbListViewTest, DragCarriesAToken) {
    CDragDropDriver driver;
    // A Ctrl press adds item 1 to item 0 without starting a drag. The plain press then lands on a
    // selected item, which keeps both selected and starts the one drag counted.
    Press(1, MK_CONTROL);
    Press(1, 0);
    ASSERT_EQ(driver.GetDragCount(), 1);
    EXPECT_EQ(driver.GetLastAllowed(), DROPEFFECT_MOVE);
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(kAlbumDragFormat));
    const auto it = driver.GetLastData().find(format);
    ASSERT_NE(it, driver.GetLastData().end());
    const std::vector<std::uint8_t> token(it->second.begin(), it->second.end());
    ASSERT_EQ(token.size(), kAlbumDragTokenBytes);
    // The token's first byte is the low byte of the process id: an id of 0x1234 gives 0x34.
    EXPECT_EQ(token[0], static_cast<std::uint32_t>(getpid()) & 0xFF);
    // The drag is over: its token names nothing any more.
    EXPECT_TRUE(CAlbumDragRegistry::Instance().Resolve(token).empty());
}

}  // namespace
