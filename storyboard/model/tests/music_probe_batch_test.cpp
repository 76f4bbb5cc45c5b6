// The batch that measures imported music files ahead on its own threads:
// every file's result comes back at its own index, whatever thread measured
// it and in whatever order they finished; files the probe refuses stay
// refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storyboard/model/music_probe_batch.h"

namespace {

// "<n>.mp3" measures n seconds at 44100 + n Hz; "bad<n>.mp3" cannot be
// opened. Later files finish first, so the results come in out of order.
bool TableProbe(const std::string& path, int* durationMs, int* rate) {
    if (path.rfind("bad", 0) == 0) return false;
    const int n = std::stoi(path);
    volatile unsigned spin = 0;
    for (int i = 0; i < (40 - n) * 20000; ++i) spin = spin + 1;
    *durationMs = n * 1000;
    *rate = 44100 + n;
    return true;
}

TEST(MusicProbeBatch, ResultsComeBackAtTheirOwnIndex) {
    struct Case {
        const char* name;
        int files;
        int threads;
    };
    const Case cases[] = {
        {"one thread", 12, 1}, {"more files than threads", 40, 4}, {"more threads than files", 3, 8}, {"no file", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (int i = 0; i < c.files; ++i) paths.push_back(i % 5 == 3 ? "bad" + std::to_string(i) + ".mp3"
                                                                    : std::to_string(i + 1) + ".mp3");
        CMusicProbeBatch batch(paths, &TableProbe, c.threads);
        for (int i = 0; i < c.files; ++i) {
            const CMusicProbeBatch::SResult result = batch.Wait(static_cast<std::size_t>(i));
            if (i % 5 == 3) {
                EXPECT_FALSE(result.ok) << i;
                continue;
            }
            ASSERT_TRUE(result.ok) << i;
            EXPECT_EQ(result.durationMs, (i + 1) * 1000) << i;
            EXPECT_EQ(result.rate, 44100 + i + 1) << i;
        }
        EXPECT_FALSE(batch.Wait(static_cast<std::size_t>(c.files)).ok);
    }
}

TEST(MusicProbeBatch, AfterStopOnlyTheFilesStartedHaveResults) {
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) paths.push_back(std::to_string(i % 30 + 1) + ".mp3");
    CMusicProbeBatch batch(paths, &TableProbe, 2);
    ASSERT_TRUE(batch.Wait(0).ok);
    batch.Stop();
    // Whatever was measured before the stop is kept; the rest is refused,
    // and no wait blocks.
    int measured = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const CMusicProbeBatch::SResult result = batch.Wait(i);
        if (!result.ok) continue;
        ++measured;
        EXPECT_EQ(result.durationMs, static_cast<int>(i % 30 + 1) * 1000) << i;
    }
    EXPECT_GE(measured, 1);
    batch.Stop();  // a second stop is harmless
}

}  // namespace
