// The strip's kept thumbnails: a picture file is decoded once while it stays
// the same, again when it changed, never when it is gone; the byte cap holds
// with the least recently used pictures dropped first.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "storyboard/strip/strip_pictures.h"
#include "storyboard/strip/strip_thumbnail_cache.h"
#include "storyboard/strip/tests/strip_test_support.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// A maker that counts its decodes per path and paints each new picture in a
// colour of its own; a path that does not exist is reported missing.
struct CountingMaker {
    std::vector<std::string> decoded;
    DWORD nextColour = 0x010101;
    std::unique_ptr<CBaseImage> operator()(CTimelineElement& clip, bool* missing) {
        auto* media = dynamic_cast<CMediaClip*>(&clip);
        if (media == nullptr) return nullptr;
        if (!fs::exists(media->GetPath())) {
            *missing = true;
            return nullptr;
        }
        decoded.push_back(media->GetPath());
        const DWORD colour = nextColour;
        nextColour += 0x010101;
        return strip_test::Solid(CStoryStrip::kThumbnailWidth, CStoryStrip::kThumbnailHeight, colour);
    }
};

CStripPictures MakeCountingPictures(CountingMaker& maker, std::size_t cap = CStripThumbnailCache::kDefaultByteCap) {
    return CStripPictures([&maker](CTimelineElement& clip, bool* missing) { return maker(clip, missing); }, cap);
}

constexpr std::size_t kThumbBytes = CStoryStrip::kThumbnailWidth * CStoryStrip::kThumbnailHeight * 4;

TEST(StripThumbnailCache, APictureFileIsDecodedOnceUntilItChanges) {
    const fs::path file = corvala::testing::WriteTempFile("kept_once.jpg", std::string("first"));
    CountingMaker maker;
    CStripPictures pictures = MakeCountingPictures(maker);
    CPictureClip clip(file.string());

    bool missing = false;
    std::unique_ptr<CBaseImage> first = pictures.MakeClipThumbnail(clip, &missing);
    ASSERT_NE(first, nullptr);
    const DWORD firstColour = GetPixelColor(*first, 5, 5);
    // Asked again (the clip scrolled out of view and back): the kept copy,
    // the same pixels, no second decode.
    std::unique_ptr<CBaseImage> again = pictures.MakeClipThumbnail(clip, &missing);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(GetPixelColor(*again, 5, 5), firstColour);
    EXPECT_EQ(again->GetWidth(), CStoryStrip::kThumbnailWidth);
    EXPECT_EQ(maker.decoded.size(), 1u);
    EXPECT_FALSE(missing);

    // The file rewritten with another modification time: decoded again, the
    // new picture kept from then on.
    corvala::testing::WriteTempFile("kept_once.jpg", std::string("second"));
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
    std::unique_ptr<CBaseImage> changed = pictures.MakeClipThumbnail(clip, &missing);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(GetPixelColor(*changed, 5, 5), firstColour);
    EXPECT_EQ(maker.decoded.size(), 2u);
    EXPECT_EQ(GetPixelColor(*pictures.MakeClipThumbnail(clip, &missing), 5, 5), GetPixelColor(*changed, 5, 5));
    EXPECT_EQ(maker.decoded.size(), 2u);

    // Same time, another size: decoded again as well.
    const auto stamp = fs::last_write_time(file);
    corvala::testing::WriteTempFile("kept_once.jpg", std::string("third, longer"));
    fs::last_write_time(file, stamp);
    pictures.MakeClipThumbnail(clip, &missing);
    EXPECT_EQ(maker.decoded.size(), 3u);

    // The file gone: reported missing every time, never the kept picture.
    fs::remove(file);
    for (int i = 0; i < 2; ++i) {
        missing = false;
        EXPECT_EQ(pictures.MakeClipThumbnail(clip, &missing), nullptr);
        EXPECT_TRUE(missing);
    }
}

