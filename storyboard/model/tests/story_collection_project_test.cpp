// The storyboard project behind the collection: clips made for pictures and
// videos the collection adds, the main-track edits, and the clip dialogs'
// questions, over the real engine and video files made by ffmpeg.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/collection/collection_item.h"
#include "browser/collection/collection_list.h"
#include "components/media/tests/media_test_files.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_collection_project.h"
#include "testing/test_support.h"

namespace {

// Stands in for the media library. Ids put into missing count as files that are gone, and a test
// may change the set between calls. The project is given a pointer to the host, so tests declare
// the host before the project to have it destroyed later.
class CollectionStoryHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int mediaId) override { return "media " + std::to_string(mediaId); }
    bool CheckMediaFile(int mediaId) override { return missing.count(mediaId) == 0; }
    bool HasMediaPath(const std::string&) override { return true; }
    std::set<int> missing;
};

// Reports the DVD video task, the project type under which the collection test below expects added
// videos to get clips.
class DvdTaskContext : public ICollectionTaskContext {
 public:
    int GetProjectType() const override { return kTaskDvdVideo; }
};

// Three seconds of MPEG-1 video, 176x144 at 25 frames a second, with MP2 sound. The tests check
// these numbers, so a change here has to be carried over to them.
std::string StoryTestVideo() {
    return corvala::testing::MakeTestMedia(
        "story_clip.mpg", "-f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=sample_rate=44100 -t 3 "
                          "-c:v mpeg1video -c:a mp2 -b:a 128k -f mpeg");
}

// Lists the element kinds in track order. In the tests below a picture shows as 2 and a video as
// 1.
std::vector<int> StoryKinds(const IStoryProject& project) {
    std::vector<int> kinds;
    for (int i = 0; i < project.GetClipCount(); ++i) kinds.push_back(project.GetElementKind(i));
    return kinds;
}

std::vector<int> StoryMediaIds(CStoryProject& project) {
    std::vector<int> ids;
    for (int i = 0; i < project.GetClipCount(); ++i) ids.push_back(project.GetClip(i)->GetMediaId());
    return ids;
}

}  // namespace

TEST(StoryCollectionProject, PicturesAndVideosBecomeClips) {
    const std::string video = StoryTestVideo();
    ASSERT_FALSE(video.empty());
    CStoryCollectionProject story;
    // The interval of 40 ms is one frame at 25 frames a second.
    EXPECT_EQ(story.GetFrameInterval(), 40);

    StoryVideoInfo info;
    ASSERT_TRUE(story.ProbeVideo(video, 7, &info));
    EXPECT_NEAR(static_cast<double>(info.durationMs), 3000.0, 100.0);
    EXPECT_NEAR(info.frameRate, 25.0, 0.01);
    const std::string text = (corvala::testing::MakeTempDir("story_probe") / "notes.mpg").string();
    // The name ends in .mpg but the content is plain text, so the probe has to judge the content.
    std::ofstream(text) << "not a video";
    EXPECT_FALSE(story.ProbeVideo(text, 8, &info));
    EXPECT_FALSE(story.ProbeVideo("/no/such/file.mpg", 8, &info));

    // The four inserts build the track step by step: 3, then 3 4, then 3 7 4 with the video at
    // index 1, and last 5 3 7 4. The picture paths name no real files, since inserting a picture
    // does not need one.
    story.InsertPictureClip(0, "/m/a.jpg", 3, 5000);
    // An index past the end appends, a negative one inserts first.
    story.InsertPictureClip(9, "/m/b.jpg", 4, 4000);
    story.InsertVideoClip(1, video, 7, info.durationMs);
    story.InsertPictureClip(-2, "/m/c.jpg", 5, 3000);
    EXPECT_EQ(StoryKinds(story), (std::vector<int>{2, 2, 1, 2}));
    EXPECT_EQ(StoryMediaIds(story.GetProject()), (std::vector<int>{5, 3, 7, 4}));
    EXPECT_EQ(story.GetElementKind(-1), -1);
    EXPECT_EQ(story.GetElementKind(4), -1);

    StoryElementTiming timing;
    ASSERT_TRUE(story.GetElementTiming(2, &timing));
    // The video starts after the two pictures before it, 3000 + 5000 ms.
    EXPECT_EQ(timing.startMs, 8000u);
    EXPECT_EQ(timing.durationMs, static_cast<std::uint32_t>(info.durationMs));
    EXPECT_FALSE(story.GetElementTiming(4, &timing));

    StoryVideoClipInfo videoInfo;
    ASSERT_TRUE(story.GetVideoClipInfo(2, &videoInfo));
    EXPECT_EQ(videoInfo.path, video);
    EXPECT_EQ(videoInfo.width, 176);
    EXPECT_EQ(videoInfo.height, 144);
    EXPECT_EQ(videoInfo.typeCode, 256);
    EXPECT_GT(videoInfo.sizeBytes, 0);
    EXPECT_EQ(videoInfo.sourceLengthMs, static_cast<std::uint32_t>(info.durationMs));
    EXPECT_FALSE(videoInfo.isScene);
    // The video and picture questions each refuse a clip of the other kind, so a false result does
    // not mean that the index is out of range.
    EXPECT_FALSE(story.GetVideoClipInfo(0, &videoInfo));
    StoryPictureClipInfo pictureInfo;
    ASSERT_TRUE(story.GetPictureClipInfo(1, &pictureInfo));
    EXPECT_EQ(pictureInfo.path, "/m/a.jpg");
    EXPECT_EQ(pictureInfo.imageType, 1);
    EXPECT_FALSE(story.GetPictureClipInfo(2, &pictureInfo));

    // A trim of the video: in point and length kept, the file's length known.
    ASSERT_TRUE(story.TrimClip(2, 500, 2500));
    StoryClipTrim trim;
    ASSERT_TRUE(story.GetClipTrim(2, &trim));
    EXPECT_EQ(trim.inPointMs, 500u);
    // TrimClip takes the start and the end in the source, while the trim that is read back holds
    // start and length: 2500 - 500 = 2000. The source length stays that of the whole file.
    EXPECT_EQ(trim.lengthMs, 2000u);
    EXPECT_EQ(trim.sourceLengthMs, static_cast<std::uint32_t>(info.durationMs));
    EXPECT_FALSE(story.GetClipTrim(1, &trim));
    // An end before the start is refused, as is an index with no clip.
    EXPECT_FALSE(story.TrimClip(2, 2500, 500));
    EXPECT_FALSE(story.TrimClip(9, 0, 1000));
}

