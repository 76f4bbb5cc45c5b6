// The storyboard editor's transition and title tabs, offscreen on the
// packed default skin:
// - the title tab's live update of a credit title of 101 lines (style 30,
//   DejaVu Sans at size 30) on a picture clip at the play position: from a
//   grid cell's change (the cell's text, its notice, the next text tick)
//   to the new preview frame at 320 x 240 (the project sought where the
//   tab seeks the preview and a frame rendered; goal within the 100 ms
//   tick), and to the title's frame at 720 x 576 (at the clip's start the
//   roll has not entered the picture yet: these time the update and the
//   frame the preview shows after its seek), with the tab's own share; and
//   the frames of that title over the clip at 720 x 576 with and without
//   the title (the difference is the title's share). Reference in the same run: FFmpeg's
//   drawtext (through libavfilter) drawing the same 101 lines from a text
//   file in the same font file at the same pixel size on 720 x 576 frames,
//   rolled by a y expression; printed as ours / ffmpeg's per frame (goal
//   below 1), and the frame after a cell change against drawtext's first
//   frame with its graph's set-up;
// - the transition tab's creation to its first paint (made over the
//   editor's project, settings and strip, created, drawn and presented):
//   the first one (its packages read) and the median of the later ones;
// - a drop of a list of two transitions with the transition tab's Repeat
//   on, through the strip's drop target (the drag driver: enter, drop, the
//   strip drawn), on an editor of 2,000 picture clips: the first drop and
//   the median of the later ones (each replacing every transition).
// Every figure is wall time on the UI thread; the machine's load is printed
// beside them.

#include <fontconfig/fontconfig.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ffmpeg_filter_frames.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"
#include "platform/ui/transfer/drag_drop_driver.h"
#include "platform/ui/window/messages.h"
#include "playback/engine/media_clip.h"
#include "playback/titles/clip_title.h"
#include "playback/titles/qt_text/qt_title_rasterizer.h"
#include "playback/titles/title_renderer.h"
#include "playback/titles/title_text_rasterizer.h"
#include "resources/strings/string_table.h"
#include "skin/grid/grid_ctrl.h"
#include "skin/package/wui_package.h"
#include "skin/pages/graph_button.h"
#include "skin/pages/skin_resources.h"
#include "storyboard/editor/story_strip_view.h"
#include "storyboard/editor/story_tab_makers.h"
#include "storyboard/editor/story_tab_pages.h"
#include "storyboard/editor/storyboard_host.h"
#include "storyboard/editor/storyboard_wnd.h"
#include "storyboard/model/project_settings.h"
#include "storyboard/model/story_project.h"
#include "storyboard/model/thumb_item_list.h"
#include "storyboard/preview/story_preview_panel.h"
#include "storyboard/strip/story_strip.h"
#include "storyboard/tabs/story_title_tab.h"
#include "storyboard/tabs/story_transition_tab.h"
#include "storyboard/tabs/title_tab_tables.h"
#include "storyboard/thumblist/album_drag_token.h"
#include "testing/build_paths.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kTitleLines = 101;
constexpr int kTitleStyle = 30;
constexpr int kTitleClipMs = 10000;
constexpr int kLiveUpdates = 50;
constexpr int kRollFrames = 250;
constexpr int kTheirRuns = 3;
constexpr int kTabCreations = 10;
constexpr int kDropClips = 2000;
constexpr int kDrops = 5;
constexpr int kTransitionKind = 1;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TabBenchStats {
    double median = 0, p95 = 0, worst = 0;
};
TabBenchStats Summarise(std::vector<double> values) {
    TabBenchStats s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.median = values[values.size() / 2];
    s.p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    s.worst = values.back();
    return s;
}

void PrintSeries(const char* what, const std::vector<double>& values) {
    const TabBenchStats s = Summarise(values);
    std::printf("%-44s %3zu runs  median %8.2f ms  p95 %8.2f ms  worst %8.2f ms\n", what, values.size(), s.median,
                s.p95, s.worst);
}

void Paint(CWindow& window) {
    window.Invalidate(FALSE);
    window.UpdateWindow();
}

