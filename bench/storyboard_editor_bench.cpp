// The storyboard movie editor with 1,000 picture clips, offscreen on the
// packed default skin (a stand-in preview player, the program's strip
// pictures: each picture file fitted into its cell, kept in the strip's
// bounded cache and made ahead of the scroll on its background thread):
// - from the task's OK (the editor made, created and its strip reloaded)
//   to the strip's first paint, and to the last thumbnail of the first
//   page;
// - line, page and thumb-track steps of the strip view over the whole
//   strip (each step scrolled, drawn and presented): median, 95th
//   percentile and worst;
// - resize steps of the whole editor (every child placed again and the
//   strip drawn): median, 95th percentile and worst.
// - Import of 100 audio files into the background music tab (the open
//   dialog answered with all of them): the whole command, and the files'
//   probing under the progress window, against libavformat probing the
//   same files in this process (bench/avformat_probe.h; ours / theirs, goal
//   below 1), with ffprobe run on each file, a process each, beside.
// Goal for the steps: under 16 ms median (a frame at 60 Hz) and no slower
// than the library's thumbnail grid view, which the same run times on the
// same 1,000 pictures (imported into a library, small boxes of 80 x 60 like
// the strip's cells, the view of the strip's size) with the same line, page,
// thumb-track and resize steps (as bench/thumbnail_view_bench steps it);
// printed as ours / the grid's.
// The pictures (320 x 240 JPEGs, 50 distinct files linked up to 1,000),
// their library and the audio files (3-minute MP3s, 10 distinct files
// linked up to 100) are kept in the user's cache folder.
// With --steps-only the music import (and its ffprobe reference, which takes
// minutes) is left out.

#include <QApplication>
#include <QFileDialog>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/avformat_probe.h"
#include "bench/bench_support.h"
#include "browser/thumbs/media_item_list.h"
#include "browser/thumbs/thumbnail_layout.h"
#include "browser/thumbs/thumbnail_view.h"
#include "browser/tree/browser_host.h"
#include "browser/tree/tests/quiet_browser_host.h"
#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "playback/engine/media_clip.h"
#include "platform/ui/controls/scroll_bars.h"
#include "platform/ui/window/messages.h"
#include "resources/strings/string_table.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/progress_window.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_music_tab.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/strip/strip_pictures.h"
#include "testing/build_paths.h"
#include "testing/ui/modal_driver.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kClips = 1000;
constexpr int kDistinctPictures = 50;
constexpr int kAudioFiles = 100;
constexpr int kDistinctAudio = 10;
constexpr int kResizeSteps = 60;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double BenchPercentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Prints one series of steps; its median.
double PrintSteps(const char* what, const std::vector<double>& steps) {
    const double median = corvala::bench::Median(steps);
    std::printf("%-28s steps %4zu  median %7.2f ms  p95 %7.2f ms  worst %7.2f ms  (goal 16 ms: %.2f)\n", what,
                steps.size(), median, BenchPercentile(steps, 0.95),
                steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()), median / 16.0);
    return median;
}

// The medians of the strip's (or the grid's) four kinds of steps.
struct StepMedians {
    double line = 0, page = 0, track = 0, resize = 0;
};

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
              picture = DecodeStripThumbnailFile(media->GetPath());
              if (!picture && missing != nullptr) *missing = true;
              return picture;
          },
                     CStripThumbnailCache::kDefaultByteCap, &DecodeStripThumbnailFile) {}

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

// ---- the library's thumbnail grid view on the same pictures ----------------------------------------

class GridBenchHost : public CQuietBrowserHost {
 public:
    GridBenchHost() { userDataFolder = "/tmp"; }
    void LoadItemThumbnail(CMediaItem& item) override { library->GetItemThumbnail(item, 0); }
};

std::unique_ptr<CMediaLibrary> OpenGridLibrary(const fs::path& folder) {
    auto library = std::make_unique<CMediaLibrary>(folder.string());
    library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
    library->SetLibraryName("Storyboard editor bench");
    if (library->Open() != 1) return nullptr;
    return library;
}

