// The storyboard project model at scale, with the probing of the same files
// in the same run as the reference:
// - load and save of a 2,000-clip project: 1,800 pictures and 200 ten-second
//   videos (made once by ffmpeg into a folder cached under the build
//   folder, entered into a media library made for the run), a transition
//   between every two clips, a 101-line title on every tenth clip and 30
//   music entries; the first load and save of the process (cold) and the
//   median of the following ones (warm), against libavformat probing the
//   200 videos in this process (bench/avformat_probe.h: what ffprobe
//   -show_entries format=duration:stream=sample_rate reads, without a
//   process start per file); ffprobe run on each, one process a file, is
//   printed beside;
// - CMusicAlbumList::AddFile over 200 audio files, against libavformat
//   probing each file in this process (and ffprobe per process, beside);
// - DeleteSelection, MoveClips and RemoveMissingClips at 500, 1,000 and
//   2,000 clips, per clip: a per-clip time that grows with the count is a
//   finding (`storyboard_model_bench edits` runs these alone).
// Ratios are ours / theirs (below 1: ours is faster).

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/avformat_probe.h"
#include "bench/bench_support.h"
#include "library/media_library.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_file_info.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/transition_clip.h"
#include "playback/titles/clip_title.h"
#include "storyboard/model/music_list.h"
#include "storyboard/model/story_collection_project.h"
#include "storyboard/model/story_media_host.h"
#include "storyboard/model/story_project.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::Median;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

// The sizes depend on each other: with 2,000 clips and a video at every tenth place, kVideos is
// 200 and kPictures 1,800. kMusicEntries must stay at or below kAudioFiles, because the music
// entries take the first audio files by index.
constexpr int kClips = 2000;
constexpr int kVideoEvery = 10;
constexpr int kVideos = kClips / kVideoEvery;
constexpr int kPictures = kClips - kVideos;
constexpr int kTitleLines = 101;
constexpr int kMusicEntries = 30;
constexpr int kAudioFiles = 200;
// Counts the timed runs after the cold one, so the load and save loops go round four times.
// TimeEdit has no cold run and goes round exactly this many times.
constexpr int kWarmRuns = 3;

// The folder comes from a macro set by the build and main does not remove it, so later runs find
// the pictures, videos and audio already made.
fs::path CacheRoot() { return fs::path(CORVALA_BENCH_CACHE_DIR) / "storyboard_model"; }

// Pads the index to four digits, so ("p", 7, "jpg") gives p0007.jpg. A longer name would be cut at
// 63 characters by the buffer.
std::string Numbered(const char* stem, int index, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%04d.%s", stem, index, extension);
    return name;
}

// Runs ffmpeg for a file that is not there yet; false when it failed.
bool MakeOnce(const fs::path& file, std::vector<std::string> input) {
    std::error_code error;
    // An empty file counts as missing and is made again; the -y below lets ffmpeg overwrite it
    // without asking.
    if (fs::exists(file, error) && fs::file_size(file, error) > 0) return true;
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y"};
    args.insert(args.end(), input.begin(), input.end());
    args.push_back(file.string());
    return corvala::bench::RunProcess(args).Ok();
}

// Paths in the order of their numbers. The ids MakeLibrary returns follow the same order, so one
// index serves both a path and its id.
struct SInputs {
    std::vector<std::string> pictures;
    std::vector<std::string> videos;
    std::vector<std::string> audio;
};

