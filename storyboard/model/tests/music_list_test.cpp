// The music list and AudioAlbum.cfg: the INI form of the entries, which
// files join a list, the checked items, the free functions on the file, the
// item-list operations, and the frame-grabber probe against ffprobe.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "imaging/settings/ini_settings.h"
#include "platform/win/profile.h"
#include "storyboard/model/music_list.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// A probe that knows a table of files; others cannot be opened.
struct FakeMusicProbe {
    // Keyed by the exact path string; the pair is the duration in milliseconds, then the sample
    // rate. A spelling that differs in one character counts as unknown.
    std::map<std::string, std::pair<int, int>> known;
    // Failed probes count too, so the total shows whether an operation probed at all.
    int calls = 0;
    // The callable captures this, so the fake must outlive every list that holds it. The fixture
    // owns the fake and the lists are locals of the test bodies, which gives that order.
    MusicProbe Probe() {
        return [this](const std::string& path, int* duration, int* rate) {
            ++calls;
            auto found = known.find(path);
            // An unknown path leaves both outputs untouched. A path known with duration 0 still
            // succeeds here, so the refusal of a silent file has to come from the code under test
            // and not from the probe.
            if (found == known.end()) return false;
            *duration = found->second.first;
            *rate = found->second.second;
            return true;
        };
    }
};

// GoogleTest builds a new fixture object for each test, so the probe table and its call count
// start empty every time.
class MusicListTest : public ::testing::Test {
 protected:
    void SetUp() override {
        folder_ = corvala::testing::MakeTempDir("music");
        file_ = AudioAlbumPath(folder_.string());
    }
    // Makes a file and registers it with the fake under the same string it returns. The bytes are
    // never decoded, because the fake answers by path; they only have to be there, since empty
    // files are refused.
    std::string Audio(const std::string& name, int duration = 60000, int rate = 44100) {
        const fs::path path = folder_ / name;
        // WriteTempFile takes a path relative to the test root, so the absolute path is turned
        // back into a relative one.
        corvala::testing::WriteTempFile(fs::relative(path, corvala::testing::TestRoot()).string(), "RIFFdata");
        probe_.known[path.string()] = {duration, rate};
        return path.string();
    }
    fs::path folder_;
    std::string file_;
    FakeMusicProbe probe_;
};

// Section numbers are positions in the list, and a vanished file leaves a hole instead of
// renumbering the rest: Total stays 3 while only Audio0 and Audio2 are written. Loading must then
// step over the hole.
TEST_F(MusicListTest, SaveWritesTotalAndASectionPerExistingFile) {
    const std::string a = Audio("a.mp3", 1000, 48000);
    const std::string b = Audio("b.wav", 2000);
    const std::string c = Audio("c.wma", 3000);
    {
        // The inner scope ends the list's life before the file is read; without it the checks
        // below would run ahead of the save.
        CMusicAlbumList list(file_, probe_.Probe());
        ASSERT_EQ(list.AddFile(a, true), 1);
        ASSERT_EQ(list.AddFile(b, true), 1);
        ASSERT_EQ(list.AddFile(c, false), 1);
        // Removed only after it was added, so the list still holds three entries when it saves but
        // just two of the files exist.
        fs::remove(b);
    }  // the destructor saves
    EXPECT_EQ(IniReadInt(file_, "Main", "Total", 0), 3);
    std::string text;
    IniReadString(file_, "Audio0", "Path", "", text);
    EXPECT_EQ(text, a);
    EXPECT_EQ(IniReadInt(file_, "Audio0", "Duration", 0), 1000);
    EXPECT_EQ(IniReadInt(file_, "Audio0", "Frequency", 0), 48000);
    // A returned length of 0 with an empty default means that no path is stored under Audio1.
    EXPECT_EQ(IniReadString(file_, "Audio1", "Path", "", text), 0);
    IniReadString(file_, "Audio2", "Path", "", text);
    EXPECT_EQ(text, c);

    CMusicAlbumList again(file_, probe_.Probe());
    again.Load();
    // The hole closes on load: the entry from Audio2 becomes item 1.
    ASSERT_EQ(again.GetCount(), 2);
    EXPECT_EQ(again.GetMusicItem(0)->path, a);
    EXPECT_EQ(again.GetMusicItem(0)->rate, 48000);
    EXPECT_EQ(again.GetMusicItem(1)->path, c);
    EXPECT_EQ(again.GetMusicItem(1)->marked, 1);  // every entry read is checked
    EXPECT_EQ(again.GetMusicItem(1)->label, "c.wma");
    EXPECT_EQ(probe_.calls, 3);                    // entries read are not probed again
}