// The pictures imported once into a library beside them (a marker says it
// is complete); the library opened.
std::unique_ptr<CMediaLibrary> GridLibrary(const std::vector<fs::path>& pictures) {
    const fs::path folder = corvala::bench::BenchCacheFolder("storyboard_editor") / "library";
    const fs::path marker = folder.string() + "-complete";
    if (!fs::exists(marker)) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto library = OpenGridLibrary(folder);
        if (!library) return nullptr;
        std::vector<CMediaLibrary::CAddMediaArgs> list;
        for (const fs::path& file : pictures) {
            CMediaLibrary::CAddMediaArgs args;
            args.path = file.string();
            list.push_back(std::move(args));
        }
        std::printf("importing %zu pictures once into %s...\n", pictures.size(), folder.c_str());
        std::fflush(stdout);
        library->BeginAddBatch(nullptr, nullptr, nullptr, 0);
        library->AddMediaList(list, 4);
        library->EndAddBatch();
        if (!library->Flush()) return nullptr;
        std::ofstream(marker) << "ok\n";
    }
    return OpenGridLibrary(folder);
}

// The grid view over every picture of the library at the strip's size, with
// the strip's steps: line, page and thumb-track (+300 pixels) over the whole
// list, each step scrolled, drawn and presented; then the resize steps of
// the editor's run applied to the view.
StepMedians RunGridReference(const std::vector<fs::path>& pictures, const fs::path& work, SIZE viewSize) {
    StepMedians medians;
    std::unique_ptr<CMediaLibrary> library = GridLibrary(pictures);
    if (!library) {
        std::printf("thumbnail grid view: the library could not be made\n");
        return medians;
    }
    GridBenchHost host;
    host.library = library.get();
    const std::string layoutPath = (work / "layout.cfg").string();
    std::ofstream(layoutPath) << "[thumbnail00]\nWidth=90\nHeight=80\nThumbPosX=5\nThumbPosY=5\nThumbWidth=80\n"
                                 "ThumbHeight=60\n";
    CThumbnailLayout layout(layoutPath, "thumbnail", 0);
    layout.Read();
    CMediaItemList list(layout, library.get());
    std::vector<std::int32_t> ids;
    const int records = library->GetMediaTable()->GetRecordCount();
    for (int i = 0; i < records; ++i) ids.push_back(i);
    auto view = std::make_unique<CThumbnailGridView>(host, 0x00FFFFFF);
    if (!view->Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, viewSize.cx, viewSize.cy}, 0)) {
        std::printf("thumbnail grid view: the view could not be made\n");
        return medians;
    }
    list.SetIds(ids, nullptr);
    view->SetItemList(&list);
    view->UpdateScrollBars();
    view->ScrollToTop(1);
    std::printf("thumbnail grid view: %d pictures, %d x %d, %d visible cells\n", records, viewSize.cx, viewSize.cy,
                view->GetVisibleCount());

    const auto sweep = [&](int code, int track) {
        std::vector<double> steps;
        view->SendMessage(WM_VSCROLL, kScrollTop, 0);
        Paint(*view);
        int previous = -1;
        for (int guard = 0; guard < 5000; ++guard) {
            const int position = view->GetVerticalPosition();
            if (position == previous) break;
            previous = position;
            if (track > 0) view->GetScrollBars().SetTrackPos(kScrollBarVert, position + track);
            const auto t = Clock::now();
            view->SendMessage(WM_VSCROLL, static_cast<WPARAM>(code), 0);
            Paint(*view);
            steps.push_back(Ms(Clock::now() - t));
            QApplication::processEvents();
        }
        if (track > 0) view->SendMessage(WM_VSCROLL, kScrollThumbPosition, 0);
        return steps;
    };
    medians.line = PrintSteps("grid line steps", sweep(kScrollLineDown, 0));
    medians.page = PrintSteps("grid page steps", sweep(kScrollPageDown, 0));
    medians.track = PrintSteps("grid thumb-track (+300)", sweep(kScrollThumbTrack, 300));
    std::vector<double> resizes;
    for (int i = 0; i < kResizeSteps; ++i) {
        const int grow = (i % 6) * 40;
        const auto t = Clock::now();
        view->MoveWindow(0, 0, viewSize.cx + grow, viewSize.cy + grow / 2, TRUE);
        Paint(*view);
        resizes.push_back(Ms(Clock::now() - t));
    }
    medians.resize = PrintSteps("grid resize steps", resizes);
    view.reset();
    return medians;
}

