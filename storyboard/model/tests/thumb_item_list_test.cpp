// The item list's selection rules and the item's package record.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/image_files.h"
#include "imaging/core/stream.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_record.h"
#include "library/storage/storage_io.h"
#include "library/tests/exif_jpeg_maker.h"
#include "library/tests/quadrant_probe.h"
#include "storyboard/model/thumb_item_list.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

void FillThumbList(CThumbItemList& list, int count) {
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CThumbListItem>();
        item->index = i;
        list.Append(std::move(item));
    }
}

// Reads each item's own flag, independent of the range, so a test can see where the two differ.
std::vector<int> SelectedFlags(const CThumbItemList& list) {
    std::vector<int> flags;
    for (int i = 0; i < list.GetCount(); ++i) flags.push_back(list.IsSelected(i));
    return flags;
}

struct SelectStep {
    int position;
    int state;
};

// start and length describe the range, flags the single items. The two are compared separately
// because a range may enclose items that are not selected.
struct SelectCase {
    const char* name;
    std::vector<SelectStep> steps;
    int start;
    int length;
    std::vector<int> flags;
};

}  // namespace

TEST(ThumbItemSelect, RangeFollowsTheRules) {
    // Each list has six items, so position 6 is the first one past the end. Selecting 1 and then 4
    // gives the length 4 - 1 + 1 = 4 with items 2 and 3 unselected. Deselecting never shrinks the
    // range and may even stretch it: 2 followed by deselecting 5 also gives 4.
    const std::vector<SelectCase> cases = {
        {"one item", {{2, 1}}, 2, 1, {0, 0, 1, 0, 0, 0}},
        {"a later item extends the end", {{1, 1}, {4, 1}}, 1, 4, {0, 1, 0, 0, 1, 0}},
        {"an earlier item moves the start", {{4, 1}, {1, 1}}, 1, 4, {0, 1, 0, 0, 1, 0}},
        {"deselecting inside keeps the range", {{1, 1}, {4, 1}, {4, 0}}, 1, 4, {0, 1, 0, 0, 0, 0}},
        {"deselecting outside still grows it", {{2, 1}, {5, 0}}, 2, 4, {0, 0, 1, 0, 0, 0}},
        {"deselecting with an empty range leaves it empty", {{3, 0}}, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"a negative position clears the range", {{1, 1}, {3, 1}, {-1, 1}}, 0, 0, {0, 0, 0, 0, 0, 0}},
        {"past the list nothing changes", {{2, 1}, {6, 1}, {40, 1}}, 2, 1, {0, 0, 1, 0, 0, 0}},
        {"after a clear a new range starts", {{5, 1}, {-3, 0}, {0, 1}}, 0, 1, {1, 0, 0, 0, 0, 0}},
    };
    for (const SelectCase& c : cases) {
        CThumbItemList list;
        FillThumbList(list, 6);
        for (const SelectStep& step : c.steps) list.Select(step.position, step.state);
        // Preset to -1, which no case expects, so a start that was not written would fail the
        // check.
        int start = -1;
        EXPECT_EQ(list.GetSelectionRange(&start), c.length) << c.name;
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(SelectedFlags(list), c.flags) << c.name;
    }
}

TEST(ThumbItemSelect, ClearingDeselectsOnlyTheRange) {
    CThumbItemList list;
    FillThumbList(list, 6);
    // An item flagged outside the range keeps its flag.
    list.SetItemSelected(5, 1);
    list.Select(1, 1);
    list.Select(2, 1);
    // The range covers items 1 and 2 only. Item 5 was flagged by SetItemSelected, which does not
    // extend the range, so the clearing does not reach it.
    list.Select(-1, 0);
    EXPECT_EQ(SelectedFlags(list), (std::vector<int>{0, 0, 0, 0, 0, 1}));
}

namespace {

// A 4 x 2 picture, each pixel its own colour, saved as a BMP file.
void WriteThumbPicture(const std::string& path) {
    CImageBuffer image(4, 2, 32);
    BYTE* bits = nullptr;
    ASSERT_EQ(image.LockBits(&bits), S_OK);
    // Eight pixels of four bytes each make 32 bytes, and the largest value is 31 * 7 = 217.
    // Nothing wraps around in a BYTE, so no two bytes are equal.
    for (int i = 0; i < 8 * 4; ++i) bits[i] = static_cast<BYTE>(i * 7);
    image.UnlockBits();
    ASSERT_TRUE(SaveImageFile(path.c_str(), image, 0));
}

// whole becomes true only when each field was read and the stream ended right after the last one,
// so neither a short record nor a trailing byte passes.
struct ThumbRecord {
    std::unique_ptr<CImageBuffer> image;
    std::string name;
    std::int32_t index = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    bool whole = false;
};

ThumbRecord ReadThumbRecord(CMemoryStream& stream) {
    ThumbRecord record;
    // Saving leaves the stream at its end, so reading has to go back to the start.
    stream.Seek(0, 0);
    record.image = ReadImageFromStream(stream);
    CStorageReader reader(stream);
    std::uint16_t length = 0;
    // A stream that stops after the picture returns here with whole still false.
    if (!reader.ReadU16(length)) return record;
    record.name.resize(length);
    // The order of these reads is the record's layout: the name without a terminator, then three
    // 32-bit integers. The && chain stops at the first failed read.
    record.whole = reader.ReadBytes(record.name.data(), length) && reader.ReadI32(record.index) &&
                   reader.ReadI32(record.value1) && reader.ReadI32(record.value2) && reader.AtEnd();
    return record;
}

}  // namespace

