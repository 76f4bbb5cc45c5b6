// The storyboard movie editor with 1,000 picture clips, offscreen on the
// packed default skin (a stand-in preview player, the program's strip
// pictures: each picture file fitted into its cell):
// - from the task's OK (the editor made, created and its strip reloaded)
//   to the strip's first paint, and to the last thumbnail of the first
//   page;
// - line, page and thumb-track steps of the strip view over the whole
//   strip (each step scrolled, drawn and presented): median, 95th
//   percentile and worst;
// - resize steps of the whole editor (every child placed again and the
//   strip drawn): median, 95th percentile and worst.
// Goal for the steps: under 16 ms median (a frame at 60 Hz), the library's
// thumbnail grid view's goal; bench/thumbnail_view_bench times that view.
// The pictures (320 x 240 JPEGs, 50 distinct files linked up to 1,000)
// are kept in the user's cache folder.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "playback/engine/media_clip.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/strip/strip_pictures.h"
#include "testing/build_paths.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kClips = 1000;
constexpr int kDistinctPictures = 50;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double BenchPercentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

void PrintSteps(const char* what, const std::vector<double>& steps) {
    const double median = corvala::bench::Median(steps);
    std::printf("%-28s steps %4zu  median %7.2f ms  p95 %7.2f ms  worst %7.2f ms  (goal 16 ms: %.2f)\n", what,
                steps.size(), median, BenchPercentile(steps, 0.95),
                steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()), median / 16.0);
}

class BenchPlayer : public IPreviewPlayer {
 public:
    int Seek(int) override { return 1; }
    int Play() override { return 1; }
    void Pause() override {}
    void Stop(bool) override {}
    void GoToStart() override {}
    void GoToEnd() override {}
    void StepForward() override {}
    void StepBackward() override {}
    void SetVolume(int) override {}
    unsigned GetPosition() override { return 0; }
    int GetState() override { return 2; }
    void GetPictureRect(RECT* rect) override { *rect = RECT{0, 0, 320, 240}; }
    int Reopen() override { return 1; }
};

class BenchHost : public IStoryboardHost {
 public:
    explicit BenchHost(const fs::path& folder)
        : m_settings((folder / "SBProjSetting.cfg").string()),
          m_pictures([this](CTimelineElement& clip, bool* missing) {
              ++thumbnails;
              std::unique_ptr<CBaseImage> picture;
              auto* media = dynamic_cast<CMediaClip*>(&clip);
              if (media == nullptr) return picture;
              picture = LoadImageFile(media->GetPath().c_str(), CStoryStrip::kThumbnailWidth,
                                      CStoryStrip::kThumbnailHeight, 0, 32, true);
              if (!picture && missing != nullptr) *missing = true;
              return picture;
          }) {}

    CStoryProject& GetStoryProject() override { return project; }
    IStoryProject* GetCollectionStoryProject() override { return nullptr; }
    CProjectSettings* GetProjectSettings() override { return &m_settings; }
    void ClearCollection() override { project.Clear(); }
    bool HasMainFrame() const override { return false; }
    int GetTaskPageCount() const override { return 1; }
    void ForwardTaskPage() override {}
    void PushTaskPage(std::unique_ptr<CWindow>) override {}
    void PopTaskPage() override {}
    void CloseTaskPages() override {}
    void EndTaskMode() override {}
    std::unique_ptr<CWindow> MakeOutputStep(CStoryboardWnd&) override { return nullptr; }
    PreviewPlayerFactory MakePreviewPlayerFactory() override {
        return [](CTimelineElement*, int, int, int, int) { return std::make_unique<BenchPlayer>(); };
    }
    IStripPictureSource* GetStripPictures() override { return &m_pictures; }

    CStoryProject project;
    int thumbnails = 0;

 private:
    CProjectSettings m_settings;
    CStripPictures m_pictures;
};

