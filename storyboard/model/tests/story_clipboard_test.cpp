// Copy and paste of storyboard clips: which clips are copied, where a paste
// goes and what it selects, and titles that outlive their clips.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "playback/engine/media_clip.h"
#include "playback/engine/still_element.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/story_clipboard.h"
#include "storyboard/model/story_project.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

namespace {

// Starts each test with five clips: pictures with media ids 10 to 13 lasting 3000 to 6000 ms, then
// a titled card of 4000 ms at index 4. Only clip 0 has an effect. The expected ids and positions
// below depend on this order.
class ClipboardTest : public ::testing::Test {
 protected:
    void SetUp() override {
        folder_ = corvala::testing::MakeTempDir("clipboard");
        for (int i = 0; i < 4; ++i) {
            const fs::path path = folder_ / ("p" + std::to_string(i) + ".jpg");
            // The pictures need files on disk, because a paste passes over media whose file is
            // gone.
            corvala::testing::WriteTempFile(fs::relative(path, corvala::testing::TestRoot()).string(), "jpeg");
            auto picture = std::make_unique<CPictureClip>(path.string());
            picture->m_mediaId = 10 + i;
            picture->duration = 3000 + 1000 * i;
            ASSERT_GE(project_.InsertClip(std::move(picture), i), 0);
        }
        auto card = std::make_unique<CTextClip>();
        card->duration = 4000;
        ASSERT_GE(project_.InsertClip(std::move(card), 4), 0);
        auto title = std::make_unique<CClipTitle>(30);
        title->SetTextLine("first", 0);
        title->SetTextLine("second", 1);
        title->SetTextColor(0x00ABCDEF);
        ASSERT_EQ(project_.SetClipTitle(4, std::move(title)), 1);
        ASSERT_GT(project_.SetClipEffect(0, 3), 0);
    }
    // The index must name an existing clip, so the tests assert the clip count first.
    int Id(int index) { return project_.GetClip(index)->GetMediaId(); }

