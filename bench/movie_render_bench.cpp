// The movie render path against ffmpeg: a PAL storyboard (4000 x 3000
// photos and an MPEG clip, a clip every 3 s with 1 s transitions of eight
// kinds, two photos in three panned or zoomed, music; see BuildStory)
// exported as DVD, SVCD and AVI through the render session, with the
// number of its clips the movie shows (the middle frame of each clip
// against the neighbouring clips'), then the recorder alone
// fed the same BGRA frames and PCM as ffmpeg gets through a pipe
// (`-f rawvideo -pix_fmt bgra`; mpeg2video at 3300k or 2200k with mp2 at
// 224k for DVD and SVCD, mpeg4 with mp2 for AVI), ffmpeg with one thread
// and with its default; the DVD storyboard also against ffmpeg making a
// like movie from the same inputs (`xfade`, pans and zooms, `-target
// pal-dvd`), on its default threads and on one thread, paired in rounds
// whose order turns. Prints seconds per movie-minute, our time / theirs
// and the PSNR of each file against the source; then the AVI finish
// against `ffmpeg -c copy`. The storyboard's export is checked against
// the timeline engine's own frames of the same storyboard (PSNR-Y of every
// picture: mean, lowest, pictures under 40 dB, by picture type and by what
// the movie shows there), so a movie that shows the wrong pictures, or too
// few, or codes some part badly, is seen; for DVD ffmpeg codes those same
// engine frames at the same rate and is measured the same way. The
// export's FNV-1a digest is printed with it: the same storyboard gives the
// same file run after run, whatever the load and the number of cores, so a
// digest that changes between runs of one build points at the inputs or at
// a fault, not at the machine.
//
//   movie_render_bench [seconds [kind [once|quality]]]   (default 61 s,
//   every kind; kind: DVD, SVCD or AVI times that one alone; "once" exports
//   the storyboard once and stops there, for a profiler, keeping the file;
//   "quality" exports it once and measures it against the engine's frames;
//   with MOVIE_BENCH_PICTURES=prefix set, each movie's pictures against the
//   engine's frames are listed in prefix.ours and prefix.ffmpeg: display
//   number, type, bytes and PSNR-Y a line)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_support.h"
#include "idl/lodwyn.h"
#include "imaging/model/image_buffer.h"
#include "platform/com/activation.h"
#include "platform/win/text.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/transition_clip.h"
#include "playback/engine/video_clip.h"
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

// The storyboard: a clip every 3 s, each shown 4 s and overlapping the next
// by a 1 s transition (eight kinds in turn), every clip a 4000 x 3000 JPEG
// photo but one in the middle, an MPEG-2 clip of moving detail. Two photos
// in three move: zoomed in or out, or panned in one of four directions; the
// third stands still. 61 s gives 19 photos and the clip. The photos are
// made by ffmpeg once and kept in the bench's cache folder: a gradient with
// every parameter given (ffmpeg's gradient source picks its end points at
// random whatever its seed), dark and light in turn in a new hue and
// direction each time, textured at three scales by soft noise and with two
// coloured areas, so that they cost bits as photographs do.
constexpr int kClipStepMs = 3000;
constexpr int kClipMs = 4000;
constexpr int kTransitionMs = kClipMs - kClipStepMs;
constexpr int kTransitionKinds[] = {20, 3, 9, 14, 21, 24, 38, 50};  // fade, wipe, slide, cross, circle, blinds, push, diagonal
constexpr int kMotionEffects[] = {0, 23, 1, 24, 25, 26};              // zoom in, pan right, zoom out, down, left, up

int ClipCount(int seconds) { return std::max(3, (seconds * 1000 - kTransitionMs) / kClipStepMs); }
int VideoClipIndex(int clips) { return clips / 2; }
// The image effect of the photo at `clip`, -1 for a still one.
int ClipEffect(int clip) { return clip % 3 == 0 ? -1 : kMotionEffects[(clip / 3 * 2 + clip % 3 - 1) % 6]; }

struct StoryInputs {
  std::vector<std::string> clips;  // photos, and the video at VideoClipIndex
  std::string music;
  int seconds = 0;
};

