// The project's own operations over the real engine: deleting clips with
// their selected attachments, the selection flags and range, chapters,
// removing clips whose media are gone, topping the music up, clip names and
// the render hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/story_project.h"

namespace {

// Descriptions are built from the id so that a name can be traced to its clip. Files are reported
// missing by media id, while unknown media go by path.
class FakeStoryHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int mediaId) override { return "media " + std::to_string(mediaId); }
    bool CheckMediaFile(int mediaId) override { return missing.count(mediaId) == 0; }
    bool HasMediaPath(const std::string& path) override { return unknownPaths.count(path) == 0; }
    std::set<int> missing;
    std::set<std::string> unknownPaths;
};

// Builds a project from letters: P picture, V a picture standing in for a
// video's kind, T a text card; each 5000 ms, media ids 100 + index.
void Build(CStoryProject& project, const std::string& kinds) {
    int index = 0;
    for (char kind : kinds) {
        // A text card gets no media id of its own; only the picture branch assigns one, and the
        // index still advances, so in PPTPP the last clip has id 104.
        std::unique_ptr<CTimelineElement> clip;
        if (kind == 'T') {
            clip = std::make_unique<CTextClip>();
        } else {
            auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(index) + ".jpg");
            picture->m_mediaId = 100 + index;
            clip = std::move(picture);
            // Only the kind field changes; the object is still a CPictureClip. That is enough
            // where the project decides by kind, and no video file has to be opened.
            if (kind == 'V') clip->kind = kKindVideoClip;
        }
        clip->duration = 5000;
        ASSERT_GE(project.InsertClip(std::move(clip), index), 0);
        ++index;
    }
}

// Expects a clip on both sides of the cut: beforeClip 1 joins clips 0 and 1. The fade lasts 1000
// ms, well inside the 5000 ms clips.
void AddTransition(CStoryProject& project, int beforeClip) {
    auto fade = std::make_unique<CTransitionClip>(3);
    fade->duration = 1000;
    ASSERT_GE(project.InsertTransition(std::move(fade), beforeClip), 0);
}

// The ids follow from the original positions, so this list shows which clips are left and in what
// order.
std::vector<int> MediaIds(CStoryProject& project) {
    std::vector<int> ids;
    for (int i = 0; i < project.GetClipCount(); ++i) ids.push_back(project.GetClip(i)->GetMediaId());
    return ids;
}

int TransitionCount(CStoryProject& project) { return project.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount(); }