std::vector<fs::path> MakePictures() {
    const fs::path folder = corvala::bench::BenchCacheFolder("storyboard_editor");
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    for (int i = 0; i < kClips; ++i) {
        const fs::path path = folder / ("picture" + std::to_string(i) + ".jpg");
        paths.push_back(path);
        if (fs::exists(path)) continue;
        if (i < kDistinctPictures) {
            CImageBuffer picture(320, 240, 32);
            for (int y = 0; y < 240; ++y) {
                BYTE* row = picture.GetBits() + y * picture.GetPitch();
                for (int x = 0; x < 320; ++x) {
                    row[4 * x] = static_cast<BYTE>(x + i * 37);
                    row[4 * x + 1] = static_cast<BYTE>(y + i * 11);
                    row[4 * x + 2] = static_cast<BYTE>((x ^ y) + i * 5);
                    row[4 * x + 3] = 0;
                }
            }
            SaveJpegFile(picture, path.string().c_str(), 85, nullptr);
        } else {
            std::error_code error;
            fs::create_hard_link(paths[static_cast<std::size_t>(i % kDistinctPictures)], path, error);
            if (error) fs::copy_file(paths[static_cast<std::size_t>(i % kDistinctPictures)], path, error);
        }
    }
    return paths;
}

void Paint(CWindow& window) {
    window.Invalidate(FALSE);
    window.UpdateWindow();
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    corvala::bench::PrintMachineLoad("start");

    const std::vector<fs::path> pictures = MakePictures();
    const fs::path work = fs::temp_directory_path() / "corvala_storyboard_editor_bench";
    fs::create_directories(work);
    BenchHost host(work);
    for (int i = 0; i < kClips; ++i) {
        auto clip = std::make_unique<CPictureClip>(pictures[static_cast<std::size_t>(i)].string());
        clip->duration = 5000;
        host.project.InsertClip(std::move(clip), i);
    }

    // OK: the editor made, created, its strip reloaded; then painted.
    const auto start = Clock::now();
    auto editor = std::make_unique<CStoryboardWnd>(host);
    if (!editor->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr)) {
        std::fprintf(stderr, "the editor could not be made\n");
        return 1;
    }
    CStoryStripView& strip = *editor->GetStripView();
    strip.Reload();
    editor->UpdateNextButton();
    Paint(strip);
    const double firstPaint = Ms(Clock::now() - start);
    const int firstPage = strip.Strip().GetVisibleCount();
    while (host.thumbnails < firstPage && Ms(Clock::now() - start) < 10000) {
        QApplication::processEvents();
        Paint(strip);
    }
    const double lastThumbnail = Ms(Clock::now() - start);
    std::printf("clips %d  first page %d cells\n", kClips, firstPage);
    std::printf("OK to first paint            %7.2f ms\n", firstPaint);
    std::printf("OK to last first-page thumb  %7.2f ms  (thumbnails made %d)\n", lastThumbnail, host.thumbnails);

    // Scroll steps over the whole strip.
    const auto sweep = [&](WORD code, int track) {
        std::vector<double> steps;
        strip.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
        Paint(strip);
        int previous = -1;
        for (int guard = 0; guard < 5000; ++guard) {
            const int position = strip.Control().GetScrollPosition();
            if (position == previous) break;
            previous = position;
            const auto t = Clock::now();
            strip.SendMessage(WM_VSCROLL, MAKEWPARAM(code, track > 0 ? position + track : 0), 0);
            Paint(strip);
            steps.push_back(Ms(Clock::now() - t));
        }
        return steps;
    };
    PrintSteps("line steps", sweep(SB_LINEDOWN, 0));
    PrintSteps("page steps", sweep(SB_PAGEDOWN, 0));
    PrintSteps("thumb-track steps (+300)", sweep(SB_THUMBTRACK, 300));

    // Resize steps of the whole editor.
    const RECT design = editor->GetDesignRect();
    std::vector<double> resizes;
    for (int i = 0; i < 60; ++i) {
        const int grow = (i % 6) * 40;
        const auto t = Clock::now();
        editor->MoveWindow(0, 0, design.Width() + grow, design.Height() + grow / 2, TRUE);
        Paint(strip);
        resizes.push_back(Ms(Clock::now() - t));
    }
    PrintSteps("resize steps", resizes);
    std::printf("thumbnails made in all %d\n", host.thumbnails);
    editor.reset();
    fs::remove_all(work);
    return 0;
}
