// The grid's drawing into a back buffer, probed pixel by pixel: each cell
// plays its effect or transition on the samples at the phase, fitted into
// its thumbnail rectangle, with its label below and a frame when selected;
// the band blends over it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/effects/image_effect.h"
#include "playback/effects/transition.h"
#include "storyboard/thumblist/thumb_grid_control.h"

namespace {

// Fills the destination with one colour and remembers the progress.
class SolidEffect : public CImageEffect {
 public:
    explicit SolidEffect(DWORD colour) : m_colour(colour) {}
    void Apply(CBaseImage* source, CBaseImage* destination, int progress) override {
        (void)source;
        progresses.push_back(progress);
        FillImageRect(*destination, 0, 0, destination->GetWidth(), destination->GetHeight(), m_colour);
    }
    std::vector<int> progresses;

 private:
    DWORD m_colour;
};

// The left half from the first picture, the right half from the second.
class HalfTransition : public CTransition {
 public:
    void Apply(CBaseImage* from, CBaseImage* to, CBaseImage* destination, int) override {
        const int w = destination->GetWidth();
        const int h = destination->GetHeight();
        FillImageRect(*destination, 0, 0, w / 2, h, GetPixelColor(*from, 0, 0));
        FillImageRect(*destination, w / 2, 0, w - w / 2, h, GetPixelColor(*to, 0, 0));
    }
};

std::unique_ptr<CImageBuffer> SolidPicture(int w, int h, DWORD colour) {
    auto image = std::make_unique<CImageBuffer>(w, h, 32);
    FillImageRect(*image, 0, 0, w, h, colour);
    return image;
}

struct GridFixture {
    GridFixture(int kind, int count, int width, int height) : grid(list) {
        for (int i = 0; i < count; ++i) {
            if (kind == kThumbListKindEffect) {
                effects.push_back(std::make_unique<SolidEffect>(0x110000 + static_cast<DWORD>(i)));
                table.push_back(TransEffectEntry{effects.back().get(), 24200 + i, i});
            } else {
                transitions.push_back(std::make_unique<HalfTransition>());
                table.push_back(TransEffectEntry{transitions.back().get(), 24300 + i, i});
            }
        }
        PopulateThumbList(list, table, kind);
        grid.SelectFirst();
        grid.SetSources(&table, sampleA.get(), sampleB.get());
        grid.SetLabelDrawer([this](CBaseImage&, const RECT& rect, const std::string& text) {
            labels.emplace_back(rect, text);
        });
        grid.Resize(width, height, 0);
        back = std::make_unique<CImageBuffer>(width, height, 32);
        CThumbGridControl::ClearBackBuffer(*back);
    }
    DWORD At(int x, int y) { return GetPixelColor(*back, x, y); }

    std::vector<std::unique_ptr<SolidEffect>> effects;
    std::vector<std::unique_ptr<HalfTransition>> transitions;
    std::vector<TransEffectEntry> table;
    std::unique_ptr<CImageBuffer> sampleA = SolidPicture(132, 100, 0xAA0000);
    std::unique_ptr<CImageBuffer> sampleB = SolidPicture(132, 100, 0x0000BB);
    CThumbItemList list;
    CThumbGridControl grid;
    std::unique_ptr<CImageBuffer> back;
    std::vector<std::pair<RECT, std::string>> labels;
};

TEST(ThumbGridDraw, EffectsFittedWithLabelsAndFrames) {
    GridFixture f(kThumbListKindEffect, 23, 320, 200);
    f.grid.Tick(true);
    f.grid.Draw(*f.back);
    // Item 0: thumbnail (22, 14)..(88, 64), selected; item 4: (127, 98).
    const RECT t0 = f.grid.Layout().ItemRect(0, false);
    EXPECT_EQ(t0, (RECT{22, 14, 88, 64}));
    EXPECT_EQ(f.At(50, 40), 0x110000u);
    EXPECT_EQ(f.At(t0.left, t0.top), CThumbGridControl::kSelectionColour);
    EXPECT_EQ(f.At(t0.left + 1, t0.top + 1), CThumbGridControl::kSelectionColour);
    EXPECT_EQ(f.At(t0.left + 2, t0.top + 2), 0x110000u);
    EXPECT_EQ(f.At(150, 120), 0x110004u);
    EXPECT_EQ(f.At(127, 98), 0x110004u);
    // Beside the thumbnail, in the cell: background.
    EXPECT_EQ(f.At(8, 20), CThumbGridControl::kBackgroundColour);
    // Only the visible nine played, each at the phase.
    for (int i = 0; i < 23; ++i) {
        const auto& progress = f.effects[static_cast<std::size_t>(i)]->progresses;
        if (i < 9) {
            EXPECT_EQ(progress, std::vector<int>{0x2000}) << i;
        } else {
            EXPECT_TRUE(progress.empty()) << i;
        }
    }
    ASSERT_EQ(f.labels.size(), 9u);
    EXPECT_EQ(f.labels[0].first, (RECT{9, 64, 105, 84}));
    EXPECT_EQ(f.labels[0].second, "Run In");
    CThumbGridControl::ClearBackBuffer(*f.back);
    EXPECT_EQ(f.At(50, 40), CThumbGridControl::kBackgroundColour);
}

TEST(ThumbGridDraw, TransitionsAndTheBand) {
    GridFixture f(kThumbListKindTransition, 59, 320, 200);
    f.grid.ButtonDown(2, 2, false, false);
    f.grid.MouseMove(300, 150);
    f.grid.Draw(*f.back);
    // Item 0: left half from sample A, right half from sample B, under the
    // band: each channel moved 65/256 of the way to 0x7B.
    auto banded = [](DWORD c) {
        DWORD out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const int v = static_cast<int>((c >> shift) & 0xFF);
            out |= static_cast<DWORD>(v + ((65 * (0x7B - v)) >> 8)) << shift;
        }
        return out;
    };
    EXPECT_EQ(f.At(30, 40), banded(0xAA0000));
    EXPECT_EQ(f.At(80, 40), banded(0x0000BB));
    // Outside the band the picture is untouched.
    EXPECT_EQ(f.At(310, 180), CThumbGridControl::kBackgroundColour);
    EXPECT_EQ(f.grid.GetSelectedCount(), 6);
}