// Total is 9, so sections 0 to 8 qualify. Audio6 and Audio8 do not exist, and such gaps must not
// end the reading. File b is turned down twice before Audio7 is accepted, which shows that a
// refused entry does not count as already listed.
TEST_F(MusicListTest, LoadChecksEveryEntry) {
    const std::string a = Audio("a.mp3");
    const std::string b = Audio("b.mp3");
    const std::string empty = (folder_ / "empty.mp3").string();
    // Opening for writing and closing at once leaves a file of zero bytes.
    std::fclose(std::fopen(empty.c_str(), "w"));
    struct Entry {
        const char* section;
        std::string path;
        const char* duration;
        const char* frequency;
    };
    const Entry entries[] = {
        {"Audio0", a, "1000", nullptr},     // kept, 44100
        {"Audio1", b, "0", "48000"},        // no duration
        {"Audio2", b, "-5", "48000"},       // negative duration
        {"Audio3", a, "2000", "22050"},     // listed already
        {"Audio4", empty, "2000", nullptr}, // empty file
        {"Audio5", (folder_ / "gone.mp3").string(), "2000", nullptr},
        {"Audio7", b, "3000", "32000"},     // kept
        {"Audio9", b, "4000", nullptr},     // at Total: not read
        {"Audio07", b, "4000", nullptr},    // not a section name the list writes
    };
    WritePrivateProfileString("Main", "Total", "9", file_.c_str());
    for (const Entry& e : entries) {
        WritePrivateProfileString(e.section, "Path", e.path.c_str(), file_.c_str());
        WritePrivateProfileString(e.section, "Duration", e.duration, file_.c_str());
        // The key is left out altogether for a null frequency, so that the reader's own default of
        // 44100 is what shows up.
        if (e.frequency != nullptr) WritePrivateProfileString(e.section, "Frequency", e.frequency, file_.c_str());
    }
    CMusicAlbumList list(file_, probe_.Probe());
    list.Load();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetMusicItem(0)->path, a);
    EXPECT_EQ(list.GetMusicItem(0)->duration, 1000);
    EXPECT_EQ(list.GetMusicItem(0)->rate, 44100);
    EXPECT_EQ(list.GetMusicItem(1)->path, b);
    EXPECT_EQ(list.GetMusicItem(1)->duration, 3000);
    EXPECT_EQ(list.GetMusicItem(1)->rate, 32000);
}

// Counting from 0 up to Total would take two billion lookups, so the reader has to go by the
// sections the file really holds. The one section sits at Total - 1, the highest number still
// accepted.
TEST_F(MusicListTest, HugeTotalVisitsOnlyTheSectionsPresent) {
    const std::string a = Audio("a.mp3");
    WritePrivateProfileString("Main", "Total", "2000000000", file_.c_str());
    WritePrivateProfileString("Audio1999999999", "Path", a.c_str(), file_.c_str());
    WritePrivateProfileString("Audio1999999999", "Duration", "10", file_.c_str());
    int total = 0;
    const auto entries = ReadAudioAlbumEntries(file_, &total);
    EXPECT_EQ(total, 2000000000);
    ASSERT_EQ(entries.size(), 1u);
    // The number comes from the section's name, not from the position in the result, which is 0
    // here.
    EXPECT_EQ(entries[0].section, 1999999999);
}

