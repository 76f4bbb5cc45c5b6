// The strip's drop target through the drag driver on the editor with its
// real tabs: the tabs' lists (transitions, effects, titles, music; with
// and without Repeat) with the answer, the mark probed in the presented
// picture and the project after the drop; refused drags (an empty project,
// files, a token of another process or of a finished drag, the strip's
// format outside its own drag); the strip's own drags (a move line, the
// place after the last clip, a transition moved); the hover scroll at the
// bottom edge with timer 101 driven by the test.

#include "storyboard/editor/tests/storyboard_editor_fixture.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>

#include "imaging/model/image_buffer.h"
#include "platform/ui/gdi/system_colours.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "playback/effects/clip_effect.h"
#include "playback/titles/clip_title.h"
#include "storyboard/editor/story_strip_drop_target.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/model/music_list.h"
#include "storyboard/tabs/story_effect_tab.h"
#include "storyboard/thumblist/album_drag_token.h"

using DragData = std::map<CLIPFORMAT, std::vector<BYTE>>;

// Fixture for drags over the strip. ListDrag registers items in the process-wide album drag
// registry and puts only the resulting token into the drag data; m_drags then plays that data to
// the strip window as enter, over, drop and leave. The tests check the returned drop effect, the
// picture shown during the drag and the project afterwards. Only one list drag is tracked at a
// time, so a test must end the running token before it calls ListDrag again.
class StripDropTest : public StoryboardEditorTest {
 protected:
    void SetUp() override {
        StoryboardEditorTest::SetUp();
        SStoryTabSources sources;
        sources.musicListFile = (m_folder / "AudioAlbum.cfg").string();
        InstallStoryTabs(m_tabs, sources);
    }
    void TearDown() override {
        // The registry outlives the test while the items belong to this fixture, so a drag still
        // registered must end before m_items is destroyed. The token is empty when a test began no
        // list drag.
        if (!m_token.empty()) CAlbumDragRegistry::Instance().End(m_token);
        StoryboardEditorTest::TearDown();
    }
    // An editor of `clips` pictures in one row of five columns.
    void MakeStrip(int clips, int height = 200) {
        CreateEditor();
        AddPictures(clips);
        // The scroll bar's width is added so that the client area is 695 wide: 10 pixels plus 5
        // columns of 137.
        const int bar = GetSystemMetrics(SM_CXVSCROLL);
        Strip().MoveWindow(0, 0, 695 + bar, height, TRUE);
        PumpPending();
    }
    // A running list drag of items of `kind` with these types; its data.
    DragData ListDrag(int kind, const std::vector<int>& types) {
        // Frees the items of the previous list drag. The registry is given plain pointers to them,
        // which is why that drag has to be over by now.
        m_items.clear();
        std::vector<CThumbListItem*> items;
        for (int type : types) {
            // The item class depends on the kind because path and duration exist only on music
            // items; the cast below is null for the other kinds, which skip that block.
            auto item = kind == CMusicListItem::kKind ? std::make_unique<CMusicListItem>()
                                                        : std::make_unique<CThumbListItem>();
            item->kind = kind;
            item->index = type;
            if (auto* music = dynamic_cast<CMusicListItem*>(item.get())) {
                const std::filesystem::path song = m_folder / ("song" + std::to_string(type) + ".mp3");
                // The song exists on disk, but its content is only a word of text, so the duration
                // is set by hand instead of being read from the file.
                std::ofstream(song) << "music";
                music->path = song.string();
                music->duration = 4000;
            }
            items.push_back(item.get());
            m_items.push_back(std::move(item));
        }
        m_token = CAlbumDragRegistry::Instance().Begin(items);
        // Only the token travels in the data, as raw bytes under the album format. The items
        // themselves are to be found through the registry.
        return DragData{{Format(kAlbumDragFormat), std::vector<BYTE>(m_token.begin(), m_token.end())}};
    }
    static CLIPFORMAT Format(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormat(name)); }
    // The strip counts cells from the first visible clip, so the clip index is shifted by it. With
    // clip 5 first in view, clip 7 is cell 2.
    RECT Thumbnail(int clip) { return Strip().Strip().ThumbnailRect(clip - Strip().Strip().GetFirstVisible()); }
    POINT LeftHalf(int clip) {
        const RECT r = Thumbnail(clip);
        // Five pixels inside the left edge, at half height: for transitions and moves this half
        // means the place before the clip, the right half the place after it.
        return POINT{r.left + 5, (r.top + r.bottom) / 2};
    }
    POINT RightHalf(int clip) {
        const RECT r = Thumbnail(clip);
        return POINT{r.right - 5, (r.top + r.bottom) / 2};
    }
    // A place after the last of four clips, on no cell.
    static POINT Empty() { return POINT{680, 150}; }
    // Packs byte 2 of the pixel highest and byte 0 lowest, the layout of the colour constants it
    // is compared with. The point must lie inside the image, since it goes straight into the
    // address.
    static DWORD PixelAt(const CImageBuffer& image, POINT p) {
        const BYTE* pixel = image.GetBits() + p.y * image.GetPitch() + p.x * image.GetBytesPerPixel();
        return (static_cast<DWORD>(pixel[2]) << 16) | (static_cast<DWORD>(pixel[1]) << 8) | pixel[0];
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The presented picture at p is the strip's picture there with `colour`
    // blended over it at alpha 65.
    void ExpectBlended(POINT p, DWORD colour) {
        // The drag frame is null while no mark is shown. A failed assertion here leaves only this
        // helper, and the calling test runs on.
        const CImageBuffer* frame = Strip().GetDragFrame();
        const CImageBuffer* back = Strip().GetBackImage();
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(back, nullptr);
        const DWORD under = PixelAt(*back, p);
        const DWORD shown = PixelAt(*frame, p);
        for (int shift : {16, 8, 0}) {
            const int b = static_cast<int>((under >> shift) & 0xFF);
            const int c = static_cast<int>((colour >> shift) & 0xFF);
            const int s = static_cast<int>((shown >> shift) & 0xFF);
            // A channel of 255 under a mark channel of 0 gives 255 - 255 * 65 / 256 = 191. The
            // tolerance of 3 leaves room for different rounding in the blend.
            EXPECT_NEAR(s, b + (c - b) * 65 / 256, 3) << "channel " << shift;
        }
    }
    std::vector<int> EffectTypes() {
        std::vector<int> types;
        for (int i = 0; i < Project().GetClipCount(); ++i) {
            const auto* effect = dynamic_cast<const CClipEffect*>(Project().GetClip(i)->GetEffect());
            // One entry per clip in strip order; -1 stands for a clip without an effect, so a
            // whole drop can be compared as one list.
            types.push_back(effect != nullptr ? effect->GetType() : -1);
        }
        return types;
    }
    int InTransitionType(int clip) {
        // inTransition is an index into the transition track, negative when nothing leads into the
        // clip. Both that and an element of another class come back as -1.
        const int index = Project().GetClip(clip)->inTransition;
        const auto* transition = dynamic_cast<const CTransitionClip*>(
            index >= 0 ? Project().GetTrackElement(CStoryProject::kTransitionTrack, index) : nullptr);
        return transition != nullptr ? transition->GetType() : -1;
    }
    std::vector<std::string> ClipFiles() {
        std::vector<std::string> names;
        for (int i = 0; i < Project().GetClipCount(); ++i) {
            // The cast result is used unchecked, so this helper is only for projects whose clips
            // are all media clips, as AddPictures makes them here.
            names.push_back(std::filesystem::path(dynamic_cast<CMediaClip*>(Project().GetClip(i))->GetPath())
                                .filename()
                                .string());
        }
        return names;
    }
    void SetEffectRepeat() {
        // The effect tab is brought up first, then its Repeat button gets the same command message
        // a click would send. The state is read back from the editor, since the drop depends on it
        // and not on the button.
        Command(CStoryboardWnd::kEffectTabCommand);
        m_editor->GetTab(CStoryTabFactory::kEffectTab)
            ->Page()
            .SendMessage(WM_COMMAND, MAKEWPARAM(CStoryEffectTab::kRepeatId, BN_CLICKED), 0);
        ASSERT_EQ(m_editor->GetRepeatState(), 1);
    }

    CDragDropDriver m_drags;
    // Owns the items whose plain pointers the registry was given; replaced by each ListDrag.
    std::vector<std::unique_ptr<CThumbListItem>> m_items;
    // Token of the latest list drag. It also stays set after a test has ended the drag itself.
    std::vector<std::uint8_t> m_token;
};