TEST(ThumbGridDraw, WithoutSampleAndInANarrowView) {
    GridFixture f(kThumbListKindEffect, 23, 320, 200);
    f.grid.SetSources(&f.table, nullptr, nullptr);
    f.grid.Draw(*f.back);
    EXPECT_EQ(f.At(50, 40), CThumbGridControl::kBackgroundColour);
    EXPECT_TRUE(f.labels.empty());
    // Selection still works on the invisible items.
    f.grid.SelectAll();
    EXPECT_EQ(f.grid.GetSelectedItems().size(), 23u);

    // Narrower than a cell: one column, the first thumbnail still drawn.
    GridFixture narrow(kThumbListKindEffect, 23, 60, 200);
    EXPECT_EQ(narrow.grid.Layout().GetColumns(), 1);
    narrow.grid.Draw(*narrow.back);
    EXPECT_EQ(narrow.At(40, 40), 0x110000u);
}

}  // namespace

namespace {

TEST(ThumbGridDraw, PackageThumbnailsAreReadAsTheyComeIntoView) {
    CThumbItemList list;
    CThumbGridControl grid(list);
    std::vector<int> reads;
    grid.SetPackageReader([&reads](int slot) -> std::unique_ptr<CBaseImage> {
        reads.push_back(slot);
        // Slot 4 cannot be read.
        if (slot == 4) return nullptr;
        auto picture = std::make_unique<CImageBuffer>(66, 50, 32);
        FillImageRect(*picture, 0, 0, 66, 50, 0x300000 + static_cast<DWORD>(slot));
        return picture;
    });
    EXPECT_EQ(grid.PopulateFromPackage(59, kThumbListKindTransition, false), 59);
    EXPECT_TRUE(reads.empty());
    grid.Resize(320, 200, 0);
    CImageBuffer back(320, 200, 32);
    CThumbGridControl::ClearBackBuffer(back);
    grid.Draw(back);
    EXPECT_EQ(reads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const RECT r1 = grid.Layout().ItemRect(1, false);
    EXPECT_EQ(GetPixelColor(back, (r1.left + r1.right) / 2, (r1.top + r1.bottom) / 2), 0x300001u);
    // Drawn again: only the slot that failed is asked again.
    grid.Draw(back);
    EXPECT_EQ(reads.size(), 10u);
    EXPECT_EQ(reads.back(), 4);
    // Scrolled by a row: the new row's three are read.
    grid.Layout().Scroll(kThumbGridLineDown);
    grid.LoadVisibleThumbnails();
    EXPECT_EQ(std::vector<int>(reads.end() - 4, reads.end()), (std::vector<int>{4, 9, 10, 11}));
    EXPECT_EQ(grid.GetPackageReads(), static_cast<int>(reads.size()));

    CThumbItemList eager;
    CThumbGridControl all(eager);
    int count = 0;
    all.SetPackageReader([&count](int) -> std::unique_ptr<CBaseImage> {
        ++count;
        return std::make_unique<CImageBuffer>(66, 50, 32);
    });
    all.PopulateFromPackage(23, kThumbListKindEffect, true);
    EXPECT_EQ(count, 23);
}

}  // namespace