TEST_F(MusicListTest, AddFileRefusals) {
    const std::string a = Audio("a.mp3");
    // Differs from a.mp3 only in case. The test counts on a file system that tells the two apart,
    // and on the list comparing paths with case.
    const std::string upper = Audio("A.mp3");
    const std::string silent = Audio("silent.mp3", 0);
    const std::string broken = (folder_ / "broken.mp3").string();
    // Exists and has content but is not in the fake's table, so only the probe can refuse it.
    corvala::testing::WriteTempFile(fs::relative(broken, corvala::testing::TestRoot()).string(), "junk");
    const std::string empty = (folder_ / "empty.mp3").string();
    std::fclose(std::fopen(empty.c_str(), "w"));
    const std::string locked = Audio("locked.mp3");
    ::chmod(locked.c_str(), 0);
    // Mode 0 does not keep root from reading, so the expected result for the locked file depends
    // on the user who runs the test.
    const bool rootCanRead = ::access(locked.c_str(), R_OK) == 0;
    CMusicAlbumList list(file_, probe_.Probe());
    // Listed before the table runs, which makes the later case for the same path a duplicate.
    ASSERT_EQ(list.AddFile(a, true), 1);
    struct Case {
        std::string path;
        int want;
    };
    const Case cases[] = {
        {"", 0},
        {(folder_ / "missing.mp3").string(), 0},
        {folder_.string(), 0},
        {empty, 0},
        {broken, 0},
        {silent, 0},
        {a, 0},
        {upper, 1},  // another file
        {locked, rootCanRead ? 1 : 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(list.AddFile(c.path, true), c.want);
    }
    const int zero = 0, rate = 44100;
    // A duration given by the caller goes through the same check as a measured one: 0 is refused.
    EXPECT_EQ(list.AddFile(broken, true, &zero, &rate), 0);
    const int given = 777;
    // The file the probe cannot open is accepted once duration and rate are handed in, so given
    // values take the place of the probe.
    ASSERT_EQ(list.AddFile(broken, false, &given, &rate), 1);
    EXPECT_EQ(list.GetMusicItem(list.GetCount() - 1)->duration, 777);
    // An appended item's index equals its position in the list, also after the refusals before it.
    EXPECT_EQ(list.GetMusicItem(list.GetCount() - 1)->index, list.GetCount() - 1);
    ::chmod(locked.c_str(), 0644);
}

// Whether a file exists is looked up at the time of the call. The count drops from 2 to 1 when
// a.mp3 is deleted, with no reload and no change to the marks; b.mp3 exists throughout but was
// added unmarked.
TEST_F(MusicListTest, CheckedItemsAreTheMarkedOnesWhoseFilesExist) {
    const std::string a = Audio("a.mp3");
    const std::string b = Audio("b.mp3");
    const std::string c = Audio("c.mp3");
    CMusicAlbumList list(file_, probe_.Probe());
    list.AddFile(a, true);
    list.AddFile(b, false);
    list.AddFile(c, true);
    EXPECT_EQ(list.GetCheckedItems().size(), 2u);
    fs::remove(a);
    const auto checked = list.GetCheckedItems();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0]->path, c);
}

TEST_F(MusicListTest, FileFunctions) {
    const std::string a = Audio("a.mp3", 1000);
    const std::string b = Audio("b.mp3", 2000);
    const std::string silent = Audio("silent.mp3", 0);
    EXPECT_EQ(IsInAudioAlbumFile(file_, a), 0);
    // The result 1 means more than "listed": a missing file and an empty path give it as well.
    // Only 0 says that the file is there and not yet in the album.
    EXPECT_EQ(IsInAudioAlbumFile(file_, (folder_ / "gone.mp3").string()), 1);
    EXPECT_EQ(IsInAudioAlbumFile(file_, ""), 1);
    EXPECT_EQ(AppendToAudioAlbumFile(file_, a, nullptr, nullptr, probe_.Probe()), 1);
    // The second append of the same path returns 0 and leaves Total at 1.
    EXPECT_EQ(AppendToAudioAlbumFile(file_, a, nullptr, nullptr, probe_.Probe()), 0);
    EXPECT_EQ(IniReadInt(file_, "Main", "Total", 0), 1);
    EXPECT_EQ(AppendToAudioAlbumFile(file_, silent, nullptr, nullptr, probe_.Probe()), 0);
    const int zero = 0, rate = 48000, five = 5000;
    // The probe knows b.mp3 with 2000, yet the given 0 is refused: a bad given value is not
    // replaced by a measured one.
    EXPECT_EQ(AppendToAudioAlbumFile(file_, b, &zero, &rate, probe_.Probe()), 0);
    // Here the given 5000 wins over the 2000 in the probe's table, as the stored Duration shows
    // further down.
    EXPECT_EQ(AppendToAudioAlbumFile(file_, b, &five, &rate, probe_.Probe()), 1);
    EXPECT_EQ(IsInAudioAlbumFile(file_, a), 1);
    EXPECT_EQ(IniReadInt(file_, "Main", "Total", 0), 2);
    EXPECT_EQ(IniReadInt(file_, "Audio1", "Duration", 0), 5000);
    EXPECT_EQ(IniReadInt(file_, "Audio1", "Frequency", 0), 48000);
    EXPECT_TRUE(DeleteAudioAlbumFile(file_));
    EXPECT_FALSE(fs::exists(file_));
    // Deleting an album file that is already gone also counts as success.
    EXPECT_TRUE(DeleteAudioAlbumFile(file_));
    EXPECT_EQ(IsInAudioAlbumFile(file_, a), 0);
}