TEST_F(StripDropTest, TransitionsMarkTheCellAtTheInsertionPointAndGoInFromThere) {
    MakeStrip(4);
    const DragData data = ListDrag(1, {20});
    // Over the right half of clip 1: the cell before clip 2.
    EXPECT_EQ(m_drags.Enter(&Strip(), data, RightHalf(1)), static_cast<DWORD>(DROPEFFECT_MOVE));
    // The right half of clip 1 gives insertion point 2, and cell 2 is the one before clip 2.
    ExpectBlended(Centre(Strip().Strip().TransitionCellRect(2)), CStoryStripDropTarget::kDropMarkColour);
    // Over the right half of the last clip: the cell after it.
    EXPECT_EQ(m_drags.Over(RightHalf(3)), static_cast<DWORD>(DROPEFFECT_MOVE));
    // Four clips have cells 0 to 4; index 4, equal to the clip count, is the cell behind the last
    // clip.
    ExpectBlended(Centre(Strip().Strip().TransitionCellRect(4)), CStoryStripDropTarget::kDropMarkColour);
    m_drags.Over(RightHalf(1));
    EXPECT_EQ(m_drags.Drop(RightHalf(1)), static_cast<DWORD>(DROPEFFECT_NONE));  // the work is done here
    // Clips 0 and 1 lie before the insertion point and must stay without a transition.
    EXPECT_EQ(InTransitionType(0), -1);
    EXPECT_EQ(InTransitionType(1), -1);
    EXPECT_EQ(InTransitionType(2), 20);
    EXPECT_EQ(GetFocus(), &Strip());
}

