// The project through its file: what a save writes for the engine's
// elements, save -> load -> save identity, clips whose media are gone, the
// transitions placed by the clips they name, the music list the load
// rebuilds, and files that change nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "imaging/settings/ini_settings.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/still_element.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/music_list.h"
#include "storyboard/model/story_project.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// CheckMediaFile passes every id here, so a clip is skipped on loading only because its file is
// gone from disk or because a test has put its path into unknown.
class IoStoryHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int) override { return {}; }
    bool CheckMediaFile(int) override { return true; }
    bool HasMediaPath(const std::string& path) override { return unknown.count(path) == 0; }
    std::set<std::string> unknown;
};

// Keeps the paths in the order they were reported, so a test can check both that a successful save
// or load is reported and that a failed one is not.
class RecordingRecent : public IRecentProjects {
 public:
    void Add(const std::string& path) override { added.push_back(path); }
    std::vector<std::string> added;
};

// Gives each test a fresh temporary folder and a wired project. Further projects made in a test go
// through Wire too, and so share the folder, the host, the recent list and the music list file.
class StoryProjectIoTest : public ::testing::Test {
 protected:
    void SetUp() override {
        folder_ = corvala::testing::MakeTempDir("storyio");
        Wire(project_);
    }
    // All wired projects point at one music list file. A load through one of them rewrites the
    // list that another would read before its next save, so the order of loads and saves in a test
    // matters.
    void Wire(CStoryProject& project) {
        project.SetMediaHost(&host_);
        project.SetRecentProjects(&recent_);
        project.SetMusicListFile(AudioAlbumPath(folder_.string()));
        // Every music file measures 99000 ms at 48000 here, whatever its path. The number differs
        // from the durations the tests write, so a measured entry can be told from a stored one.
        project.SetMusicProbe([](const std::string&, int* duration, int* rate) {
            *duration = 99000;
            *rate = 48000;
            return true;
        });
        // The editor's part: the music track rebuilt from the music list
        // before every save.
        project.SetBeforeSave([this, &project] {
            // Without emptying the track first, each further save would add the whole list behind
            // the music already there.
            project.ClearTrack(CTimelineEngine::kMusicTrack);
            // The running start lays the entries end to end: durations 3000 and 4000 give starts 0
            // and 3000.
            int at = 0;
            for (const SAudioAlbumEntry& entry : ReadAudioAlbumEntries(AudioAlbumPath(folder_.string()))) {
                auto music = std::make_unique<CMusicClip>(entry.path);
                music->start = at;
                music->duration = entry.duration;
                at += entry.duration;
                project.AddMusic(std::move(music));
            }
            // A load raises this flag; once the track matches the list again it has to be lowered.
            project.SetMusicListChanged(false);
        });
    }
    // WriteTempFile wants a path relative to the test root, while the clips need the full one, so
    // the path is converted for writing and returned whole. The content is no real picture or
    // sound; the tests need only that the file exists.
    std::string File(const std::string& name) {
        const fs::path path = folder_ / name;
        corvala::testing::WriteTempFile(fs::relative(path, corvala::testing::TestRoot()).string(), "data");
        return path.string();
    }
    // Appends at the end, so call order is clip order. A failed ASSERT leaves only this helper,
    // not the test that called it.
    void AddPicture(CStoryProject& project, const std::string& name, int id, int duration = 5000) {
        auto picture = std::make_unique<CPictureClip>(File(name));
        picture->m_mediaId = id;
        picture->duration = duration;
        ASSERT_GE(project.InsertClip(std::move(picture), project.GetClipCount()), 0);
    }
    // The title goes on after the card is inserted, because SetClipTitle finds its clip by index;
    // the new card is the last one.
    void AddCard(CStoryProject& project, int style, std::vector<std::string> lines) {
        auto card = std::make_unique<CTextClip>();
        card->duration = 4000;
        ASSERT_GE(project.InsertClip(std::move(card), project.GetClipCount()), 0);
        auto title = std::make_unique<CClipTitle>(style);
        // The fraction is there to be lost: after a save and a load the title reports 30.0.
        title->SetFontSize(30.7f);
        title->SetFontFamily("DejaVu Sans");
        title->SetTextColor(0x00123456);
        for (std::size_t i = 0; i < lines.size(); ++i) title->SetTextLine(lines[i].c_str(), static_cast<int>(i));
        ASSERT_EQ(project.SetClipTitle(project.GetClipCount() - 1, std::move(title)), 1);
    }
    // beforeClip is the index of the clip on the right of the cut, so 1 joins clips 0 and 1.
    void AddFade(CStoryProject& project, int beforeClip, int type) {
        auto fade = std::make_unique<CTransitionClip>(type);
        fade->duration = 1000;
        ASSERT_GE(project.InsertTransition(std::move(fade), beforeClip), 0);
    }
    std::string Path(const std::string& name) { return (folder_ / name).string(); }