// Fills the three lists whether the files are new or cached, and stops with false at the first one
// that cannot be made. The lists may then be partly filled, so the caller must not use them.
bool MakeInputs(SInputs& inputs) {
    const fs::path root = CacheRoot();
    fs::create_directories(root / "pictures");
    fs::create_directories(root / "videos");
    fs::create_directories(root / "audio");
    // ffmpeg draws a single picture and the 1,800 files are copies of it, which saves a process
    // start for each picture.
    const fs::path sample = root / "sample.jpg";
    if (!MakeOnce(sample, {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=1", "-frames:v", "1"})) return false;
    for (int i = 0; i < kPictures; ++i) {
        const fs::path path = root / "pictures" / Numbered("p", i, "jpg");
        std::error_code error;
        if (!fs::exists(path, error)) fs::copy_file(sample, path, error);
        if (error) return false;
        inputs.pictures.push_back(path.string());
    }
    for (int i = 0; i < kVideos; ++i) {
        const fs::path path = root / "videos" / Numbered("v", i, "mpg");
        // Two generated inputs, a test picture and a tone, are both endless, so -t 10 sets the
        // length. It matches the 10000 ms that BuildProject gives each video clip.
        if (!MakeOnce(path, {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100", "-t", "10", "-c:v", "mpeg1video", "-c:a", "mp2",
                             "-b:a", "64k", "-f", "mpeg"})) {
            return false;
        }
        inputs.videos.push_back(path.string());
    }
    for (int i = 0; i < kAudioFiles; ++i) {
        const fs::path path = root / "audio" / Numbered("a", i, "mp3");
        // Each file gets its own tone, from 200 Hz for the first to 399 Hz for the last, so the
        // audio files differ in content.
        const std::string frequency = "sine=frequency=" + std::to_string(200 + i) + ":sample_rate=44100";
        if (!MakeOnce(path, {"-f", "lavfi", "-i", frequency, "-t", "5", "-c:a", "libmp3lame", "-b:a", "64k"})) {
            return false;
        }
        inputs.audio.push_back(path.string());
    }
    return true;
}

// A library in its own folder holding the pictures and the videos.
std::unique_ptr<CMediaLibrary> MakeLibrary(const fs::path& folder, const SInputs& inputs, std::vector<int>* pictureIds,
                                           std::vector<int>* videoIds) {
    fs::create_directories(folder);
    auto library = std::make_unique<CMediaLibrary>(folder.string());
    // The default fields and their names are hooked in ahead of Open, so they are in place when it
    // runs.
    library->GetTagTable()->SetDefaultHook([](CTagTable& tags) { return CreateDefaultFields(tags); });
    library->GetTagTable()->SetNameProvider([](int id, std::string& text) { text = BuiltinFieldEnglishName(id); });
    library->SetLibraryName("Storyboard bench");
    // Any result but 1 counts as failure; returning null also destroys the library made here.
    if (library->Open() != 1) return nullptr;
    for (const std::string& path : inputs.pictures) {
        CMediaFileInfo info(path);
        // A token size stands in the record instead of the real one; the file itself is not
        // measured here.
        info.m_size = 1;
        // Ids are appended in the order of inputs.pictures, which BuildProject relies on when it
        // uses one index for the path and the id.
        pictureIds->push_back(library->GetMediaTable()->AddRecord(0, info, nullptr));
    }
    for (const std::string& path : inputs.videos) {
        // Videos go in with kind 1 where the pictures have 0; otherwise the records are made the
        // same way.
        CMediaFileInfo info(path);
        info.m_size = 1;
        videoIds->push_back(library->GetMediaTable()->AddRecord(1, info, nullptr));
    }
    library->SetModified();
    return library;
}

// Pictures with transitions between every two clips (and, given videos,
// every tenth clip a video, every tenth clip a 101-line title).
void BuildProject(CStoryCollectionProject& story, int clips, const SInputs* inputs, const std::vector<int>& pictureIds,
                  const std::vector<int>& videoIds, bool titles) {
    CStoryProject& project = story.GetProject();
    // Pictures and videos are counted separately from the clip position, since each count indexes
    // its own list of paths and ids.
    int pictures = 0;
    int videos = 0;
    for (int i = 0; i < clips; ++i) {
        // Videos fall on places 5, 15, 25 and so on, titles on 0, 10, 20, so a titled clip is a
        // picture. For 2,000 clips this gives exactly 200 videos; the last test keeps the index
        // inside the list if there are fewer.
        if (inputs != nullptr && i % kVideoEvery == kVideoEvery / 2 && videos < static_cast<int>(videoIds.size())) {
            story.InsertVideoClip(i, inputs->videos[static_cast<std::size_t>(videos)],
                                  videoIds[static_cast<std::size_t>(videos)], 10000);
            ++videos;
        } else {
            // The remainder reuses pictures when there are more picture clips than ids. pictureIds
            // must not be empty, or this divides by zero.
            const std::size_t p = static_cast<std::size_t>(pictures % static_cast<int>(pictureIds.size()));
            // Without inputs the path is made up and names no file made by the benchmark, so the
            // edit runs need no media on disk.
            const std::string path = inputs != nullptr ? inputs->pictures[p] : "/bench/p" + std::to_string(i) + ".jpg";
            story.InsertPictureClip(i, path, pictureIds[p], 5000);
            ++pictures;
        }
        if (titles && i % kVideoEvery == 0) {
            auto title = std::make_unique<CClipTitle>(30);
            for (int line = 0; line < kTitleLines; ++line) {
                title->SetTextLine(("Line " + std::to_string(line) + " of the title").c_str(), line);
            }
            project.SetClipTitle(i, std::move(title));
        }
    }
    // Transitions go in once all clips exist. Starting at 1 puts the first between clips 0 and 1,
    // which makes 1,999 transitions for 2,000 clips.
    for (int i = 1; i < clips; ++i) {
        auto transition = std::make_unique<CTransitionClip>(i % 59);
        transition->duration = 1000;
        project.InsertTransition(std::move(transition), i);
    }
}

// Every media known, those of `missing` gone.
class BenchStoryHost : public IStoryMediaHost {
 public:
    std::string GetDescription(int) override { return {}; }
    bool CheckMediaFile(int mediaId) override { return missing.count(mediaId) == 0; }
    bool HasMediaPath(const std::string&) override { return true; }
    // Ids that CheckMediaFile reports as gone; TimeEdit fills this before it builds the project.
    std::set<int> missing;
};

// Gives the medians of the runs, not the fastest one.
STimes Best(const STimeSeries& series) { return series.Medians(); }

// Takes wall seconds for both sides. A reference time of zero or less prints a ratio of 0 instead
// of dividing by it.
void PrintRatio(const char* what, double ours, double theirs) {
    std::printf("  %s: ours %.3f s, theirs %.3f s, ours / theirs %.4f\n", what, ours, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

// Saves one large project repeatedly, loads the saved file repeatedly, then times the probing of
// its videos. A failed save or load ends this part with a message and no figures.
void BenchLoadAndSave(const SInputs& inputs, const fs::path& work) {
    std::vector<int> pictureIds;
    std::vector<int> videoIds;
    std::unique_ptr<CMediaLibrary> library = MakeLibrary(work / "library", inputs, &pictureIds, &videoIds);
    if (!library) {
        std::printf("load/save: the library could not be made\n");
        return;
    }
    // Projects are handed a pointer to this host, and the host refers to the library. Declaring
    // library, host and projects in this order has them destroyed in reverse, so neither is gone
    // while a project still exists.
    CStoryLibraryHost host(*library);
    const std::string musicList = AudioAlbumPath(work.string());
    const std::string file = (work / "big.mws").string();

    CStoryCollectionProject story;
    story.GetProject().SetMediaHost(&host);
    BuildProject(story, kClips, &inputs, pictureIds, videoIds, true);
    // The music entries lie end to end: starts at 0, 5000, 10000 and so on up to 145000 ms, the
    // last ending at 150000 ms.
    int at = 0;
    for (int i = 0; i < kMusicEntries; ++i) {
        auto music = std::make_unique<CMusicClip>(inputs.audio[static_cast<std::size_t>(i)]);
        music->start = at;
        music->duration = 5000;
        at += 5000;
        story.GetProject().AddMusic(std::move(music));
    }

    STimes coldSave;
    STimeSeries warmSave;
    // Run 0 is the cold figure and is kept out of the warm series, so the median covers only runs
    // 1 to 3.
    for (int run = 0; run <= kWarmRuns; ++run) {
        int saved = 0;
        const STimes t = TimeInProcess([&] { saved = story.GetProject().SaveProjectFile(file); });
        if (saved != 1) {
            std::printf("save failed\n");
            return;
        }
        if (run == 0) {
            coldSave = t;
        } else {
            warmSave.Add(t);
        }
    }
    std::error_code error;
    const auto bytes = fs::file_size(file, error);

    // Cold means the first load in this process. The file was written just before, so the system
    // may still hold it in its file cache.
    STimes coldLoad;
    STimeSeries warmLoad;
    int loadedClips = 0;
    for (int run = 0; run <= kWarmRuns; ++run) {
        // Each run loads into a new, empty project. Making it, setting its host and music list and
        // destroying it all fall outside the timed call.
        CStoryProject loaded;
        loaded.SetMediaHost(&host);
        loaded.SetMusicListFile(musicList);
        int result = 0;
        const STimes t = TimeInProcess([&] { result = loaded.LoadProjectFile(file); });
        if (result != 1) {
            std::printf("load failed\n");
            return;
        }
        loadedClips = loaded.GetClipCount();
        if (run == 0) {
            coldLoad = t;
        } else {
            warmLoad.Add(t);
        }
    }

    // Sum of the wall times of one ffprobe process per video. A failure sets it to -1 and ends the
    // loop, because a partial sum could not be compared with a whole load; the printing below
    // tests for that.
    double probeAll = 0;
    for (const std::string& video : inputs.videos) {
        const STimes t = corvala::bench::RunProcess(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=sample_rate", video});
        if (!t.Ok()) {
            probeAll = -1;
            break;
        }
        probeAll += t.wall;
    }
    const STimes inProcess = corvala::bench::AvformatProbeAll(inputs.videos);

    std::printf("project of %d clips (%d videos, %d titles of %d lines, %d music entries), %llu bytes, %d loaded\n",
                kClips, kVideos, kClips / kVideoEvery, kTitleLines, kMusicEntries,
                static_cast<unsigned long long>(bytes), loadedClips);
    std::printf("  save: cold %.3f s (cpu %.3f), warm %.3f s (cpu %.3f)\n", coldSave.wall, coldSave.cpu,
                Best(warmSave).wall, Best(warmSave).cpu);
    std::printf("  load: cold %.3f s (cpu %.3f), warm %.3f s (cpu %.3f)\n", coldLoad.wall, coldLoad.cpu,
                Best(warmLoad).wall, Best(warmLoad).cpu);
    if (inProcess.Ok()) {
        // Whole against whole: our time covers everything in the project file, pictures, titles
        // and music included, while the reference only probes the videos.
        PrintRatio("cold load against libavformat probing the 200 videos", coldLoad.wall, inProcess.wall);
        PrintRatio("warm load against libavformat probing the 200 videos", Best(warmLoad).wall, inProcess.wall);
    } else {
        std::printf("  libavformat could not read the videos\n");
    }
    if (probeAll >= 0) {
        PrintRatio("warm load against ffprobe, a process a video", Best(warmLoad).wall, probeAll);
    } else {
        std::printf("  ffprobe did not run\n");
    }
}

void BenchAddFile(const SInputs& inputs, const fs::path& work) {
    // A subfolder of its own keeps this music list file apart from the one the project loads were
    // given.
    fs::create_directories(work / "music");
    const std::string file = AudioAlbumPath((work / "music").string());
    int added = 0;
    STimes total;
    {
        // The list lives in its own block, so it is destroyed before the reference probes start.
        // Its construction and destruction are not timed.
        CMusicAlbumList list(file);
        total = TimeInProcess([&] {
            for (const std::string& path : inputs.audio) added += list.AddFile(path, true);
        });
    }
    std::vector<double> probes;
    for (const std::string& path : inputs.audio) {
        const STimes t = corvala::bench::RunProcess(
            {"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=sample_rate", path});
        // Files ffprobe fails on are left out, so the median covers the successful probes; if
        // there are none, the ffprobe line is not printed.
        if (t.Ok()) probes.push_back(t.wall);
    }
    const STimes inProcess = corvala::bench::AvformatProbeAll(inputs.audio);
    // Ours is a mean over all files, as is the libavformat figure, while the ffprobe figure is a
    // median of single processes.
    const double ours = total.wall / static_cast<double>(inputs.audio.size());
    const double theirs = Median(probes);
    std::printf("AddFile over %zu audio files: %d added, %.3f s (cpu %.3f), %.2f ms a file\n", inputs.audio.size(),
                added, total.wall, total.cpu, ours * 1000);
    if (inProcess.Ok()) {
        const double avformat = inProcess.wall / static_cast<double>(inputs.audio.size());
        std::printf("  probe a file: ours %.2f ms, libavformat in this process %.2f ms, ours / theirs %.2f\n",
                    ours * 1000, avformat * 1000, avformat > 0 ? ours / avformat : 0.0);
    }
    if (!probes.empty()) {
        std::printf("  probe a file: ours %.2f ms, ffprobe a process a file %.2f ms (median), ours / ffprobe %.4f\n",
                    ours * 1000, theirs * 1000, theirs > 0 ? ours / theirs : 0.0);
    }
}

// One edit on a fresh project of `clips` pictures with transitions, timed
// alone; the median of a few runs, in seconds.
template <typename Edit>
double TimeEdit(int clips, const Edit& edit) {
    std::vector<double> times;
    std::vector<int> ids(static_cast<std::size_t>(clips));
    // Ids equal to the positions give clip i the media id i, as the project holds pictures only.
    for (int i = 0; i < clips; ++i) ids[static_cast<std::size_t>(i)] = i;
    // An edit changes its project, so each run builds a new one; otherwise the second run would
    // start from the result of the first.
    for (int run = 0; run < kWarmRuns; ++run) {
        BenchStoryHost host;
        // Marks clips 0, 10, 20 and so on as missing: 50 of 500. This is what gives
        // RemoveMissingClips a tenth to remove.
        for (int i = 0; i < clips; i += 10) host.missing.insert(i);
        CStoryCollectionProject story;
        story.GetProject().SetMediaHost(&host);
        BuildProject(story, clips, nullptr, ids, {}, false);
        // Only the edit is inside the timed call; building the project, far more work than one
        // edit may be, stays out.
        times.push_back(TimeInProcess([&] { edit(story.GetProject(), clips); }).wall);
    }
    return Median(times);
}

// Runs each edit at three project sizes and compares the per-clip time of the largest with that of
// the smallest.
void BenchEdits() {
    const int counts[] = {500, 1000, 2000};
    struct SEdit {
        const char* name;
        // Clips the edit works on, for the per-clip figure.
        int (*touched)(int clips);
        void (*run)(CStoryProject& project, int clips);
    };
    // The divisor differs by edit: the first two divide by the tenth they delete or move,
    // RemoveMissingClips by all clips. Per-clip times are therefore comparable between sizes of
    // one edit, not between edits.
    const SEdit edits[] = {
        {"DeleteSelection of a tenth of the clips", [](int clips) { return clips / 10; },
         [](CStoryProject& project, int clips) {
             // The block starts in the middle and both ends are included, hence the -1: with 500
             // clips it is 250 to 299, which is 50 clips.
             const int first = clips / 2;
             project.SetSelection(first, first + clips / 10 - 1, 1, CStoryProject::kSelectClip);
             project.DeleteSelection();
         }},
        {"MoveClips of a tenth of the clips to the end", [](int clips) { return clips / 10; },
         [](CStoryProject& project, int clips) {
             // Lists the leading tenth, 0 to 49 of 500, and passes the clip count, one past the
             // last index, as the target.
             std::vector<int> moved;
             for (int i = 0; i < clips / 10; ++i) moved.push_back(i);
             project.MoveClips(0, moved.data(), static_cast<int>(moved.size()), clips);
         }},
        {"RemoveMissingClips (a tenth missing)", [](int clips) { return clips; },
         [](CStoryProject& project, int) {
             std::vector<std::int32_t> remaining;
             project.RemoveMissingClips(&remaining);
         }},
    };
    for (const SEdit& edit : edits) {
        std::printf("%s:\n", edit.name);
        double first = 0;
        double last = 0;
        for (const int clips : counts) {
            const double seconds = TimeEdit(clips, edit.run);
            // Seconds for each clip worked on. If deleting from 500 clips took 10 ms, the 50
            // deleted clips would give 200 us each.
            const double perClip = seconds / edit.touched(clips);
            // first keeps the figure for 500 clips; last is overwritten in each round and ends as
            // the one for 2,000.
            if (clips == counts[0]) first = perClip;
            last = perClip;
            std::printf("  %5d clips: %.3f ms, %.2f us a clip\n", clips, seconds * 1000, perClip * 1e6);
        }
        // An edit whose time grows in step with the clips stays near 1 here. One whose per-clip
        // time grows with the count would approach 4, as 2,000 is four times 500; the mark is set
        // above 2 to leave room for noise.
        std::printf("  per-clip time at 2000 / at 500: %.2f%s\n", first > 0 ? last / first : 0.0,
                    first > 0 && last / first > 2 ? " (grows with the count)" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    corvala::bench::PrintMachineLoad("start");
    // "edits": the edits alone, which need neither ffmpeg nor the inputs.
    if (argc > 1 && std::string(argv[1]) == "edits") {
        BenchEdits();
        corvala::bench::PrintMachineLoad("end");
        return 0;
    }
    // Checked before anything is made, so a machine without the tools stops with a message; the
    // edits-only run has already returned by here.
    if (!corvala::bench::HaveTool("ffmpeg") || !corvala::bench::HaveTool("ffprobe")) {
        std::printf("ffmpeg and ffprobe are needed\n");
        return 1;
    }
    SInputs inputs;
    if (!MakeInputs(inputs)) {
        std::printf("the inputs could not be made under %s\n", CacheRoot().c_str());
        return 1;
    }
    // The process id keeps the working folders of runs at the same time apart. The cached inputs
    // lie elsewhere and survive the removal at the end.
    const fs::path work = fs::temp_directory_path() / ("storyboard_model_bench_" + std::to_string(getpid()));
    fs::create_directories(work);
    // Comes first so that its cold figures are the first save and load of the process. The parts
    // return nothing, so the later ones run even when this one gives up.
    BenchLoadAndSave(inputs, work);
    BenchAddFile(inputs, work);
    BenchEdits();
    std::error_code error;
    // With an error code passed in, a folder that cannot be removed does not throw, and the run
    // still ends normally.
    fs::remove_all(work, error);
    corvala::bench::PrintMachineLoad("end");
    return 0;
}
