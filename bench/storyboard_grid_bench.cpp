// The storyboard's animated grids and strip, timed.
//
// Grids: the 59-transition and the 23-effect grid with the real effect and
// transition objects, every cell visible in a view of 1280 x 800, on sample
// pictures of 320 x 240 and 720 x 576: milliseconds per animation tick
// (median, 95th percentile, worst) and the CPU share at five ticks a
// second. Reference in the same run: ffmpeg's xfade making the same number
// of frames from the same two pictures at the same size in yuv420p (the
// format a show runs in, read from still streams made before the timing),
// scaled to 66 x 50,
// printed as ours / ffmpeg's (below 1: ours is ahead).
//
// Strip: ScrollTo with DrawStrip over a project of 1,000 pictures at 1280 x
// 800, stepping by lines, pages and thumb jumps over the whole strip: the
// frame time of each step (median, worst) and the thumbnails made per step
// (each clip's thumbnail is made once when it comes into view).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs/image_files.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "playback/effects/image_effect.h"
#include "playback/effects/transition.h"
#include "playback/engine/media_clip.h"
#include "storyboard/model/story_project.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/strip/strip_control.h"
#include "storyboard/thumblist/thumb_grid_control.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvala::bench::Median;

constexpr int kTicks = 40;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void FillSample(CImageBuffer& picture, int seed) {
    for (int y = 0; y < picture.GetHeight(); ++y) {
        BYTE* row = picture.GetBits() + y * picture.GetPitch();
        for (int x = 0; x < picture.GetWidth(); ++x) {
            row[4 * x] = static_cast<BYTE>(x * 3 + seed * 40);
            row[4 * x + 1] = static_cast<BYTE>(y * 2 + seed * 90);
            row[4 * x + 2] = static_cast<BYTE>((x ^ y) + seed * 17);
            row[4 * x + 3] = 0;
        }
    }
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// The two pictures as one-frame yuv420p streams at `rate` frames a second,
// made once outside the timing: a show hands xfade decoded yuv420p frames,
// so the reference reads them as they stand (no conversion in its time).
bool MakeYuvStill(const std::string& picture, const std::string& still, int rate) {
    char command[2048];
    std::snprintf(command, sizeof(command),
                  "ffmpeg -v error -nostdin -y -i '%s' -pix_fmt yuv420p -r %d -frames:v 1 '%s' > /dev/null 2>&1",
                  picture.c_str(), rate, still.c_str());
    return corvala::bench::RunShell(command).Ok();
}

// The seconds ffmpeg takes to make `frames` xfade frames of the two
// pictures (yuv420p, as a show runs) scaled to 66 x 50; negative without
// ffmpeg.
double FfmpegXfadeSeconds(const std::string& a, const std::string& b, int frames) {
    if (!corvala::bench::HaveTool("ffmpeg")) return -1;
    // xfade takes at most 60 s: the frames are made at a rate that keeps
    // the fade within 10 s.
    const int rate = std::max(25, frames / 10 + 1);
    const double seconds = static_cast<double>(frames) / rate;
    const std::string stillA = a + "." + std::to_string(rate) + ".y4m";
    const std::string stillB = b + "." + std::to_string(rate) + ".y4m";
    if (!MakeYuvStill(a, stillA, rate) || !MakeYuvStill(b, stillB, rate)) return -1;
    char command[2048];
    std::snprintf(command, sizeof(command),
                  "ffmpeg -v error -nostdin -threads 1 -stream_loop -1 -t %.3f -i '%s' -stream_loop -1 -t %.3f "
                  "-i '%s' -filter_complex \"xfade=transition=fade:duration=%.3f:offset=0,scale=66:50\" "
                  "-frames:v %d -f null - > /dev/null 2>&1",
                  seconds + 1, stillA.c_str(), seconds + 1, stillB.c_str(), seconds, frames);
    const corvala::bench::STimes t = corvala::bench::RunShell(command);
    return t.Ok() ? t.cpu : -1;
}

void GridBench(int kind, int width, int height, const std::filesystem::path& folder) {
    const int count = kind == kThumbListKindTransition ? kThumbListTransitionCount : kThumbListEffectCount;
    CImageBuffer a(width, height, 32);
    CImageBuffer b(width, height, 32);
    FillSample(a, 1);
    FillSample(b, 2);
    std::vector<std::unique_ptr<CImageEffect>> effects;
    std::vector<std::unique_ptr<CTransition>> transitions;
    std::vector<TransEffectEntry> table;
    for (int i = 0; i < count; ++i) {
        void* object = nullptr;
        if (kind == kThumbListKindTransition) {
            transitions.push_back(CreateTransition(i));
            transitions.back()->Begin();
            object = transitions.back().get();
        } else {
            effects.push_back(CreateImageEffect(static_cast<unsigned>(i)));
            effects.back()->Begin();
            object = effects.back().get();
        }
        table.push_back(TransEffectEntry{object, (kind == 1 ? 24300 : 24200) + i, i});
    }
    CThumbItemList list;
    PopulateThumbList(list, table, kind);
    CThumbGridControl grid(list);
    grid.SetSources(&table, &a, &b);
    grid.SelectFirst();
    grid.Resize(1280, 800, 16);
    CImageBuffer back(1280, 800, 32);
    CThumbGridControl::ClearBackBuffer(back);
    if (grid.Layout().GetVisibleCount() != count) std::printf("  (not every cell is visible!)\n");
    std::vector<double> ticks;
    const double cpuBefore = corvala::bench::ProcessCpuSeconds();
    for (int t = 0; t < kTicks; ++t) {
        const auto start = Clock::now();
        grid.Tick(true);
        grid.Draw(back);
        CThumbGridControl::ClearBackBuffer(back);
        ticks.push_back(Ms(Clock::now() - start));
    }
    const double cpuMs = (corvala::bench::ProcessCpuSeconds() - cpuBefore) * 1000.0 / kTicks;
    for (auto& e : effects) e->End();
    for (auto& t : transitions) t->End();
    const double median = Median(ticks);
    std::printf("%-11s %4dx%-4d %2d cells: tick median %7.2f ms, p95 %7.2f, worst %7.2f; CPU %5.1f %% at 5 ticks/s",
                kind == 1 ? "transitions" : "effects", width, height, count, median, Percentile(ticks, 0.95),
                Percentile(ticks, 1.0), cpuMs * 5 / 10.0);
    const std::string pathA = (folder / ("a_" + std::to_string(width) + ".bmp")).string();
    const std::string pathB = (folder / ("b_" + std::to_string(width) + ".bmp")).string();
    CImageBuffer a24(width, height, 24);
    CImageBuffer b24(width, height, 24);
    // The same pictures for ffmpeg (BMP, 24 bits).
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const BYTE* pa = a.GetBits() + y * a.GetPitch() + 4 * x;
            const BYTE* pb = b.GetBits() + y * b.GetPitch() + 4 * x;
            std::copy(pa, pa + 3, a24.GetBits() + y * a24.GetPitch() + 3 * x);
            std::copy(pb, pb + 3, b24.GetBits() + y * b24.GetPitch() + 3 * x);
        }
    }
    SaveImageFile(pathA.c_str(), a24, 0);
    SaveImageFile(pathB.c_str(), b24, 0);
    const double theirs = FfmpegXfadeSeconds(pathA, pathB, count * kTicks);
    if (theirs > 0) {
        const double theirsPerTick = theirs * 1000.0 / kTicks;
        std::printf("; ffmpeg %7.2f ms/tick, ours/ffmpeg %.2f\n", theirsPerTick, cpuMs / theirsPerTick);
    } else {
        std::printf("; ffmpeg not available\n");
    }
}

