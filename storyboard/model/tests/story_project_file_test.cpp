// The project file: the layout of golden cases byte for byte, save -> load ->
// save identity for every record kind and title group, and the files the
// reader refuses whole.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storyboard/model/story_project_file.h"
#include "testing/test_support.h"

namespace {

using namespace storyfile;
using Bytes = std::vector<std::uint8_t>;

// Checks the encoder and decoder of the project file at fixed byte offsets, by round trips and
// with damaged input. Small builders make records, which are encoded in memory; tests then read or
// patch little-endian numbers in the bytes. A file is a 256-byte header, a track table filled up
// to offset 512, and the records of the tracks one after another, each followed by its title
// lines. The save tests work in temporary folders and compare the file before and after a save
// that must fail.
std::int32_t I32At(const Bytes& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Takes the highest byte first, so the bytes 00 02 00 00 give 512. The at() call throws past
    // the end, which fails the test instead of reading outside the buffer.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
    return static_cast<std::int32_t>(value);
}
std::int64_t I64At(const Bytes& bytes, std::size_t at) {
    // The low half goes through an unsigned type; otherwise one with its top bit set would be
    // sign-extended and fill the high half with ones.
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(I32At(bytes, at)) |
                                     (static_cast<std::uint64_t>(static_cast<std::uint32_t>(I32At(bytes, at + 4)))
                                      << 32));
}
// The reverse of I32At: 5000, which is 0x1388, is stored as 88 13 00 00, and -1 as four FF bytes.
void PutI32(Bytes& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

SStoryRecord Picture(const std::string& path, int id, int start, int duration) {
    SStoryRecord record;
    record.kind = kRecordPicture;
    record.path = path;
    record.mediaId = id;
    record.start = start;
    record.duration = duration;
    return record;
}

SStoryRecord Video(const std::string& path, int id, int start, int duration) {
    SStoryRecord record = Picture(path, id, start, duration);
    record.kind = kRecordVideo;
    record.inPoint = 1500;
    record.sourceLength = duration;
    return record;
}

// Takes the record by value, so the caller's own is not changed. The font size of 30 is looked up
// again at its byte offset by the title test.
SStoryRecord Titled(SStoryRecord record, int style, std::vector<std::string> lines) {
    record.titleStyle = style;
    record.title.fontSize = 30;
    record.title.alignment = 1;
    record.title.fontStyle = 3;
    record.title.backColor = 0x00102030;
    record.title.textColor = 0x00FFEEDD;
    record.title.family = "DejaVu Sans";
    record.title.lines = std::move(lines);
    return record;
}

Bytes Encode(const SStoryFileData& data) {
    Bytes bytes;
    std::string error;
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(EncodeStoryFile(data, bytes, &error)) << error;
    return bytes;
}

// One track is enough for the encoder, which still writes six table entries.
SStoryFileData OneTrack(std::vector<SStoryRecord> records) {
    SStoryFileData data;
    data.tracks.push_back(std::move(records));
    return data;
}

// A project with every kind, each title group and music.
SStoryFileData FullProject() {
    SStoryFileData data;
    // All tracks are present even when empty, because the round trip compares the whole vector
    // with the six tracks read back.
    data.tracks.resize(kTrackCount);
    SStoryRecord card;
    card.kind = kRecordCard;
    card.duration = 5000;
    card.frameInterval = 33;
    card.effectType = 4;
    std::vector<std::string> many;
    // 101 is the most lines that a title of style 36 keeps, so the card is saved at its limit.
    for (int i = 0; i < 101; ++i) many.push_back("line " + std::to_string(i));
    // The styles and line counts here set the record sizes. The offset test and the damage test
    // work out their positions from them, so a change here has to be carried over there.
    data.tracks[0] = {Titled(Video("/m/a.mpg", 7, 0, 10000), 5, {"Hello"}),
                      Titled(Picture("/m/b.jpg", 8, 9000, 5000), 20, {"one", "two"}),
                      Titled(card, 36, many),
                      Titled(Picture("/m/c.jpg", 9, 19000, 5000), 30, {}),
                      Video("/m/d.avi", 10, 24000, 3000)};
    // Values unlike the defaults, one of them negative, so that the round trip would notice a
    // field that is dropped or loses its sign.
    data.tracks[0][1].effectType = 12;
    data.tracks[0][1].attribute = -5;
    data.tracks[0][1].volume = 80;
    SStoryRecord music;
    music.kind = kRecordMusic;
    music.path = "/music/a.mp3";
    music.duration = 20000;
    SStoryRecord second = music;
    second.path = "/music/b.wav";
    second.start = 20000;
    second.duration = 7000;
    data.tracks[1] = {music, second};
    SStoryRecord fade;
    fade.kind = kRecordTransition;
    fade.transitionType = 17;
    // The fade covers the overlap of the first two clips: the video runs to 10000 and the picture
    // starts at 9000.
    fade.start = 9000;
    fade.duration = 1000;
    fade.before = 0;
    fade.after = 1;
    data.tracks[3] = {fade};
    return data;
}

TEST(StoryProjectFile, EmptyProjectIsHeaderAndSixEmptyEntries) {
    const Bytes bytes = Encode(SStoryFileData{});
    // The table takes 6 * 20 = 120 bytes after the 256 of the header; the rest up to 512 is zero.
    ASSERT_EQ(bytes.size(), 512u);
    // Five bytes are compared, so the NUL after the letters counts as well. The entry count then
    // sits at the odd offset 7, which is why numbers are put together byte by byte.
    EXPECT_EQ(std::memcmp(bytes.data(), "KESP\0", 5), 0);
    EXPECT_EQ(bytes[5], 1);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(I32At(bytes, 7), 6);
    for (int i = 11; i < 256; ++i) ASSERT_EQ(bytes[static_cast<std::size_t>(i)], 0) << i;
    for (int slot = 0; slot < 6; ++slot) {
        const std::size_t at = 256 + static_cast<std::size_t>(slot) * 20;
        EXPECT_EQ(I32At(bytes, at), slot);
        EXPECT_EQ(I32At(bytes, at + 4), slot);
        EXPECT_EQ(I32At(bytes, at + 8), 0);
        // With no records, every track begins where the file ends.
        EXPECT_EQ(I64At(bytes, at + 12), 512);
    }
    for (std::size_t i = 256 + 120; i < 512; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(StoryProjectFile, UntitledPictureMatchesHandBuiltBytes) {
    SStoryRecord picture = Picture("/p/x.jpg", 42, 0, 5000);
    picture.frameInterval = 40;
    const Bytes bytes = Encode(OneTrack({picture}));
    // 512 for header and table plus 580 for one picture record. The bytes are set without the
    // encoder, so a mistake that the encoder and decoder share cannot hide here.
    Bytes expected(1092, 0);
    std::memcpy(expected.data(), "KESP", 4);
    expected[5] = 1;
    PutI32(expected, 7, 6);
    for (int slot = 0; slot < 6; ++slot) {
        const std::size_t at = 256 + static_cast<std::size_t>(slot) * 20;
        PutI32(expected, at, slot);
        PutI32(expected, at + 4, slot);
        PutI32(expected, at + 8, slot == 0 ? 1 : 0);
        // Writes the low half of the 64-bit offset; the high half is already zero.
        PutI32(expected, at + 12, slot == 0 ? 512 : 1092);
    }
    // The record begins with a 24-byte head: kind at 0, media id at 4, start at 8, duration at 12.
    // The start is 0 and needs no line here.
    PutI32(expected, 512, 2);
    PutI32(expected, 516, 42);
    PutI32(expected, 524, 5000);
    PutI32(expected, 532, 100);
    std::memcpy(expected.data() + 536, "/p/x.jpg", 8);
    // The path field starts at 24 and takes 260 bytes, so the next number is at 284. The title
    // block from 296 to 580 stays zero but is written even for an untitled picture.
    PutI32(expected, 512 + 284, 40);
    PutI32(expected, 512 + 288, -1);
    PutI32(expected, 512 + 292, -1);
    EXPECT_EQ(bytes, expected);
}

TEST(StoryProjectFile, TitleLinesFollowTheirRecordByStyleGroup) {
    struct Case {
        int style;
        std::vector<std::string> lines;
        int savedLines;
        std::size_t lineBytes;
    };
    // Surplus lines are dropped, not refused: style 20 keeps two of five and style 36 keeps 101 of
    // 120. Styles 5 to 25 use 1024 bytes a line here, 30 and 36 use 260.
    const Case cases[] = {
        {5, {"one"}, 1, 1024},
        {5, {}, 1, 1024},                  // group 0 always writes its line
        {17, {"a", "b"}, 1, 1024},
        {20, {"1", "2", "3", "4", "5"}, 2, 1024},
        {25, {}, 0, 1024},
        {30, {"x", "y", "z"}, 3, 260},
        {36, std::vector<std::string>(120, "l"), 101, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const Bytes bytes = Encode(OneTrack({Titled(Video("/v.mpg", 1, 0, 9000), c.style, c.lines)}));
        // A video record is 584 bytes, with its lines right behind it: for style 20 that makes 512
        // + 584 + 2 * 1024 = 3144.
        ASSERT_EQ(bytes.size(), 512 + 584 + c.lineBytes * static_cast<std::size_t>(c.savedLines));
        EXPECT_EQ(I32At(bytes, 512 + 296), c.style);
        EXPECT_EQ(I32At(bytes, 512 + 300), 30);
        // The title block starts at 300 in a video record, and its line count lies 280 bytes into
        // the block.
        EXPECT_EQ(I32At(bytes, 512 + 300 + 280), c.savedLines);
        if (!c.lines.empty()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 512 + 584), c.lines[0]);
        }
        SStoryFileData read;
        std::string error;
        ASSERT_TRUE(DecodeStoryFile(bytes.data(), bytes.size(), read, &error)) << error;
        ASSERT_EQ(read.tracks.at(0).size(), 1u);
        // Style 5 without lines comes back with one, so such a record would not equal its original
        // after a round trip.
        EXPECT_EQ(read.tracks[0][0].title.lines.size(), static_cast<std::size_t>(c.savedLines));
    }
}

TEST(StoryProjectFile, TrackOffsetsAreWhereEachTrackBegins) {
    const Bytes bytes = Encode(FullProject());
    // These come to 1608, 2628 and 26580 bytes. With the titled picture that has no lines (580)
    // and the plain video (584), the music starts at 32492.
    const std::int64_t video = 584 + 1024;
    const std::int64_t picture = 580 + 2 * 1024;
    const std::int64_t card = 320 + 101 * 260;
    const std::int64_t musicStart = 512 + video + picture + card + 580 + 584;
    const std::int64_t transitionStart = musicStart + 2 * 284;
    // slot -> (count, offset)
    const std::int64_t expected[6][2] = {{5, 512},
                                         {2, musicStart},
                                         {0, transitionStart},
                                         {1, transitionStart},
                                         {0, transitionStart + 36},
                                         {0, transitionStart + 36}};
    for (std::size_t slot = 0; slot < 6; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(I32At(bytes, 256 + slot * 20 + 8), expected[slot][0]);
        EXPECT_EQ(I64At(bytes, 256 + slot * 20 + 12), expected[slot][1]);
    }
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), transitionStart + 36);
}