    fs::path folder_;
    CStoryProject project_;
    CStoryClipboard clipboard_;
};

// A copy with nothing selected returns false and keeps what the clipboard held before. A null
// record is ignored too and does not add an empty slot.
TEST_F(ClipboardTest, NothingSelectedLeavesTheClipboard) {
    clipboard_.Add(std::make_unique<CStoryClipRecord>());
    EXPECT_FALSE(CopyStorySelection(project_, clipboard_));
    EXPECT_EQ(clipboard_.GetCount(), 1);
    clipboard_.Add(nullptr);
    EXPECT_EQ(clipboard_.GetCount(), 1);
    EXPECT_EQ(clipboard_.GetAt(1), nullptr);
    EXPECT_EQ(clipboard_.GetAt(-1), nullptr);
}

TEST_F(ClipboardTest, OnlySelectedClipsOfTheRangeAreCopied) {
    project_.SetSelection(0, 0, 1, CStoryProject::kSelectClip);
    project_.SetSelection(2, 2, 1, CStoryProject::kSelectClip);
    int start = -1;
    // The selection is reported as the span from clip 0 to clip 2, three clips, although clip 1 is
    // not selected. The copy has to check each clip in the span and ends up with two.
    ASSERT_EQ(project_.GetSelection(&start), 3);
    ASSERT_TRUE(CopyStorySelection(project_, clipboard_));
    ASSERT_EQ(clipboard_.GetCount(), 2);
    const CStoryClipRecord* first = clipboard_.GetAt(0);
    EXPECT_EQ(first->kind, kKindMediaClip);
    EXPECT_EQ(first->mediaId, 10);
    EXPECT_EQ(first->length, 3000);
    EXPECT_EQ(first->effectType, 3);
    // The value -1 stands for no title, and likewise for no effect in effectType below.
    EXPECT_EQ(first->titleState, -1);
    EXPECT_EQ(clipboard_.GetAt(1)->mediaId, 12);
    EXPECT_EQ(clipboard_.GetAt(1)->effectType, -1);
}

// Pasting at 3 puts the copies in front of the clip that was there, so the media ids become 10 11
// 12 10 11 13, followed by the card.
TEST_F(ClipboardTest, PasteInsertsAtTheCurrentClipOrAppends) {
    project_.SetSelection(0, 1, 1, CStoryProject::kSelectClip);
    ASSERT_TRUE(CopyStorySelection(project_, clipboard_));
    int first = -1;
    EXPECT_EQ(PasteStoryClipboard(project_, clipboard_, 3, &first), 2);
    EXPECT_EQ(first, 3);
    ASSERT_EQ(project_.GetClipCount(), 7);
    EXPECT_EQ(Id(3), 10);
    EXPECT_EQ(Id(4), 11);
    EXPECT_EQ(Id(5), 13);
    EXPECT_EQ(project_.GetClip(3)->duration, 3000);
    EXPECT_NE(project_.GetClip(3)->GetEffect(), nullptr);
    int start = -1;
    // The pasted clips become the selection and the copied originals lose theirs.
    EXPECT_EQ(project_.GetSelection(&start), 2);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(project_.GetSelectionFlag(0, CStoryProject::kSelectClip), 0);

    // A position of -1 appends. The clipboard still holds both records after the first paste, so
    // it can be pasted again.
    EXPECT_EQ(PasteStoryClipboard(project_, clipboard_, -1, &first), 2);
    EXPECT_EQ(first, 7);
    ASSERT_EQ(project_.GetClipCount(), 9);
    EXPECT_EQ(Id(7), 10);
    EXPECT_EQ(Id(8), 11);
    EXPECT_EQ(project_.GetSelection(&start), 2);
    EXPECT_EQ(start, 7);
}

TEST_F(ClipboardTest, GoneMediaArePassedOverAndTheRestFollow) {
    project_.SetSelection(0, 2, 1, CStoryProject::kSelectClip);
    ASSERT_TRUE(CopyStorySelection(project_, clipboard_));
    // Deleted between copy and paste, so the record for media id 11 is still on the clipboard. The
    // paste leaves it out, counts only the two clips it made, and puts id 12 directly after id 10.
    fs::remove(folder_ / "p1.jpg");
    int first = -1;
    EXPECT_EQ(PasteStoryClipboard(project_, clipboard_, 5, &first), 2);
    ASSERT_EQ(project_.GetClipCount(), 7);
    EXPECT_EQ(Id(5), 10);
    EXPECT_EQ(Id(6), 12);
}

TEST_F(ClipboardTest, TitlesAreIndependentAndOutliveTheirClips) {
    project_.SetSelection(4, 4, 1, CStoryProject::kSelectClip);
    ASSERT_TRUE(CopyStorySelection(project_, clipboard_));
    ASSERT_EQ(clipboard_.GetAt(0)->titleState, 1);
    // The source clip goes before the paste, so the record must hold a title of its own and not
    // point into the project.
    ASSERT_EQ(project_.DeleteClip(4), 1);
    ASSERT_EQ(project_.GetClipCount(), 4);
    // Pasted twice from one record, to check that each paste makes a new title instead of sharing
    // the one on the clipboard.
    EXPECT_EQ(PasteStoryClipboard(project_, clipboard_, -1), 1);
    EXPECT_EQ(PasteStoryClipboard(project_, clipboard_, -1), 1);
    ASSERT_EQ(project_.GetClipCount(), 6);
    // The cast gives null when the clip has no title or one of another type, which the asserts
    // below catch before the pointers are used.
    auto* a = dynamic_cast<CClipTitle*>(project_.GetClip(4)->GetTitle());
    auto* b = dynamic_cast<CClipTitle*>(project_.GetClip(5)->GetTitle());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->GetTextLine(1), "second");
    EXPECT_EQ(a->GetTextColor(), 0x00ABCDEFu);
    EXPECT_EQ(project_.GetClip(4)->kind, kKindStill);
    EXPECT_EQ(project_.GetClip(4)->duration, 4000);
    // Changing one title must leave the other alone; this would fail if both clips shared their
    // text.
    a->SetTextLine("changed", 0);
    EXPECT_STREQ(b->GetTextLine(0), "first");
}

}  // namespace