TEST(StoryCollectionProject, AVideoAddedInTheDvdTaskGetsAClip) {
    const std::string video = StoryTestVideo();
    ASSERT_FALSE(video.empty());
    DvdTaskContext context;
    CProjectSettings settings((corvala::testing::MakeTempDir("story_settings") / kProjectSettingsFile).string());
    settings.Load();
    CStoryCollectionProject story;
    CCollectionList list(&context, &settings);
    // Connected before the first Append, because it is Append that makes the story clips.
    list.SetStoryProject(&story);
    CCollectionItem picture;
    picture.SetPath("/m/a.jpg");
    picture.libraryId = 2;
    picture.kind = kCollectionKindPicture;
    CCollectionItem clip;
    clip.SetPath(video);
    clip.libraryId = 9;
    clip.kind = kCollectionKindVideo;
    // Copied from the good video and changed only in path and id, so the missing file is the one
    // reason for a different outcome.
    CCollectionItem broken = clip;
    broken.SetPath("/no/such/video.mpg");
    broken.libraryId = 10;
    list.Append(picture, true);
    list.Append(clip, true);
    list.Append(broken, true);
    // The item whose video cannot be opened gets no clip but stays in the collection, as its id 10
    // below shows.
    EXPECT_EQ(StoryKinds(story), (std::vector<int>{2, 1}));
    EXPECT_EQ(StoryMediaIds(story.GetProject()), (std::vector<int>{2, 9}));
    StoryElementTiming timing;
    ASSERT_TRUE(story.GetElementTiming(0, &timing));
    // A picture has no length of its own, so its clip takes the picture duration from the
    // settings.
    EXPECT_EQ(timing.durationMs, static_cast<std::uint32_t>(settings.GetImageDuration()));
    // The first number is the count, 3, and the ids follow it.
    EXPECT_EQ(list.GetLibraryIds(), (std::vector<std::int32_t>{3, 2, 9, 10}));
}

TEST(StoryCollectionProject, EditsAndMissingClips) {
    CollectionStoryHost host;
    CStoryCollectionProject story;
    story.GetProject().SetMediaHost(&host);
    for (int i = 0; i < 5; ++i) story.InsertPictureClip(i, "/m/" + std::to_string(i) + ".jpg", 10 + i, 5000);
    // The target is counted in the order before the move. From 10 11 12 13 14, the first two go in
    // front of old index 4, which holds 14, and keep their own order.
    story.MoveClips({0, 1}, 4);
    EXPECT_EQ(StoryMediaIds(story.GetProject()), (std::vector<int>{12, 13, 10, 11, 14}));
    story.MoveClips({}, 0);
    story.DeleteClip(4);
    // Indexes outside the track are ignored, so only the delete of index 4 has an effect.
    story.DeleteClip(-1);
    story.DeleteClip(9);
    EXPECT_EQ(StoryMediaIds(story.GetProject()), (std::vector<int>{12, 13, 10, 11}));
    host.missing = {13, 11};
    // The returned ids are those of the clips that remain, in track order, not those removed.
    EXPECT_EQ(story.RemoveMissingClips(), (std::vector<std::int32_t>{12, 10}));
    EXPECT_EQ(StoryMediaIds(story.GetProject()), (std::vector<int>{12, 10}));
    story.DeleteClip(0);
    story.DeleteClip(0);
    EXPECT_EQ(story.GetClipCount(), 0);
    EXPECT_EQ(story.GetProject().GetTotalLength(), 0);
    EXPECT_TRUE(story.RemoveMissingClips().empty());
    story.InsertPictureClip(0, "/m/x.jpg", 1, 5000);
    story.Clear();
    EXPECT_EQ(story.GetClipCount(), 0);
}

