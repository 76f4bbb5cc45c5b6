// The strip's layout, hit tests, scrolling, cached thumbnails, the
// selection gestures and the drawing of the band, probed pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "imaging/model/image_fill.h"
#include "imaging/pixels/image_blend.h"
#include "mpeg/testing/tone_program_stream.h"
#include "playback/engine/video_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/strip/tests/strip_test_support.h"
#include "testing/test_support.h"

namespace {

using strip_test::FakePictures;
using strip_test::SelectedClips;
using strip_test::StripFixture;

// Counterpart of SelectedClips for transitions. In-transitions are read clip by clip. The
// out-transition is read on the last clip alone, so with six clips a selected one at the end of
// the film is reported as 6. The check for clips > 0 keeps an empty project from being asked about
// clip -1.
std::set<int> SelectedTransitions(CStoryProject& project) {
    // By the clip they lead into; the clip count for the last out-transition.
    std::set<int> selected;
    const int clips = project.GetClipCount();
    for (int i = 0; i < clips; ++i) {
        if (project.GetSelectionFlag(i, CStoryProject::kSelectInTransition) == 1) selected.insert(i);
    }
    if (clips > 0 && project.GetSelectionFlag(clips - 1, CStoryProject::kSelectOutTransition) == 1) {
        selected.insert(clips);
    }
    return selected;
}

// Inserts a one-second transition in front of the given clip; passing the clip count puts it after
// the last one. ASSERT_GE makes a failed insert return from this helper only, so the calling test
// carries on with the failure recorded.
void AddTransition(CStoryProject& project, int beforeClip) {
    auto fade = std::make_unique<CTransitionClip>(3);
    fade->duration = 1000;
    ASSERT_GE(project.InsertTransition(std::move(fade), beforeClip), 0);
}

// The expected sizes follow from the shapes in StripImageShapes. A 93 x 70 film cell around a 77 x
// 56 thumbnail leaves (93 - 77) / 2 = 8 and (70 - 56) / 2 = 7, and the row pitch is the cell
// height plus the gap, 70 + 3 = 73.
TEST(StoryStrip, SizesFromTheImages) {
    StripFixture f({5000, 5000, 5000});
    EXPECT_EQ(f.strip.GetCellWidth(), 93);
    EXPECT_EQ(f.strip.GetCellHeight(), 70);
    EXPECT_EQ(f.strip.GetThumbnailOffsetX(), 8);
    EXPECT_EQ(f.strip.GetThumbnailOffsetY(), 7);
    EXPECT_EQ(f.strip.GetTransitionWidth(), 34);
    EXPECT_EQ(f.strip.GetTransitionHeight(), 26);
    EXPECT_EQ(f.strip.GetVerticalGap(), 3);
    EXPECT_EQ(f.strip.GetRowPitch(), 73);
    // A film narrower than the thumbnail rounds its offset down.
    CStoryProject project;
    // The film is one pixel smaller than the thumbnail each way, so the offset is half of -1.
    // Plain integer division would give 0; the expected -1 pins rounding towards minus infinity.
    CStoryStrip narrow;
    narrow.SetOwner(&project, [](const std::string& name) -> std::unique_ptr<CBaseImage> {
        if (name == "storyfilm") return strip_test::Solid(76, 55, 0);
        return strip_test::Solid(10, 10, 0);
    }, nullptr);
    EXPECT_TRUE(narrow.LoadStripImages());
    EXPECT_EQ(narrow.GetThumbnailOffsetX(), -1);
    EXPECT_EQ(narrow.GetThumbnailOffsetY(), -1);
    // Without the film or the transition cell the images do not load.
    CStoryStrip none;
    none.SetOwner(&project, nullptr, nullptr);
    EXPECT_FALSE(none.LoadStripImages());
}

// The gap is half of 10 plus each column's share of the width left over. At 598 pixels, 588 / 137
// gives four columns and 40 over, so 10 more per column and a gap of (10 + 10) / 2 = 10. At 154
// the 7 pixels left go to a single column: 17 / 2 rounds down to 8.
TEST(StoryStrip, ColumnsAndGapFromTheWidth) {
    struct Case {
        int width;
        int columns;
        int gap;
    };
    // One column step is 93 + 34 + 10 = 137.
    const Case cases[] = {
        {10 + 4 * 137, 4, 5},
        // A remainder of 40 over four columns: (10 + 10) / 2.
        {10 + 4 * 137 + 40, 4, 10},
        {10 + 137 + 7, 1, 8},
        // Narrower than one column: one column, the gap kept.
        {60, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        StripFixture f({5000});
        f.control.Resize(c.width, 200);
        EXPECT_EQ(f.strip.GetColumns(), c.columns);
        EXPECT_EQ(f.strip.GetHorizontalGap(), c.gap);
        // The first column starts one gap in from the left edge, so the origin moves whenever the
        // width changes the gap.
        EXPECT_EQ(f.strip.GetOriginX(), c.gap);
    }
}

// A row's x positions run gap, transition cell, gap, film: 5 + 34 + 5 = 44. The transition cell is
// centred on the film's height, 3 + (70 - 26) / 2 = 25. Index 5 is the second column of the second
// row, hence one step of 137 across and one pitch of 73 down.
TEST(StoryStrip, CellRectanglesAndTheWrappedOutTransition) {
    StripFixture f({5000, 5000, 5000, 5000});
    AddTransition(f.project, 4);
    // The fixture did its layout before the transition was inserted. Scrolling comes after the
    // insert because the rectangle stored for the transition is read further down.
    f.control.ScrollTo(0);
    // Film cell 0 at x0 + gap + 34 = 44, the band 3 down.
    EXPECT_EQ(f.strip.FilmCellRect(0), (RECT{44, 3, 137, 73}));
    EXPECT_EQ(f.strip.TransitionCellRect(0), (RECT{5, 25, 39, 51}));
    EXPECT_EQ(f.strip.ThumbnailRect(0), (RECT{53, 11, 127, 64}));
    EXPECT_EQ(f.strip.ThumbnailRect(5), (RECT{53 + 137, 84, 127 + 137, 137}));
    // The last clip ends the row: its out-transition opens the next row.
    CTimelineElement* last = f.project.GetClip(3);
    // Guards the lookup below: outTransition is an index into the transitions, and a negative one
    // means the clip has none.
    ASSERT_GE(last->outTransition, 0);
    EXPECT_EQ(f.project.GetStripState(f.project.GetTransition(last->outTransition)).rect,
              (RECT{5, 98, 39, 124}));
    // With three clips it stays one gap right of the last film cell.
    StripFixture three({5000, 5000, 5000});
    AddTransition(three.project, 3);
    three.control.ScrollTo(0);
    const RECT film = three.strip.FilmCellRect(2);
    const RECT out = three.project.GetStripState(three.project.GetTransition(0)).rect;
    EXPECT_EQ(out.left, film.right + 5);
    EXPECT_EQ(out.top, 25);
    // Markers: effect at the bottom-left, title at the bottom-right.
    EXPECT_EQ(f.strip.EffectMarkerRect(RECT{53, 11, 127, 64}), (RECT{53, 54, 65, 64}));
    EXPECT_EQ(f.strip.TitleMarkerRect(RECT{53, 11, 127, 64}), (RECT{115, 54, 127, 64}));
}

// Each point is put to four queries that answer independently. The film edge at (45, 5) belongs to
// cell 0 but to no clip, since the thumbnail begins at (53, 11). Insertion switches from the clip
// to the one after it at the middle of the thumbnail, x = 90 for clip 0. A transition cell answers
// with its index even when it holds no transition.
TEST(StoryStrip, HitTests) {
    StripFixture f({5000, 5000, 5000, 5000, 5000, 5000});
    AddTransition(f.project, 1);
    ASSERT_EQ(f.project.SetClipEffect(2, 4), 1);
    f.control.ScrollTo(0);
    struct Case {
        const char* name;
        int x, y;
        int cell, clip, insertion, transition;
    };
    const Case cases[] = {
        {"thumbnail 0, left half", 60, 30, 0, 0, 0, -1},
        {"thumbnail 0, right half", 120, 30, 0, 0, 1, -1},
        {"film edge of clip 0", 45, 5, 0, -1, 0, -1},
        {"transition cell 1", 145, 40, 1, -1, 1, 1},
        {"transition cell 0 (no transition)", 10, 40, 0, -1, 0, 0},
        {"right half of the last clip", f.RightHalf(5).x, f.RightHalf(5).y, 5, 5, 6, -1},
        {"past the last clip", 400, 100, -1, -1, -1, -1},
        {"transition cell after the last clip", 2 * 137 + 10, 73 + 40, -1, -1, -1, 6},
        {"beyond the columns", 4 * 137 + 5, 30, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.control.CellAt(c.x, c.y), c.cell);
        EXPECT_EQ(f.control.ClipAt(c.x, c.y), c.clip);
        EXPECT_EQ(f.control.InsertionPointAt(c.x, c.y), c.insertion);
        EXPECT_EQ(f.control.TransitionCellAt(c.x, c.y), c.transition);
    }
    // The last argument decides whether the clip must really have an effect. Clip 2 was given one
    // and is found with true; clip 1 has none and is found only with false.
    const RECT effect = f.strip.EffectMarkerRect(f.strip.ThumbnailRect(2));
    EXPECT_EQ(f.control.EffectMarkerAt(effect.left + 1, effect.top + 1, true), 2);
    const RECT plain = f.strip.EffectMarkerRect(f.strip.ThumbnailRect(1));
    EXPECT_EQ(f.control.EffectMarkerAt(plain.left + 1, plain.top + 1, false), 1);
    EXPECT_EQ(f.control.EffectMarkerAt(plain.left + 1, plain.top + 1, true), -1);
    const RECT title = f.strip.TitleMarkerRect(f.strip.ThumbnailRect(1));
    EXPECT_EQ(f.control.TitleMarkerAt(title.left + 1, title.top + 1), -1);

    // With no clips even the place of the first cell hits nothing, and the scroll range falls to 0
    // rather than to -1.
    StripFixture empty({});
    EXPECT_EQ(empty.control.TransitionCellAt(10, 40), -1);
    EXPECT_EQ(empty.control.CellAt(60, 30), -1);
    empty.control.UpdateScrollRange();
    EXPECT_EQ(empty.control.GetScrollMaximum(), 0);
}

// The last position is 364 - 150 + 1 = 215. The first visible clip is the position divided by 73,
// times four columns: 80 / 73 is row 1, so clip 4. The origin is 3 when a row lines up with the
// top and otherwise minus the remainder: 80 leaves 7, giving -7, and 215 leaves 69, giving -69.
TEST(StoryStrip, ScrollingAndVisibleRanges) {
    struct Case {
        int to;
        int position, first, count, y0;
    };
    // 20 clips in 4 columns: 5 rows of 73, range 0..364, a view 150 high
    // (last position 215).
    const Case cases[] = {
        {0, 0, 0, 12, 3}, {73, 73, 4, 12, 3}, {80, 80, 4, 12, -7},
        {146, 146, 8, 12, 3}, {500, 215, 8, 12, -69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        StripFixture f(std::vector<int>(20, 5000), 150);
        EXPECT_EQ(f.control.GetScrollMaximum(), 5 * 73 - 1);
        f.control.ScrollTo(c.to);
        EXPECT_EQ(f.control.GetScrollPosition(), c.position);
        EXPECT_EQ(f.strip.GetFirstVisible(), c.first);
        EXPECT_EQ(f.strip.GetVisibleCount(), c.count);
        EXPECT_EQ(f.strip.GetOriginY(), c.y0);
    }
    StripFixture f(std::vector<int>(20, 5000), 150);
    // The calls build on one another. Code 1 moves a row down, code 3 jumps further and is held at
    // 215, code 0 goes a row up to 215 - 73 = 142, codes 6 and 7 go to the two ends, and code 5
    // takes the position from the second argument.
    EXPECT_EQ(f.control.Scroll(1), 73);
    EXPECT_EQ(f.control.Scroll(3), 215);
    EXPECT_EQ(f.control.Scroll(0), 142);
    EXPECT_EQ(f.control.Scroll(6), 0);
    EXPECT_EQ(f.control.Scroll(7), 215);
    EXPECT_EQ(f.control.Scroll(5, 30), 30);
    // EnsureVisible brings a clip's thumbnail to the top.
    f.control.ScrollTo(0);
    // Clip 1 is already in view, so nothing scrolls. Clip 13 is in row 3, whose thumbnail top is 3
    // * 73 + 8 = 227; that lies past the end of the range, so the position stops at 215.
    EXPECT_FALSE(f.control.EnsureVisible(1));
    EXPECT_TRUE(f.control.EnsureVisible(13));
    EXPECT_EQ(f.control.GetScrollPosition(), 3 * 73 + 8 > 215 ? 215 : 3 * 73 + 8);
}

// The counter in FakePictures shows what the cache saves. Clips 0 to 11 are made first. At 146
// clips 8 to 19 are in view, so 8 to 11 are reused and eight are added, making 20. Going back to
// the top remakes clips 0 to 7, making 28.
TEST(StoryStrip, ThumbnailsLiveWhileTheirClipIsInView) {
    StripFixture f(std::vector<int>(20, 5000), 150);
    CImageBuffer target(600, 200, 32);
    f.control.ScrollTo(0);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    EXPECT_EQ(f.pictures.made, 12);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    EXPECT_EQ(f.pictures.made, 12);
    f.control.ScrollTo(146);
    // Checked before the next draw: scrolling itself releases the pictures that leave the view,
    // while clip 8, visible at both positions, keeps its own.
    EXPECT_EQ(f.project.GetStripState(f.project.GetClip(0)).cache, nullptr);
    EXPECT_NE(f.project.GetStripState(f.project.GetClip(8)).cache, nullptr);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    EXPECT_EQ(f.pictures.made, 20);
    // Back at the top the clips that left are made again.
    f.control.ScrollTo(0);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    EXPECT_EQ(f.pictures.made, 28);
    // Dropping one (after a trim) remakes it at the next draw.
    f.strip.DropStripThumbnail(2);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    EXPECT_EQ(f.pictures.made, 29);
}

// Two seconds of small video made by the program's own encoder.
std::string StripTrimVideo() {
    corvala::testing::ToneStreamSpec spec;
    spec.width = 352;
    spec.height = 288;
    const std::vector<std::uint8_t> stream =
        corvala::testing::EncodeToneProgramStream(spec, [&](int index, std::uint8_t* y, std::uint8_t*, std::uint8_t*) {
            std::fill(y, y + spec.width * spec.height, static_cast<std::uint8_t>(40 + 3 * index));
        });
    if (stream.empty()) return {};
    return corvala::testing::WriteTempFile("strip_trim.mpg", stream).string();
}

// The video goes in between two pictures, so the first draw makes three thumbnails. After that the
// count may rise only when a trim changes the in-point.
TEST(StoryStrip, ATrimThatMovesTheInPointRemakesTheThumbnailOnce) {
    const std::string path = StripTrimVideo();
    ASSERT_FALSE(path.empty());
    StripFixture f({5000, 5000}, 150);
    auto video = std::make_unique<CVideoClip>(path, 0, 0);
    ASSERT_TRUE(video->IsValid());
    video->duration = 2000;
    ASSERT_GE(f.project.InsertClip(std::move(video), 1), 0);
    // The insert changed the number of clips after the fixture had set up the strip for two, so
    // the layout is done again before drawing.
    f.control.Resize(558, 150);
    f.control.ScrollTo(0);
    CImageBuffer target(600, 200, 32);
    const auto draw = [&] { f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true); };
    draw();
    ASSERT_EQ(f.pictures.made, 3);

    struct Step {
        const char* what;
        int in, out;
        int made;  // thumbnails made after two draws
    };
    const Step steps[] = {
        {"the in-point moves", 500, 1500, 4},
        {"only the out-point moves", 500, 1200, 4},
        {"the in-point moves back", 0, 1000, 5},
        {"the same in-point again", 0, 1100, 5},
    };
    // The trims are cumulative: each step is compared with the in-point left by the one before.
    // Drawing twice shows that a remade thumbnail is kept, because a picture rebuilt at each draw
    // would push the count past the expected value.
    for (const Step& step : steps) {
        ASSERT_EQ(f.project.TrimClip(1, step.in, step.out), 1) << step.what;
        draw();
        draw();
        EXPECT_EQ(f.pictures.made, step.made) << step.what;
    }
    // The pictures beside it were never made again.
    EXPECT_NE(f.project.GetStripState(f.project.GetClip(0)).cache, nullptr);
}

// ---- gestures ------------------------------------------------------------------------------

TEST(StripGestures, ShiftAndCtrlInBothModes) {
    struct Step {
        char gesture;  // 'S' single, 's' shift, 'c' ctrl
        int index;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::set<int> clips;
        std::set<int> transitions;
        int current;
        bool transitionMode;
    };
    // Six clips; transitions before clips 2 and 3 and after the last.
    const Case cases[] = {
        {"shift from a clip without transitions", {{'S', 0}, {'s', 1}}, {0, 1}, {}, 1, false},
        {"shift over transitions enters transition mode", {{'S', 0}, {'s', 3}}, {0, 1, 2, 3}, {2, 3}, 3, true},
        {"shift to the cell after the last clip", {{'S', 4}, {'s', 6}}, {4, 5}, {6}, 6, true},
        {"shift without a current clip", {{'s', 4}}, {4}, {}, 4, false},
        {"ctrl toggles clips", {{'S', 0}, {'c', 4}, {'c', 0}}, {4}, {}, 0, false},
        {"ctrl in transition mode toggles in-transitions", {{'S', 2}, {'c', 3}}, {}, {2, 3}, 3, true},
        {"ctrl in transition mode on the out-transition", {{'S', 2}, {'c', 6}, {'c', 2}}, {}, {6}, 2, true},
        {"ctrl in transition mode where there is none", {{'S', 2}, {'c', 1}}, {}, {2}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f(std::vector<int>(6, 5000));
        AddTransition(f.project, 2);
        AddTransition(f.project, 3);
        AddTransition(f.project, 6);
        for (const Step& step : c.steps) {
            if (step.gesture == 'S') f.control.SelectSingle(step.index, false);
            if (step.gesture == 's') f.control.ShiftClick(step.index);
            if (step.gesture == 'c') f.control.CtrlClick(step.index);
        }
        EXPECT_EQ(SelectedClips(f.project), c.clips);
        EXPECT_EQ(SelectedTransitions(f.project), c.transitions);
        bool mode = false;
        EXPECT_EQ(f.control.GetCurrent(&mode), c.current);
        EXPECT_EQ(mode, c.transitionMode);
        // The selected count covers clips and transitions together: shift from 0 to 3 gives four
        // clips and two transitions, so 6.
        EXPECT_EQ(f.control.GetSelectedCount(), static_cast<int>(c.clips.size() + c.transitions.size()));
    }
}

// GetSelection reports a span, not a tally. With clips 2 to 5 and 7 selected it returns 7 - 2 + 1
// = 6 from start 2, although clip 6 is not selected.
TEST(StripGestures, SelectionRangeFollowsTheGestures) {
    StripFixture f(std::vector<int>(8, 5000));
    f.project.SetSelection(2, 5, 1, CStoryProject::kSelectClip);
    int start = -1;
    EXPECT_EQ(f.project.GetSelection(&start), 4);
    EXPECT_EQ(start, 2);
    f.project.SelectOne(7, 1, CStoryProject::kSelectClip);
    EXPECT_EQ(f.project.GetSelection(&start), 6);
    EXPECT_EQ(start, 2);
    // An end beyond the last clip is cut back, so asking for 0 to 20 selects the eight clips there
    // are.
    f.project.ExtendSelection(0, 20);
    EXPECT_EQ(f.project.GetSelection(&start), 8);
    EXPECT_EQ(start, 0);
    // All four flags start out true so that the check below proves the call wrote them. Index 8 is
    // one past the last clip and is refused.
    bool in = true, out = true, title = true, effect = true;
    EXPECT_TRUE(f.project.GetAttachments(1, &in, &out, &title, &effect));
    EXPECT_FALSE(in || out || title || effect);
    EXPECT_FALSE(f.project.GetAttachments(8, &in, &out, &title, &effect));
}

// A band adds to what was selected before it began: clip 6 stays selected while the band grows
// over clips 0 and 1 and shrinks again. BandMove returns true only when the move scrolled the
// strip.
TEST(StripGestures, Band) {
    StripFixture f(std::vector<int>(8, 5000), 150);
    AddTransition(f.project, 1);
    f.control.SelectSingle(6, false);
    // From the top-left gap across thumbnails 0 and 1 of the first row.
    f.control.BandStart(2, 2);
    const POINT to = f.ThumbCentre(1);
    EXPECT_FALSE(f.control.BandMove(to.x, to.y));
    EXPECT_EQ(SelectedClips(f.project), (std::set<int>{0, 1, 6}));
    EXPECT_EQ(SelectedTransitions(f.project), std::set<int>{1});
    EXPECT_EQ(f.control.GetCurrent(nullptr), 0);
    EXPECT_FALSE(f.control.IsTransitionMode());
    // Shrinking it deselects clip 1 and the transition in its rows.
    const POINT back = f.ThumbCentre(0);
    f.control.BandMove(back.x, back.y);
    EXPECT_EQ(SelectedClips(f.project), (std::set<int>{0, 6}));
    EXPECT_TRUE(SelectedTransitions(f.project).empty());
    f.control.BandEnd();
    EXPECT_FALSE(f.control.IsBandActive());

    // Dragged below the view the band scrolls one row a move.
    StripFixture tall(std::vector<int>(20, 5000), 150);
    // A y of 170 lies below the 150-pixel view, so each such move scrolls one pitch, to 73 and
    // then 146. At 146 the fourth row's thumbnails start at y = 11 + 73 = 84, and moving the band
    // to y = 100 therefore reaches clip 12 without further scrolling.
    tall.control.BandStart(2, 2);
    EXPECT_TRUE(tall.control.BandMove(500, 170));
    EXPECT_EQ(tall.control.GetScrollPosition(), 73);
    EXPECT_TRUE(tall.control.BandMove(500, 170));
    EXPECT_EQ(tall.control.GetScrollPosition(), 146);
    EXPECT_FALSE(tall.control.BandMove(500, 100));
    EXPECT_TRUE(SelectedClips(tall.project).count(12) == 1);
    tall.control.BandEnd();

    // An empty strip starts no band.
    StripFixture empty({});
    empty.control.BandStart(2, 2);
    EXPECT_FALSE(empty.control.IsBandActive());
    EXPECT_FALSE(empty.control.BandMove(50, 50));
}

// A key that moves the selection must also stop the preview, seek to the clip's start and enable
// copy and delete. A key pressed at the end it points to must leave all of that untouched.
TEST(StripGestures, KeysAtBothEnds) {
    struct Case {
        const char* name;
        int current;
        int key;
        int selected;  // -1: nothing changed
        bool stopped;
    };
    const Case cases[] = {
        {"home", 3, CStoryStripControl::kKeyHome, 0, true},
        {"home on the first clip", 0, CStoryStripControl::kKeyHome, -1, false},
        {"end", 3, CStoryStripControl::kKeyEnd, 19, true},
        {"end on the last clip", 19, CStoryStripControl::kKeyEnd, -1, false},
        {"previous", 3, CStoryStripControl::kKeyPrevious, 2, true},
        {"previous on the first clip", 0, CStoryStripControl::kKeyPrevious, -1, false},
        {"next", 3, CStoryStripControl::kKeyNext, 4, true},
        {"next on the last clip", 19, CStoryStripControl::kKeyNext, -1, false},
        {"next without a current clip", -1, CStoryStripControl::kKeyNext, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f(std::vector<int>(20, 5000), 150);
        if (c.current >= 0) f.control.SelectSingle(c.current, false);
        // The recording preview starts in state 2, the state its Stop leaves behind. Setting 0
        // puts it in a different one, so that the single stop expected below has something to end.
        f.preview.state = 0;
        f.control.MoveKey(c.key);
        if (c.selected < 0) {
            EXPECT_EQ(f.control.GetCurrent(nullptr), c.current);
            EXPECT_EQ(f.preview.stops, 0);
            EXPECT_TRUE(f.preview.seeks.empty());
            continue;
        }
        EXPECT_EQ(SelectedClips(f.project), std::set<int>{c.selected});
        EXPECT_EQ(f.control.GetCurrent(nullptr), c.selected);
        EXPECT_EQ(f.preview.stops, 1);
        ASSERT_EQ(f.preview.seeks.size(), 1u);
        // The clips last 5000 ms each with no transitions between them, so clip 4 starts at 4 *
        // 5000 = 20000.
        EXPECT_EQ(f.preview.seeks[0], c.selected * 5000);
        EXPECT_TRUE(f.host.lastCopy && f.host.lastDelete);
        // The clip is in view.
        const int row = c.selected / 4;
        // Bounds the scroll position from both sides, allowing one row of slack at the bottom.
        // Clip 19 is in row 4 with its thumbnail top at 300: position 215 is not above that, and
        // 215 + 150 = 365 reaches the required 300 + 53 - 73 = 280.
        EXPECT_LE(f.control.GetScrollPosition(), row * 73 + 8);
        EXPECT_GE(f.control.GetScrollPosition() + 150, row * 73 + 8 + 53 - 73);
    }
    // On an empty strip every key clears and returns.
    StripFixture empty({});
    // A current index with no clip behind it is planted first, so the -1 below shows that the keys
    // cleared it.
    empty.control.SetCurrent(3, false);
    for (int key = 0; key < 4; ++key) empty.control.MoveKey(key);
    EXPECT_EQ(empty.control.GetCurrent(nullptr), -1);
    empty.control.ShiftClick(0);
    empty.control.CtrlClick(0);
    EXPECT_EQ(empty.control.GetSelectedCount(), 0);
}

// Four calls leave three seeks. With the in-transition unselected the first goes to the
// transition's end; the second, made once it is selected and with true passed, goes to the clip's
// own start. The third goes to the transition's start, and the fourth finds no transition after
// the last clip and seeks nowhere.
TEST(StripGestures, SeeksPastAnUnselectedInTransition) {
    StripFixture f({4000, 4000, 4000});
    AddTransition(f.project, 1);
    CTransitionElement* fade = f.project.GetTransition(0);
    f.control.SeekToClip(1, false);
    f.project.SelectOne(1, 1, CStoryProject::kSelectInTransition);
    f.control.SeekToClip(1, true);
    f.control.SeekToTransition(1, false);
    f.control.SeekToTransition(3, false);
    EXPECT_EQ(f.preview.seeks, (std::vector<int>{fade->End(), f.project.GetClip(1)->start, fade->start}));
    EXPECT_FALSE(f.control.IsFollowing());
    // The outer two bytes change places and the middle one stays.
    EXPECT_EQ(CStoryStripControl::SwapColourBytes(0x2BD0FF), 0xFFD02Bu);
}

// ---- drawing ---------------------------------------------------------------------------------

struct Probe {
    const char* what;
    int x, y;
    DWORD colour;
};

// Scaled pictures may move a channel by a step or two.
bool NearColour(DWORD a, DWORD b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -2 || d > 2) return false;
    }
    return true;
}

// Uses EXPECT so that one wrong pixel does not hide the others. The coordinates are streamed
// before std::hex and print in decimal; both colours after it print in hexadecimal.
void CheckProbes(CImageBuffer& image, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        const DWORD found = GetPixelColor(image, p.x, p.y);
        EXPECT_TRUE(NearColour(found, p.colour)) << p.what << " at " << p.x << "," << p.y << ": " << std::hex << found
                                                 << " for " << p.colour;
    }
}

// Sets up one clip per situation: clip 0 selected, clip 1 with a picture that cannot be made, clip
// 2 with an effect and a transition leading in. The probes then read the flat colours of the strip
// images. Both the outer pixel and the one inside it must carry the selection colour, whereas an
// unselected frame is one pixel thick.
TEST(StripDrawing, CellsThumbnailsFramesAndMarkers) {
    StripFixture f({5000, 5000, 5000});
    f.pictures.missing.insert(101);
    AddTransition(f.project, 2);
    ASSERT_EQ(f.project.SetClipEffect(2, 1), 1);
    f.project.GetClip(0)->SetTitle(nullptr);
    f.control.ScrollTo(0);
    f.control.SelectSingle(0, false);
    CImageBuffer target(600, 250, 32);
    FillImageRect(target, 0, 0, 600, 250, CStoryStrip::kBackgroundColour);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    const RECT t0 = f.strip.ThumbnailRect(0);
    const RECT t1 = f.strip.ThumbnailRect(1);
    const RECT t2 = f.strip.ThumbnailRect(2);
    const RECT cell2 = f.strip.TransitionCellRect(2);
    CheckProbes(target, {
        {"film of cell 0", 46, 5, 0x202020},
        {"film of an empty cell", f.strip.FilmCellRect(5).left + 2, f.strip.FilmCellRect(5).top + 2, 0x202020},
        {"transition cell without transition", 6, 26, 0x404040},
        {"thumbnail 0", (t0.left + t0.right) / 2, (t0.top + t0.bottom) / 2, FakePictures::ThumbColour(100)},
        {"selected frame, outer", t0.left, t0.top, CStoryStrip::kSelectionColour},
        {"selected frame, inner", t0.left + 1, t0.top + 1, CStoryStrip::kSelectionColour},
        {"unselected frame", t2.left, t2.top, 0xFFFFFF},
        {"inside an unselected frame", t2.left + 1, t2.top + 1, FakePictures::ThumbColour(102)},
        {"Miss over the missing clip", t1.left + 5, t1.top + 5, 0xFF0000},
        {"effect marker", t0.left + 3, t0.bottom - 3, 0x00FF00},
        {"effect highlight", t2.left + 3, t2.bottom - 3, 0xFF00FF},
        {"transition icon", (cell2.left + cell2.right) / 2, (cell2.top + cell2.bottom) / 2, 0x3366CC},
        {"background", 599, 249, CStoryStrip::kBackgroundColour},
    });
    EXPECT_EQ(f.project.GetStripState(f.project.GetClip(1)).missing, 1);
    // Unfocused, the selected clip gets the white frame.
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), false);
    CheckProbes(target, {{"unfocused frame", t0.left, t0.top, 0xFFFFFF},
                         {"inside the unfocused frame", t0.left + 1, t0.top + 1, FakePictures::ThumbColour(100)}});
}