TEST(ThumbItemPackage, RecordOfAPictureFile) {
    const fs::path dir = corvala::testing::MakeTempDir("thumb_package");
    const std::string wipe = (dir / "Wipe_5.bmp").string();
    const std::string plain = (dir / "Fade.bmp").string();
    WriteThumbPicture(wipe);
    WriteThumbPicture(plain);

    struct Case {
        const char* name;
        std::string path;
        std::string displayName;
        int packWidth;
        int packHeight;
        const char* recordName;
        int index;
        int width;
        int height;
    };
    // The file name is split at the underscore: Wipe_5 gives the name Wipe and the index 5. A
    // display name replaces only the name, the index still comes from the file. A pack size of -1
    // keeps the picture's own 4 x 2.
    const std::vector<Case> cases = {
        {"name and index from the file name", wipe, "", -1, -1, "Wipe", 5, 4, 2},
        {"no underscore gives index 0", plain, "", -1, -1, "Fade", 0, 4, 2},
        {"a display name replaces the name", wipe, "Curtain", -1, -1, "Curtain", 5, 4, 2},
        {"the pack size scales the picture", wipe, "", 8, 4, "Wipe", 5, 8, 4},
    };
    for (const Case& c : cases) {
        CThumbListItem item;
        item.SetPath(c.path);
        item.displayName = c.displayName;
        item.SetPackSize(c.packWidth, c.packHeight);
        item.value1 = 11;
        item.value2 = -3;
        CMemoryStream stream(nullptr, 0);
        const std::int64_t written = item.Save(stream);
        ASSERT_GT(written, 0) << c.name;
        // The returned count must cover the whole record, picture included, and not just the
        // fields behind it.
        EXPECT_EQ(written, stream.GetSize()) << c.name;
        const ThumbRecord record = ReadThumbRecord(stream);
        ASSERT_TRUE(record.whole) << c.name;
        ASSERT_NE(record.image, nullptr) << c.name;
        EXPECT_EQ(record.image->GetWidth(), c.width) << c.name;
        EXPECT_EQ(record.image->GetHeight(), c.height) << c.name;
        EXPECT_EQ(record.image->GetBitsPerPixel(), 32) << c.name;
        EXPECT_EQ(record.name, c.recordName) << c.name;
        EXPECT_EQ(record.index, c.index) << c.name;
        EXPECT_EQ(record.value1, 11) << c.name;
        EXPECT_EQ(record.value2, -3) << c.name;
        // The picture stays with the item.
        ASSERT_NE(item.image, nullptr) << c.name;
        // Saving also sets the index on the item itself, not only in the record.
        EXPECT_EQ(item.index, c.index) << c.name;
    }
}

// A photo taken with the camera turned (Exif Orientation 6) goes into the
// package upright, at its own size and at the pack size.
TEST(ThumbItemPackage, ATurnedPhotoIsPackedUpright) {
    const fs::path dir = corvala::testing::MakeTempDir("thumb_package_turned");
    corvala::testing::CExifJpegSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.quadrants = true;
    spec.orientation = 6;
    const std::string path = (dir / "Turned_1.jpg").string();
    ASSERT_TRUE(corvala::testing::WriteExifJpeg(path, spec));
    // Turning swaps the sides, so the stored 320 x 240 comes out as 240 x 320. The pack size of 60
    // x 80 has the same proportions as the upright picture.
    const struct {
        int packWidth, packHeight, width, height;
    } cases[] = {{-1, -1, 240, 320}, {60, 80, 60, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pack " << c.packWidth << " x " << c.packHeight);
        CThumbListItem item;
        item.SetPath(path);
        item.SetPackSize(c.packWidth, c.packHeight);
        CMemoryStream stream(nullptr, 0);
        ASSERT_GT(item.Save(stream), 0);
        const ThumbRecord record = ReadThumbRecord(stream);
        ASSERT_NE(record.image, nullptr);
        EXPECT_EQ(record.image->GetWidth(), c.width);
        EXPECT_EQ(record.image->GetHeight(), c.height);
        // Orientation 6 calls for a quarter turn clockwise. With the quadrants numbered row by
        // row, the stored bottom left (2) moves to the top left and the stored top left (0) to the
        // top right, which gives 2, 0, 3, 1.
        EXPECT_EQ(corvala::testing::SeenQuadrants(*record.image, corvala::testing::WholeImage(*record.image)),
                  (std::array<int, 4>{2, 0, 3, 1}));
    }
}

TEST(ThumbItemPackage, NothingWrittenWithoutAPicture) {
    const fs::path dir = corvala::testing::MakeTempDir("thumb_package_none");
    const std::string text = (dir / "notes.txt").string();
    const std::string damaged = (dir / "Broken_2.bmp").string();
    { std::ofstream(text) << "text"; }
    { std::ofstream(damaged) << "BM not a picture"; }
    // Covers no path at all, a file that is no picture, a damaged bitmap and a file that does not
    // exist. The two files above are written inside their own braces, so they are closed before an
    // item reads them.
    for (const std::string& path : {std::string(), text, damaged, (dir / "gone.bmp").string()}) {
        CThumbListItem item;
        item.SetPath(path);
        CMemoryStream stream(nullptr, 0);
        EXPECT_EQ(item.Save(stream), 0) << path;
        // A failed save must leave the stream empty, since half a record would shift whatever is
        // written to the package after it.
        EXPECT_EQ(stream.GetSize(), 0) << path;
        EXPECT_EQ(item.image, nullptr) << path;
    }
}