// A picture and a card with one transition between them, so each has one neighbour and one outer
// edge. The missing transitions at the outer edges and the unknown indexes must all be told apart
// from transition 0.
TEST(StoryCollectionProject, ClipDialogQuestions) {
    CollectionStoryHost host;
    CStoryCollectionProject story;
    CStoryProject& project = story.GetProject();
    project.SetMediaHost(&host);
    story.InsertPictureClip(0, "/m/a.jpg", 4, 5000);
    auto card = std::make_unique<CTextClip>();
    card->duration = 4000;
    ASSERT_GE(project.InsertClip(std::move(card), 1), 0);
    auto fade = std::make_unique<CTransitionClip>(3);
    fade->duration = 1000;
    // The 1 is the clip position it goes in front of; among the transitions it gets index 0, which
    // the questions below use.
    ASSERT_GE(project.InsertTransition(std::move(fade), 1), 0);

    EXPECT_EQ(story.GetClipName(0), "media 4");
    // A card has no media to ask the host about, so it gets a fixed name.
    EXPECT_EQ(story.GetClipName(1), "Title Clip");
    EXPECT_EQ(story.GetClipName(2), "");
    EXPECT_EQ(story.GetOutTransition(0), 0);
    EXPECT_EQ(story.GetInTransition(1), 0);
    EXPECT_EQ(story.GetInTransition(0), -1);
    EXPECT_EQ(story.GetOutTransition(5), -1);
    int type = -1;
    StoryElementTiming timing;
    ASSERT_TRUE(story.GetTransitionInfo(0, &type, &timing));
    EXPECT_EQ(type, 3);
    // The transition overlaps the end of the first clip: 5000 - 1000 = 4000.
    EXPECT_EQ(timing.startMs, 4000u);
    EXPECT_EQ(timing.durationMs, 1000u);
    EXPECT_FALSE(story.GetTransitionInfo(1, &type, &timing));
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    ASSERT_TRUE(story.GetTransitionLimits(0, &low, &high));
    EXPECT_EQ(low, story.GetMinTransitionLength());
    EXPECT_GE(high, 1000u);
    EXPECT_FALSE(story.GetTransitionLimits(3, &low, &high));
    story.SetTransitionDuration(0, 1500);
    ASSERT_TRUE(story.GetTransitionInfo(0, &type, &timing));
    EXPECT_EQ(timing.durationMs, 1500u);
    // A clip may not become shorter than its transition, so the lower limit follows the new length
    // of 1500.
    EXPECT_GE(story.GetMinClipDuration(0), 1500u);

    // Before an effect or a title is set both questions give -1, the same answer as for an index
    // with no clip.
    EXPECT_EQ(story.GetElementTitleStyle(0), -1);
    EXPECT_EQ(story.GetElementEffect(0), -1);
    ASSERT_GE(project.SetClipEffect(0, 6), 0);
    ASSERT_GE(project.SetClipTitle(1, std::make_unique<CClipTitle>(12)), 0);
    EXPECT_EQ(story.GetElementEffect(0), 6);
    EXPECT_EQ(story.GetElementTitleStyle(1), 12);
    EXPECT_EQ(story.GetElementTitleStyle(7), -1);

    story.SetModified(false);
    EXPECT_FALSE(project.IsChanged());
    story.SetModified(true);
    EXPECT_TRUE(project.IsChanged());
}

// Saves a trimmed video clip, loads it into a second project and saves it again. Equal bytes show
// that nothing the format stores was lost or changed on the way through.
TEST(StoryCollectionProject, AVideoClipGoesThroughTheProjectFile) {
    const std::string video = StoryTestVideo();
    ASSERT_FALSE(video.empty());
    const auto folder = corvala::testing::MakeTempDir("story_video_file");
    CollectionStoryHost host;
    CStoryCollectionProject first;
    first.GetProject().SetMediaHost(&host);
    first.InsertVideoClip(0, video, 21, 3000);
    // The in point is not 0, so a loader that dropped it would be caught; the length is 2400 - 400
    // = 2000.
    ASSERT_TRUE(first.TrimClip(0, 400, 2400));
    const std::string path = (folder / "video.mws").string();
    const std::string again = (folder / "again.mws").string();
    ASSERT_EQ(first.GetProject().SaveProjectFile(path), 1);

    CStoryCollectionProject second;
    second.GetProject().SetMediaHost(&host);
    ASSERT_EQ(second.GetProject().LoadProjectFile(path), 1);
    EXPECT_EQ(StoryKinds(second), (std::vector<int>{1}));
    EXPECT_EQ(StoryMediaIds(second.GetProject()), (std::vector<int>{21}));
    StoryClipTrim trim;
    ASSERT_TRUE(second.GetClipTrim(0, &trim));
    EXPECT_EQ(trim.inPointMs, 400u);
    EXPECT_EQ(trim.lengthMs, 2000u);
    ASSERT_EQ(second.GetProject().SaveProjectFile(again), 1);
    // Compares the whole files, which also covers values that the checks above do not read one by
    // one.
    EXPECT_EQ(corvala::testing::ReadFileBytes(path), corvala::testing::ReadFileBytes(again));
}