    // The project keeps pointers to the host and the recent list. Members are destroyed in reverse
    // order, so project_ must stay declared after both of them.
    fs::path folder_;
    IoStoryHost host_;
    RecordingRecent recent_;
    CStoryProject project_;
};

// Pins the file layout by size: 512 bytes without clips, and 1092 - 512 = 580 more for one
// picture. A change to any written record of these two files shows up here first.
TEST_F(StoryProjectIoTest, GoldenSizes) {
    ASSERT_EQ(project_.SaveProjectFile(Path("empty.mws")), 1);
    EXPECT_EQ(fs::file_size(Path("empty.mws")), 512u);
    AddPicture(project_, "a.jpg", 7);
    ASSERT_EQ(project_.SaveProjectFile(Path("one.mws")), 1);
    EXPECT_EQ(fs::file_size(Path("one.mws")), 1092u);
    EXPECT_EQ(recent_.added, (std::vector<std::string>{Path("empty.mws"), Path("one.mws")}));
}

TEST_F(StoryProjectIoTest, SaveLoadSaveIsByteIdentical) {
    AddPicture(project_, "a.jpg", 7);
    AddCard(project_, 5, {"Hello"});
    AddPicture(project_, "b.jpg", 8);
    AddCard(project_, 30, {"one", "two", "three"});
    // Five lines go in, but the loaded title of style 20 is expected to hold two.
    AddCard(project_, 20, {"1", "2", "3", "4", "5"});
    AddFade(project_, 1, 4);
    AddFade(project_, 3, 9);
    ASSERT_GT(project_.SetClipEffect(2, 6), 0);
    project_.GetClip(0)->attribute = 12;
    project_.GetClip(0)->volume = 70;
    const std::string a = File("a.mp3");
    const std::string b = File("b.mp3");
    const int d1 = 3000, d2 = 4000, rate = 44100;
    // The music goes into the list file and not onto the track, since the hook run before the save
    // rebuilds the track from that file.
    AppendToAudioAlbumFile(AudioAlbumPath(folder_.string()), a, &d1, &rate);
    AppendToAudioAlbumFile(AudioAlbumPath(folder_.string()), b, &d2, &rate);
    ASSERT_EQ(project_.SaveProjectFile(Path("first.mws")), 1);
    EXPECT_FALSE(project_.IsChanged());

    CStoryProject loaded;
    Wire(loaded);
    std::string error;
    ASSERT_EQ(loaded.LoadProjectFile(Path("first.mws"), &error), 1) << error;
    // Loading has rewritten the list file, and the flag stays up until the hook of the next save
    // lowers it.
    EXPECT_TRUE(loaded.IsMusicListChanged());
    ASSERT_EQ(loaded.GetClipCount(), 5);
    auto* title = dynamic_cast<CClipTitle*>(loaded.GetClip(1)->GetTitle());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetFontSize(), 30.0f);
    EXPECT_STREQ(title->GetTextLine(0), "Hello");
    auto* two = dynamic_cast<CClipTitle*>(loaded.GetClip(4)->GetTitle());
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetRenderer()->GetLineCount(), 2);
    EXPECT_EQ(loaded.GetClip(0)->attribute, 12);
    EXPECT_EQ(loaded.GetClip(0)->volume, 70);
    ASSERT_EQ(loaded.SaveProjectFile(Path("second.mws")), 1);
    // The last music entry takes the file's own measure on loading.
    const auto entries = ReadAudioAlbumEntries(AudioAlbumPath(folder_.string()));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].duration, 3000);
    EXPECT_EQ(entries[1].duration, 99000);
    // Apart from that measure, the second file is the first.
    auto first = corvala::testing::ReadFileBytes(Path("first.mws"));
    auto second = corvala::testing::ReadFileBytes(Path("second.mws"));
    ASSERT_EQ(first.size(), second.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < first.size(); ++i) differing += first[i] != second[i] ? 1 : 0;
    // Only the last music duration may differ, 4000 against 99000, and four bytes is the width of
    // one 32-bit value.
    EXPECT_LE(differing, 4u);
    // From here on the measured duration is already in the file. Loading measures 99000 again, so
    // the third and fourth files must match to the byte.
    ASSERT_EQ(loaded.SaveProjectFile(Path("third.mws")), 1);
    CStoryProject again;
    Wire(again);
    ASSERT_EQ(again.LoadProjectFile(Path("third.mws")), 1);
    ASSERT_EQ(again.SaveProjectFile(Path("fourth.mws")), 1);
    EXPECT_EQ(corvala::testing::ReadFileBytes(Path("third.mws")), corvala::testing::ReadFileBytes(Path("fourth.mws")));
}

