// The strip view inside the editor: columns and gap by width, the scroll
// table, the wheel, mouse gestures, the context menus, the following of the
// preview and the keys.

#include "storyboard/editor/tests/storyboard_editor_fixture.h"

#include "platform/ui/controls/menu.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/window/messages.h"
#include "playback/engine/transition_clip.h"
#include "testing/ui/menu_driver.h"

namespace {

// Fixture that drives the strip with window messages and points taken from its current layout,
// then reads the result from where it is kept: the selection from the project, the scroll position
// and current element from the strip's control. Points are valid only for the scroll position at
// which they were taken, so a test scrolls first and asks for points afterwards.
class StoryStripViewTest : public StoryboardEditorTest {
 protected:
    // The strip view at a client width (the scroll bar's width added).
    void SetClientWidth(int width, int height = 96) {
        // MoveWindow takes the outer size, so the vertical bar's width is added to leave the
        // wanted client width.
        const int bar = GetSystemMetrics(SM_CXVSCROLL);
        Strip().MoveWindow(0, 0, width + bar, height, TRUE);
        PumpPending();
    }
    void VScroll(WORD code, int track = 0) {
        // The scroll code goes into the low word and the thumb position into the high word; only
        // the thumb codes have a use for the latter.
        Strip().SendMessage(WM_VSCROLL, MAKEWPARAM(code, track), 0);
    }
    int Position() { return Strip().Control().GetScrollPosition(); }
    // The centre of clip i's thumbnail (the clip must be in view).
    POINT ClipPoint(int i) {
        // The strip numbers its cells from the first visible clip, hence the subtraction.
        const RECT r = Strip().Strip().ThumbnailRect(i - Strip().Strip().GetFirstVisible());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    POINT TransitionPoint(int i) {
        // The cell in front of clip i, which exists whether or not a transition is in it.
        const RECT r = Strip().Strip().TransitionCellRect(i - Strip().Strip().GetFirstVisible());
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Click(POINT p, UINT keys = 0) {
        // The button flag is set only for the press, since on release the button is already up;
        // Shift or Ctrl is held through both.
        Strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y));
        Strip().SendMessage(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y));
    }
    // Clips and transitions have separate selection flags, so a selected transition does not count
    // here.
    bool ClipSelected(int i) { return Project().GetSelectionFlag(i, CStoryProject::kSelectClip) == 1; }
    std::vector<int> SelectedClips() {
        std::vector<int> out;
        for (int i = 0; i < Project().GetClipCount(); ++i) {
            if (ClipSelected(i)) out.push_back(i);
        }
        return out;
    }
    // Opens the context menu at the point and reads the tracked menu's
    // items as "id" or "id-" (grayed); the menu is then cancelled.
    std::vector<std::string> MenuAt(POINT p, bool* shown) {
        std::vector<std::string> items;
        *shown = false;
        // An open menu runs its own message loop, so it can only be read from inside it, which
        // this callback does. When no menu opens, the callback does not run and shown stays false.
        MenuDriver driver({[&] {
            *shown = true;
            if (CMenu* menu = GetTrackedMenu(0)) {
                for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
                    const UINT id = menu->GetMenuItemID(i);
                    const UINT state = menu->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
                    if (state & MF_SEPARATOR) continue;
                    items.push_back(std::to_string(id) + ((state & MF_GRAYED) ? "-" : ""));
                }
            }
            // Without this the menu would stay open and the call that opened it would not come
            // back.
            EndMenu();
        }}, 2000);
        Strip().SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        PumpPending();
        return items;
    }

    CDragDropDriver m_drags;
};

struct ColumnCase {
    int width;
    int columns;
    int gap;  // -1: the gap before is kept
};

TEST_F(StoryStripViewTest, ColumnsAndGapFollowTheWidth) {
    CreateEditor();
    AddPictures(12);
    // 695 is 10 + 5 * 137, an exact fit that keeps the gap. At 800 there are 105 pixels to spare,
    // too few for a sixth column, and the gap grows to 15; 30 spare pixels on three columns give
    // 10. Widths below one column still yield one column with the gap kept.
    const ColumnCase cases[] = {
        {695, 5, -1}, {800, 5, 15}, {10 + 3 * 137, 3, -1}, {10 + 3 * 137 + 30, 3, 10}, {60, 1, -1}, {1, 1, -1},
    };
    for (const ColumnCase& c : cases) {
        SCOPED_TRACE(c.width);
        // The gap carries over from one width to the next; without the reset the 15 from the
        // second case would spoil the third, which expects it untouched.
        Strip().Strip().SetHorizontalGap(7);
        SetClientWidth(c.width);
        EXPECT_EQ(Strip().GetClientWidth(), c.width);
        EXPECT_EQ(Strip().Strip().GetColumns(), c.columns);
        EXPECT_EQ(Strip().Strip().GetHorizontalGap(), c.gap < 0 ? 7 : c.gap);
    }
}