// The index field serves as a label to follow the items. They start as 0 1 2 3 4, the move gives 1
// 0 2 3 4, and removing position 4 leaves 1 0 2 3 for the mark and selection checks.
TEST(ThumbItemList, PositionsMovesMarksAndSelection) {
    CThumbItemList list;
    for (int i = 0; i < 5; ++i) {
        auto item = std::make_unique<CThumbListItem>();
        item->index = i;
        list.Append(std::move(item));
    }
    EXPECT_EQ(list.GetItem(5), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    // True moves an item towards the front and false towards the end, so the first and the last
    // item have nowhere to go.
    EXPECT_FALSE(list.MoveItem(0, true));
    EXPECT_FALSE(list.MoveItem(4, false));
    EXPECT_TRUE(list.MoveItem(1, true));
    EXPECT_EQ(list.GetItem(0)->index, 1);
    EXPECT_TRUE(list.RemoveItem(4));
    // The same position is now past the end of the four items left, so the second removal fails.
    EXPECT_FALSE(list.RemoveItem(4));
    EXPECT_EQ(list.GetCount(), 4);

    const std::string file = (corvala::testing::MakeTempDir("marks") / "marks.cfg").string();
    list.GetItem(1)->marked = 1;
    list.GetItem(3)->marked = 1;
    ASSERT_TRUE(list.SaveMarks(file, "Tab", "Marks"));
    std::string text;
    IniReadString(file, "Tab", "Marks", "", text);
    // Marks are stored as list positions, each followed by a comma, the last one too.
    EXPECT_EQ(text, "1,3,");
    // Clears the marks first, so those found after LoadMarks can only come from the file.
    list.UnmarkAll();
    EXPECT_TRUE(list.GetMarkedItems().empty());
    // Of these entries x is no number, and 9 and -1 lie outside the four items; that leaves
    // positions 0 and 2.
    WritePrivateProfileString("Tab", "Other", "0,x,9,-1,2", file.c_str());
    list.LoadMarks(file, "Tab", "Other");
    const auto marked = list.GetMarkedItems();
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0], list.GetItem(0));
    EXPECT_EQ(marked[1], list.GetItem(2));
    list.MarkAll();
    EXPECT_EQ(list.GetMarkedItems().size(), 4u);
    EXPECT_EQ(list.GetAllItems().size(), 4u);

    // A position outside the list gives 2, which keeps it apart from 0 for unselected and 1 for
    // selected.
    EXPECT_EQ(list.IsSelected(9), 2);
    list.Select(3, 1);
    list.Select(1, 1);
    int start = -1;
    // The range runs from the first to the last selected item and counts the unselected ones
    // between: 1 and 3 are selected, so it starts at 1 and has length 3, although item 2 is not
    // selected.
    EXPECT_EQ(list.GetSelectionRange(&start), 3);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(list.IsSelected(2), 0);
    list.SelectAll();
    EXPECT_EQ(list.GetSelectionRange(&start), 4);
    EXPECT_EQ(start, 0);
}

// Runs a shell command; its standard output.
std::string MusicCapture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    // The empty text parses as 0 later on, so a failed command shows up as a mismatch in the
    // comparison.
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

TEST(MusicProbe, MatchesFfprobeOnRealFiles) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    const fs::path folder = corvala::testing::MakeTempDir("probe");
    struct Case {
        const char* name;
        const char* codec;
        int rate;
    };
    const Case cases[] = {
        {"tone44.wav", "pcm_s16le", 44100}, {"tone48.wav", "pcm_s16le", 48000},
        {"tone44.mp3", "libmp3lame", 44100}, {"tone48.mp3", "libmp3lame", 48000},
        {"tone44.wma", "wmav2", 44100},     {"tone48.wma", "wmav2", 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        // Three seconds of a sine tone, written as stereo. The single quotes keep a path with
        // spaces in one piece for the shell.
        const std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3:sample_rate=" +
                                 std::to_string(c.rate) + " -ac 2 -c:a " + c.codec + " '" + path + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const double seconds = std::atof(
            MusicCapture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
        const int rate = std::atoi(
            MusicCapture("ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 '" + path +
                         "'")
                .c_str());
        int duration = 0, probed = 0;
        ASSERT_TRUE(ProbeMusicFile(path, &duration, &probed));
        // ffprobe reports seconds and the probe milliseconds. The margin leaves room for codecs
        // that fill up whole frames; an MP3 frame of 1152 samples lasts about 26 ms at 44100 Hz.
        EXPECT_NEAR(duration, seconds * 1000.0, 60.0);
        EXPECT_EQ(probed, rate);
    }
    const std::string empty = (folder / "empty.mp3").string();
    std::fclose(std::fopen(empty.c_str(), "w"));
    int duration = 0, rate = 0;
    EXPECT_FALSE(ProbeMusicFile(empty, &duration, &rate));
    // A truncated file is either refused or measured no longer than it was.
    const std::string whole = (folder / "tone44.mp3").string();
    // Cut from the tone44.mp3 that the loop above left in the folder, so that case has to stay in
    // the table.
    const std::string cut = (folder / "cut.mp3").string();
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(cut) / 3);
    if (ProbeMusicFile(cut, &duration, &rate)) {
        EXPECT_LE(duration, 3100);
    }
}

}  // namespace