// The track holds a, b, a, yet the list rebuilt by the load names each file once, in order of
// first appearance.
TEST_F(StoryProjectIoTest, RepeatedMusicBecomesOneEntryEach) {
    AddPicture(project_, "a.jpg", 7, 20000);
    const std::string a = File("a.mp3");
    const std::string b = File("b.mp3");
    int at = 0;
    for (const std::string& path : {a, b, a}) {
        auto music = std::make_unique<CMusicClip>(path);
        music->start = at;
        music->duration = 5000;
        at += 5000;
        project_.AddMusic(std::move(music));
    }
    // The hook would clear the track and refill it from the list file, which has no entries yet,
    // and the three pieces would never reach the save.
    project_.SetBeforeSave(nullptr);
    ASSERT_EQ(project_.SaveProjectFile(Path("music.mws")), 1);
    CStoryProject loaded;
    Wire(loaded);
    ASSERT_EQ(loaded.LoadProjectFile(Path("music.mws")), 1);
    const auto entries = ReadAudioAlbumEntries(AudioAlbumPath(folder_.string()));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, a);
    EXPECT_EQ(entries[1].path, b);
}

// The three fades have different types, so the type alone tells which one survived.
TEST_F(StoryProjectIoTest, SkippedClipsDropTheirTransitions) {
    AddPicture(project_, "a.jpg", 1);
    AddPicture(project_, "b.jpg", 2);
    AddPicture(project_, "c.jpg", 3);
    AddPicture(project_, "d.jpg", 4);
    AddFade(project_, 1, 4);   // a|b
    AddFade(project_, 2, 5);   // b|c
    AddFade(project_, 3, 6);   // c|d
    ASSERT_EQ(project_.SaveProjectFile(Path("four.mws")), 1);
    // The file goes after the save, so the project still names b. Both a|b and b|c lose a side,
    // while c|d must follow its clips from indices 2 and 3 to 1 and 2.
    fs::remove(Path("b.jpg"));
    CStoryProject loaded;
    Wire(loaded);
    ASSERT_EQ(loaded.LoadProjectFile(Path("four.mws")), 1);
    ASSERT_EQ(loaded.GetClipCount(), 3);
    EXPECT_EQ(loaded.GetClip(0)->GetMediaId(), 1);
    EXPECT_EQ(loaded.GetClip(1)->GetMediaId(), 3);
    EXPECT_EQ(loaded.GetClip(2)->GetMediaId(), 4);
    // Only c|d is left, between the clips it was saved with.
    ASSERT_EQ(loaded.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount(), 1);
    auto* fade = dynamic_cast<CTransitionClip*>(loaded.GetTransition(0));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetType(), 6);
    EXPECT_EQ(fade->prevClip, loaded.GetClip(1));
    EXPECT_EQ(fade->nextClip, loaded.GetClip(2));

    // A medium the library does not know is skipped the same way.
    host_.unknown.insert(Path("c.jpg"));
    CStoryProject unknown;
    Wire(unknown);
    ASSERT_EQ(unknown.LoadProjectFile(Path("four.mws")), 1);
    EXPECT_EQ(unknown.GetClipCount(), 2);
    // With b gone from disk and c unknown to the host, a and d remain. Each saved fade named b or
    // c, so none is left, and no new one joins a to d.
    EXPECT_EQ(unknown.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount(), 0);
}