// Changing the kind is enough to bring up the video marks, so no video file is needed. The media
// id of -7 turns clip 1's mark from the video_type image into the video_clip one.
TEST(StripDrawing, VideoMarksAndTitles) {
    StripFixture f({5000, 5000});
    f.project.GetClip(0)->kind = kKindVideoClip;
    auto* scene = dynamic_cast<CPictureClip*>(f.project.GetClip(1));
    ASSERT_NE(scene, nullptr);
    scene->kind = kKindVideoClip;
    scene->m_mediaId = -7;
    ASSERT_EQ(f.project.SetClipTitle(0, std::make_unique<CClipTitle>(1)), 1);
    f.project.SetSelection(0, 0, 1, CStoryProject::kSelectTitle);
    f.control.ScrollTo(0);
    CImageBuffer target(600, 120, 32);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    const RECT t0 = f.strip.ThumbnailRect(0);
    const RECT t1 = f.strip.ThumbnailRect(1);
    const RECT title = f.strip.TitleMarkerRect(t0);
    CheckProbes(target, {{"video type", t0.left + 3, t0.top + 3, 0x00FFFF},
                         {"scene", t1.left + 3, t1.top + 3, 0x808000},
                         {"title marker", title.left + 5, title.top + 5, 0xFFFF00},
                         {"title selection frame", title.left, title.top, CStoryStrip::kSelectionColour}});
}