TEST_F(StoryStripViewTest, ScrollCodesWheelAndPageKeys) {
    CreateEditor();
    AddPictures(40);
    SetClientWidth(695, 150);  // 5 columns, 8 rows of 73
    const int pitch = Strip().Strip().GetRowPitch();
    const int maximum = Strip().Control().GetScrollMaximum();
    // 40 clips in 5 columns are 8 rows; at 73 pixels each the maximum is 583.
    ASSERT_EQ(maximum, 8 * pitch - 1);
    // The highest position that still fills the 150 pixel view: 583 - 150 + 1 = 434.
    const int last = maximum - 150 + 1;
    struct Step {
        WORD code;
        int track;
        int expected;
    };
    // Each step starts where the one before ended: with a pitch of 73 the positions run 73, 146,
    // 73, 223, 73, then 0, since a page up from 73 stops at the top. The thumb position code after
    // tracking leaves 100 alone although its track value is 0. Steps past the bottom stay at the
    // last page.
    const Step steps[] = {
        {SB_LINEDOWN, 0, pitch},  {SB_LINEDOWN, 0, 2 * pitch}, {SB_LINEUP, 0, pitch},      {SB_PAGEDOWN, 0, pitch + 150},
        {SB_PAGEUP, 0, pitch},    {SB_PAGEUP, 0, 0},           {SB_LINEUP, 0, 0},          {SB_THUMBTRACK, 100, 100},
        {SB_THUMBPOSITION, 0, 100}, {SB_ENDSCROLL, 0, 100},    {SB_BOTTOM, 0, last},       {SB_LINEDOWN, 0, last},
        {SB_PAGEDOWN, 0, last},   {SB_TOP, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        VScroll(s.code, s.track);
        EXPECT_EQ(Position(), s.expected);
    }
    // The wheel: -240 is two lines down, 120 one up.
    Strip().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0);
    // One line is a notch of 120, so -240 goes from the top down two rows.
    EXPECT_EQ(Position(), 2 * pitch);
    Strip().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(Position(), pitch);
    Strip().SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    // The page keys move by the view's height, 150 pixels, like the page codes of the scroll bar,
    // and not by whole rows.
    EXPECT_EQ(Position(), pitch + 150);
    Strip().SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(Position(), pitch);
}

TEST_F(StoryStripViewTest, ClicksWithShiftAndCtrlSelectClips) {
    CreateEditor();
    AddPictures(5);
    SetClientWidth(695, 200);
    Click(ClipPoint(1));
    EXPECT_EQ(SelectedClips(), std::vector<int>{1});
    EXPECT_EQ(Strip().Control().GetCurrent(nullptr), 1);
    EXPECT_TRUE(Enabled("Delete"));
    EXPECT_TRUE(Enabled("Copy"));
    // No script is set, so this drag changes nothing and the click remains a plain selection.
    EXPECT_EQ(m_drags.GetDragCount(), 1);  // the click started the selection's drag
    Click(ClipPoint(3), MK_SHIFT);
    // Shift selects the range from the current clip 1 up to the clicked clip 3.
    EXPECT_EQ(SelectedClips(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(Strip().IsModifierSelection());
    Click(ClipPoint(2), MK_CONTROL);
    // Ctrl toggles only the clicked clip, taking 2 out of the range and leaving its neighbours.
    EXPECT_EQ(SelectedClips(), (std::vector<int>{1, 3}));
    // A plain click on another clip: it alone.
    Click(ClipPoint(4));
    EXPECT_EQ(SelectedClips(), std::vector<int>{4});
    // A click on an empty place clears the selection.
    Click(POINT{680, 190});
    EXPECT_TRUE(SelectedClips().empty());
    EXPECT_FALSE(Enabled("Delete"));
    EXPECT_FALSE(Enabled("Copy"));
    // Ctrl+A selects all.
    Strip().SendMessage(WM_CHAR, 1, 0);
    // Character code 1 is what Ctrl+A produces in WM_CHAR.
    EXPECT_EQ(SelectedClips().size(), 5u);
    EXPECT_TRUE(Enabled("Delete"));
}

TEST_F(StoryStripViewTest, ABandSelectsTheClipsItMeetsAndDeleteDuringItDoesNothing) {
    CreateEditor();
    AddPictures(10);
    SetClientWidth(695, 150);
    const POINT a = ClipPoint(0);
    // Close to the left border and 30 pixels above the thumbnail's centre, so that the press meets
    // no clip; a press on a clip would begin a drag instead of a band.
    const POINT start{2, a.y - 30};
    Strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    const POINT b = ClipPoint(2);
    Strip().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    EXPECT_TRUE(Strip().Control().IsBandActive());
    // While the band is open the key must be ignored: the selection is still changing and the
    // clips under the band have to stay.
    Strip().SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Project().GetClipCount(), 10);
    Strip().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    EXPECT_FALSE(Strip().Control().IsBandActive());
    // The band runs from the corner of the first row to the centre of clip 2, so it meets clips 0,
    // 1 and 2 of that row.
    EXPECT_EQ(SelectedClips(), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(Strip().IsModifierSelection());
    // Delete now deletes them.
    Strip().SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    // The same key now removes the three selected clips: 10 - 3 = 7.
    EXPECT_EQ(Project().GetClipCount(), 7);
}

TEST_F(StoryStripViewTest, TheBandScrollsWhenItLeavesTheView) {
    CreateEditor();
    AddPictures(30);
    SetClientWidth(695, 150);
    Strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    // The point is 50 pixels below the 150 pixel view, which makes the strip scroll while the band
    // stays open.
    Strip().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 200));
    EXPECT_GT(Position(), 0);
    Strip().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    // The release also comes from outside the view and must still complete the selection.
    EXPECT_FALSE(SelectedClips().empty());
}