// ---- the frames of the projects ---------------------------------------------------------------------

// One 720 x 576 picture every clip shows.
fs::path MakeClipPicture(const fs::path& folder) {
    const fs::path path = folder / "clip.jpg";
    CImageBuffer picture(720, 576, 32);
    for (int y = 0; y < 576; ++y) {
        BYTE* row = picture.GetBits() + y * picture.GetPitch();
        for (int x = 0; x < 720; ++x) {
            row[4 * x] = static_cast<BYTE>(x * 255 / 720);
            row[4 * x + 1] = static_cast<BYTE>(y * 255 / 576);
            row[4 * x + 2] = static_cast<BYTE>(128 + 100 * std::sin((x + y) * 0.01));
            row[4 * x + 3] = 255;
        }
    }
    SaveJpegFile(picture, path.string().c_str(), 90, nullptr);
    return path;
}

// Renders the project's frame at its position into `frame`.
void RenderAt(CStoryProject& project, int ms, CImageBuffer& frame) {
    project.Seek(ms);
    int produced = 0, audioBytes = 0, reserved = 0, time = 0, unchanged = 0, interval = 0;
    BYTE audio[16] = {};
    project.RenderFrame(&frame, &produced, audio, 0, &audioBytes, &reserved, &time, &unchanged, &interval);
}

std::vector<std::string> CreditLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < kTitleLines; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "Credit line %03d: the names go on", i);
        lines.emplace_back(text);
    }
    return lines;
}

// ---- FFmpeg's drawtext ---------------------------------------------------------------------------------

std::string FontFileFor(const std::string& family) {
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern == nullptr) return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

std::string DrawtextEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out;
}

// ms per frame of a drawtext graph fed the picture `frames` times (with
// `setUp` the graph's set-up counted, which reads the font and the text
// file); negative when the graph cannot be built.
double DrawtextPerFrame(const std::string& filter, const CImageBuffer& picture, int frames, bool setUp) {
    return corvala::bench::FfmpegFilterMsPerFrame(filter, picture, frames, kTheirRuns, setUp);
}

// ---- the title tab's live update ------------------------------------------------------------------------

// The preview the tab stops and seeks: it notes where.
class TabBenchPreview : public IStoryPreview {
 public:
    int GetPlayState() override { return 2; }
    void Stop(bool) override {}
    int Seek(int ms, int) override {
        lastSeek = ms;
        ++seeks;
        return 1;
    }
    void UpdateSlider(bool) override {}
    void RedrawSlider() override {}
    int lastSeek = -1;
    int seeks = 0;
};

