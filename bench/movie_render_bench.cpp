// The movie render path against ffmpeg: a PAL storyboard of photos (a
// different 2048 x 1536 JPEG every 5 s, 1 s fades between them, music)
// exported as DVD, SVCD and AVI through the render session, with the
// number of its photos the movie shows (the middle frame of each clip
// against the neighbouring clips'), then the recorder alone
// fed the same BGRA frames and PCM as ffmpeg gets through a pipe
// (`-f rawvideo -pix_fmt bgra`; mpeg2video at 3300k or 2200k with mp2 at
// 224k for DVD and SVCD, mpeg4 with mp2 for AVI), ffmpeg with one thread
// and with its default; the DVD storyboard also against ffmpeg making it
// from the same photos with `xfade` and `-target pal-dvd`, paired in
// alternating rounds. Prints seconds per movie-minute, our time / theirs
// and the PSNR of each file against the source; then the AVI finish
// against `ffmpeg -c copy`. The storyboard's export is checked against
// the timeline engine's own frames of the same storyboard (PSNR-Y of every
// picture, mean and lowest), so a movie that shows the wrong pictures, or
// too few, is seen. The export's FNV-1a digest is printed with it: the
// same storyboard gives the same file run after run, whatever the load and
// the number of cores, so a digest that changes between runs of one build
// points at the inputs or at a fault, not at the machine.
//
//   movie_render_bench [seconds [kind [once]]]   (default 60 s, every kind;
//   kind: DVD, SVCD or AVI times that one alone; "once" exports the
//   storyboard once and stops there, for a profiler, keeping the file)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "idl/lodwyn.h"
#include "imaging/model/image_buffer.h"
#include "platform/com/activation.h"
#include "platform/win/text.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/transition_clip.h"
#include "storyboard/model/story_project.h"
#include "storyboard/render/avi_finish.h"
#include "storyboard/render/movie_render_session.h"
#include "storyboard/render/output_presets.h"
#include "storyboard/render/tests/movie_frames.h"
#include "testing/build_paths.h"

namespace {

using corvala::bench::RunShell;
using corvala::bench::STimes;
using corvala::bench::TimeInProcess;

constexpr int kBenchWidth = 720;
constexpr int kBenchHeight = 576;
constexpr int kBenchFps = 25;
constexpr int kBenchRate = 44100;

// A moving gradient with a square, top-down BGRA (bottom-up when `flip`).
void PaintBenchFrame(int index, std::vector<BYTE>& bgra, bool flip) {
  for (int y = 0; y < kBenchHeight; ++y) {
    const int row = flip ? kBenchHeight - 1 - y : y;
    BYTE* p = &bgra[static_cast<std::size_t>(row) * kBenchWidth * 4];
    for (int x = 0; x < kBenchWidth; ++x, p += 4) {
      const bool square = std::abs(x - (index * 4) % kBenchWidth) < 40 && std::abs(y - kBenchHeight / 2) < 40;
      p[0] = static_cast<BYTE>(square ? 255 : (x + index) & 0xFF);
      p[1] = static_cast<BYTE>(square ? 255 : (y * 2) & 0xFF);
      p[2] = static_cast<BYTE>(square ? 255 : (x + y + 3 * index) & 0xFF);
      p[3] = 255;
    }
  }
}

std::vector<std::int16_t> BenchPcm(int seconds) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds) * kBenchRate * 2);
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
    const auto v = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / kBenchRate));
    pcm[2 * i] = pcm[2 * i + 1] = v;
  }
  return pcm;
}

struct BenchKind {
  const char* name;
  int format;
  const char* extension;
  const char* ffmpegArgs;
};

const BenchKind kBenchKinds[] = {
    {"DVD", 2, "mpg", "-c:v mpeg2video -b:v 3300k -c:a mp2 -b:a 224k -ar 48000 -f dvd"},
    {"SVCD", 1, "mpg", "-vf scale=480:576 -c:v mpeg2video -b:v 2200k -c:a mp2 -b:a 224k -ar 48000 -f svcd"},
    {"AVI", 4, "avi", "-c:v mpeg4 -b:v 2048k -c:a mp2 -b:a 64k -f avi"},
};

