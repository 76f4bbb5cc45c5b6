// The project's deletions run as one batch in the engine; they must leave
// exactly what deleting the clips one at a time, last first, leaves. Mixed
// projects (pictures, videos, cards, fixed and short clips, transitions,
// effects, titles, music shorter than the show) are built twice from a seed,
// one edited by the project, the other by the one-at-a-time steps, and
// compared element by element.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/story_project.h"

namespace {

// Compares two ways of deleting from a story project. Each case builds two equal projects from a
// seed, gives both the same random selection, runs the batch call on one and single removals on
// the other, then turns both into text lines and compares these. The match rests on both sides
// drawing the same random numbers in the same order, so the builder and the selector take nothing
// but their arguments into account. The host answers from a set of missing ids that a test fills
// before asking for the removal.
class BatchStoryHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int) override { return {}; }
    bool CheckMediaFile(int mediaId) override { return missing.count(mediaId) == 0; }
    bool HasMediaPath(const std::string&) override { return true; }
    std::set<int> missing;
};

// The seed fixes what the project holds and the count its size; the tests derive further seeds
// from it for the selection and the missing files.
struct SBatchCase {
    unsigned seed;
    int clips;
};

// Builds the same project for the same seed; media ids are 1000 + index.
void BuildMixedProject(CStoryProject& project, unsigned seed, int clips) {
    // The standard fixes the output of mt19937 but not that of its distributions, so pick takes a
    // plain remainder, 0 to n - 1. A seed printed by a failure then gives the same project with
    // another standard library.
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // The 300 and 1200 are shorter than many of the transitions below, which run from 200 to 2100,
    // so clips too short for their transitions occur too.
    const int durations[] = {5000, 3000, 8000, 300, 1200};
    for (int i = 0; i < clips; ++i) {
        std::unique_ptr<CTimelineElement> clip;
        // 0 is a card, 1 a video, 2 and 3 a picture. A video here is a picture clip with its kind
        // overwritten, which is enough because no file is opened from these paths by the test
        // itself.
        const int kind = pick(4);
        if (kind == 0) {
            clip = std::make_unique<CTextClip>();
        } else {
            auto picture = std::make_unique<CPictureClip>("/no/such/" + std::to_string(i) + ".jpg");
            picture->m_mediaId = 1000 + i;
            clip = std::move(picture);
            if (kind == 1) clip->kind = kKindVideoClip;
        }
        clip->duration = durations[pick(5)];
        if (pick(10) == 0) clip->fixed = 1;
        // ASSERT_GE leaves with a plain return, which is why this helper returns void.
        ASSERT_GE(project.InsertClip(std::move(clip), i), 0);
    }
    // Runs one past the last clip, so that both ends of the show are tried as well as the joins.
    // The result is not checked: both projects get the same calls, so an insertion turned down in
    // one is turned down in the other.
    for (int i = 0; i <= clips; ++i) {
        if (pick(3) == 0) continue;
        auto fade = std::make_unique<CTransitionClip>(3);
        fade->duration = 200 + 100 * pick(20);
        project.InsertTransition(std::move(fade), i);
    }
    for (int i = 0; i < clips; ++i) {
        if (pick(4) == 0) project.SetClipTitle(i, std::make_unique<CClipTitle>(5));
        if (pick(4) == 0) project.SetClipEffect(i, 2);
    }
    auto music = std::make_unique<CMusicClip>("/first.mp3");
    music->start = 0;
    music->duration = 7000;
    project.AddMusic(std::move(music));
    // Gives ExtendMusic material beyond the first 7000. The two entries differ in length, so a
    // different choice or order shows in the starts and durations that Describe prints.
    project.SetMusicSource([] { return std::vector<SStoryMusicEntry>{{"/a.mp3", 9000}, {"/b.mp3", 4000}}; });
}

// Marks a selection range with random flags on its clips and transitions;
// the same for the same seed.
void SelectMixed(CStoryProject& project, unsigned seed, int first, int last) {
    // Moves the selection to another random sequence than the build: seed 1 selects with 8.
    std::mt19937 random(seed * 7 + 1);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Selects every clip of the range first. About one in four then loses its clip flag but may
    // still get flags for its attachments, so a clip that stays can lose a title, an effect or a
    // transition.
    project.SetSelection(first, last, 1, CStoryProject::kSelectClip);
    for (int i = first; i <= last; ++i) {
        if (pick(4) == 0) project.SetSelectionFlags(i, 0, CStoryProject::kSelectClip);
        if (pick(3) == 0) project.SetSelectionFlags(i, 1, CStoryProject::kSelectInTransition);
        if (pick(3) == 0) project.SetSelectionFlags(i, 1, CStoryProject::kSelectOutTransition);
        if (pick(3) == 0) project.SetSelectionFlags(i, 1, CStoryProject::kSelectTitle);
        if (pick(3) == 0) project.SetSelectionFlags(i, 1, CStoryProject::kSelectEffect);
    }
}