void RunTitleLiveUpdate(const fs::path& work, const fs::path& picture) {
    CStoryProject project;
    for (int i = 0; i < 3; ++i) {
        auto clip = std::make_unique<CPictureClip>(picture.string());
        clip->duration = kTitleClipMs;
        project.InsertClip(std::move(clip), i);
    }
    const std::vector<std::string> lines = CreditLines();
    auto title = std::make_unique<CClipTitle>(kTitleStyle);
    for (int i = 0; i < kTitleLines; ++i) title->SetTextLine(lines[static_cast<std::size_t>(i)].c_str(), i);
    title->SetFontFamily("DejaVu Sans");
    title->SetFontSize(30.0f);
    if (project.SetClipTitle(0, std::move(title)) < 0) {
        std::printf("title: the clip took no title\n");
        return;
    }
    CImageBuffer small(320, 240, 32);
    CImageBuffer full(720, 576, 32);
    RenderAt(project, 100, small);  // the play position on clip 0

    CProjectSettings settings((work / "SBProjSetting.cfg").string());
    settings.Load();
    TabBenchPreview preview;
    StoryTabContext context;
    context.project = &project;
    context.settings = &settings;
    context.preview = &preview;
    CWindow parent;
    if (!parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300})) return;
    auto tab = std::make_unique<CStoryTitleTab>(context);
    if (!tab->Create(&parent, WS_CHILD | WS_VISIBLE, nullptr) || !tab->LoadClipTitle(0) || tab->GetGrid() == nullptr) {
        std::printf("title: the tab did not show the credit title in its grid\n");
        return;
    }
    QApplication::processEvents();

    // A cell changed, its notice, the next tick; then the frame the preview
    // shows from where the tab sought it.
    int missed = 0;
    int update = 0;
    std::vector<double> tabShare;
    const auto liveUpdates = [&](CImageBuffer& frame) {
        std::vector<double> times;
        for (int i = 0; i < kLiveUpdates; ++i, ++update) {
            const int row = 2 + update % (kTitleGridRows - 2);
            const int column = (update / (kTitleGridRows - 2)) % 2;
            const std::string text = "Changed line " + std::to_string(update);
            const auto start = Clock::now();
            tab->GetGrid()->SetItemText(row, column, text);
            tab->SendMessage(CStoryTitleTab::kGridCellChanged, static_cast<WPARAM>(row), column);
            tab->SendMessage(WM_TIMER, CStoryTitleTab::kTextTimer, 0);
            tabShare.push_back(Ms(Clock::now() - start));
            RenderAt(project, preview.lastSeek, frame);
            times.push_back(Ms(Clock::now() - start));
            const auto* shown = dynamic_cast<CClipTitle*>(project.GetElementTitle(0));
            const char* line = shown != nullptr ? shown->GetTextLine(TitleGridLine(row, column)) : nullptr;
            if (line == nullptr || text != line) ++missed;
        }
        return times;
    };
    const std::vector<double> toSmall = liveUpdates(small);
    const std::vector<double> toFull = liveUpdates(full);
    std::printf("title tab, credit title of %d lines (style %d, DejaVu Sans 30), live update from a cell change:\n",
                kTitleLines, kTitleStyle);
    PrintSeries("  to the new preview frame at 320 x 240", toSmall);
    const double smallMedian = Summarise(toSmall).median;
    std::printf("  goal within the %u ms tick: %.2f (%s)\n", CStoryTitleTab::kTextTimerMs,
                smallMedian / CStoryTitleTab::kTextTimerMs,
                smallMedian < CStoryTitleTab::kTextTimerMs ? "met" : "NOT met");
    PrintSeries("  to the title's frame at 720 x 576", toFull);
    PrintSeries("  the tab's share (the cell, notice and tick)", tabShare);
    if (missed > 0) std::printf("  %d updates did NOT reach the title\n", missed);

    // The title's frames over its clip, and the same clip's frames without
    // the title (the picture alone): the difference is the title's share.
    const auto clipFrames = [&] {
        std::vector<double> runs;
        for (int run = 0; run < kTheirRuns; ++run) {
            const auto start = Clock::now();
            for (int f = 0; f < kRollFrames; ++f) RenderAt(project, f * kTitleClipMs / kRollFrames, full);
            runs.push_back(Ms(Clock::now() - start) / kRollFrames);
        }
        return corvala::bench::Median(runs);
    };
    const double ours = clipFrames();
    tab.reset();
    parent.DestroyWindow();
    project.GetClip(0)->RemoveTitle();
    const double pictureAlone = clipFrames();
    CImageBuffer background(720, 576, 32);
    RenderAt(project, 0, background);

    // drawtext: the same lines, font file and pixel size, rolled over the
    // same time.
    CTitleRenderer probe;
    probe.SetFontSize(30.0f);
    const int pixels = static_cast<int>(std::lround(probe.ComputeRenderSize(720, 576)));
    const std::string fontFile = FontFileFor("DejaVu Sans");
    const fs::path textFile = work / "credits101.txt";
    {
        std::ofstream out(textFile);
        for (const std::string& line : lines) out << line << "\n";
    }
    const std::string filter = "drawtext=fontfile='" + DrawtextEscaped(fontFile) + "':fontsize=" +
                               std::to_string(pixels) + ":fontcolor=white:textfile='" +
                               DrawtextEscaped(textFile.string()) + "':x=(w-tw)/2:y=h-t/10*(h+th)";
    const double theirs = fontFile.empty() ? -1 : DrawtextPerFrame(filter, background, kRollFrames, false);
    const double theirFirst = fontFile.empty() ? -1 : DrawtextPerFrame(filter, background, 1, true);
    const double titleShare = ours - pictureAlone;
    std::printf("  the title's frames at 720 x 576 over its clip (%d frames, median of %d runs): %.3f ms a frame; "
                "the picture alone %.3f ms: the title's share %.3f ms\n",
                kRollFrames, kTheirRuns, ours, pictureAlone, titleShare);
    if (theirs > 0 && theirFirst > 0) {
        std::printf("  drawtext, the same %d lines in %s at %d pixels: %.3f ms a frame; its first frame with the "
                    "graph's set-up %.3f ms\n",
                    kTitleLines, fontFile.c_str(), pixels, theirs, theirFirst);
        std::printf("  ours / ffmpeg's per frame: the whole frame %.2f, the title's share %.2f (goal below 1: %s)\n",
                    ours / theirs, titleShare / theirs, titleShare < theirs ? "met" : "NOT met");
        const double changed = Summarise(toFull).median;
        std::printf("  after a cell change, ours / drawtext's first frame (set-up included) %.2f (goal below 1: "
                    "%s); / its frame %.2f\n",
                    changed / theirFirst, changed < theirFirst ? "met" : "NOT met", changed / theirs);
    } else {
        std::printf("  drawtext could not be run (font file \"%s\")\n", fontFile.c_str());
    }
}