TEST(StoryProjectFile, SaveLoadSaveIsByteIdentical) {
    const SStoryFileData project = FullProject();
    const auto path = corvala::testing::MakeTempDir("story") / "full.mws";
    std::string error;
    ASSERT_TRUE(SaveStoryFile(path.string(), project, &error)) << error;
    SStoryFileData read;
    ASSERT_TRUE(LoadStoryFile(path.string(), read, &error)) << error;
    ASSERT_EQ(read.tracks.size(), 6u);
    // Compares the records as well as the bytes: a field that both directions leave out would give
    // equal bytes but differ here.
    EXPECT_EQ(read.tracks, project.tracks);
    EXPECT_EQ(Encode(read), corvala::testing::ReadFileBytes(path));
}

TEST(StoryProjectFile, KindZeroIsPassedOverAndOtherKindsRefused) {
    SStoryRecord none;
    none.kind = 0;
    const Bytes bytes = Encode(OneTrack({none, Picture("/a.jpg", 1, 0, 100)}));
    // The count in the first table entry is 1 for the two records given, so the passed-over one is
    // not counted either.
    EXPECT_EQ(I32At(bytes, 256 + 8), 1);
    SStoryRecord odd;
    odd.kind = 9;
    Bytes out;
    // The encoder is stricter than the decoder, which accepts an unknown kind in the next test.
    EXPECT_FALSE(EncodeStoryFile(OneTrack({odd}), out));
}