TEST_F(StripDropTest, EffectsAndTitlesMarkTheClipUnderThePointAndAreRefusedOffAClip) {
    MakeStrip(4);
    {
        const DragData data = ListDrag(2, {21});
        EXPECT_EQ(m_drags.Enter(&Strip(), data, Empty()), static_cast<DWORD>(DROPEFFECT_NONE));
        EXPECT_EQ(m_drags.Over(LeftHalf(1)), static_cast<DWORD>(DROPEFFECT_MOVE));
        // The marker's rectangle is derived from the thumbnail's. Taking one off the bottom moves
        // the probed centre up a pixel when top and bottom add up to an even number.
        RECT marker = Strip().Strip().EffectMarkerRect(Thumbnail(1));
        marker.bottom -= 1;
        ExpectBlended(Centre(marker), CStoryStripDropTarget::kDropMarkColour);
        m_drags.Drop(LeftHalf(1));
        // Even without Repeat a single effect fills the clips from the drop point to the end:
        // clips 1, 2 and 3 get 21, clip 0 before the point gets nothing.
        EXPECT_EQ(EffectTypes(), (std::vector<int>{-1, 21, 21, 21}));
        // Must come before the next ListDrag, which frees these items and overwrites the token;
        // TearDown could then no longer end this drag.
        CAlbumDragRegistry::Instance().End(m_token);
    }
    {
        const DragData data = ListDrag(3, {5});
        EXPECT_EQ(m_drags.Enter(&Strip(), data, Empty()), static_cast<DWORD>(DROPEFFECT_NONE));
        // A drop off a clip is refused: the drag only leaves.
        EXPECT_EQ(m_drags.Drop(Empty()), static_cast<DWORD>(DROPEFFECT_NONE));
        // Clip 3 is the one nearest to the empty point, so a drop that snapped to a neighbour
        // would show up here.
        EXPECT_EQ(Project().GetElementTitle(3), nullptr);
        // The refused drop finished the first pass over the strip, so the same data has to enter
        // anew.
        EXPECT_EQ(m_drags.Enter(&Strip(), data, RightHalf(2)), static_cast<DWORD>(DROPEFFECT_MOVE));
        RECT marker = Strip().Strip().TitleMarkerRect(Thumbnail(2));
        marker.bottom -= 1;
        ExpectBlended(Centre(marker), CStoryStripDropTarget::kDropMarkColour);
        m_drags.Drop(RightHalf(2));
        const auto* title = dynamic_cast<const CClipTitle*>(Project().GetElementTitle(2));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetStyle(), 5);
        EXPECT_EQ(Project().GetElementTitle(1), nullptr);
    }
}