// ---- the editor: the transition tab and the Repeat drop ------------------------------------------------

class TabBenchPlayer : public IPreviewPlayer {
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

// Solid thumbnails: the drop is timed, not the pictures.
class TabBenchPictures : public IStripPictureSource {
 public:
    std::unique_ptr<CBaseImage> MakeClipThumbnail(CTimelineElement&, bool*) override {
        auto image = std::make_unique<CImageBuffer>(CStoryStrip::kThumbnailWidth, CStoryStrip::kThumbnailHeight, 32);
        FillImageRect(*image, 0, 0, image->GetWidth(), image->GetHeight(), 0x406080);
        return image;
    }
    CBaseImage* GetTransitionPicture(int) override { return m_transition.get(); }

 private:
    std::unique_ptr<CImageBuffer> m_transition = std::make_unique<CImageBuffer>(34, 26, 32);
};

class TabBenchHost : public IStoryboardHost {
 public:
    explicit TabBenchHost(const fs::path& folder) : m_settings((folder / "SBProjSetting.cfg").string()) {}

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
        return [](CTimelineElement*, int, int, int, int) { return std::make_unique<TabBenchPlayer>(); };
    }
    IStripPictureSource* GetStripPictures() override { return &m_pictures; }

    CStoryProject project;

 private:
    CProjectSettings m_settings;
    TabBenchPictures m_pictures;
};

int TransitionCount(CStoryProject& project) {
    return project.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount();
}