TEST(StripThumbnailCache, TheByteCapHoldsDroppingTheLeastRecentlyUsed) {
    const fs::path folder = corvala::testing::MakeTempDir("strip_cap");
    std::vector<std::unique_ptr<CPictureClip>> clips;
    for (int i = 0; i < 5; ++i) {
        const fs::path file = folder / ("p" + std::to_string(i) + ".jpg");
        std::ofstream(file) << "picture " << i;
        clips.push_back(std::make_unique<CPictureClip>(file.string()));
    }
    CountingMaker maker;
    // Room for three thumbnails and a little.
    CStripPictures pictures = MakeCountingPictures(maker, 3 * kThumbBytes + 100);
    bool missing = false;
    for (int i : {0, 1, 2}) pictures.MakeClipThumbnail(*clips[static_cast<std::size_t>(i)], &missing);
    // Clip 0 used again: clip 1 is now the least recently used.
    pictures.MakeClipThumbnail(*clips[0], &missing);
    EXPECT_EQ(maker.decoded.size(), 3u);
    pictures.MakeClipThumbnail(*clips[3], &missing);
    pictures.MakeClipThumbnail(*clips[4], &missing);
    CStripThumbnailPrefetch& cache = pictures.GetThumbnailCache();
    EXPECT_EQ(cache.GetCount(), 3);
    EXPECT_LE(cache.GetBytes(), cache.GetByteCap());
    EXPECT_EQ(cache.GetBytes(), 3 * kThumbBytes);

    // Which ones were kept: asking for each again decodes only the dropped.
    struct Case {
        int clip;
        bool kept;
    };
    const std::size_t before = maker.decoded.size();
    for (const Case& c : {Case{4, true}, Case{3, true}, Case{0, true}}) {
        pictures.MakeClipThumbnail(*clips[static_cast<std::size_t>(c.clip)], &missing);
        EXPECT_EQ(maker.decoded.size() == before, c.kept) << "clip " << c.clip;
    }
    for (int dropped : {1, 2}) {
        const std::size_t count = maker.decoded.size();
        pictures.MakeClipThumbnail(*clips[static_cast<std::size_t>(dropped)], &missing);
        EXPECT_EQ(maker.decoded.size(), count + 1) << "clip " << dropped;
        EXPECT_LE(cache.GetBytes(), cache.GetByteCap());
    }
}

TEST(StripThumbnailCache, PicturesLargerThanTheCapAreNotKept) {
    CStripThumbnailCache cache(1000);
    auto big = strip_test::Solid(40, 40, 0x123456);
    cache.Store("/some/file.jpg", CStripThumbnailCache::FileStamp{1, 2}, *big);
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.Find("/some/file.jpg", CStripThumbnailCache::FileStamp{1, 2}), nullptr);
    auto small = strip_test::Solid(10, 10, 0x654321);
    cache.Store("/some/file.jpg", CStripThumbnailCache::FileStamp{1, 2}, *small);
    EXPECT_EQ(cache.GetCount(), 1);
    // Another stamp for the same path drops the stale entry.
    EXPECT_EQ(cache.Find("/some/file.jpg", CStripThumbnailCache::FileStamp{1, 3}), nullptr);
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.GetBytes(), 0u);
}

TEST(StripThumbnailCache, TheStripScrolledAwayAndBackDecodesNothingAgain) {
    const fs::path folder = corvala::testing::MakeTempDir("strip_scroll");
    CStoryProject project;
    for (int i = 0; i < 30; ++i) {
        const fs::path file = folder / ("s" + std::to_string(i) + ".jpg");
        std::ofstream(file) << "picture " << i;
        auto clip = std::make_unique<CPictureClip>(file.string());
        clip->duration = 4000;
        project.InsertClip(std::move(clip), i);
    }
    CountingMaker maker;
    CStripPictures pictures = MakeCountingPictures(maker);
    CStoryStrip strip;
    strip.SetOwner(&project, strip_test::MakeLoader(nullptr), &pictures);
    ASSERT_TRUE(strip.LoadStripImages());
    CStoryStripControl control(project, strip);
    control.Resize(558, 160);
    CImageBuffer target(558, 160, 32);
    const auto drawAt = [&](int position) {
        control.ScrollTo(position);
        strip.DrawStrip(target, strip.GetOriginX(), strip.GetOriginY(), true);
    };
    drawAt(0);
    const std::size_t firstPage = maker.decoded.size();
    ASSERT_GT(firstPage, 0u);
    const DWORD shown = GetPixelColor(target, strip.ThumbnailRect(0).left + 5, strip.ThumbnailRect(0).top + 5);
    const int madeBefore = strip.GetThumbnailsMade();
    drawAt(10 * strip.GetRowPitch());
    drawAt(0);
    // The strip asked for the first page again, and it came from the kept
    // pictures, looking the same.
    EXPECT_GT(strip.GetThumbnailsMade(), madeBefore);
    EXPECT_EQ(GetPixelColor(target, strip.ThumbnailRect(0).left + 5, strip.ThumbnailRect(0).top + 5), shown);
    const std::size_t afterBack = maker.decoded.size();
    drawAt(10 * strip.GetRowPitch());
    drawAt(0);
    EXPECT_EQ(maker.decoded.size(), afterBack);
}