TEST_F(StripDropTest, RepeatTakesAListWithoutAMarkForEveryClipButMusicIgnoresIt) {
    MakeStrip(4);
    SetEffectRepeat();
    {
        const DragData data = ListDrag(2, {5, 6});
        // With Repeat on, the answer over the empty place turns from refusal to acceptance,
        // because the list goes to every clip and the point no longer matters.
        EXPECT_EQ(m_drags.Enter(&Strip(), data, Empty()), static_cast<DWORD>(DROPEFFECT_MOVE));
        EXPECT_EQ(Strip().GetDragFrame(), nullptr);
        m_drags.Drop(Empty());
        // The two effects alternate from clip 0 on, wherever the drop was: clip 2 gets 5 again,
        // clip 3 gets 6.
        EXPECT_EQ(EffectTypes(), (std::vector<int>{5, 6, 5, 6}));
        CAlbumDragRegistry::Instance().End(m_token);
    }
    {
        const DragData data = ListDrag(CMusicListItem::kKind, {1, 2});
        EXPECT_EQ(m_drags.Enter(&Strip(), data, LeftHalf(0)), static_cast<DWORD>(DROPEFFECT_MOVE));
        EXPECT_EQ(Strip().GetDragFrame(), nullptr);  // music: no mark
        m_drags.Drop(LeftHalf(0));
        // Repeat is still on from the effect tab. The music drop must leave the effects as they
        // were and put its songs on the music track.
        EXPECT_EQ(EffectTypes(), (std::vector<int>{5, 6, 5, 6}));
        EXPECT_NE(Project().GetTrackElement(CStoryProject::kMusicTrack, 0), nullptr);
    }
}