// ---- the music tab's import against ffprobe -----------------------------------------------------

// 3-minute MP3s (128 kbit/s stereo, a tone of its own each), made once.
std::vector<fs::path> MakeAudioFiles() {
    const fs::path folder = corvala::bench::BenchCacheFolder("storyboard_editor") / "audio";
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    for (int i = 0; i < kAudioFiles; ++i) {
        const fs::path path = folder / ("song" + std::to_string(i) + ".mp3");
        paths.push_back(path);
        if (fs::exists(path)) continue;
        if (i < kDistinctAudio) {
            const fs::path part = folder / "making.mp3";
            const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(220 + 40 * i) +
                                        ":sample_rate=44100:duration=180 -ac 2 -c:a libmp3lame -b:a 128k '" +
                                        part.string() + "'";
            if (std::system(command.c_str()) != 0) return {};
            fs::rename(part, path);
        } else {
            std::error_code error;
            fs::create_hard_link(paths[static_cast<std::size_t>(i % kDistinctAudio)], path, error);
            if (error) fs::copy_file(paths[static_cast<std::size_t>(i % kDistinctAudio)], path, error);
        }
    }
    return paths;
}

// Notes when the probing starts (the first position) and how far it got.
class BenchImportProgress : public CProgressWindow {
 public:
    BenchImportProgress(HWND owner, Clock::time_point* started, DWORD* reached)
        : CProgressWindow(owner), m_started(started), m_reached(reached) {}
    BOOL SetPos(DWORD current, DWORD total) override {
        if (current == 1) *m_started = Clock::now();
        *m_reached = current;
        return CProgressWindow::SetPos(current, total);
    }

 private:
    Clock::time_point* m_started;
    DWORD* m_reached;
};