TEST_F(StoryStripViewTest, RightButtonMenus) {
    CreateEditor();
    bool shown = false;
    // An empty strip: no menu.
    MenuAt(POINT{20, 20}, &shown);
    EXPECT_FALSE(shown);
    AddPictures(4);
    SetClientWidth(695, 200);
    // An empty place: popup 0, Paste and the removals grayed.
    std::vector<std::string> items = MenuAt(POINT{680, 190}, &shown);
    EXPECT_TRUE(shown);
    // A trailing minus marks a grayed item; here 32879 alone can be chosen.
    EXPECT_EQ(items, (std::vector<std::string>{"32878-", "32879", "32880-", "32881-", "32882-"}));
    // A clip: popup 1, selected; after a copy Paste is offered.
    items = MenuAt(ClipPoint(1), &shown);
    EXPECT_EQ(items, (std::vector<std::string>{"32884", "32878-", "32885", "32886", "32887-", "32888-", "32889-"}));
    EXPECT_EQ(SelectedClips(), std::vector<int>{1});
    // Copying clip 1 is what turns 32878, Paste, from grayed to available in the next menu.
    Strip().SendMessage(WM_COMMAND, CStoryStripView::kCopyCommand, 0);
    AddTransition(3, 2);
    // With the transition just added and this effect, two of the three removal items lose their
    // minus; 32889 stays grayed.
    ASSERT_EQ(Project().SetClipEffect(0, 4), 1);
    items = MenuAt(ClipPoint(1), &shown);
    EXPECT_EQ(items, (std::vector<std::string>{"32884", "32878", "32885", "32886", "32887", "32888", "32889-"}));
    // A transition: Copy grayed.
    items = MenuAt(TransitionPoint(2), &shown);
    EXPECT_EQ(items, (std::vector<std::string>{"32884-", "32878", "32885", "32886", "32887", "32888", "32889-"}));
    // The right click also selects the transition it hit, as it did with the clip.
    EXPECT_EQ(Project().GetSelectionFlag(2, CStoryProject::kSelectInTransition), 1);
    // The commands.
    Strip().SendMessage(WM_COMMAND, CStoryStripView::kDeleteTransitions2Command, 0);
    EXPECT_FALSE(Project().HasTransitions());
    Strip().SendMessage(WM_COMMAND, CStoryStripView::kDeleteEffectsCommand, 0);
    EXPECT_FALSE(Project().HasEffects());
    Strip().SendMessage(WM_COMMAND, CStoryStripView::kPasteCommand, 0);
    // The one copied clip is pasted to the four present.
    EXPECT_EQ(Project().GetClipCount(), 5);
    Strip().SendMessage(WM_COMMAND, CStoryStripView::kDeleteAllCommand, 0);
    EXPECT_EQ(Project().GetClipCount(), 0);
    EXPECT_FALSE(Enabled("Next"));
}