TEST_F(StripDropTest, DragsTheStripDoesNotTakeAreRefused) {
    MakeStrip(0);
    {
        SCOPED_TRACE("a list over an empty project");
        const DragData data = ListDrag(2, {21});
        EXPECT_EQ(m_drags.Enter(&Strip(), data, POINT{40, 40}), static_cast<DWORD>(DROPEFFECT_NONE));
        m_drags.Leave();
        CAlbumDragRegistry::Instance().End(m_token);
    }
    // The pictures come in only now, so that the refusals below cannot be put down to an empty
    // project.
    AddPictures(2);
    // Begun and ended at once: the token has the right form but no longer names a running drag.
    std::vector<std::uint8_t> stale = CAlbumDragRegistry::Instance().Begin({nullptr});
    CAlbumDragRegistry::Instance().End(stale);
    const DragData live = ListDrag(2, {21});
    // The same serial from another process.
    std::vector<BYTE> foreign(m_token.begin(), m_token.end());
    const std::uint32_t otherPid = static_cast<std::uint32_t>(getpid()) + 1;
    // The first four token bytes hold the process id, lowest byte first; 0x1234 is stored as 34 12
    // 00 00. The rest stays that of the live drag, so only the id can cause the refusal.
    for (int i = 0; i < 4; ++i) foreign[static_cast<std::size_t>(i)] = static_cast<BYTE>(otherPid >> (8 * i));
    const struct {
        const char* name;
        DragData data;
    } cases[] = {
        {"files", DragData{{CF_HDROP, {'f', 'i', 'l', 'e', 0}}}},
        {"a finished drag's token", DragData{{Format(kAlbumDragFormat), std::vector<BYTE>(stale.begin(), stale.end())}}},
        {"a token of another process", DragData{{Format(kAlbumDragFormat), foreign}}},
        {"a short token", DragData{{Format(kAlbumDragFormat), {1, 2, 3}}}},
        {"the strip's format outside its own drag", DragData{{Format(CStoryStripControl::kStoryFormat), {}}}},
    };
    // The counter-check: the live token is accepted at this very point, so each refusal below
    // comes from the data and not from the place.
    ASSERT_EQ(m_drags.Enter(&Strip(), live, LeftHalf(0)), static_cast<DWORD>(DROPEFFECT_MOVE));
    m_drags.Leave();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_drags.Enter(&Strip(), c.data, LeftHalf(0)), static_cast<DWORD>(DROPEFFECT_NONE));
        EXPECT_EQ(m_drags.Drop(LeftHalf(0)), static_cast<DWORD>(DROPEFFECT_NONE));
    }
    EXPECT_EQ(EffectTypes(), (std::vector<int>{-1, -1}));
}

TEST_F(StripDropTest, TheStripsOwnDragMovesTheSelectionShowingWhereItGoes) {
    MakeStrip(4);
    const auto drag = [&](POINT from, POINT to) {
        // The script has to be set before the button goes down, because the strip begins its own
        // drag from the mouse messages and the driver then plays these steps.
        m_drags.SetScript({{CDragDropDriver::StepKind::kEnter, &Strip(), from},
                           {CDragDropDriver::StepKind::kOver, nullptr, to},
                           {CDragDropDriver::StepKind::kDrop, nullptr, to}});
        Strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        Strip().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        PumpPending();
    };
    // Clip 0 before clip 3: a line of the move colour in the gap before it.
    const RECT third = Thumbnail(3);
    // Left edge of a line three pixels wide in the middle of the double gap. With a gap of 7 it is
    // (14 - 3) / 2 = 5 pixels left of the thumbnail; the probe goes one pixel further in. It is
    // worked out before the drag changes anything.
    const int lineX = third.left - (2 * Strip().Strip().GetHorizontalGap() - 3) / 2;
    drag(Centre(Thumbnail(0)), LeftHalf(3));
    ASSERT_NE(Strip().GetDragFrame(), nullptr);
    // An exact comparison, unlike the cell and clip marks: the move line is painted solid, not
    // blended.
    EXPECT_EQ(PixelAt(*Strip().GetDragFrame(), POINT{lineX + 1, (third.top + third.bottom) / 2}),
              CStoryStripDropTarget::kMoveLineColour);
    EXPECT_EQ(ClipFiles(), (std::vector<std::string>{"picture1.jpg", "picture2.jpg", "picture0.jpg", "picture3.jpg"}));

    // Clip 0 (now picture1) to the empty place: the grey place after the
    // last clip, the clip moved to the end.
    drag(Centre(Thumbnail(0)), Empty());
    EXPECT_EQ(ClipFiles(), (std::vector<std::string>{"picture2.jpg", "picture0.jpg", "picture3.jpg", "picture1.jpg"}));
    // Cell 4 is one past the last of the four clips, where the moved clip would go.
    const RECT place = Strip().Strip().FilmCellRect(4 - Strip().Strip().GetFirstVisible());
    const POINT inPlace{place.left + 3, place.top + 3};
    const DWORD shown = PixelAt(*Strip().GetDragFrame(), inPlace);
    const DWORD under = PixelAt(*Strip().GetBackImage(), inPlace);
    // Needed beside the next check, which would also pass without any mark if the picture below
    // were already close to 0x7B.
    EXPECT_NE(shown, under);
    EXPECT_NEAR(static_cast<int>(shown & 0xFF), static_cast<int>(under & 0xFF) + (0x7B - static_cast<int>(under & 0xFF)) * 65 / 256, 3);

    // A transition dragged from before clip 1 to after the last clip.
    AddTransition(20, 1);
    // The transition was added behind the strip's back, so the strip has to reload before its cell
    // can be picked up.
    Strip().Reload();
    PumpPending();
    drag(Centre(Strip().Strip().TransitionCellRect(1)), RightHalf(3));
    EXPECT_EQ(InTransitionType(1), -1);
    // Insertion point 4 has no clip behind it, so the transition is found as the outgoing one of
    // clip 3 and no longer as the incoming one of clip 1.
    const int out = Project().GetClip(3)->outTransition;
    ASSERT_GE(out, 0);
    EXPECT_EQ(dynamic_cast<const CTransitionClip*>(Project().GetTrackElement(CStoryProject::kTransitionTrack, out))
                  ->GetType(),
              20);
}