TEST(StoryProjectFile, UnknownKindIsReadAsItsHeadAlone) {
    Bytes bytes = Encode(OneTrack({Picture("/a.jpg", 1, 0, 100), Picture("/b.jpg", 2, 100, 100)}));
    // Turn the first record into an unknown kind whose head is followed by
    // a picture record: the reader then sees three records.
    Bytes odd(bytes.begin(), bytes.begin() + 512);
    // 24 bytes are the head alone, so the first real picture now begins at 536. The offsets of the
    // empty tracks are left as they were, 24 short of the new end, and the file is still expected
    // to load.
    odd.insert(odd.end(), 24, 0);
    PutI32(odd, 512, 77);
    odd.insert(odd.end(), bytes.begin() + 512, bytes.end());
    PutI32(odd, 256 + 8, 3);
    SStoryFileData read;
    std::string error;
    ASSERT_TRUE(DecodeStoryFile(odd.data(), odd.size(), read, &error)) << error;
    ASSERT_EQ(read.tracks[0].size(), 3u);
    EXPECT_EQ(read.tracks[0][0].kind, 77);
    // The last path comes out right only if the reader stepped over exactly the 24 bytes.
    EXPECT_EQ(read.tracks[0][2].path, "/b.jpg");
}

TEST(StoryProjectFile, DamagedFilesAreRefusedWhole) {
    const Bytes good = Encode(FullProject());
    // Offsets within the good file: the first record's title block and lines.
    const std::size_t videoTitleCount = 512 + 300 + 280;
    // Follows the sizes in FullProject: the picture starts at 2120, behind the video and its one
    // line, and the card at 4748, behind the picture and its two.
    const std::size_t pictureRecord = 512 + 584 + 1024;
    const std::size_t cardRecord = pictureRecord + 580 + 2 * 1024;
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
    };
    // Static, because only lambdas without captures convert to the plain function pointer in Case,
    // and these may name static variables without capturing them.
    static std::size_t sVideoCount, sPicture, sCard;
    sVideoCount = videoTitleCount;
    sPicture = pictureRecord;
    sCard = cardRecord;
    // The line counts go one past what each group holds: 2, 3 and 102 against 1, 2 and 101. The
    // texts without NUL fill their field exactly, 260 or 1024 bytes, so the neighbouring fields
    // stay as they were and the missing end is the only damage.
    const Case cases[] = {
        {"magic", [](Bytes& b) { b[1] = 'X'; }},
        {"byte after magic", [](Bytes& b) { b[4] = 'S'; }},
        {"version 2", [](Bytes& b) { b[5] = 2; }},
        {"version 0", [](Bytes& b) { b[5] = 0; }},
        {"seven entries", [](Bytes& b) { PutI32(b, 7, 7); }},
        {"huge entry count", [](Bytes& b) { PutI32(b, 7, -1); }},
        {"short header", [](Bytes& b) { b.resize(200); }},
        {"short table", [](Bytes& b) { b.resize(400); }},
        {"negative record count", [](Bytes& b) { PutI32(b, 256 + 8, -1); }},
        {"record count past the end", [](Bytes& b) { PutI32(b, 256 + 8, 6); }},
        {"huge record count", [](Bytes& b) { PutI32(b, 256 + 8, 0x7FFFFFFF); }},
        {"short last record", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"cut inside a title line", [](Bytes& b) { b.resize(sPicture - 10); }},
        {"group 0 with two lines", [](Bytes& b) { PutI32(b, sVideoCount, 2); }},
        {"group 1 with three lines", [](Bytes& b) { PutI32(b, sPicture + 296 + 280, 3); }},
        {"group 2 with 102 lines", [](Bytes& b) { PutI32(b, sCard + 36 + 280, 102); }},
        {"negative line count", [](Bytes& b) { PutI32(b, sCard + 36 + 280, -1); }},
        {"negative video duration", [](Bytes& b) { PutI32(b, 512 + 12, -1); }},
        {"negative card duration", [](Bytes& b) { PutI32(b, sCard + 12, -909522487); }},
        {"clips together longer than the timeline holds",
         [](Bytes& b) {
             // Each duration fits a signed 32-bit number, but their sum, 3636654628, is over its
             // limit of 2147483647.
             PutI32(b, 512 + 12, 1818331314);
             PutI32(b, sCard + 12, 1818323314);
         }},
        {"path without NUL", [](Bytes& b) { std::memset(b.data() + 512 + 24, 'a', 260); }},
        {"family without NUL", [](Bytes& b) { std::memset(b.data() + sPicture + 296 + 20, 'f', 260); }},
        {"line without NUL", [](Bytes& b) { std::memset(b.data() + 512 + 584, 'l', 1024); }},
        {"music path without NUL", [](Bytes& b) {
             // 276 is the second table entry, whose offset field tells where the music track
             // begins.
             const std::size_t music = static_cast<std::size_t>(I64At(b, 276 + 12));
             std::memset(b.data() + music + 24, 'm', 260);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        // Starts out filled, so that a decoder which stored some tracks before refusing would be
        // caught by the last comparison.
        SStoryFileData data = FullProject();
        std::string error;
        EXPECT_FALSE(DecodeStoryFile(bytes.data(), bytes.size(), data, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(data.tracks, FullProject().tracks);
    }
}

TEST(StoryProjectFile, LongTextsFailTheSaveAndKeepTheOldFile) {
    const auto path = corvala::testing::MakeTempDir("story") / "keep.mws";
    ASSERT_TRUE(SaveStoryFile(path.string(), SStoryFileData{}));
    const Bytes before = corvala::testing::ReadFileBytes(path);
    // The field has 260 bytes including the NUL, so 259 characters are the longest path that can
    // be saved.
    const std::string fits(259, 'p');
    const std::string over(260, 'p');
    Bytes out;
    EXPECT_TRUE(EncodeStoryFile(OneTrack({Picture(fits, 1, 0, 100)}), out));
    SStoryFileData longPath = OneTrack({Picture(over, 1, 0, 100)});
    SStoryFileData longFamily = OneTrack({Titled(Picture("/a", 1, 0, 100), 5, {"x"})});
    longFamily.tracks[0][0].title.family = over;
    // Style 30 has lines of 260 bytes, so this text leaves no room for the NUL; a 1024-byte line
    // of style 5 would hold it.
    SStoryFileData longLine = OneTrack({Titled(Picture("/a", 1, 0, 100), 30, {std::string(260, 'x')})});
    for (const SStoryFileData* data : {&longPath, &longFamily, &longLine}) {
        std::string error;
        EXPECT_FALSE(SaveStoryFile(path.string(), *data, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(corvala::testing::ReadFileBytes(path), before);
    }
}

TEST(StoryProjectFile, SaveOverTheFileSizeLimitKeepsTheOldFile) {
    const auto folder = corvala::testing::MakeTempDir("story");
    const auto path = folder / "limit.mws";
    ASSERT_TRUE(SaveStoryFile(path.string(), SStoryFileData{}));
    const Bytes before = corvala::testing::ReadFileBytes(path);
    // The limit is set in a child process, because it holds for a whole process and an ordinary
    // user cannot raise a hard limit again.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal would end the process at the first write over the limit. Ignored, it lets the
        // write fail with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        // 1000 bytes lie above the 512 of an empty project and far below the 33096 of the full
        // one, so the save fails partway.
        limit.rlim_cur = limit.rlim_max = 1000;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        // _exit skips the exit handlers and buffered output inherited from the parent. The code is
        // 0 if the save was refused, 1 if it went through and 3 if the limit could not be set.
        _exit(SaveStoryFile(path.string(), FullProject()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(corvala::testing::ReadFileBytes(path), before);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    // Only the old file may be left, with no partly written one beside it.
    EXPECT_EQ(files, 1);
}

TEST(StoryProjectFile, MissingFileIsNotRead) {
    SStoryFileData data;
    // The folder is created, so only the file itself is missing.
    EXPECT_FALSE(LoadStoryFile((corvala::testing::MakeTempDir("story") / "none.mws").string(), data));
    EXPECT_FALSE(LoadStoryFile("", data));
}

}  // namespace