TEST(StripThumbnailCache, TheBandsAheadAreMadeOffTheUiThread) {
    const fs::path folder = corvala::testing::MakeTempDir("strip_ahead");
    CStoryProject project;
    for (int i = 0; i < 40; ++i) {
        const fs::path file = folder / ("a" + std::to_string(i) + ".jpg");
        std::ofstream(file) << "picture " << i;
        auto clip = std::make_unique<CPictureClip>(file.string());
        clip->duration = 4000;
        project.InsertClip(std::move(clip), i);
    }
    CountingMaker maker;
    // The background decoder paints its own colour, so a cell shows where
    // its picture came from.
    constexpr DWORD kAheadColour = 0x20C040;
    std::atomic<int> aheadDecodes{0};
    const std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<bool> offUiThread{true};
    CStripPictures pictures(
        [&maker](CTimelineElement& clip, bool* missing) { return maker(clip, missing); },
        CStripThumbnailCache::kDefaultByteCap, [&](const std::string&) -> std::unique_ptr<CBaseImage> {
            if (std::this_thread::get_id() == uiThread) offUiThread = false;
            ++aheadDecodes;
            return strip_test::Solid(CStoryStrip::kThumbnailWidth, CStoryStrip::kThumbnailHeight, kAheadColour);
        });
    CStoryStrip strip;
    strip.SetOwner(&project, strip_test::MakeLoader(nullptr), &pictures);
    ASSERT_TRUE(strip.LoadStripImages());
    CStoryStripControl control(project, strip);
    control.Resize(558, 80);
    // Room below the view for the part of a row it cuts.
    CImageBuffer target(558, 400, 32);
    control.ScrollTo(0);
    strip.DrawStrip(target, strip.GetOriginX(), strip.GetOriginY(), true);
    const int visible = strip.GetVisibleCount();
    ASSERT_GT(visible, 0);
    ASSERT_TRUE(pictures.GetThumbnailCache().WaitIdle(10000));
    // The first band came from the maker; the two below it were made ahead.
    EXPECT_EQ(static_cast<int>(maker.decoded.size()), visible);
    EXPECT_EQ(aheadDecodes.load(), 2 * visible);
    EXPECT_TRUE(offUiThread.load());

    // One row down: the new clips' pictures are the ones made ahead.
    control.ScrollTo(strip.GetRowPitch());
    strip.DrawStrip(target, strip.GetOriginX(), strip.GetOriginY(), true);
    const RECT last = strip.ThumbnailRect(strip.GetVisibleCount() - 1);
    const DWORD shown = GetPixelColor(target, last.left + 5, last.top + 5);
    EXPECT_NEAR(static_cast<int>((shown >> 8) & 0xFF), 0xC0, 4) << std::hex << shown;
    EXPECT_NEAR(static_cast<int>(shown & 0xFF), 0x40, 4) << std::hex << shown;
    EXPECT_EQ(static_cast<int>(maker.decoded.size()), visible);
    EXPECT_TRUE(pictures.GetThumbnailCache().Stop(CStripThumbnailPrefetch::kStopWaitMs));
}

TEST(StripThumbnailCache, APrefetchStopsWithWorkLeft) {
    std::atomic<int> decodes{0};
    CStripThumbnailPrefetch prefetch(CStripThumbnailCache::kDefaultByteCap, [&](const std::string&) {
        ++decodes;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::unique_ptr<CBaseImage>(strip_test::Solid(8, 8, 0x112233));
    });
    const fs::path folder = corvala::testing::MakeTempDir("strip_stop");
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        const fs::path file = folder / ("s" + std::to_string(i) + ".jpg");
        std::ofstream(file) << i;
        paths.push_back(file.string());
    }
    prefetch.Want(paths);
    EXPECT_TRUE(prefetch.Stop(CStripThumbnailPrefetch::kStopWaitMs));
    const int atStop = decodes.load();
    EXPECT_LT(atStop, 200);
    // Nothing is taken up after the stop.
    prefetch.Want(paths);
    EXPECT_TRUE(prefetch.WaitIdle(1000));
    EXPECT_EQ(decodes.load(), atStop);
}

}  // namespace