// Clip 2 has one fade on each side, and its removal leaves one cut between clips 1 and 3. If at
// most one of its fades is selected, the other can join them and two fades remain. With both
// selected the cut stays bare and only the fade before clip 1 is left.
TEST(StoryProject, DeleteClipTakesItsSelectedTransitions) {
    struct Case {
        int mask;
        int transitionsLeft;
    };
    // Clips 0..3 with transitions before 1, 2 and 3; clip 2 is deleted.
    const Case cases[] = {
        // Unselected, the engine keeps one of the clip's transitions to join
        // its neighbours.
        {0, 2},
        {CStoryProject::kSelectInTransition, 2},
        {CStoryProject::kSelectOutTransition, 2},
        {CStoryProject::kSelectInTransition | CStoryProject::kSelectOutTransition, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        CStoryProject project;
        Build(project, "PPPP");
        AddTransition(project, 1);
        AddTransition(project, 2);
        AddTransition(project, 3);
        ASSERT_EQ(TransitionCount(project), 3);
        // Mask 0 stands for no selection at all, so the flags are not touched in that case.
        if (c.mask != 0) project.SetSelectionFlags(2, 1, c.mask);
        EXPECT_EQ(project.DeleteClip(2), 1);
        EXPECT_EQ(MediaIds(project), (std::vector<int>{100, 101, 103}));
        EXPECT_EQ(TransitionCount(project), c.transitionsLeft);
        // The transition left is still the one before clip 1.
        EXPECT_EQ(project.GetClip(1)->inTransition, 0);
    }
}

TEST(StoryProject, DeleteClipPastTheEndAndTheLastClip) {
    CStoryProject project;
    Build(project, "P");
    // An index past the end is accepted with 1 and removes nothing.
    EXPECT_EQ(project.DeleteClip(5), 1);
    EXPECT_EQ(project.GetClipCount(), 1);
    project.SetSelection(0, 0, 1, CStoryProject::kSelectClip);
    EXPECT_EQ(project.DeleteClip(0), 1);
    EXPECT_EQ(project.GetClipCount(), 0);
    EXPECT_EQ(project.GetTotalLength(), 0);
    int start = -1;
    // Deleting the only clip must also drop the selection that pointed at it.
    EXPECT_EQ(project.GetSelection(&start), 0);
}

TEST(StoryProject, DeleteSelectionWalksDownAndSelectsTheClipBefore) {
    struct Case {
        int first, last;
        std::vector<int> left;
        int start, count;
    };
    // The clip before the deleted range becomes the selection: removing 1 to 2 selects clip 0,
    // removing 4 selects clip 3. When the range began at clip 0 there is none before it, and the
    // selection is empty with start 0.
    const Case cases[] = {
        {1, 2, {100, 103, 104}, 0, 1},
        {0, 1, {102, 103, 104}, 0, 0},
        {4, 4, {100, 101, 102, 103}, 3, 1},
        {0, 4, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        CStoryProject project;
        Build(project, "PPPPP");
        project.SetSelection(c.first, c.last, 1, CStoryProject::kSelectClip);
        EXPECT_EQ(project.DeleteSelection(), 1);
        EXPECT_EQ(MediaIds(project), c.left);
        // Starts at -1 to show that GetSelection writes the start even when it returns 0.
        int start = -1;
        EXPECT_EQ(project.GetSelection(&start), c.count);
        EXPECT_EQ(start, c.start);
    }
}

TEST(StoryProject, DeleteSelectionKeepsUnselectedClipsOfTheRange) {
    CStoryProject project;
    Build(project, "PPPP");
    project.SetSelection(1, 1, 1, CStoryProject::kSelectClip);
    project.SetSelection(3, 3, 1, CStoryProject::kSelectClip);
    int start = -1;
    // The range spans clips 1 to 3 and counts 3, although clip 2 itself is not flagged. Deletion
    // has to look at each clip's flag and not at the range alone.
    ASSERT_EQ(project.GetSelection(&start), 3);
    EXPECT_EQ(project.DeleteSelection(), 1);
    EXPECT_EQ(MediaIds(project), (std::vector<int>{100, 102}));
}

TEST(StoryProject, SelectionMasksAndRange) {
    CStoryProject project;
    Build(project, "PPPPPPPP");
    // The clips carry different attachments: clips 2 and 3 share a transition, clip 2 has a title
    // and clip 4 an effect. The flags below depend on this layout.
    AddTransition(project, 3);
    ASSERT_EQ(project.SetClipTitle(2, std::make_unique<CClipTitle>(5)), 1);
    ASSERT_GT(project.SetClipEffect(4, 2), 0);

    project.SetSelection(2, 5, 1, CStoryProject::kSelectClip);
    int start = -1;
    EXPECT_EQ(project.GetSelection(&start), 4);
    EXPECT_EQ(start, 2);
    project.SetSelection(7, 7, 1, CStoryProject::kSelectClip);
    // Adding clip 7 stretches the range to 7 - 2 + 1 = 6, although clip 6 is not selected.
    EXPECT_EQ(project.GetSelection(&start), 6);
    EXPECT_EQ(start, 2);

    // Title and effect flags exist only where there is a title or effect.
    project.SetSelectionFlags(1, 1, CStoryProject::kSelectTitle | CStoryProject::kSelectEffect);
    // GetSelectionFlag has three answers: 1 for selected, 0 for present but not selected, and 2
    // when the clip has no such attachment.
    EXPECT_EQ(project.GetSelectionFlag(1, CStoryProject::kSelectTitle), 2);
    project.SetSelectionFlags(2, 1, CStoryProject::kSelectTitle | CStoryProject::kSelectEffect);
    EXPECT_EQ(project.GetSelectionFlag(2, CStoryProject::kSelectTitle), 1);
    EXPECT_EQ(project.GetSelectionFlag(2, CStoryProject::kSelectEffect), 2);
    project.SetSelectionFlags(4, 1, CStoryProject::kSelectEffect);
    EXPECT_EQ(project.GetSelectionFlag(4, CStoryProject::kSelectEffect), 1);
    // Transitions are shared by their two clips.
    project.SetSelectionFlags(3, 1, CStoryProject::kSelectInTransition);
    // The flag was set through clip 3 and is read through clip 2, since the outgoing transition of
    // one is the incoming transition of the other.
    EXPECT_EQ(project.GetSelectionFlag(2, CStoryProject::kSelectOutTransition), 1);
    EXPECT_EQ(project.GetSelectionFlag(0, CStoryProject::kSelectInTransition), 2);
    // A negative mask clears every flag of the clip.
    project.SetSelectionFlags(2, 1, -1);
    EXPECT_EQ(project.GetSelectionFlag(2, CStoryProject::kSelectClip), 0);
    EXPECT_EQ(project.GetSelectionFlag(2, CStoryProject::kSelectTitle), 0);
    // Clearing clip 2 reaches the shared transition as well, so its neighbour sees the flag gone.
    EXPECT_EQ(project.GetSelectionFlag(3, CStoryProject::kSelectInTransition), 0);

    project.SetSelection(2, 2, 1, CStoryProject::kSelectTitle);
    // A title counts as a sub-selection, separate from the clip range.
    EXPECT_EQ(project.GetSubSelectionCount(), 1);
    EXPECT_EQ(project.GetLastSubSelected(), 2);
    // A negative first index empties everything: the range, the sub-selection and the flags of
    // each clip, including the effect flag set earlier on clip 4.
    project.SetSelection(-1, 0, 0, 0);
    EXPECT_EQ(project.GetSelection(&start), 0);
    EXPECT_EQ(project.GetSubSelectionCount(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(project.GetSelectionFlag(i, CStoryProject::kSelectClip), 0) << i;
    EXPECT_EQ(project.GetSelectionFlag(4, CStoryProject::kSelectEffect), 0);
}

// Neighbouring pictures share a chapter, while a video or a text card opens its own, and so does a
// picture that follows one. In PPVPT the second picture at 5000 opens none, which gives 0, 10000,
// 15000 and 20000.
TEST(StoryProject, ChapterTimes) {
    struct Case {
        std::string kinds;
        int maximum;
        std::vector<int> startsMs;
    };
    const Case cases[] = {
        {"PPVPT", 99, {0, 10000, 15000, 20000}},
        {"VV", 1, {0}},
        {"PP", 99, {0}},
        {"TPP", 99, {0, 5000}},
        {"", 99, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds);
        CStoryProject project;
        Build(project, c.kinds);
        // Must hold as many chapters as the largest maximum in the table, because the project is
        // told it may write that many.
        SStoryChapter chapters[99];
        int count = -1;
        ASSERT_EQ(project.GetChapterTimes(chapters, &count, c.maximum), 1);
        ASSERT_EQ(count, static_cast<int>(c.startsMs.size()));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(chapters[i].zero, 0);
            EXPECT_EQ(chapters[i].reserved, 0u);
            // Chapter starts are in units of 100 nanoseconds, 10000 to the millisecond: 15000 ms
            // becomes 150000000. The multiplication is done in 64 bits, as an int would overflow
            // after about 214 seconds.
            EXPECT_EQ(chapters[i].start, static_cast<std::uint64_t>(c.startsMs[static_cast<std::size_t>(i)]) * 10000);
        }
    }
    CStoryProject project;
    int count = 0;
    SStoryChapter one;
    // A missing array, a missing count and a maximum of 0 are each refused with -1, whereas an
    // empty project succeeds with a count of 0.
    EXPECT_EQ(project.GetChapterTimes(nullptr, &count, 5), -1);
    EXPECT_EQ(project.GetChapterTimes(&one, nullptr, 5), -1);
    EXPECT_EQ(project.GetChapterTimes(&one, &count, 0), -1);
}

TEST(StoryProject, RemoveMissingClipsKeepsTheOthersInOrder) {
    CStoryProject project;
    FakeStoryHost host;
    project.SetMediaHost(&host);
    std::vector<std::int32_t> ids;
    // With no clips there is nothing to remove, and the result is false.
    EXPECT_FALSE(project.RemoveMissingClips(&ids));
    Build(project, "PPTPP");
    host.missing = {101, 103};
    ASSERT_TRUE(project.RemoveMissingClips(&ids));
    // The list receives the media ids of the clips that stay, and not of those removed. The text
    // card stays too but adds no id, so three clips give two ids.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{100, 104}));
    EXPECT_EQ(project.GetClipCount(), 3);
    EXPECT_EQ(project.GetClip(1)->kind, kKindStill);
    host.missing = {100, 104};
    ASSERT_TRUE(project.RemoveMissingClips(&ids));
    // The result is still true with an empty list, because clips were removed; the ids of the
    // previous call must not linger.
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(project.GetClipCount(), 1);
}

TEST(StoryProject, ClipNames) {
    CStoryProject project;
    FakeStoryHost host;
    project.SetMediaHost(&host);
    Build(project, "PT");
    // Pictures take their name from the host, text cards have a fixed one, and an index past the
    // last clip gives a null pointer that the caller has to check.
    EXPECT_EQ(*project.GetClipName(0, 0), "media 100");
    EXPECT_EQ(*project.GetClipName(0, 1), "Title Clip");
    EXPECT_EQ(project.GetClipName(0, 2), nullptr);
}

TEST(StoryProject, ExtendMusicRepeatsTheListAndCutsTheLastPiece) {
    struct Case {
        int firstMusic;
        std::vector<SStoryMusicEntry> list;
        int result;
        std::vector<int> durations;
    };
    // The pictures last 20000 ms. In the fourth case 5000 + 4000 + 3000 + 4000 + 3000 makes 19000,
    // so the next /a.mp3 is cut to 1000. In the last case the entry of length 0 is passed over,
    // and 5000 + 6000 + 6000 leaves 3000 for the final piece.
    const Case cases[] = {
        {0, {{"/a.mp3", 4000}}, 1, {}},                                     // no music: nothing added
        {20000, {{"/a.mp3", 4000}}, 1, {20000}},                             // already long enough
        {5000, {}, 0, {5000}},                                               // empty list
        {5000, {{"/a.mp3", 4000}, {"/b.mp3", 3000}}, 1, {5000, 4000, 3000, 4000, 3000, 1000}},
        {5000, {{"/a.mp3", 0}, {"/b.mp3", 6000}}, 1, {5000, 6000, 6000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.durations.size());
        CStoryProject project;
        Build(project, "PPPP");  // 20000 ms
        if (c.firstMusic > 0) {
            auto music = std::make_unique<CMusicClip>("/first.mp3");
            music->duration = c.firstMusic;
            project.AddMusic(std::move(music));
        }
        // The source refers to the case by reference, which holds because the project dies before
        // the loop moves on.
        project.SetMusicSource([&c] { return c.list; });
        // Only an empty list with music still too short gives 0; having no music or enough of it
        // counts as success.
        EXPECT_EQ(project.ExtendMusic(), c.result);
        const CTimelineTrack* music = project.GetTrack(CTimelineEngine::kMusicTrack);
        ASSERT_EQ(music->GetCount(), static_cast<int>(c.durations.size()));
        int at = 0;
        for (int i = 0; i < music->GetCount(); ++i) {
            EXPECT_EQ(project.GetTrackElement(CTimelineEngine::kMusicTrack, i)->duration,
                      c.durations[static_cast<std::size_t>(i)]);
            // Added pieces must follow each other without a gap or an overlap.
            EXPECT_EQ(project.GetTrackElement(CTimelineEngine::kMusicTrack, i)->start, at);
            at += c.durations[static_cast<std::size_t>(i)];
        }
    }
}

TEST(StoryProject, MoveClipsRefusals) {
    CStoryProject project;
    Build(project, "PPPP");
    const int one[] = {1};
    // The four refusals come first, on purpose on the same project: the order checked afterwards
    // would be wrong if one of them had moved a clip.
    EXPECT_EQ(project.MoveClips(1, one, 1, 3), -1);
    EXPECT_EQ(project.MoveClips(0, nullptr, 1, 3), -1);
    EXPECT_EQ(project.MoveClips(0, one, 0, 3), -1);
    EXPECT_EQ(project.MoveClips(0, one, 1, -1), -1);
    // The target counts positions before the move. Clip 1 goes in front of old clip 3 and, as its
    // own place closes up, ends at index 2, where the selection follows it.
    EXPECT_EQ(project.MoveClips(0, one, 1, 3), 1);
    EXPECT_EQ(MediaIds(project), (std::vector<int>{100, 102, 101, 103}));
    int start = -1;
    EXPECT_EQ(project.GetSelection(&start), 1);
    EXPECT_EQ(start, 2);
}

// The hook reports a pair: the index, and 1 for a clip or 2 for the transition leading into it.
// Both modes track the position, but only mode 1 posts it.
TEST(StoryProject, RenderHookPostsThePlayingElementOutsideRendering) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        CStoryProject project;
        Build(project, "TT");
        AddTransition(project, 1);
        std::vector<std::pair<std::intptr_t, std::intptr_t>> posted;
        project.SetNotifyPoster([&posted](unsigned message, std::intptr_t w, std::intptr_t l) {
            EXPECT_EQ(message, CStoryProject::kPreviewPositionMessage);
            posted.emplace_back(w, l);
        });
        project.SetPlayMode(mode);
        // Before anything has played there is no position, and null outputs are accepted.
        EXPECT_FALSE(project.GetPlayPosition(nullptr, nullptr));
        COutputPreset format{};
        format.width = 64;
        format.height = 48;
        format.frameRate = 25.0;
        format.audioRate = 44100;
        format.channels = 2;
        format.bits = 16;
        project.Open(0, &format, 0, -1, nullptr, nullptr);
        ASSERT_EQ(project.Start(0, 0, 1, 1), 1);
        // The player's thread renders.
        std::thread player([&project] {
            CImageBuffer image(64, 48, 32);
            // One frame of sound at 44100 Hz, two channels and 16 bits is 44100 / 25 * 4 = 7056
            // bytes, so the buffer has ample room.
            std::vector<BYTE> audio(60000);
            // Frames at the start, inside the transition and in the second card.
            for (int seekMs : {0, 4500, 7000}) {
                project.Seek(seekMs);
                for (int frame = 0; frame < 3; ++frame) {
                    int produced = 0, bytes = 0, time = 0, unchanged = 0, interval = 0;
                    project.RenderFrame(&image, &produced, audio.data(), static_cast<int>(audio.size()), &bytes,
                                        nullptr, &time, &unchanged, &interval);
                }
            }
        });
        // The vector of posts has no lock, so it may be read only once the player thread has
        // ended.
        player.join();
        // Lists the posted pairs for the failure message, cut to 400 characters.
        std::string seen;
        for (const auto& p : posted) seen += std::to_string(p.first) + "/" + std::to_string(p.second) + " ";
        SCOPED_TRACE(seen.substr(0, 400));
        int index = -1, what = -1;
        ASSERT_TRUE(project.GetPlayPosition(&index, &what));
        EXPECT_EQ(index, 1);
        EXPECT_EQ(what, 1);
        if (mode == 2) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_FALSE(posted.empty());
            EXPECT_EQ(posted.front(), (std::pair<std::intptr_t, std::intptr_t>{0, 1}));
            // The second entry comes from the frames rendered at 4500 ms: the transition into clip
            // 1.
            EXPECT_NE(std::find(posted.begin(), posted.end(), std::pair<std::intptr_t, std::intptr_t>{1, 2}),
                      posted.end());
        }
        project.Close();
        // The position outlives the playing itself, so it is reset here before the check that it
        // is gone.
        project.ResetPlayPosition();
        EXPECT_FALSE(project.GetPlayPosition(nullptr, nullptr));
    }
}

}  // namespace