TEST_F(StoryProjectIoTest, DamagedFilesChangeNothing) {
    AddPicture(project_, "a.jpg", 1);
    ASSERT_EQ(project_.SaveProjectFile(Path("good.mws")), 1);
    auto bytes = corvala::testing::ReadFileBytes(Path("good.mws"));
    const std::string album = AudioAlbumPath(folder_.string());
    // Gives the list file known content, so that a load which touched it before refusing the
    // project would be noticed.
    IniWriteInt(album, "Main", "Total", 1);
    const auto albumBefore = corvala::testing::ReadFileBytes(album);
    // The good save has reported its path; only reports from the loads below may count.
    recent_.added.clear();
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t value;
    };
    const Case cases[] = {{"magic", 0, 'X'}, {"byte 4", 4, 1}, {"version 2", 5, 2}, {"seven entries", 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new copy of the good bytes, so exactly one byte is wrong at a
        // time.
        auto damaged = bytes;
        damaged[c.at] = c.value;
        corvala::testing::WriteTempFile(fs::relative(Path("bad.mws"), corvala::testing::TestRoot()).string(), damaged);
        EXPECT_EQ(project_.LoadProjectFile(Path("bad.mws")), 0);
        EXPECT_EQ(project_.GetClipCount(), 1);
        EXPECT_EQ(corvala::testing::ReadFileBytes(album), albumBefore);
    }
    auto cut = bytes;
    // One missing byte at the end is enough to refuse the file, with the project's clip still in
    // place.
    cut.resize(cut.size() - 1);
    corvala::testing::WriteTempFile(fs::relative(Path("cut.mws"), corvala::testing::TestRoot()).string(), cut);
    EXPECT_EQ(project_.LoadProjectFile(Path("cut.mws")), 0);
    EXPECT_EQ(project_.LoadProjectFile(Path("missing.mws")), 0);
    EXPECT_EQ(project_.GetClipCount(), 1);
    EXPECT_TRUE(recent_.added.empty());
}

TEST_F(StoryProjectIoTest, TransitionWithoutClipsEndsTheLoad) {
    AddPicture(project_, "a.jpg", 1);
    AddPicture(project_, "b.jpg", 2);
    AddFade(project_, 1, 4);
    ASSERT_EQ(project_.SaveProjectFile(Path("t.mws")), 1);
    auto bytes = corvala::testing::ReadFileBytes(Path("t.mws"));
    // The transition record is the file's last 36 bytes: both sides -1.
    for (std::size_t i = bytes.size() - 8; i < bytes.size(); ++i) bytes[i] = 0xFF;
    corvala::testing::WriteTempFile(fs::relative(Path("t2.mws"), corvala::testing::TestRoot()).string(), bytes);
    recent_.added.clear();
    CStoryProject loaded;
    Wire(loaded);
    EXPECT_EQ(loaded.LoadProjectFile(Path("t2.mws")), 0);
    // Unlike a file refused for its header, this one fails after its clips are placed. A result of
    // 0 therefore does not mean that the project is unchanged.
    EXPECT_EQ(loaded.GetClipCount(), 2);
    EXPECT_TRUE(recent_.added.empty());
}

TEST_F(StoryProjectIoTest, FailedSaveKeepsFileRecentAndChangedFlag) {
    AddPicture(project_, "a.jpg", 1);
    ASSERT_EQ(project_.SaveProjectFile(Path("keep.mws")), 1);
    const auto before = corvala::testing::ReadFileBytes(Path("keep.mws"));
    recent_.added.clear();
    // With the hook in place the overlong music clip would be cleared from the track before
    // writing, and the save would not fail.
    project_.SetBeforeSave(nullptr);
    // A path of 301 characters, the slash included, is what makes the save fail.
    auto music = std::make_unique<CMusicClip>("/" + std::string(300, 'm'));
    music->duration = 5000;
    project_.AddMusic(std::move(music));
    AddPicture(project_, "b.jpg", 2);
    ASSERT_TRUE(project_.IsChanged());
    std::string error;
    EXPECT_EQ(project_.SaveProjectFile(Path("keep.mws"), &error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(project_.IsChanged());
    EXPECT_TRUE(recent_.added.empty());
    // The earlier file must survive byte for byte, so a failing save may not leave a partly
    // written one in its place.
    EXPECT_EQ(corvala::testing::ReadFileBytes(Path("keep.mws")), before);
}

}  // namespace