// Feeds every frame of `seconds` into a shell command's standard input.
bool PipeFrames(const std::string& command, int seconds) {
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe) return false;
  std::vector<BYTE> frame(static_cast<std::size_t>(kBenchWidth) * kBenchHeight * 4);
  bool ok = true;
  for (int i = 0; i < seconds * kBenchFps && ok; ++i) {
    PaintBenchFrame(i, frame, false);
    ok = std::fwrite(frame.data(), 1, frame.size(), pipe) == frame.size();
  }
  return pclose(pipe) == 0 && ok;
}

// PSNR of a file's pictures against the source frames as ffmpeg converts
// them: of every plane together, and of luma alone (the reference's chroma
// is ffmpeg's own 4:2:0 filtering, so the first also counts how close an
// encoder's chroma filter is to ffmpeg's).
struct SPsnr {
  double average = -1;
  double luma = -1;
};

SPsnr Psnr(const std::filesystem::path& file, int seconds, const std::filesystem::path& folder) {
  const auto report = folder / "psnr.txt";
  const std::string command = "ffmpeg -v info -nostats -i '" + file.string() +
                              "' -f rawvideo -pix_fmt bgra -s 720x576 -r 25 -i pipe:0 -lavfi "
                              "\"[0:v]scale=720:576,format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr\" -f null - 2> '" +
                              report.string() + "'";
  SPsnr psnr;
  if (!PipeFrames(command, seconds)) return psnr;
  const auto text = corvala::bench::ReadAll(report);
  const std::string s(text.begin(), text.end());
  const auto at = s.rfind("average:");
  if (at == std::string::npos) return psnr;
  psnr.average = std::atof(s.c_str() + at + 8);
  const auto y = s.rfind(" y:", at);
  if (y != std::string::npos) psnr.luma = std::atof(s.c_str() + y + 3);
  return psnr;
}

STimes RecordAlone(const BenchKind& kind, const std::filesystem::path& file, int seconds,
                   const std::vector<std::int16_t>& pcm) {
  return TimeInProcess([&] {
    CComPtr<IryxLodwyn2> recorder;
    if (FAILED(CobindCoCreateInstance(CLSID_ryxLodwyn, nullptr, CLSCTX_ALL, IID_IryxLodwyn2,
                                      reinterpret_cast<void**>(&recorder.p)))) {
      return;
    }
    recorder->InitParameters(0, kBenchWidth, kBenchHeight, 32, kBenchRate, 16, 2);
    recorder->SetSyncMode(1);
    recorder->SetDiscFormat(kind.format, 1, 0);
    const std::u16string target = Utf8ToUtf16(file.string());
    recorder->SetTarget(target.c_str());
    if (FAILED(recorder->Start())) return;
    std::vector<BYTE> frame(static_cast<std::size_t>(kBenchWidth) * kBenchHeight * 4);
    const int perFrame = kBenchRate / kBenchFps * 4;
    for (int i = 0; i < seconds * kBenchFps; ++i) {
      PaintBenchFrame(i, frame, kind.format == 4);
      while (recorder->PutVideoData(reinterpret_cast<IUnknown*>(frame.data()), static_cast<int>(frame.size())) ==
             S_FALSE) {
      }
      recorder->PutAudioData(reinterpret_cast<IUnknown*>(const_cast<std::int16_t*>(pcm.data()) + i * perFrame / 2),
                             perFrame);
    }
    recorder->Stop();
  });
}

// The storyboard's photos, one for every 5 s, and its music: made by ffmpeg.
// Each photo is a two-colour gradient with every parameter given: ffmpeg's
// gradient source picks its end points at random whatever its seed, and two
// neighbouring photos of alike brightness then read as one in the count of
// photos shown. Dark and light photos take turns, in a new hue and
// direction each time.
struct StoryInputs {
  std::vector<std::string> photos;
  std::string music;
};