TEST_F(StripDropTest, HoveringAtTheBottomEdgeScrollsARowPerTickUpToTheLastPage) {
    MakeStrip(40, 150);
    const DragData data = ListDrag(2, {21});
    const int pitch = Strip().Strip().GetRowPitch();
    // The highest position that still fills the view. 40 clips in 5 columns make 8 rows; at 73
    // pixels a row the maximum is 583 and this is 434.
    const int last = Strip().Control().GetScrollMaximum() - 150 + 1;
    ASSERT_GT(last, 2 * pitch);
    m_drags.Enter(&Strip(), data, POINT{40, 100});
    m_drags.Over(POINT{40, 100});
    // A point 50 pixels above the bottom edge is outside the scroll zone; the next one, 5 pixels
    // above it, is inside.
    EXPECT_FALSE(Strip().GetDropTarget()->IsScrollTimerRunning());
    m_drags.Over(POINT{40, 145});
    EXPECT_TRUE(Strip().GetDropTarget()->IsScrollTimerRunning());
    int position = Strip().Control().GetScrollPosition();
    // Entering the zone only starts the timer; the scrolling is left to its ticks.
    EXPECT_EQ(position, 0);
    for (int tick = 0; tick < 40; ++tick) {
        // The tick is sent directly, so the test does not wait for real time.
        Strip().SendMessage(WM_TIMER, CStoryStripView::kDragScrollTimer, 0);
        const int now = Strip().Control().GetScrollPosition();
        // A tick may do nothing, move exactly one row, or have arrived at the end, where the last
        // step can be shorter than a row.
        EXPECT_TRUE(now == position || now == position + pitch || now >= last) << now;
        position = now;
    }
    EXPECT_GE(position, last - pitch);
    EXPECT_LE(position, Strip().Control().GetScrollMaximum());
    const int stopped = position;
    Strip().SendMessage(WM_TIMER, CStoryStripView::kDragScrollTimer, 0);
    // At the end a further tick must not move the strip, although the pointer still rests in the
    // zone.
    EXPECT_EQ(Strip().Control().GetScrollPosition(), stopped);
    // Back up at the top edge.
    m_drags.Over(POINT{40, 3});
    Strip().SendMessage(WM_TIMER, CStoryStripView::kDragScrollTimer, 0);
    EXPECT_EQ(Strip().Control().GetScrollPosition(), stopped - pitch);
    m_drags.Leave();
    // Leaving must stop the timer, or the strip would go on scrolling with no drag above it.
    EXPECT_FALSE(Strip().GetDropTarget()->IsScrollTimerRunning());
}