TEST_F(StoryStripViewTest, ThePlayedElementIsSelectedAndAPlayingBandCollapses) {
    CreateEditor();
    AddPictures(20);
    AddTransition(3, 12);
    SetClientWidth(695, 150);
    // Not playing: after a click the first notice only sets the follow flag.
    Click(ClipPoint(1));
    // The click turned following off, so that the preview does not take the selection away from
    // the user at once.
    EXPECT_FALSE(Strip().IsFollowingPreview());
    // The first parameter is the element's index, the second its kind: 1 for a clip, 2 for a
    // transition.
    Strip().SendMessage(WM_STORY_PREVIEW_POS, 4, 1);
    EXPECT_TRUE(Strip().IsFollowingPreview());
    EXPECT_EQ(SelectedClips(), std::vector<int>{1});
    // Playing: the played clip, then the transition, are selected and shown.
    m_editor->GetPreviewPanel()->TogglePlay();
    // Play state 0 means playing.
    ASSERT_EQ(m_editor->GetPreviewPanel()->GetPlayState(), 0);
    Strip().SendMessage(WM_STORY_PREVIEW_POS, 5, 1);
    EXPECT_EQ(SelectedClips(), std::vector<int>{5});
    Strip().SendMessage(WM_STORY_PREVIEW_POS, 17, 1);
    EXPECT_EQ(SelectedClips(), std::vector<int>{17});
    // Clip 17 is in row 3 of 5 columns, while the view shows about two rows from the top, so the
    // strip must have scrolled to it.
    EXPECT_GT(Position(), 0);
    Strip().SendMessage(WM_STORY_PREVIEW_POS, 12, 2);
    // Selecting the played transition drops the clip selection; only the flag of the transition
    // before clip 12 is set.
    EXPECT_TRUE(SelectedClips().empty());
    EXPECT_EQ(Project().GetSelectionFlag(12, CStoryProject::kSelectInTransition), 1);
    bool transitionMode = false;
    EXPECT_EQ(Strip().Control().GetCurrent(&transitionMode), 12);
    EXPECT_TRUE(transitionMode);
    // A band made while playing collapses to the current clip.
    VScroll(SB_TOP);
    // The strip is back at the top by now, so that clip 3 is in view when its point is asked for
    // below.
    Strip().SendMessage(WM_STORY_PREVIEW_POS, 1, 1);
    Strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    const POINT b = ClipPoint(3);
    Strip().SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(b.x, b.y));
    Strip().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
    // The band covers clips 0 to 3, but during play only one clip may stay selected when it ends.
    EXPECT_EQ(SelectedClips().size(), 1u);
}

TEST_F(StoryStripViewTest, DoubleClicksOnTransitionCellsOpenTheTransitionTab) {
    CreateEditor();
    AddPictures(3);
    SetClientWidth(695, 150);
    const POINT p = TransitionPoint(1);
    Strip().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    // The cell before clip 1 is empty, and the double click opens the tab all the same.
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kTransitionTab);
    // An effect marker shows the effect tab.
    ASSERT_EQ(Project().SetClipEffect(2, 4), 1);
    // The effect was set directly in the project, so the strip is refreshed before its marker is
    // looked up.
    Strip().RefreshScroll();
    const RECT marker = Strip().Strip().EffectMarkerRect(Strip().Strip().ThumbnailRect(2));
    const POINT m{(marker.left + marker.right) / 2, (marker.top + marker.bottom) / 2};
    // Makes sure the point really hits the marker of clip 2, so that a failure below is one of the
    // double click and not of the coordinates.
    ASSERT_EQ(Strip().Control().EffectMarkerAt(m.x, m.y, false), 2);
    Strip().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(m.x, m.y));
    EXPECT_EQ(m_editor->GetCurrentTab(), CStoryTabFactory::kEffectTab);
}

TEST_F(StoryStripViewTest, TheStripIsDrawnIntoTheBackImage) {
    CreateEditor();
    AddPictures(3);
    SetClientWidth(695, 150);
    Click(ClipPoint(0));
    // The image comes into being when the strip paints, so messages are pumped until it is there.
    PumpUntil([&] { return Strip().GetBackImage() != nullptr; });
    ASSERT_NE(Strip().GetBackImage(), nullptr);
    // The image spans the window's full width, scroll bar included, not just the client area.
    EXPECT_EQ(Strip().GetBackImage()->GetWidth(), 695 + GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(Strip().GetBackImage()->GetHeight(), 150);
}

}  // namespace