bool MakeStoryInputs(const std::filesystem::path& folder, int seconds, StoryInputs* inputs) {
  for (int i = 0; i < seconds / 5; ++i) {
    const auto photo = folder / ("photo" + std::to_string(i) + ".jpg");
    static constexpr const char* kDark[] = {"0x101840", "0x401010", "0x104010", "0x302008"};
    static constexpr const char* kLight[] = {"0xF0E0A0", "0xA0F0F0", "0xF0C0F0", "0xD0F0A0"};
    const char* const* ends = i % 2 == 0 ? kDark : kLight;
    const int corner = i % 4;
    const std::string source = "gradients=s=2048x1536:nb_colors=2:seed=1:c0=" + std::string(ends[corner]) +
                               ":c1=" + ends[(corner + 1 + i / 4 % 3) % 4] + ":x0=" + std::to_string(corner % 2 ? 2047 : 0) +
                               ":y0=" + std::to_string(corner / 2 ? 1535 : 0) + ":x1=" +
                               std::to_string(corner % 2 ? 0 : 2047) + ":y1=" + std::to_string(corner / 2 ? 0 : 1535);
    if (RunShell("ffmpeg -v error -y -f lavfi -i " + source + " -frames:v 1 -q:v 3 '" + photo.string() + "'").wall <
            0 ||
        !std::filesystem::exists(photo)) {
      return false;
    }
    inputs->photos.push_back(photo.string());
  }
  inputs->music = (folder / "music.wav").string();
  RunShell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) +
           " -ac 2 '" + inputs->music + "'");
  return std::filesystem::exists(inputs->music);
}

void BuildStory(CStoryProject& project, const StoryInputs& inputs) {
  for (std::size_t i = 0; i < inputs.photos.size(); ++i) {
    auto photo = std::make_unique<CPictureClip>(inputs.photos[i]);
    photo->duration = 5000 + (i > 0 ? 1000 : 0);
    project.InsertClip(std::move(photo), static_cast<int>(i));
    if (i == 0) continue;
    auto fade = std::make_unique<CTransitionClip>(20);
    fade->duration = 1000;
    project.InsertTransition(std::move(fade), static_cast<int>(i));
  }
  auto music = std::make_unique<CMusicClip>(inputs.music);
  music->duration = project.GetDuration();
  project.AddMusic(std::move(music));
}

COutputPreset StoryPreset(const BenchKind& kind) {
  COutputPreset preset{};
  if (kind.format == 1) {
    MakeHalfD1Preset(&preset, true, 0);
  } else {
    MakeFullD1Preset(&preset, true, 0);
  }
  if (kind.format == 4) {
    preset.formatId = kPresetFormatAvi;
    preset.audioRate = 44100;
  }
  return preset;
}

STimes RenderStoryboard(const BenchKind& kind, const std::filesystem::path& file, const StoryInputs& inputs) {
  CStoryProject project;
  BuildStory(project, inputs);
  COutputPreset preset = StoryPreset(kind);
  return TimeInProcess([&] {
    CMovieRenderSession session(nullptr, &project, file.string(), nullptr, &preset);
    session.SetHeaderPath((std::filesystem::path(CORVALA_LODWYN_SERVER).parent_path() / "header.bin").string());
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    session.SetEndNotice([&](int, int) {
      std::lock_guard<std::mutex> guard(mutex);
      done = true;
      cv.notify_all();
    });
    if (session.Start() != 1) return;
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return done; });
  });
}