// One line per element, naming the clips a transition joins by index.
std::vector<std::string> Describe(CStoryProject& project) {
    std::vector<std::string> lines;
    const CTimelineTrack* main = project.GetTrack(CTimelineEngine::kMainTrack);
    for (int i = 0; i < main->GetCount(); ++i) {
        CTimelineElement* clip = main->GetAt(i);
        const CStoryStripState& state = project.GetStripState(clip);
        // The plus or minus tells whether the effect or title object exists, next to its state
        // number, so a state left behind without its object shows as a difference.
        lines.push_back("clip " + std::to_string(i) + ": kind " + std::to_string(clip->kind) + " media " +
                        std::to_string(clip->GetMediaId()) + " at " + std::to_string(clip->start) + " for " +
                        std::to_string(clip->duration) + " fixed " + std::to_string(clip->fixed) + " in " +
                        std::to_string(clip->inTransition) + " out " + std::to_string(clip->outTransition) +
                        " effect " + std::to_string(clip->effectState) + (clip->GetEffect() ? "+" : "-") +
                        " title " + std::to_string(clip->titleState) + (clip->GetTitle() ? "+" : "-") +
                        " selected " + std::to_string(state.clipSelected) + std::to_string(state.titleSelected) +
                        std::to_string(state.effectSelected));
    }
    const CTimelineTrack* transitions = project.GetTrack(CTimelineEngine::kTransitionTrack);
    for (int t = 0; t < transitions->GetCount(); ++t) {
        CTransitionElement* transition = project.GetTransition(t);
        // Clips are named by index because the two projects hold different objects, whose pointers
        // could never match.
        lines.push_back("transition " + std::to_string(t) + ": at " + std::to_string(transition->start) + " for " +
                        std::to_string(transition->duration) + " from " +
                        std::to_string(main->IndexOf(transition->prevClip)) + " to " +
                        std::to_string(main->IndexOf(transition->nextClip)) + " selected " +
                        std::to_string(project.GetStripState(transition).transitionSelected));
    }
    const CTimelineTrack* music = project.GetTrack(CTimelineEngine::kMusicTrack);
    for (int m = 0; m < music->GetCount(); ++m) {
        lines.push_back("music " + std::to_string(m) + ": at " + std::to_string(music->GetAt(m)->start) + " for " +
                        std::to_string(music->GetAt(m)->duration));
    }
    // The totals are compared too, so counters that drift from the tracks are caught, as is a
    // different changed flag.
    lines.push_back("length " + std::to_string(project.GetTotalLength()) + " effects " +
                    std::to_string(project.GetEffectCount()) + " titles " + std::to_string(project.GetTitleCount()) +
                    " videos " + std::to_string(project.GetVideoClipCount()) + " changed " +
                    std::to_string(project.IsChanged()));
    return lines;
}

void ExpectSameElements(CStoryProject& batch, CStoryProject& single, unsigned seed) {
    const std::vector<std::string> a = Describe(batch);
    const std::vector<std::string> b = Describe(single);
    // Compares the lines both sides have before the sizes, so a failure shows the first element
    // that differs and not just two counts.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) EXPECT_EQ(a[i], b[i]) << "seed " << seed;
    EXPECT_EQ(a.size(), b.size()) << "seed " << seed;
}

// The selected transitions, title and effect of a clip, removed one at a
// time as the project did before its deletions were batched.
void RemoveSelectedOneByOne(CStoryProject& project, int index) {
    CTimelineElement* clip = project.GetClip(index);
    // Both indexes are read before any removal, since taking out the first transition renumbers
    // those after it.
    const int in = clip->inTransition;
    const int out = clip->outTransition;
    auto selected = [&](int t) {
        CTransitionElement* transition = project.GetTransition(t);
        return transition != nullptr && project.GetStripState(transition).transitionSelected != 0;
    };
    bool inRemoved = false;
    if (in >= 0 && selected(in)) inRemoved = project.RemoveTransition(in, true) > 0;
    // With in 2 and out 3, removing 2 moves the other down to 2. An out of -1 becomes 0 here, but
    // the out >= 0 test below keeps it from being used.
    const int outIndex = inRemoved ? std::max(out - 1, 0) : out;
    if (out >= 0 && selected(outIndex)) project.RemoveTransition(outIndex, true);
    // A reference, so the flags cleared below change the project's own state, which Describe
    // prints for the clips that stay.
    CStoryStripState& state = project.GetStripState(clip);
    if (state.titleSelected != 0 && clip->GetTitle() != nullptr) {
        project.RemoveClipTitle(index);
        state.titleSelected = 0;
    }
    if (state.effectSelected != 0 && clip->GetEffect() != nullptr) {
        project.RemoveClipEffect(index);
        state.effectSelected = 0;
    }
}