TEST(StripDrawing, BandBlendAndSurfaceLoss) {
    StripFixture f({5000, 5000});
    f.control.ScrollTo(0);
    int checks = 0;
    // Reports a loss on the second call only. The first draw therefore runs normally, the second
    // rebuilds, and later checks let the drawing go through.
    f.strip.SetLossCheck([&](CBaseImage&) { return ++checks == 2; });
    CImageBuffer target(600, 120, 32);
    FillImageRect(target, 0, 0, 600, 120, CStoryStrip::kBackgroundColour);
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    // The first draw is already in the log, so the reloads are counted as a difference. Two clips
    // made twice give the 4 thumbnails expected below.
    const std::size_t loadsBefore = f.loads.loads.size();
    // The second draw finds the surfaces lost: the seven images come again
    // and the visible thumbnails are remade, and the picture is the same.
    f.strip.DrawStrip(target, f.strip.GetOriginX(), f.strip.GetOriginY(), true);
    EXPECT_EQ(f.loads.loads.size() - loadsBefore, 7u);
    EXPECT_EQ(f.pictures.made, 4);
    const RECT t0 = f.strip.ThumbnailRect(0);
    CheckProbes(target, {{"thumbnail after the loss", t0.left + 10, t0.top + 10, FakePictures::ThumbColour(100)}});
    // The band blends grey at 65 / 256 over what is drawn.
    CStoryStrip::BlendBand(target, RECT{0, 80, 600, 120});
    const DWORD bg = CStoryStrip::kBackgroundColour;
    // Works out the expected colour one channel at a time, moving it 65 / 256 of the way towards
    // 0x7B (123). A channel of 32 becomes 32 + ((65 * 91) >> 8) = 32 + 23 = 55.
    auto blend = [](DWORD from, int shift) {
        const int c = static_cast<int>((from >> shift) & 0xFF);
        return static_cast<DWORD>(c + ((65 * (0x7B - c)) >> 8)) << shift;
    };
    // The first probe is in the bottom-right corner, inside the band since its right and bottom
    // edges, 600 and 120, are exclusive. It also lies right of the four columns, so only
    // background is beneath it.
    CheckProbes(target, {{"band over the background", 599, 119, blend(bg, 16) | blend(bg, 8) | blend(bg, 0)},
                         {"outside the band", 599, 60, bg}});
}

}  // namespace
