// The strip's editing commands over the real engine, with a recording
// preview and editor: transitions, effects, titles, moves, deletion, the
// music fill and the drag of the selection.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "playback/engine/music_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/thumb_item_list.h"
#include "storyboard/strip/tests/strip_test_support.h"

namespace {

using strip_test::SelectedClips;
using strip_test::StripFixture;
using strip_test::TransitionCount;

// List entries of a tab: type numbers of one kind.
struct TabList {
    // The items own the entries and the pointers are the form the control takes. Each entry is
    // allocated on its own, so its pointer stays good while the items vector grows. The tests use
    // kind 1 for transitions, 2 for effects and 3 for titles.
    TabList(int kind, const std::vector<int>& types) {
        for (int type : types) {
            auto item = std::make_unique<CThumbListItem>();
            item->kind = kind;
            item->index = type;
            pointers.push_back(item.get());
            items.push_back(std::move(item));
        }
    }
    std::vector<std::unique_ptr<CThumbListItem>> items;
    std::vector<CThumbListItem*> pointers;
};

// Walks the transition track by index until it gives null, so the result follows track order. Each
// element there must be a CTransitionClip, as the cast is used directly.
std::vector<int> TransitionTypes(CStoryProject& project) {
    std::vector<int> types;
    for (int t = 0; project.GetTransition(t) != nullptr; ++t) {
        types.push_back(dynamic_cast<CTransitionClip*>(project.GetTransition(t))->GetType());
    }
    return types;
}

// Shows the clip order by identity. The fixture's clips come out as 100, 101, 102 and so on, so
// {100, 103} means that clips 1 and 2 are gone, whatever the indexes are now.
std::vector<int> MediaIds(CStoryProject& project) {
    std::vector<int> ids;
    for (int i = 0; i < project.GetClipCount(); ++i) ids.push_back(project.GetClip(i)->GetMediaId());
    return ids;
}

// Four clips have five places for a transition: one before each clip and one after the last. The
// two types alternate over them, giving 7, 9, 7, 9, 7. A clip of 200 ms is 5 frames of 40 ms, so
// both places beside it stay empty and three transitions remain.
TEST(StripCommands, ApplyToAllTransitions) {
    struct Case {
        const char* name;
        std::vector<int> durations;
        std::vector<int> types;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"two types on four clips", {5000, 5000, 5000, 5000}, {7, 9, 7, 9, 7}, {}},
        // The last clip is under 10 frames: no closing transition.
        {"a short last clip", {5000, 5000, 5000, 200}, {7, 9, 7}, {CStoryStripControl::kMessageTooShort}},
        // A short clip inside: the transitions around it are left out.
        {"a short clip inside", {5000, 200, 5000, 5000}, {7, 9, 7}, {CStoryStripControl::kMessageVideoOrText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f(c.durations);
        CProjectSettings settings("/nonexistent/settings.cfg");
        settings.TransDuration = 1000;
        f.control.SetSettings(&settings);
        // State 0 stands for a playing preview, so the command has something to stop; one stop is
        // expected below.
        f.preview.state = 0;
        TabList list(1, {7, 9});
        f.control.ApplyToAll(list.pointers);
        EXPECT_EQ(TransitionTypes(f.project), c.types);
        EXPECT_EQ(f.host.messages, c.messages);
        EXPECT_EQ(f.host.durationsApplied, 1);
        EXPECT_EQ(f.preview.stops, 1);
        bool mode = false;
        // The command leaves the transition before clip 0 current, with following off and the
        // preview sent back to the start.
        EXPECT_EQ(f.control.GetCurrent(&mode), 0);
        EXPECT_TRUE(mode);
        EXPECT_FALSE(f.control.IsFollowing());
        ASSERT_FALSE(f.preview.seeks.empty());
        EXPECT_EQ(f.preview.seeks.back(), 0);
        EXPECT_GE(f.preview.sliderUpdates, 1);
    }
    // Nothing on an empty strip.
    StripFixture empty({});
    TabList list(1, {7});
    EXPECT_EQ(empty.control.ApplyToAll(list.pointers), 0);
    // Both are counts, so a sum of 0 means that the command neither stopped the preview nor
    // applied durations.
    EXPECT_EQ(empty.preview.stops + empty.host.durationsApplied, 0);
}

// Effects and titles belong to a clip, so three clips take three of them, where transitions would
// have a fourth place at the end. Both commands leave clip 0 current, now as a clip and not as a
// transition.
TEST(StripCommands, ApplyToAllEffectsAndTitles) {
    StripFixture f({5000, 5000, 5000});
    TabList effects(2, {4, 6});
    f.control.ApplyToAll(effects.pointers);
    for (int i = 0; i < 3; ++i) EXPECT_NE(f.project.GetClip(i)->GetEffect(), nullptr) << i;
    EXPECT_EQ(f.project.GetEffectCount(), 3);
    EXPECT_EQ(SelectedClips(f.project), std::set<int>{0});
    EXPECT_FALSE(f.control.IsTransitionMode());

    TabList titles(3, {2, 5});
    f.control.ApplyToAll(titles.pointers);
    for (int i = 0; i < 3; ++i) {
        auto* title = dynamic_cast<CClipTitle*>(f.project.GetClip(i)->GetTitle());
        ASSERT_NE(title, nullptr) << i;
        // Two styles over three clips: clip 0 takes 2, clip 1 takes 5, and clip 2 starts the list
        // again with 2.
        EXPECT_EQ(title->GetStyle(), i % 2 == 0 ? 2 : 5);
        EXPECT_STREQ(title->GetTextLine(0), "Brannock");
    }
    EXPECT_EQ(f.control.GetCurrent(nullptr), 0);
}

// A position names the clip that the transition goes in front of, and -1 means the end of the
// strip. The three inserts share one project, so the counts run on from 1, stay at 1 after the
// refusal and reach 2.
TEST(StripCommands, InsertTransition) {
    StripFixture f({5000, 5000, 300, 5000});
    TabList list(1, {12});
    // Before clip 1.
    EXPECT_EQ(f.control.InsertTransitionAt(1, *list.pointers[0]), 1);
    EXPECT_EQ(TransitionTypes(f.project), std::vector<int>{12});
    bool mode = false;
    // In transition mode the current index is the clip behind the transition: 1 is the place
    // between clips 0 and 1.
    EXPECT_EQ(f.control.GetCurrent(&mode), 1);
    EXPECT_TRUE(mode);
    EXPECT_EQ(f.project.GetSelectionFlag(1, CStoryProject::kSelectInTransition), 1);
    EXPECT_EQ(f.preview.seeks.back(), f.project.GetTransition(0)->start);
    EXPECT_TRUE(f.host.messages.empty());
    // Next to the clip of 300 ms (under 10 frames): refused, track as it was.
    EXPECT_EQ(f.control.InsertTransitionAt(3, *list.pointers[0]), 0);
    // The list holds a single message because the first insert gave none.
    EXPECT_EQ(f.host.messages, std::vector<int>{CStoryStripControl::kMessageTooShort});
    EXPECT_EQ(TransitionCount(f.project), 1);
    // -1: after the last clip.
    EXPECT_EQ(f.control.InsertTransitionAt(-1, *list.pointers[0]), 1);
    EXPECT_EQ(TransitionCount(f.project), 2);
    // The closing place has the index of the clip count, here 4. There is no clip 4 to carry the
    // mark, so it is set on clip 3 as its outgoing transition.
    EXPECT_EQ(f.control.GetCurrent(nullptr), 4);
    EXPECT_EQ(f.project.GetSelectionFlag(3, CStoryProject::kSelectOutTransition), 1);
}

// The entries are handed out one per clip from the given clip on. One refusal makes the result 0,
// but the transitions that went in stay, and the first clip of the run becomes current.
TEST(StripCommands, ApplyTransitionsFrom) {
    StripFixture f({5000, 5000, 300, 5000, 5000});
    TabList list(1, {1, 2, 3});
    // From clip 1: clip 1 takes type 1; clip 2 is too short and passes its
    // entry on; clip 3 follows the short clip, so the engine refuses type 2
    // there, and clip 4 takes 3.
    EXPECT_EQ(f.control.ApplyTransitionsFrom(1, list.pointers), 0);
    EXPECT_EQ(f.host.messages, std::vector<int>{CStoryStripControl::kMessageVideoOrText});
    EXPECT_EQ(TransitionTypes(f.project), (std::vector<int>{1, 3}));
    EXPECT_EQ(f.control.GetCurrent(nullptr), 1);
    EXPECT_EQ(f.project.GetSelectionFlag(1, CStoryProject::kSelectInTransition), 1);
    // At the clip count it inserts the first entry after the last clip.
    StripFixture g({5000, 5000});
    EXPECT_EQ(g.control.ApplyTransitionsFrom(2, list.pointers), 1);
    // A clip holds the index of its transition in the track. This is the first one in the project,
    // so the index is 0; -1 would mean none.
    EXPECT_EQ(g.project.GetClip(1)->outTransition, 0);
}

// A move takes the transition out and inserts it elsewhere, so a refused insert has to restore it
// with its type, duration and place. The test first tries a place that is refused, then one that
// is taken.
TEST(StripCommands, MoveTransition) {
    StripFixture f({5000, 5000, 300, 5000});
    TabList list(1, {21});
    ASSERT_EQ(f.control.InsertTransitionAt(1, *list.pointers[0]), 1);
    const int duration = f.project.GetTransition(0)->duration;
    // To clip 3, beside the short clip: refused, and put back as it was.
    EXPECT_EQ(f.control.MoveTransitionTo(3), 0);
    EXPECT_EQ(f.host.messages, std::vector<int>{CStoryStripControl::kMessageTooShort});
    ASSERT_EQ(TransitionCount(f.project), 1);
    EXPECT_EQ(TransitionTypes(f.project), std::vector<int>{21});
    EXPECT_EQ(f.project.GetTransition(0)->duration, duration);
    EXPECT_EQ(f.project.GetClip(1)->inTransition, 0);
    // A refused move also drops the current transition and turns following on again, which is why
    // the next call finds nothing to move.
    EXPECT_EQ(f.control.GetCurrent(nullptr), -1);
    EXPECT_TRUE(f.control.IsFollowing());
    // Nothing without a current transition.
    EXPECT_EQ(f.control.MoveTransitionTo(4), 0);
    // A move that the engine takes: from before clip 1 to after the last.
    f.control.SetCurrent(1, true);
    // Needs the SetCurrent just before it, as the refused move left no current transition. The
    // target 4 equals the clip count and so means the place after clip 3.
    EXPECT_EQ(f.control.MoveTransitionTo(4), 1);
    EXPECT_EQ(f.project.GetClip(1)->inTransition, -1);
    EXPECT_EQ(f.project.GetClip(3)->outTransition, 0);
    EXPECT_EQ(f.preview.seeks.back(), f.project.GetTransition(0)->start);
}

// ApplyEffectsFrom gives one entry to each clip from the given one on: two entries from clip 2
// reach clips 2 and 3 and leave clip 1 alone. The other two calls change a single clip.
TEST(StripCommands, EffectsAndTitlesOnOneClip) {
    StripFixture f({5000, 5000, 5000, 5000});
    TabList effects(2, {3, 5});
    EXPECT_EQ(f.control.ApplyEffectsFrom(2, effects.pointers), 1);
    EXPECT_EQ(f.project.GetClip(1)->GetEffect(), nullptr);
    EXPECT_NE(f.project.GetClip(2)->GetEffect(), nullptr);
    EXPECT_NE(f.project.GetClip(3)->GetEffect(), nullptr);
    EXPECT_EQ(SelectedClips(f.project), std::set<int>{2});
    // Clip 2 starts after two clips of 5000 ms, so the preview goes to 10000.
    EXPECT_EQ(f.preview.seeks.back(), 10000);
    EXPECT_EQ(f.control.SetClipEffectAt(0, *effects.pointers[1]), 1);
    EXPECT_NE(f.project.GetClip(0)->GetEffect(), nullptr);
    EXPECT_EQ(f.control.GetCurrent(nullptr), 0);
    // Index 9 is past the four clips: the call returns 0.
    EXPECT_EQ(f.control.SetClipEffectAt(9, *effects.pointers[1]), 0);

    TabList titles(3, {4});
    EXPECT_EQ(f.control.SetClipTitleAt(1, *titles.pointers[0], false), 1);
    auto* title = dynamic_cast<CClipTitle*>(f.project.GetClip(1)->GetTitle());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->GetTextLine(0), "Brannock");
    // A second line may be null or empty; either counts as no text.
    EXPECT_EQ(title->GetTextLine(1) == nullptr || std::string(title->GetTextLine(1)).empty(), true);
    // The title lasts as long as its clip.
    EXPECT_EQ(title->GetDuration(), 5000);
    EXPECT_EQ(f.control.GetCurrent(nullptr), 1);
    // Quiet: no stop and no new selection.
    f.preview.state = 0;
    // Earlier commands in this test may have stopped the preview, so the count is compared with
    // its value here and not with 0.
    const int stops = f.preview.stops;
    EXPECT_EQ(f.control.SetClipTitleAt(3, *titles.pointers[0], true), 1);
    EXPECT_EQ(f.preview.stops, stops);
    EXPECT_EQ(f.control.GetCurrent(nullptr), 1);
}

// The target is an insertion point counted in the order before the move. For clips 1 and 3 dropped
// at 2, clip 0 stays in front, the two moved clips close up behind it, and the rest follow: 100,
// 101, 103, 102, 104, 105. A block dropped inside itself or right behind itself, as 2 to 4 at 3 or
// 5, changes nothing.
TEST(StripCommands, MoveSelection) {
    struct Case {
        const char* name;
        std::vector<int> selected;
        int target;
        std::vector<int> order;
        std::set<int> after;
    };
    const std::vector<int> same{100, 101, 102, 103, 104, 105};
    const Case cases[] = {
        {"contiguous at 3", {2, 3, 4}, 3, same, {2, 3, 4}},
        {"contiguous at 5", {2, 3, 4}, 5, same, {2, 3, 4}},
        {"contiguous at 0", {2, 3, 4}, 0, {102, 103, 104, 100, 101, 105}, {0, 1, 2}},
        {"apart at 2", {1, 3}, 2, {100, 101, 103, 102, 104, 105}, {1, 2}},
        {"appended", {0, 1}, 6, {102, 103, 104, 105, 100, 101}, {4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f(std::vector<int>(6, 4000));
        f.control.ScrollTo(0);
        for (int i : c.selected) f.project.SelectOne(i, 1, CStoryProject::kSelectClip);
        // Target 6 lies after the last clip and has no thumbnail of its own, so the point is taken
        // in the right half of clip 5.
        const POINT at = c.target < 6 ? f.ThumbCentre(c.target) : f.RightHalf(5);
        // Checks the point before the move, so that a wrong layout does not show up as a wrong
        // order.
        ASSERT_EQ(f.control.InsertionPointAt(at.x, at.y), c.target);
        f.control.MoveSelectionTo(at.x, at.y);
        EXPECT_EQ(MediaIds(f.project), c.order);
        EXPECT_EQ(SelectedClips(f.project), c.after);
        // After a real move the first moved clip is current and the preview stands at its start:
        // appended clips land at 4 and 5, so it seeks to 4 * 4000 = 16000.
        if (c.order != same) {
            EXPECT_EQ(f.control.GetCurrent(nullptr), *c.after.begin());
            EXPECT_EQ(f.preview.seeks.back(), *c.after.begin() * 4000);
        }
    }
    // A selection that stays put while the preview plays is cleared.
    StripFixture f(std::vector<int>(6, 4000));
    f.control.ScrollTo(0);
    // Selects clips 2 to 4; the drop on clip 3 falls inside them and so moves nothing.
    f.project.SetSelection(2, 4, 1, CStoryProject::kSelectClip);
    f.preview.state = 0;
    const POINT at = f.ThumbCentre(3);
    f.control.MoveSelectionTo(at.x, at.y);
    EXPECT_TRUE(SelectedClips(f.project).empty());
}

// Four strips of the command's work: nothing selected, the last clip, the only clip, and a clip of
// which just the effect is selected. What is current afterwards differs each time.
TEST(StripCommands, DeleteSelection) {
    // Nothing selected: a beep.
    StripFixture f({5000, 5000, 5000});
    EXPECT_EQ(f.control.DeleteSelectionCommand(), 0);
    EXPECT_EQ(f.host.beeps, 1);
    EXPECT_EQ(f.project.GetClipCount(), 3);
    // Clip 2 selected and current: the clip before it becomes current.
    f.control.SelectSingle(2, false);
    EXPECT_EQ(f.control.DeleteSelectionCommand(), 1);
    EXPECT_EQ(MediaIds(f.project), (std::vector<int>{100, 101}));
    EXPECT_EQ(f.control.GetCurrent(nullptr), 1);
    EXPECT_EQ(SelectedClips(f.project), std::set<int>{1});
    // Clip 1 is current now and starts at 5000, behind one clip of 5000 ms.
    EXPECT_EQ(f.preview.seeks.back(), 5000);
    EXPECT_GE(f.preview.sliderUpdates, 1);

    // The only clip: the music goes with it.
    StripFixture one({5000});
    auto music = std::make_unique<CMusicClip>("/no/such/song.mp3");
    music->duration = 5000;
    one.project.AddMusic(std::move(music));
    one.control.SelectSingle(0, false);
    EXPECT_EQ(one.control.DeleteSelectionCommand(), 1);
    EXPECT_EQ(one.project.GetClipCount(), 0);
    EXPECT_FALSE(one.project.HasMusic());
    EXPECT_EQ(one.control.GetCurrent(nullptr), -1);
    EXPECT_EQ(one.preview.seeks.front(), 0);

    // Only an effect selected: it goes, the clip stays and becomes current.
    StripFixture sub({5000, 5000});
    ASSERT_EQ(sub.project.SetClipEffect(1, 2), 1);
    // Marks the effect and not the clip, so the deletion has a part to remove while the clip count
    // stays at 2.
    sub.project.SetSelection(1, 1, 1, CStoryProject::kSelectEffect);
    EXPECT_EQ(sub.project.GetSubSelectionCount(), 1);
    EXPECT_EQ(sub.control.DeleteSelectionCommand(), 1);
    EXPECT_EQ(sub.project.GetClipCount(), 2);
    EXPECT_EQ(sub.project.GetClip(1)->GetEffect(), nullptr);
    EXPECT_EQ(sub.project.GetSubSelectionCount(), 0);
    EXPECT_EQ(sub.control.GetCurrent(nullptr), 1);
}

// A library in which the listed media ids have lost their files.
class MissingMediaHost : public IStoryMediaHost {
 public:
    explicit MissingMediaHost(std::set<int> gone) : m_gone(std::move(gone)) {}
    std::string GetDescription(int) override { return {}; }
    // A file counts as present unless its id is in the set. Paths are reported as present
    // throughout, so a loss shows by id alone.
    bool CheckMediaFile(int mediaId) override { return m_gone.count(mediaId) == 0; }
    bool HasMediaPath(const std::string&) override { return true; }

 private:
    std::set<int> m_gone;
};

TEST(StripCommands, RemoveMissingClips) {
    struct Case {
        const char* name;
        std::set<int> gone;
        std::vector<int> remaining;
        bool sliderUpdated;
    };
    const Case cases[] = {
        {"none missing", {}, {100, 101, 102, 103, 104}, false},
        {"two in a row", {101, 102}, {100, 103, 104}, true},
        {"the first and the last", {100, 104}, {101, 102, 103}, true},
        {"all", {100, 101, 102, 103, 104}, {}, true},
    };
    for (const Case& c : cases) {
        StripFixture f({5000, 5000, 5000, 5000, 5000}, 150);
        MissingMediaHost library(c.gone);
        f.project.SetMediaHost(&library);
        // Scrolled to the end, so that removing clips would leave the band past the last clip
        // unless it is pulled back.
        f.control.ScrollTo(f.control.GetScrollMaximum());
        // Clip 4 survives in the case of two in a row but moves to index 2; an index kept from
        // before would point past the end.
        f.control.SelectSingle(4, false);
        const int scrollBefore = f.control.GetScrollMaximum();
        const std::vector<std::int32_t> remaining = f.control.RemoveMissingClips();
        EXPECT_EQ(std::vector<int>(remaining.begin(), remaining.end()), c.remaining) << c.name;
        EXPECT_EQ(MediaIds(f.project), c.remaining) << c.name;
        EXPECT_EQ(f.preview.sliderUpdates > 0, c.sliderUpdated) << c.name;
        if (c.gone.empty()) {
            // Nothing went: the selection and the band stay.
            EXPECT_EQ(f.control.GetCurrent(nullptr), 4) << c.name;
            EXPECT_EQ(f.control.GetScrollMaximum(), scrollBefore) << c.name;
            continue;
        }
        // The indexes moved: nothing stays selected, and the band holds
        // only clips that exist.
        EXPECT_EQ(f.control.GetCurrent(nullptr), -1) << c.name;
        EXPECT_TRUE(SelectedClips(f.project).empty()) << c.name;
        EXPECT_LE(f.control.GetScrollMaximum(), scrollBefore) << c.name;
        // The first visible clip plus the number shown must not pass the clips that are left.
        EXPECT_LE(f.strip.GetFirstVisible() + f.strip.GetVisibleCount(), f.project.GetClipCount()) << c.name;
        f.project.SetMediaHost(nullptr);
    }
    // An empty strip gives nothing.
    StripFixture empty({});
    EXPECT_TRUE(empty.control.RemoveMissingClips().empty());
}

// Gives the music track as pairs of start and duration in ms, in track order, so that gaps,
// overlaps and cut pieces show in one comparison.
std::vector<std::pair<int, int>> MusicPieces(CStoryProject& project) {
    std::vector<std::pair<int, int>> pieces;
    const CTimelineTrack* track = project.GetTrack(CTimelineEngine::kMusicTrack);
    for (int i = 0; i < track->GetCount(); ++i) {
        CTimelineElement* piece = project.GetTrackElement(CTimelineEngine::kMusicTrack, i);
        pieces.emplace_back(piece->start, piece->duration);
    }
    return pieces;
}

// The list repeats until the show's 7,000 ms are full, and the last piece is cut to fit. An entry
// of 2030 ms holds 50 whole frames, 2000 ms, so pieces start at 0, 2000, 4000 and 6000, the last
// with 1000 ms. An entry of 400 ms is exactly 10 frames and is still passed over.
TEST(StripCommands, FillMusicTrack) {
    struct Case {
        const char* name;
        std::vector<SStripMusicEntry> list;
        std::vector<std::pair<int, int>> pieces;
        int result;
    };
    // A show of 7,000 ms; frames of 40 ms.
    const Case cases[] = {
        {"rounded down to frames", {{"a.mp3", 2030}}, {{0, 2000}, {2000, 2000}, {4000, 2000}, {6000, 1000}}, 1},
        {"entries of 10 frames or less are passed over",
         {{"a.mp3", 3000}, {"b.mp3", 300}, {"c.mp3", 400}}, {{0, 3000}, {3000, 3000}, {6000, 1000}}, 1},
        {"a missing file ends the fill", {{"a.mp3", 3000}, {"gone.mp3", 3000}}, {{0, 3000}}, 0},
        {"nothing long enough", {{"b.mp3", 300}}, {}, 1},
        {"an empty list", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripFixture f({3500, 3500});
        // Stands in for the disk: each name but one counts as an existing file, so the test needs
        // no music files.
        f.control.SetFileCheck([](const std::string& path) { return path != "gone.mp3"; });
        auto old = std::make_unique<CMusicClip>("old.mp3");
        old->duration = 1000;
        // Music from before the fill. No expected list contains it, so each case also shows that
        // the old track is cleared, even with an empty list.
        f.project.AddMusic(std::move(old));
        EXPECT_EQ(f.control.FillMusicTrack(c.list), c.result);
        EXPECT_EQ(MusicPieces(f.project), c.pieces);
    }
}

TEST(StripCommands, StartDrag) {
    StripFixture f({5000, 5000});
    f.control.SetCurrent(1, true);
    EXPECT_EQ(f.control.StartDrag(400, 300), 2);
    EXPECT_EQ(f.host.dragFormat, "QuillonStory");
    // The drag rectangle reaches 10 pixels to each side of the start point: 400 gives 390 to 410,
    // and 300 gives 290 to 310.
    EXPECT_EQ(f.host.dragRect, (RECT{390, 290, 410, 310}));
    // The drag remembers that it began with a transition current, which SetCurrent set up above.
    EXPECT_TRUE(f.control.GetDragInTransitionMode());
}

}  // namespace