// Sizes from one to 80 clips; the smallest ones make the head, the middle and the end of a show
// the same clip.
const SBatchCase kBatchCases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 6}, {5, 12}, {6, 25}, {7, 40}, {8, 40}, {9, 60},
                                  {10, 60}, {11, 80}, {12, 9}, {13, 17}, {14, 33}, {15, 50}, {16, 70}};

TEST(StoryProjectBatch, DeleteSelectionMatchesOneClipAtATime) {
    for (const SBatchCase& c : kBatchCases) {
        for (int shape = 0; shape < 3; ++shape) {
            // The whole show, its head, or a stretch inside it.
            const int first = shape == 0 ? 0 : shape == 1 ? 0 : c.clips / 3;
            // With 12 clips the three ranges are 0 to 11, 0 to 6 and 4 to 10. With one clip the
            // last would give -1 for its end, and max brings it back to 0, so the range is never
            // reversed.
            const int last = shape == 0 ? c.clips - 1 : shape == 1 ? c.clips / 2 : std::max(first, c.clips - 2);
            CStoryProject batch;
            CStoryProject single;
            BuildMixedProject(batch, c.seed, c.clips);
            BuildMixedProject(single, c.seed, c.clips);
            SelectMixed(batch, c.seed + 100 * shape, first, last);
            SelectMixed(single, c.seed + 100 * shape, first, last);
            // Clears what building and selecting may have marked, so the changed flag compared at
            // the end tells of the deletion alone.
            batch.ClearChanged();
            single.ClearChanged();
            ASSERT_EQ(batch.DeleteSelection(), 1);
            single.ReleaseTrackFrames();
            // Backwards, so that removing clip i leaves the indexes still to be visited as they
            // were.
            for (int i = last; i >= first; --i) {
                RemoveSelectedOneByOne(single, i);
                // Checked after the attachments are gone. A clip without its flag stays in the
                // show and has lost only what was selected on it.
                if (single.GetStripState(single.GetClip(i)).clipSelected != 0) {
                    ASSERT_GT(single.RemoveElement(CTimelineEngine::kMainTrack, i, true), 0);
                }
            }
            single.UpdateLength();
            // An end time of 0 means that no show is left, and the project is then cleared as a
            // whole. This comes before ExtendMusic, so music is extended for the final state and
            // not for clips already gone.
            if (single.GetTrack(CTimelineEngine::kMainTrack)->GetEndTime() == 0) single.Clear();
            single.ExtendMusic();
            ExpectSameElements(batch, single, c.seed + 100 * shape);
        }
    }
}

TEST(StoryProjectBatch, RemoveMissingClipsMatchesDeleteClipOneAtATime) {
    for (const SBatchCase& c : kBatchCases) {
        for (int share = 1; share <= 3; ++share) {
            // A third, two thirds or every clip missing, by the seed.
            BatchStoryHost host;
            std::mt19937 random(c.seed * 31 + static_cast<unsigned>(share));
            // The remainder is 0, 1 or 2, so a share of 1 takes only the 0 and a share of 3 takes
            // all. The ids follow the 1000 + index rule of the builder; where the clip is a card,
            // the id belongs to no clip.
            for (int i = 0; i < c.clips; ++i)
                if (static_cast<int>(random() % 3) < share) host.missing.insert(1000 + i);
            CStoryProject batch;
            CStoryProject single;
            BuildMixedProject(batch, c.seed, c.clips);
            BuildMixedProject(single, c.seed, c.clips);
            // The hosts are set after building but before the removal, which needs them to learn
            // which files are missing.
            batch.SetMediaHost(&host);
            single.SetMediaHost(&host);
            // Some clips carry selected attachments, which go with them.
            SelectMixed(batch, c.seed, 0, c.clips - 1);
            SelectMixed(single, c.seed, 0, c.clips - 1);
            std::vector<std::int32_t> remaining;
            ASSERT_TRUE(batch.RemoveMissingClips(&remaining));
            std::vector<int> gone;
            for (int i = 0; i < single.GetClipCount(); ++i)
                if (!single.IsClipAvailable(i)) gone.push_back(i);
            // The indexes were collected on the whole show, so they are used from the back: with 1
            // and 4 gone, deleting 1 first would move the other to 3.
            for (auto it = gone.rbegin(); it != gone.rend(); ++it) single.DeleteClip(*it);
            std::vector<std::int32_t> expected;
            for (int i = 0; i < single.GetClipCount(); ++i) {
                const CTimelineElement* clip = single.GetClip(i);
                // The list of remaining ids covers video and media clips in show order; other
                // kinds are left out of it.
                if (clip->kind == kKindVideoClip || clip->kind == kKindMediaClip)
                    expected.push_back(single.GetClip(i)->GetMediaId());
            }
            EXPECT_EQ(remaining, expected) << "seed " << c.seed;
            ExpectSameElements(batch, single, c.seed);
        }
    }
}

}  // namespace