// ffmpeg making the same DVD movie from the same photos: each photo decoded
// and scaled once and held for its clip (5 s, 6 s after the first, as the
// storyboard's clips overlap by their 1 s fade), 1 s fades (`xfade`), the
// music, and `-target pal-dvd` at the recorder's DVD video rate. Its
// process's CPU and wall time.
STimes FfmpegStoryboard(const std::filesystem::path& file, const StoryInputs& inputs) {
  std::string command = "ffmpeg -v error -y";
  for (const std::string& photo : inputs.photos) command += " -i '" + photo + "'";
  command += " -i '" + inputs.music + "' -filter_complex \"";
  const std::size_t n = inputs.photos.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int frames = (i == 0 ? 5 : 6) * kBenchFps;
    command += "[" + std::to_string(i) + ":v]scale=720:576,format=yuv420p,loop=loop=" + std::to_string(frames - 1) +
               ":size=1:start=0,setpts=N/" + std::to_string(kBenchFps) + "/TB,fps=" + std::to_string(kBenchFps) +
               "[p" + std::to_string(i) + "];";
  }
  std::string last = "p0";
  for (std::size_t i = 1; i < n; ++i) {
    const std::string out = "x" + std::to_string(i);
    command += "[" + last + "][p" + std::to_string(i) + "]xfade=transition=fade:duration=1:offset=" +
               std::to_string(5 * i - 1) + "[" + out + "];";
    last = out;
  }
  if (!command.empty() && command.back() == ';') command.pop_back();
  command += "\" -map '[" + last + "]' -map " + std::to_string(n) + ":a -target pal-dvd -b:v 3300k -b:a 224k '" +
             file.string() + "'";
  return RunShell(command);
}

// FNV-1a over the file's bytes (0 when it cannot be read).
std::uint64_t FileDigest(const std::filesystem::path& file) {
  std::uint64_t digest = 0xcbf29ce484222325ull;
  for (const std::uint8_t byte : corvala::bench::ReadAll(file)) digest = (digest ^ byte) * 0x100000001b3ull;
  return std::filesystem::exists(file) ? digest : 0;
}

// How many of the storyboard's photos the movie shows: the middle frame of
// each 5 s clip differs from the middle frames of the clips beside it
// (PSNR-Y below 25 dB), where a frozen movie repeats its first.
int PhotosShown(const std::filesystem::path& file, int clips) {
  std::vector<movie_frames::Luma> middles;
  movie_frames::ForEachPicture(file.string(), 360, 288, [&](int index, const movie_frames::Luma& luma) {
    if (index % (5 * kBenchFps) == 5 * kBenchFps / 2) middles.push_back(luma);
  });
  int shown = middles.empty() ? 0 : 1;
  for (std::size_t i = 1; i < middles.size(); ++i) shown += movie_frames::Psnr(middles[i - 1], middles[i]) < 25 ? 1 : 0;
  return std::min(shown, clips);
}

// The exported movie against the frames the timeline engine renders from
// the same storyboard, pulled as the render session pulls them (Update,
// then RenderFrame, until the end): PSNR-Y of each picture of the file
// against the engine's frame of the same number. A movie that dropped,
// repeated or froze pictures, or encoded them badly, shows it in the mean
// and the lowest.
struct SEngineMatch {
  int pictures = 0;  // in the file
  int frames = 0;    // from the engine
  double mean = -1;
  double lowest = -1;
};