// Thumbnails like the library's small ones: 160 x 120, a colour per clip.
class BenchPictures : public IStripPictureSource {
 public:
    std::unique_ptr<CBaseImage> MakeClipThumbnail(CTimelineElement& clip, bool*) override {
        ++made;
        auto image = std::make_unique<CImageBuffer>(160, 120, 32);
        FillSample(*image, clip.GetMediaId());
        return image;
    }
    CBaseImage* GetTransitionPicture(int) override { return nullptr; }
    int made = 0;
};

void StripBench() {
    CStoryProject project;
    for (int i = 0; i < 1000; ++i) {
        auto clip = std::make_unique<CPictureClip>("/bench/picture" + std::to_string(i) + ".jpg");
        clip->m_mediaId = i;
        clip->duration = 3000;
        project.InsertClip(std::move(clip), i);
    }
    BenchPictures pictures;
    CStoryStrip strip;
    strip.SetOwner(&project, [](const std::string& name) -> std::unique_ptr<CBaseImage> {
        int w = 12, h = 10;
        if (name == "storyfilm") w = 93, h = 70;
        if (name == "storytrans") w = 34, h = 26;
        auto image = std::make_unique<CImageBuffer>(w, h, 32);
        FillImageRect(*image, 0, 0, w, h, 0x404040);
        return image;
    }, &pictures);
    strip.LoadStripImages();
    CStoryStripControl control(project, strip);
    control.Resize(1280, 800);
    CImageBuffer back(1280, 800, 32);
    struct Mode {
        const char* name;
        int code;
    };
    const Mode modes[] = {{"line", 1}, {"page", 3}, {"thumb jump", 5}};
    std::mt19937 random(7);
    for (const Mode& mode : modes) {
        control.ScrollTo(0);
        strip.DrawStrip(back, strip.GetOriginX(), strip.GetOriginY(), true);
        std::vector<double> frames;
        const int madeBefore = pictures.made;
        int steps = 0;
        const int last = control.GetScrollMaximum() - 800 + 1;
        while (steps < 2000) {
            const int before = control.GetScrollPosition();
            const int track = static_cast<int>(random() % static_cast<unsigned>(last + 1));
            const auto start = Clock::now();
            control.Scroll(mode.code, track);
            FillImageRect(back, 0, 0, 1280, 800, CStoryStrip::kBackgroundColour);
            strip.DrawStrip(back, strip.GetOriginX(), strip.GetOriginY(), true);
            frames.push_back(Ms(Clock::now() - start));
            ++steps;
            if (mode.code != 5 && control.GetScrollPosition() == before) break;
            if (mode.code == 5 && steps >= 200) break;
        }
        std::printf("strip 1000 clips %-10s %4d steps: frame median %6.2f ms, p95 %6.2f, worst %6.2f; "
                    "thumbnails made per step %.2f (goal: median under 16 ms)\n",
                    mode.name, steps, Median(frames), Percentile(frames, 0.95), Percentile(frames, 1.0),
                    static_cast<double>(pictures.made - madeBefore) / steps);
    }
}

}  // namespace

int main() {
    corvala::bench::PrintMachineLoad("before");
    const std::filesystem::path folder = corvala::bench::BenchCacheFolder("storyboard_grid");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{320, 240}, {720, 576}}) {
        GridBench(kThumbListKindTransition, w, h, folder);
        GridBench(kThumbListKindEffect, w, h, folder);
    }
    StripBench();
    corvala::bench::PrintMachineLoad("after");
    return 0;
}