void RunEditorTabs(const fs::path& work, const fs::path& picture) {
    TabBenchHost host(work);
    for (int i = 0; i < kDropClips; ++i) {
        auto clip = std::make_unique<CPictureClip>(picture.string());
        clip->duration = 5000;
        host.project.InsertClip(std::move(clip), i);
    }
    CStoryTabFactory tabs;
    SStoryTabSources sources;
    sources.musicListFile = (work / "AudioAlbum.cfg").string();
    InstallStoryTabs(tabs, sources);
    auto editor = std::make_unique<CStoryboardWnd>(host, &tabs);
    if (!editor->Create(nullptr, WS_POPUP | WS_VISIBLE, nullptr)) {
        std::printf("the editor could not be made\n");
        return;
    }
    CStoryStripView& strip = *editor->GetStripView();
    strip.Reload();
    Paint(strip);
    QApplication::processEvents();

    // The transition tab made over the editor's objects, in a window of its
    // own: created, drawn and presented.
    StoryTabContext context;
    context.project = &host.project;
    context.settings = host.GetProjectSettings();
    context.strip = &strip.Control();
    {
        CWindow parent;
        if (!parent.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400})) return;
        std::vector<double> later;
        double first = 0;
        for (int i = 0; i < kTabCreations; ++i) {
            const auto start = Clock::now();
            auto tab = std::make_unique<CStoryTransitionTab>(context);
            if (!tab->Create(&parent, WS_CHILD | WS_VISIBLE, nullptr)) {
                std::printf("the transition tab could not be made\n");
                return;
            }
            tab->UpdateWindow();
            const double ms = Ms(Clock::now() - start);
            if (i == 0) {
                first = ms;
            } else {
                later.push_back(ms);
            }
            tab.reset();
            QApplication::processEvents();
        }
        std::printf("transition tab, creation to first paint: the first %.2f ms\n", first);
        PrintSeries("transition tab, creation to first paint, later", later);
        parent.DestroyWindow();
    }

    // The editor's own transition tab shown, its Repeat on.
    const auto showStart = Clock::now();
    editor->SendMessage(WM_COMMAND, MAKEWPARAM(CStoryboardWnd::kTransitionTabCommand, BN_CLICKED), 0);
    IStoryTabPage* page = editor->GetTab(CStoryTabFactory::kTransitionTab);
    if (page == nullptr) {
        std::printf("the editor has no transition tab\n");
        return;
    }
    page->Page().UpdateWindow();
    std::printf("transition tab in the editor, its command to first paint: %.2f ms\n", Ms(Clock::now() - showStart));
    page->Page().SendMessage(WM_COMMAND, MAKEWPARAM(CStoryTransitionTab::kRepeatId, BN_CLICKED), 0);
    if (editor->GetRepeatState() != 1) {
        std::printf("the transition tab's Repeat did not turn on\n");
        return;
    }

    // Drops of two transitions with Repeat.
    CDragDropDriver drags;
    const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormat(kAlbumDragFormat));
    const RECT cell = strip.Strip().ThumbnailRect(0);
    const POINT at{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    std::vector<double> drops;
    double firstDrop = 0;
    int wrong = 0;
    for (int i = 0; i < kDrops; ++i) {
        std::vector<std::unique_ptr<CThumbListItem>> items;
        std::vector<CThumbListItem*> list;
        for (int type : {3 + i, 10 + i}) {
            auto item = std::make_unique<CThumbListItem>();
            item->kind = kTransitionKind;
            item->index = type;
            list.push_back(item.get());
            items.push_back(std::move(item));
        }
        const std::vector<std::uint8_t> token = CAlbumDragRegistry::Instance().Begin(list);
        std::map<CLIPFORMAT, std::vector<BYTE>> data{{format, std::vector<BYTE>(token.begin(), token.end())}};
        const auto start = Clock::now();
        const DWORD entered = drags.Enter(&strip, data, at);
        drags.Drop(at);
        Paint(strip);
        const double ms = Ms(Clock::now() - start);
        CAlbumDragRegistry::Instance().End(token);
        if (entered == DROPEFFECT_NONE || TransitionCount(host.project) < kDropClips - 1) ++wrong;
        if (i == 0) {
            firstDrop = ms;
        } else {
            drops.push_back(ms);
        }
    }
    std::printf("Repeat drop of two transitions on %d clips (enter, drop, the strip drawn): the first %.2f ms, "
                "%d transitions\n",
                kDropClips, firstDrop, TransitionCount(host.project));
    PrintSeries("Repeat drop of two transitions, later", drops);
    if (wrong > 0) std::printf("%d drops were refused or left clips without a transition\n", wrong);
    editor.reset();
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    SetSkinFolder(CORVALA_UI_DIR);
    FlushWuiPackageCache();
    SetSkinTextLoader(&LoadResStringInto);
    InstallGraphButtonMakers();
    SetTitleTextRasterizer(std::make_shared<CQtTitleRasterizer>());
    corvala::bench::PrintMachineLoad("start");
    const fs::path work = fs::temp_directory_path() / ("corvala_storyboard_tabs_bench_" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path picture = MakeClipPicture(work);
    RunTitleLiveUpdate(work, picture);
    RunEditorTabs(work, picture);
    corvala::bench::PrintMachineLoad("end");
    fs::remove_all(work);
    return 0;
}