SEngineMatch MatchEngineFrames(const std::filesystem::path& file, const BenchKind& kind, const StoryInputs& inputs) {
  SEngineMatch match;
  CStoryProject project;
  BuildStory(project, inputs);
  COutputPreset preset = StoryPreset(kind);
  const int width = static_cast<int>(preset.width), height = static_cast<int>(preset.height);
  project.Open(0, &preset, 0, 0, nullptr, nullptr);
  if (project.Start(0, 0, 1, 1) <= 0) return match;
  project.Seek(0);
  const int total = std::max(0, project.GetDuration());
  CImageBuffer frame(width, height, 32);
  std::vector<BYTE> audio(32768);
  bool ended = false;
  auto nextFrame = [&](movie_frames::Luma* luma) {
    while (!ended) {
      int produced = 0, audioBytes = 0, reserved = 0, timeMs = 0, unchanged = 0, interval = 0;
      project.Update();
      const int rendered = project.RenderFrame(&frame, &produced, audio.data(), static_cast<int>(audio.size()),
                                               &audioBytes, &reserved, &timeMs, &unchanged, &interval);
      if (rendered <= 0 && !produced && audioBytes <= 0) {
        ended = true;
        break;
      }
      if (timeMs >= total) ended = true;
      if (produced && frame.GetBits() != nullptr) {
        *luma = movie_frames::LumaOfBgra(frame.GetBits(), width, height, frame.GetPitch());
        ++match.frames;
        return true;
      }
    }
    return false;
  };
  double sum = 0;
  movie_frames::Luma engine;
  match.pictures = movie_frames::ForEachPicture(file.string(), width, height, [&](int, const movie_frames::Luma& luma) {
    if (!nextFrame(&engine)) return;
    const double psnr = movie_frames::Psnr(luma, engine);
    sum += psnr;
    match.lowest = match.lowest < 0 ? psnr : std::min(match.lowest, psnr);
  });
  const int compared = std::min(match.pictures, match.frames);
  while (nextFrame(&engine)) {
  }
  if (compared > 0) match.mean = sum / compared;
  return match;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::printf("ffmpeg missing\n");
    return 1;
  }
  corvala::bench::PrintMachineLoad("start");
  // A private folder for the files and for the registry the servers are
  // registered in, so the user's own stay untouched.
  char pattern[] = "/tmp/movie_render_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path folder = pattern;
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  EnsureInprocServerRegistered(CORVALA_LODWYN_SERVER, CLSID_ryxLodwyn);
  EnsureInprocServerRegistered(CORVALA_FILTERS_SERVER, MakeGuid("{317DDB61-870E-11D3-9C32-00104B3801F6}"));
  const auto pcm = BenchPcm(seconds);
  const auto pcmFile = folder / "source.pcm";
  {
    FILE* f = std::fopen(pcmFile.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(pcm.data(), 2, pcm.size(), f);
    std::fclose(f);
  }
  StoryInputs story;
  if (!MakeStoryInputs(folder, seconds, &story)) return 1;
  const double perMinute = 60.0 / seconds;
  std::printf("movie of %d s, PAL 720x576; seconds per movie-minute\n", seconds);
  const std::string only = argc > 2 ? argv[2] : "";
  for (const BenchKind& kind : kBenchKinds) {
    if (!only.empty() && only != kind.name) continue;
    const auto storyFile = folder / (std::string("story_") + kind.name + "." + kind.extension);
    const STimes storyTime = RenderStoryboard(kind, storyFile, story);
    std::printf("%-5s storyboard export: %.2f s/min (cpu %.2f), photos shown %d of %zu, digest %016llx\n", kind.name,
                storyTime.wall * perMinute, storyTime.cpu * perMinute,
                PhotosShown(storyFile, static_cast<int>(story.photos.size())), story.photos.size(),
                static_cast<unsigned long long>(FileDigest(storyFile)));
    if (argc > 3 && std::string(argv[3]) == "once") {
      std::printf("kept: %s\n", storyFile.c_str());
      return 0;
    }
    if (kind.format == 2) {
      // Ours and ffmpeg's, paired and alternating.
      corvala::bench::STimeSeries oursSeries, theirsSeries;
      for (int round = 0; round < 3; ++round) {
        const STimes o = round == 0 ? storyTime : RenderStoryboard(kind, storyFile, story);
        const STimes t = FfmpegStoryboard(folder / "ffmpeg_story.mpg", story);
        oursSeries.Add(o);
        theirsSeries.Add(t);
        std::printf("DVD   storyboard round %d: ours %.2f s (cpu %.2f), ffmpeg -target pal-dvd %.2f s (cpu %.2f); "
                    "ours/theirs wall %.2f, cpu %.2f\n",
                    round + 1, o.wall, o.cpu, t.wall, t.cpu, o.wall / t.wall, o.cpu / t.cpu);
      }
      const STimes o = oursSeries.Medians(), t = theirsSeries.Medians();
      std::printf("DVD   storyboard medians: ours %.2f s/min (cpu %.2f), ffmpeg %.2f s/min (cpu %.2f); ours/theirs "
                  "wall %.2f, cpu %.2f\n",
                  o.wall * perMinute, o.cpu * perMinute, t.wall * perMinute, t.cpu * perMinute, o.wall / t.wall,
                  o.cpu / t.cpu);
      corvala::bench::PrintMachineLoad("after the storyboard");
      const SEngineMatch theirsMatch = MatchEngineFrames(folder / "ffmpeg_story.mpg", kind, story);
      std::printf("DVD   ffmpeg's storyboard against the engine's frames: %d pictures, PSNR-Y mean %.2f dB, lowest "
                  "%.2f dB\n",
                  theirsMatch.pictures, theirsMatch.mean, theirsMatch.lowest);
    }
    const SEngineMatch match = MatchEngineFrames(storyFile, kind, story);
    std::printf("%-5s storyboard export against the engine's frames: %d pictures in the file, %d frames from the "
                "engine, PSNR-Y mean %.2f dB, lowest %.2f dB\n",
                kind.name, match.pictures, match.frames, match.mean, match.lowest);

    const auto ours = folder / (std::string("ours_") + kind.name + "." + kind.extension);
    const STimes oursTime = RecordAlone(kind, ours, seconds, pcm);
    double theirs[2] = {-1, -1};
    const char* threads[2] = {"-threads 1", ""};
    std::filesystem::path reference;
    for (int t = 0; t < 2; ++t) {
      reference = folder / (std::string("ffmpeg_") + kind.name + "." + kind.extension);
      const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 720x576 -r 25 -i pipe:0 "
                                  "-f s16le -ar 44100 -ac 2 -i '" + pcmFile.string() + "' " + threads[t] + " " +
                                  kind.ffmpegArgs + " '" + reference.string() + "'";
      const auto start = std::chrono::steady_clock::now();
      if (PipeFrames(command, seconds)) {
        theirs[t] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
    std::printf("%-5s recorder: %.2f s/min (cpu %.2f); ffmpeg one thread %.2f, default %.2f; ours/theirs %.2f, %.2f\n",
                kind.name, oursTime.wall * perMinute, oursTime.cpu * perMinute, theirs[0] * perMinute,
                theirs[1] * perMinute, oursTime.wall / theirs[0], oursTime.wall / theirs[1]);
    const SPsnr oursPsnr = Psnr(ours, seconds, folder), theirsPsnr = Psnr(reference, seconds, folder);
    // The files' whole rates (sound and multiplex included), so that each
    // PSNR is read beside what it spent.
    const auto rate = [seconds](const std::filesystem::path& file) {
      std::error_code error;
      const auto bytes = std::filesystem::file_size(file, error);
      return error ? -1.0 : static_cast<double>(bytes) * 8 / seconds / 1e6;
    };
    std::printf("%-5s PSNR: ours %.2f dB (Y %.2f) at %.2f Mbit/s, ffmpeg %.2f dB (Y %.2f) at %.2f Mbit/s\n", kind.name,
                oursPsnr.average, oursPsnr.luma, rate(ours), theirsPsnr.average, theirsPsnr.luma, rate(reference));
    if (kind.format == 4) {
      const auto copy = folder / "finish_copy.avi";
      std::filesystem::copy_file(ours, copy, std::filesystem::copy_options::overwrite_existing);
      const STimes finish = TimeInProcess([&] {
        FinishAviFile(copy.string(), (std::filesystem::path(CORVALA_LODWYN_SERVER).parent_path() / "header.bin").string());
      });
      const STimes remux = RunShell("ffmpeg -v error -y -i '" + ours.string() + "' -c copy '" +
                                    (folder / "ffmpeg_copy.avi").string() + "'");
      std::printf("AVI finish: %.3f s, ffmpeg -c copy %.3f s, ours/theirs %.2f\n", finish.wall, remux.wall,
                  finish.wall / remux.wall);
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}