void RunMusicImport(const fs::path& work) {
    if (!corvala::bench::HaveTool("ffmpeg")) {
        std::printf("music import: ffmpeg is not installed, no audio files\n");
        return;
    }
    const std::vector<fs::path> files = MakeAudioFiles();
    if (files.empty()) {
        std::printf("music import: ffmpeg could not make the audio files\n");
        return;
    }
    CWindow owner;
    if (!owner.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 400})) return;
    CStoryProject project;
    Clock::time_point probeStart{};
    DWORD reached = 0;
    const std::string listFile = (work / "AudioAlbum.cfg").string();
    fs::remove(listFile);
    StoryTabContext context;
    context.project = &project;
    context.listFile = listFile;
    context.progressFactory = [&](HWND hwnd) {
        return std::make_unique<BenchImportProgress>(hwnd, &probeStart, &reached);
    };
    auto tab = std::make_unique<CStoryMusicTab>(std::move(context));
    if (!tab->CreateAt(&owner, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0)) return;
    std::string names;
    for (const fs::path& file : files) names += "\"" + file.filename().string() + "\" ";
    const std::string folder = files.front().parent_path().string();
    ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder));
        dialog.selectFile(QString::fromStdString(names));
        static_cast<QDialog&>(dialog).accept();
    });
    const auto start = Clock::now();
    tab->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryMusicTab::kImport, BN_CLICKED), 0);
    const auto end = Clock::now();
    const int imported = tab->GetMusicList().GetCount();
    const int firstDuration = imported > 0 ? tab->GetMusicList().GetMusicItem(0)->duration : 0;
    const double whole = Ms(end - start);
    const double probing = reached > 0 ? Ms(end - probeStart) : 0;
    tab.reset();
    owner.DestroyWindow();

    std::vector<double> ffprobe;
    for (const fs::path& file : files) {
        const corvala::bench::STimes t = corvala::bench::RunProcess(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
        if (!t.Ok()) {
            ffprobe.clear();
            break;
        }
        ffprobe.push_back(t.wall * 1e3);
    }
    double theirs = 0;
    for (double t : ffprobe) theirs += t;
    std::vector<std::string> paths;
    for (const fs::path& file : files) paths.push_back(file.string());
    const corvala::bench::STimes avformat = corvala::bench::AvformatProbeAll(paths);
    std::printf("music import of %d files: %d in the list (the first %d ms long); the command %.1f ms (dialog "
                "answered), probing %.1f ms\n",
                kAudioFiles, imported, firstDuration, whole, probing);
    if (avformat.Ok()) {
        std::printf("libavformat probing the same files in this process: %.1f ms\n", avformat.wall * 1e3);
        std::printf("probing ours / libavformat %.2f (goal below 1: %s); the whole command / libavformat %.2f\n",
                    probing / (avformat.wall * 1e3), probing < avformat.wall * 1e3 ? "met" : "NOT met",
                    whole / (avformat.wall * 1e3));
    } else {
        std::printf("libavformat could not read the files\n");
    }
    if (ffprobe.empty()) {
        std::printf("ffprobe could not run on the files\n");
    } else {
        std::printf("ffprobe on the same files, one process each: %.1f ms (median %.2f ms a file)\n", theirs,
                    corvala::bench::Median(ffprobe));
        std::printf("probing ours / ffprobe processes %.2f; the whole command / ffprobe processes %.2f\n",
                    probing / theirs, whole / theirs);
    }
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
    // Each sweep's pictures fitted into cells on the UI thread (those the
    // cache kept or the background thread made ahead are not counted).
    StepMedians ours;
    const auto counted = [&](const char* what, WORD code, int track) {
        const int before = host.thumbnails;
        const double median = PrintSteps(what, sweep(code, track));
        std::printf("%-28s thumbnails made %d\n", "", host.thumbnails - before);
        return median;
    };
    ours.line = counted("line steps", SB_LINEDOWN, 0);
    ours.page = counted("page steps", SB_PAGEDOWN, 0);
    ours.track = counted("thumb-track steps (+300)", SB_THUMBTRACK, 300);

    // Resize steps of the whole editor.
    const RECT design = editor->GetDesignRect();
    std::vector<double> resizes;
    RECT stripRect{};
    strip.GetClientRect(&stripRect);
    const SIZE stripSize{stripRect.right - stripRect.left, stripRect.bottom - stripRect.top};
    for (int i = 0; i < kResizeSteps; ++i) {
        const int grow = (i % 6) * 40;
        const auto t = Clock::now();
        editor->MoveWindow(0, 0, design.Width() + grow, design.Height() + grow / 2, TRUE);
        Paint(strip);
        resizes.push_back(Ms(Clock::now() - t));
    }
    ours.resize = PrintSteps("resize steps", resizes);
    std::printf("thumbnails made in all %d\n", host.thumbnails);
    editor.reset();

    // The same steps on the library's thumbnail grid view.
    const StepMedians grid = RunGridReference(pictures, work, stripSize);
    const auto ratio = [](const char* what, double mine, double theirs) {
        if (theirs <= 0) return;
        std::printf("%-14s ours / the grid's median %.2f (goal no slower: %s)\n", what, mine / theirs,
                    mine <= theirs ? "met" : "NOT met");
    };
    ratio("line steps", ours.line, grid.line);
    ratio("page steps", ours.page, grid.page);
    ratio("thumb-track", ours.track, grid.track);
    ratio("resize steps", ours.resize, grid.resize);

    const bool stepsOnly = argc > 1 && std::string(argv[1]) == "--steps-only";
    if (!stepsOnly) RunMusicImport(work);
    corvala::bench::PrintMachineLoad("end");
    fs::remove_all(work);
    return 0;
}