bool MakeStoryInputs(const std::filesystem::path& folder, int seconds, StoryInputs* inputs) {
  const auto cache = corvala::bench::BenchCacheFolder("movie_render_bench");
  std::error_code error;
  std::filesystem::create_directories(cache, error);
  const int clips = ClipCount(seconds);
  inputs->seconds = seconds;
  for (int i = 0; i < clips; ++i) {
    if (i == VideoClipIndex(clips)) {
      const auto video = cache / "clip.mpg";
      if (!std::filesystem::exists(video)) {
        RunShell("ffmpeg -v error -y -f lavfi -i mandelbrot=s=720x576:r=25 -t " + std::to_string(kClipMs / 1000) +
                 " -c:v mpeg2video -b:v 8M -g 12 -bf 2 '" + (cache / "clip.tmp.mpg").string() + "'");
        std::filesystem::rename(cache / "clip.tmp.mpg", video, error);
      }
      if (!std::filesystem::exists(video)) return false;
      inputs->clips.push_back(video.string());
      continue;
    }
    const auto photo = cache / ("photo" + std::to_string(i) + ".jpg");
    if (!std::filesystem::exists(photo)) {
      static constexpr const char* kDark[] = {"0x101840", "0x401010", "0x104010", "0x302008"};
      static constexpr const char* kLight[] = {"0xF0E0A0", "0xA0F0F0", "0xF0C0F0", "0xD0F0A0"};
      static constexpr const char* kAreas[] = {"0xC03020", "0x20A040", "0x2040C0", "0xE0C020", "0x808080"};
      const char* const* ends = i % 2 == 0 ? kDark : kLight;
      const int corner = i % 4;
      const std::string gradient =
          "gradients=s=4000x3000:nb_colors=2:seed=1:c0=" + std::string(ends[corner]) + ":c1=" +
          ends[(corner + 1 + i / 4 % 3) % 4] + ":x0=" + std::to_string(corner % 2 ? 3999 : 0) +
          ":y0=" + std::to_string(corner / 2 ? 2999 : 0) + ":x1=" + std::to_string(corner % 2 ? 0 : 3999) +
          ":y1=" + std::to_string(corner / 2 ? 0 : 2999) + ",format=yuv444p";
      const std::string texture = "color=c=gray:s=160x120,format=yuv444p,noise=c0s=100:c0f=u:all_seed=" +
                                  std::to_string(i + 1) + ",scale=800:600:flags=bicubic,noise=c0s=40:c0f=u,"
                                  "scale=4000:3000:flags=bicubic,noise=c0s=20:c0f=u,gblur=sigma=2";
      const auto box = [&](int k) {
        const int x = 300 + (i * 770 + k * 1300) % 2500, y = 300 + (i * 530 + k * 900) % 1600;
        return "drawbox=x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":w=" + std::to_string(800 + k * 300) +
               ":h=" + std::to_string(900 - k * 200) + ":color=" + kAreas[(i + 2 * k) % 5] + "@0.7:t=fill";
      };
      const auto made = cache / "photo.tmp.jpg";
      RunShell("ffmpeg -v error -y -f lavfi -i \"" + gradient + "\" -f lavfi -i \"" + texture +
               "\" -filter_complex \"[0][1]blend=all_mode=overlay:all_opacity=0.8," + box(0) + "," + box(1) +
               "\" -frames:v 1 -q:v 3 '" + made.string() + "'");
      std::filesystem::rename(made, photo, error);
      if (!std::filesystem::exists(photo)) return false;
    }
    inputs->clips.push_back(photo.string());
  }
  inputs->music = (folder / "music.wav").string();
  RunShell("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) +
           " -ac 2 '" + inputs->music + "'");
  return std::filesystem::exists(inputs->music);
}

void BuildStory(CStoryProject& project, const StoryInputs& inputs) {
  const int clips = static_cast<int>(inputs.clips.size());
  for (int i = 0; i < clips; ++i) {
    if (i == VideoClipIndex(clips)) {
      project.InsertClip(std::make_unique<CVideoClip>(inputs.clips[static_cast<std::size_t>(i)], 0, kClipMs), i);
    } else {
      auto photo = std::make_unique<CPictureClip>(inputs.clips[static_cast<std::size_t>(i)]);
      photo->duration = kClipMs;
      project.InsertClip(std::move(photo), i);
      if (ClipEffect(i) >= 0) project.SetClipEffect(i, ClipEffect(i));
    }
    if (i == 0) continue;
    auto transition = std::make_unique<CTransitionClip>(kTransitionKinds[(i - 1) % 8]);
    transition->duration = kTransitionMs;
    project.InsertTransition(std::move(transition), i);
  }
  auto music = std::make_unique<CMusicClip>(inputs.music);
  music->duration = project.GetDuration();
  project.AddMusic(std::move(music));
}

// What the movie shows at a frame: a transition, a still photo, a moving
// photo or the video clip.
enum class ESection { kStill, kMoving, kTransition, kVideo };
constexpr const char* kSectionNames[] = {"still photo", "pan/zoom photo", "transition", "MPEG clip"};

ESection SectionAt(int frame, int clips) {
  const int ms = frame * 1000 / kBenchFps;
  const int clip = std::min(clips - 1, ms / kClipStepMs);
  if (clip > 0 && ms - clip * kClipStepMs < kTransitionMs) return ESection::kTransition;
  if (clip == VideoClipIndex(clips)) return ESection::kVideo;
  return ClipEffect(clip) < 0 ? ESection::kStill : ESection::kMoving;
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

// ffmpeg making a like DVD movie from the same inputs: each photo decoded
// and scaled once and held for its clip, the moving ones panned (a window
// of 7/8 sliding across) or zoomed, the video clip, 1 s transitions of
// eight `xfade` kinds, the music, and `-target pal-dvd` at the recorder's
// DVD video rate; `threads` adds ffmpeg's thread options ("" its default).
// Its processes' CPU and wall time.
STimes FfmpegStoryboard(const std::filesystem::path& file, const StoryInputs& inputs, const std::string& threads) {
  static constexpr const char* kXfades[] = {"fade",   "wipeleft", "slideleft", "hlslice",
                                            "circleopen", "vertopen", "slideup",   "diagtl"};
  std::string command = "ffmpeg -v error -y " + threads;
  for (const std::string& clip : inputs.clips) command += " -i '" + clip + "'";
  command += " -i '" + inputs.music + "' -filter_complex \"";
  const int n = static_cast<int>(inputs.clips.size());
  const int frames = kClipMs / 1000 * kBenchFps;
  const std::string size = std::to_string(kBenchWidth) + ":" + std::to_string(kBenchHeight);
  for (int i = 0; i < n; ++i) {
    const std::string in = "[" + std::to_string(i) + ":v]", out = "[p" + std::to_string(i) + "];";
    if (i == VideoClipIndex(n)) {
      command += in + "scale=" + size + ",format=yuv420p,fps=" + std::to_string(kBenchFps) + ",trim=end_frame=" +
                 std::to_string(frames) + ",setpts=N/" + std::to_string(kBenchFps) + "/TB" + out;
      continue;
    }
    const int effect = ClipEffect(i);
    const bool pan = effect >= 23;
    const std::string held = ",format=yuv420p,loop=loop=" + std::to_string(frames - 1) + ":size=1:start=0,setpts=N/" +
                             std::to_string(kBenchFps) + "/TB";
    if (!pan) {
      command += in + "scale=" + size + held;
      if (effect >= 0) {
        const std::string grow = effect == 0 ? "on" : std::to_string(frames) + "-on";
        command += ",zoompan=z='1+0.14*(" + grow + ")/" + std::to_string(frames) +
                   "':x='iw/2-iw/zoom/2':y='ih/2-ih/zoom/2':d=1:s=" + std::to_string(kBenchWidth) + "x" +
                   std::to_string(kBenchHeight) + ":fps=" + std::to_string(kBenchFps);
      }
    } else {
      // The photo at 8/7 the frame, a frame-sized window sliding over it.
      const std::string along = "(t*" + std::to_string(kBenchFps) + "/" + std::to_string(frames - 1) + ")";
      const std::string x = effect == 23 ? "(iw-ow)*" + along : effect == 25 ? "(iw-ow)*(1-" + along + ")" : "(iw-ow)/2";
      const std::string y = effect == 24 ? "(ih-oh)*" + along : effect == 26 ? "(ih-oh)*(1-" + along + ")" : "(ih-oh)/2";
      command += in + "scale=" + std::to_string(kBenchWidth * 8 / 7 / 2 * 2) + ":" +
                 std::to_string(kBenchHeight * 8 / 7 / 2 * 2) + held + ",crop=" + size + ":x='" + x + "':y='" + y + "'";
    }
    command += out;
  }
  std::string last = "p0";
  for (int i = 1; i < n; ++i) {
    const std::string out = "x" + std::to_string(i);
    command += "[" + last + "][p" + std::to_string(i) + "]xfade=transition=" + kXfades[(i - 1) % 8] +
               ":duration=" + std::to_string(kTransitionMs / 1000) + ":offset=" +
               std::to_string(kClipStepMs * i / 1000) + "[" + out + "];";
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

// How many of the storyboard's clips the movie shows: the middle frame of
// each clip's time alone on screen differs from the middle frames of the
// clips beside it (PSNR-Y below 25 dB), where a frozen movie repeats its
// first.
int ClipsShown(const std::filesystem::path& file, int clips) {
  std::vector<movie_frames::Luma> middles;
  const int step = kClipStepMs * kBenchFps / 1000, middle = (kTransitionMs + kClipStepMs) / 2 * kBenchFps / 1000;
  movie_frames::ForEachPicture(file.string(), 360, 288, [&](int index, const movie_frames::Luma& luma) {
    if (index % step == middle) middles.push_back(luma);
  });
  int shown = middles.empty() ? 0 : 1;
  for (std::size_t i = 1; i < middles.size(); ++i) shown += movie_frames::Psnr(middles[i - 1], middles[i]) < 25 ? 1 : 0;
  return std::min(shown, clips);
}

// The frames the timeline engine renders from the storyboard, pulled as the
// render session pulls them (Update, then RenderFrame, until the end), as
// luma; with `encode` a shell command that also gets each frame as
// top-down BGRA on its standard input.
std::vector<movie_frames::Luma> EngineFrames(const BenchKind& kind, const StoryInputs& inputs,
                                             const std::string& encode) {
  std::vector<movie_frames::Luma> frames;
  CStoryProject project;
  BuildStory(project, inputs);
  COutputPreset preset = StoryPreset(kind);
  const int width = static_cast<int>(preset.width), height = static_cast<int>(preset.height);
  project.Open(0, &preset, 0, 0, nullptr, nullptr);
  if (project.Start(0, 0, 1, 1) <= 0) return frames;
  project.Seek(0);
  FILE* pipe = encode.empty() ? nullptr : popen(encode.c_str(), "w");
  const int total = std::max(0, project.GetDuration());
  CImageBuffer frame(width, height, 32);
  std::vector<BYTE> audio(32768);
  while (true) {
    int produced = 0, audioBytes = 0, reserved = 0, timeMs = 0, unchanged = 0, interval = 0;
    project.Update();
    const int rendered = project.RenderFrame(&frame, &produced, audio.data(), static_cast<int>(audio.size()),
                                             &audioBytes, &reserved, &timeMs, &unchanged, &interval);
    if (rendered <= 0 && !produced && audioBytes <= 0) break;
    if (produced && frame.GetBits() != nullptr) {
      frames.push_back(movie_frames::LumaOfBgra(frame.GetBits(), width, height, frame.GetPitch()));
      for (int row = 0; pipe != nullptr && row < height; ++row) {
        std::fwrite(frame.GetBits() + row * frame.GetPitch(), 4, static_cast<std::size_t>(width), pipe);
      }
    }
    if (timeMs >= total) break;
  }
  if (pipe != nullptr) pclose(pipe);
  return frames;
}

// Each picture of a file's video stream in display order: its type and the
// bytes of its coded picture, by ffprobe.
struct SPictureRecord {
  char type = '?';
  int bytes = 0;
  double psnr = 0;  // luma against the engine's frame of the same number
};

std::vector<SPictureRecord> PictureRecords(const std::filesystem::path& file) {
  std::vector<SPictureRecord> records;
  const std::string command = "ffprobe -v error -select_streams v:0 -show_entries frame=pkt_size,pict_type -of csv=p=0 " +
                              movie_frames::Quoted(file.string()) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return records;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    SPictureRecord record;
    for (const char* p = line; *p != '\0'; ++p) {
      if (*p == 'I' || *p == 'P' || *p == 'B') record.type = *p;
      if (*p >= '0' && *p <= '9' && (p == line || p[-1] == ',')) record.bytes = std::atoi(p);
    }
    if (record.type != '?') records.push_back(record);  // side data takes lines of its own
  }
  pclose(pipe);
  return records;
}

// A file's pictures against the engine's frames: PSNR-Y of every picture
// (a movie that dropped, repeated or froze pictures shows it), its video
// rate, the pictures under 40 dB, and the same by picture type and by what
// the movie shows there.
void ReportAgainstEngine(const char* name, const std::filesystem::path& file,
                         const std::vector<movie_frames::Luma>& engine, int clips) {
  std::vector<SPictureRecord> records = PictureRecords(file);
  const int width = engine.empty() ? kBenchWidth : engine.front().width;
  const int height = engine.empty() ? kBenchHeight : engine.front().height;
  const int pictures = movie_frames::ForEachPicture(file.string(), width, height, [&](int index, const movie_frames::Luma& luma) {
    if (static_cast<std::size_t>(index) >= records.size()) records.resize(static_cast<std::size_t>(index) + 1);
    records[static_cast<std::size_t>(index)].psnr =
        static_cast<std::size_t>(index) < engine.size() ? movie_frames::Psnr(luma, engine[static_cast<std::size_t>(index)]) : 0;
  });
  struct SSum {
    int pictures = 0;
    int under40 = 0;
    double psnr = 0;
    double bits = 0;
    double lowest = 99;
    void Add(const SPictureRecord& r) {
      ++pictures;
      under40 += r.psnr < 40 ? 1 : 0;
      psnr += r.psnr;
      bits += 8.0 * r.bytes;
      lowest = std::min(lowest, r.psnr);
    }
  };
  SSum all, byType[3], bySection[4];
  const std::size_t compared = std::min(records.size(), engine.size());
  for (std::size_t i = 0; i < compared; ++i) {
    const SPictureRecord& r = records[i];
    all.Add(r);
    if (r.type == 'I' || r.type == 'P' || r.type == 'B') byType[r.type == 'I' ? 0 : r.type == 'P' ? 1 : 2].Add(r);
    bySection[static_cast<int>(SectionAt(static_cast<int>(i), clips))].Add(r);
  }
  if (const char* list = std::getenv("MOVIE_BENCH_PICTURES"); list != nullptr && *list != '\0') {
    // Every picture (display number, type, bytes, PSNR-Y) to a file, for
    // finding where the weak ones are.
    if (FILE* out = std::fopen((std::string(list) + "." + name).c_str(), "w")) {
      for (std::size_t i = 0; i < compared; ++i) {
        std::fprintf(out, "%zu %c %d %.2f\n", i, records[i].type, records[i].bytes, records[i].psnr);
      }
      std::fclose(out);
    }
  }
  const double seconds = static_cast<double>(std::max<std::size_t>(1, compared)) / kBenchFps;
  std::printf("%-6s against the engine's frames: %d pictures (engine %zu), video %.0f kbit/s, PSNR-Y mean %.2f dB, "
              "lowest %.2f, %d under 40 dB\n",
              name, pictures, engine.size(), all.bits / seconds / 1000, all.pictures ? all.psnr / all.pictures : 0,
              all.lowest, all.under40);
  const auto line = [&](const char* what, const SSum& s) {
    if (s.pictures == 0) return;
    std::printf("         %-15s %4d pictures, %6.1f kbit each, PSNR-Y %.2f dB, lowest %.2f, %4d under 40 dB\n", what,
                s.pictures, s.bits / s.pictures / 1000, s.psnr / s.pictures, s.lowest, s.under40);
  };
  line("I pictures", byType[0]);
  line("P pictures", byType[1]);
  line("B pictures", byType[2]);
  for (int k = 0; k < 4; ++k) line(kSectionNames[k], bySection[k]);
}

// The DVD storyboard's pictures against the engine's frames, ours and
// ffmpeg's: ffmpeg codes the engine's own frames (`-target pal-dvd` at the
// recorder's DVD video rate), so each movie is measured against the frames
// it was made from.
void CompareQuality(const BenchKind& kind, const StoryInputs& inputs, const std::filesystem::path& ours,
                    const std::filesystem::path& folder) {
  const auto theirs = folder / "ffmpeg_engine_frames.mpg";
  const std::string encode = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s " + std::to_string(kBenchWidth) + "x" +
                             std::to_string(kBenchHeight) + " -r " + std::to_string(kBenchFps) +
                             " -i pipe:0 -an -target pal-dvd -b:v 3300k '" + theirs.string() + "'";
  const std::vector<movie_frames::Luma> engine = EngineFrames(kind, inputs, encode);
  const int clips = static_cast<int>(inputs.clips.size());
  ReportAgainstEngine("ours", ours, engine, clips);
  ReportAgainstEngine("ffmpeg", theirs, engine, clips);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 61;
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
  const int clips = static_cast<int>(story.clips.size());
  std::printf("movie of %d s, PAL 720x576, %d clips (%d photos of 4000x3000, one MPEG clip), %zu transition kinds; "
              "seconds per movie-minute\n",
              seconds, clips, clips - 1, std::size(kTransitionKinds));
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string mode = argc > 3 ? argv[3] : "";
  for (const BenchKind& kind : kBenchKinds) {
    if (!only.empty() && only != kind.name) continue;
    const auto storyFile = folder / (std::string("story_") + kind.name + "." + kind.extension);
    sync();
    const STimes storyTime = RenderStoryboard(kind, storyFile, story);
    std::printf("%-5s storyboard export: %.2f s/min (cpu %.2f), clips shown %d of %d, digest %016llx\n", kind.name,
                storyTime.wall * perMinute, storyTime.cpu * perMinute, ClipsShown(storyFile, clips), clips,
                static_cast<unsigned long long>(FileDigest(storyFile)));
    if (mode == "once") {
      std::printf("kept: %s\n", storyFile.c_str());
      return 0;
    }
    if (kind.format == 2 && mode != "quality") {
      // Ours, ffmpeg on its default threads and ffmpeg on one thread,
      // paired in rounds, the order turning by one each round.
      static constexpr const char* kSides[] = {"ours", "ffmpeg default threads", "ffmpeg one thread"};
      const std::string kThreads[] = {"", "", "-threads 1 -filter_threads 1 -filter_complex_threads 1"};
      corvala::bench::STimeSeries series[3];
      for (int round = 0; round < 3; ++round) {
        STimes times[3];
        for (int k = 0; k < 3; ++k) {
          const int side = (round + k) % 3;
          sync();
          times[side] = side == 0 ? (round == 0 ? storyTime : RenderStoryboard(kind, storyFile, story))
                                  : FfmpegStoryboard(folder / "ffmpeg_story.mpg", story, kThreads[side]);
          series[side].Add(times[side]);
        }
        for (int side = 1; side < 3; ++side) {
          std::printf("DVD   storyboard round %d: ours %.2f s (cpu %.2f), %s %.2f s (cpu %.2f); ours/theirs wall %.2f, "
                      "cpu %.2f\n",
                      round + 1, times[0].wall, times[0].cpu, kSides[side], times[side].wall, times[side].cpu,
                      times[0].wall / times[side].wall, times[0].cpu / times[side].cpu);
        }
      }
      const STimes o = series[0].Medians();
      for (int side = 1; side < 3; ++side) {
        const STimes t = series[side].Medians();
        std::printf("DVD   storyboard medians: ours %.2f s/min (cpu %.2f), %s -target pal-dvd %.2f s/min (cpu %.2f); "
                    "ours/theirs wall %.2f, cpu %.2f\n",
                    o.wall * perMinute, o.cpu * perMinute, kSides[side], t.wall * perMinute, t.cpu * perMinute,
                    o.wall / t.wall, o.cpu / t.cpu);
      }
      corvala::bench::PrintMachineLoad("after the storyboard");
    }
    if (kind.format == 2) {
      CompareQuality(kind, story, storyFile, folder);
    } else {
      const std::vector<movie_frames::Luma> engine = EngineFrames(kind, story, "");
      ReportAgainstEngine(kind.name, storyFile, engine, clips);
    }
    if (mode == "quality") continue;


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
