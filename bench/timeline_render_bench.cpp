// The timeline engine against FFmpeg on the same work, in the same run:
// - a show of 20 pictures of 1600 x 1200 (JPEG, made once and cached), 3 s
//   each with 1 s fades and a 44.1 kHz MP3 music track, rendered at
//   720 x 576, 25 fps, 48 kHz in render mode, against
//   ffmpeg -threads 1 -filter_threads 1 with the same pictures, each
//   decoded once as a single-frame input, scaled/padded to 720 x 576 once
//   and repeated for its 3 s by the loop filter (as the engine decodes and
//   scales each picture once), chained xfade fades and aresample=48000
//   into the null muxer;
// - CPcmResampler against swr_convert, 10 minutes of 16-bit stereo,
//   22050 -> 44100 and 44100 -> 48000, in chunks of one frame's samples;
// - CPcmMixer with four inputs against libavfilter's amix=inputs=4:
//   normalize=0 through buffersrc and buffersink, 10 minutes at 48 kHz.
// Every figure is the median of several runs, CPU beside wall, and the
// ratios are ours / theirs (below 1: ours is faster).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavfilter/avfilter.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "bench/bench_support.h"
#include "imaging/codecs/image_files.h"
#include "imaging/core/pcm_samples.h"
#include "imaging/model/image_buffer.h"
#include "playback/engine/media_clip.h"
#include "playback/engine/music_clip.h"
#include "playback/engine/timeline_engine.h"
#include "playback/engine/transition_clip.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::Median;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kPictures = 20;
// The clip and fade lengths have to differ by whole seconds, because FfmpegShowCommand turns that
// difference into xfade offsets with integer division: 3000 - 1000 gives a step of 2 s.
constexpr int kClipMs = 3000;
constexpr int kFadeMs = 1000;
// The show is long to render, so it gets three runs; the PCM benches use five of their own.
constexpr int kRuns = 3;
// Each fade overlaps two neighbouring pictures, so 19 fades shorten the sum of the clips: (20 *
// 3000 - 19 * 1000) / 1000 = 41 s. The music file, the engine's music clip and the printed heading
// all take their length from here.
constexpr int kShowSeconds = (kPictures * kClipMs - (kPictures - 1) * kFadeMs) / 1000;

// A picture of 1600 x 1200 with gradients and a tint of its own, so that
// the JPEG files are of ordinary size and content.
void MakePicture(const fs::path& path, int index) {
  CImageBuffer picture(1600, 1200, 32);
  for (int y = 0; y < 1200; ++y) {
    // Rows are reached through the pitch, not through width * 4, so padding at the end of a row
    // does no harm.
    BYTE* row = picture.GetBits() + y * picture.GetPitch();
    for (int x = 0; x < 1600; ++x) {
      // The horizontal ramp runs from 0 to 254 and is shifted by 37 per picture; the mask wraps
      // it, so picture 7 starts at 259 & 0xFF = 3.
      row[4 * x] = static_cast<BYTE>((x * 255 / 1600 + index * 37) & 0xFF);
      row[4 * x + 1] = static_cast<BYTE>((y * 255 / 1200 + index * 71) & 0xFF);
      // x and y both stay below 2048, so the xor is at most 2047 and the shift brings it to
      // 0..255. Adding index * 11 may pass 255, and the cast then keeps the low byte.
      row[4 * x + 2] = static_cast<BYTE>(((x ^ y) >> 3) + index * 11);
      row[4 * x + 3] = 0;
    }
  }
  SaveImageFile(path.string().c_str(), picture, 90);
}

// Paths of the source files, shared by both renderers. The order of the pictures is the order of
// the show, and FfmpegShowCommand relies on it for its stream numbers.
struct Inputs {
  std::vector<std::string> pictures;
  std::string music;
};

// Fills in the paths and makes only the files that are not there yet. The list is appended to, so
// the caller passes an empty Inputs. False means that the music could not be encoded; the picture
// paths are already filled in by then.
bool MakeInputs(Inputs& inputs) {
  const fs::path folder = corvala::bench::BenchCacheFolder("timeline_render");
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (int i = 0; i < kPictures; ++i) {
    const fs::path path = folder / ("picture" + std::to_string(i) + ".jpg");
    // A cached file is recognised by its name alone. After a change to MakePicture the old
    // pictures stay in use until the cache folder is emptied.
    if (!fs::exists(path)) MakePicture(path, i);
    inputs.pictures.push_back(path.string());
  }
  const fs::path music = folder / "music.mp3";
  // The length is baked into the file when it is made, so a change to the clip or fade constants
  // needs this file deleted as well. The two mono sines, 330 and 550 Hz, become the two channels
  // of one stream.
  if (!fs::exists(music)) {
    const STimes made = corvala::bench::RunProcess(
        {"ffmpeg", "-y", "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100", "-f", "lavfi", "-i",
         "sine=frequency=550:sample_rate=44100", "-filter_complex", "[0][1]amerge=inputs=2", "-t",
         std::to_string(kShowSeconds), "-c:a", "libmp3lame", "-b:a", "192k", music.string()});
    if (!made.Ok()) return false;
  }
  inputs.music = music.string();
  return true;
}

// The size and rates here are repeated by hand elsewhere: the frame buffer in RenderShow and the
// scale, pad, setpts and aresample filters in FfmpegShowCommand. They must change together, or the
// two sides no longer do the same work.
COutputPreset D1Preset() {
  COutputPreset format{};
  format.width = 720;
  format.height = 576;
  format.frameRate = 25.0;
  format.audioRate = 48000;
  format.channels = 2;
  format.bits = 16;
  format.streamChannels = 2;
  format.streamClass = 1;
  format.tvSystem = 1;
  format.formatId = 2;
  return format;
}

// Builds and renders the show; the number of frames rendered.
int RenderShow(const Inputs& inputs) {
  CTimelineEngine engine;
  for (int i = 0; i < kPictures; ++i) {
    auto clip = std::make_unique<CMediaClip>(inputs.pictures[static_cast<std::size_t>(i)]);
    clip->duration = kClipMs;
    engine.InsertClip(std::move(clip), i);
  }
  // Fades are numbered from 1 because fade i joins picture i - 1 to picture i; 20 pictures have 19
  // joins. The clips are inserted first, so both neighbours exist by then.
  for (int i = 1; i < kPictures; ++i) {
    auto fade = std::make_unique<CTransitionClip>(20);
    fade->duration = kFadeMs;
    engine.InsertTransition(std::move(fade), i);
  }
  auto music = std::make_unique<CMusicClip>(inputs.music);
  music->duration = kShowSeconds * 1000;
  engine.AddMusic(std::move(music));
  const COutputPreset format = D1Preset();
  // The clips, fades and music are all in the engine before Open and Start. These steps lie inside
  // the timed section, so building the timeline counts towards our time.
  engine.Open(0, &format, 0, -1, nullptr, nullptr);
  // A start that returns 0 makes the result -1 instead of a frame count, as does a negative result
  // from RenderFrame below.
  if (engine.Start(0, 0, 1, 1) == 0) return -1;
  CImageBuffer frame(720, 576, 32);
  // One frame of sound at 48 kHz and 25 fps is 1920 samples of 4 bytes, 7680 bytes, so the buffer
  // has ample room. The same 32768 is passed to RenderFrame as the limit and must not exceed this
  // size.
  std::vector<std::uint8_t> audio(32768);
  int frames = 0;
  // The engine's own clock ends the loop. The cap of 100000 stops a show that goes on producing
  // frames without reaching its end; 41 s at 25 fps is about 1025.
  while (engine.GetCurrentTime() < engine.GetDuration() && frames < 100000) {
    engine.Update();
    int produced = 0, bytes = 0, reserved = 0, time = 0, unchanged = 0, interval = 0;
    if (engine.RenderFrame(&frame, &produced, audio.data(), 32768, &bytes, &reserved, &time, &unchanged, &interval) < 0)
      return -1;
    // A call can succeed without delivering a picture, so only those that set produced are
    // counted.
    frames += produced ? 1 : 0;
  }
  return frames;
}

// Builds the argument list for the same show. The pictures are inputs 0 to 19 and the music
// follows as input 20, which is why the audio chain further down starts from kPictures.
std::vector<std::string> FfmpegShowCommand(const Inputs& inputs) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-threads", "1", "-filter_threads", "1"};
  for (const std::string& picture : inputs.pictures) {
    for (const char* arg : {"-framerate", "25", "-i"}) args.push_back(arg);
    args.push_back(picture);
  }
  args.push_back("-i");
  args.push_back(inputs.music);
  std::string graph;
  // A 4:3 picture scales to 720 x 540 and is padded with 18 lines above and below. The loop filter
  // counts repeats after the first showing, so 3000 * 25 / 1000 - 1 = 74 repeats give 75 frames, 3
  // s. setpts then numbers them evenly from zero, and every chain leaves with the same size and
  // pixel format, as xfade requires.
  for (int i = 0; i < kPictures; ++i)
    graph += "[" + std::to_string(i) + ":v]scale=720:576:force_original_aspect_ratio=decrease,"
             "pad=720:576:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,loop=loop=" +
             std::to_string(kClipMs * 25 / 1000 - 1) + ":size=1:start=0,setpts=N/(25*TB)[v" + std::to_string(i) +
             "];";
  // The label of the show joined so far; each fade takes it as its first input and replaces it
  // with its own output.
  std::string last = "v0";
  for (int i = 1; i < kPictures; ++i) {
    const std::string out = "x" + std::to_string(i);
    // The offset is counted on the joined stream, not on the single picture: fade 1 starts at 2 s,
    // fade 2 at 4 s and fade 19 at 38 s, and its picture then ends at 38 + 3 = 41 s. duration=1 is
    // written out and has to follow kFadeMs.
    graph += "[" + last + "][v" + std::to_string(i) + "]xfade=transition=fade:duration=1:offset=" +
             std::to_string(i * (kClipMs - kFadeMs) / 1000) + "[" + out + "];";
    last = out;
  }
  graph += "[" + std::to_string(kPictures) + ":a]aresample=48000[a]";
  for (const std::string& arg : {std::string("-filter_complex"), graph, std::string("-map"), "[" + last + "]",
                                 std::string("-map"), std::string("[a]"), std::string("-f"), std::string("null"),
                                 std::string("-")})
    args.push_back(arg);
  return args;
}

void PrintRow(const char* name, const STimes& ours, const STimes& theirs) {
  std::printf("  %-34s ours CPU %7.3f wall %7.3f | theirs CPU %7.3f wall %7.3f | ours/theirs CPU %.2f wall %.2f\n",
              name, ours.cpu, ours.wall, theirs.cpu, theirs.wall, ours.cpu / theirs.cpu, ours.wall / theirs.wall);
}

// ---- resampling ----

std::vector<std::int16_t> Tone(int rate, int seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * seconds * 2);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    samples[2 * i] = static_cast<std::int16_t>(12000 * std::sin(i * 0.031));
    samples[2 * i + 1] = static_cast<std::int16_t>(9000 * std::sin(i * 0.047));
  }
  return samples;
}

// Converts the same ten minutes with both resamplers. Setting up and freeing each converter is
// part of its timed run.
void BenchResample(int from, int to) {
  const int seconds = 600;
  const std::vector<std::int16_t> source = Tone(from, seconds);
  // 22050 / 25 = 882 samples per channel, or 1764 at 44100. The min in the loops shortens the last
  // chunk when the length does not divide evenly.
  const int chunkFrames = from / 25;
  const std::size_t frames = source.size() / 2;
  // Room for four times the input at 4 bytes per stereo sample, plus a little slack. From 22050,
  // 882 samples become about 1764, 7056 bytes in a buffer of 14176.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(chunkFrames) * 4 * 4 + 64);
  STimeSeries ours, theirs;
  long long oursBytes = 0, theirsBytes = 0;
  for (int run = 0; run < 5; ++run) {
    ours.Add(TimeInProcess([&] {
      CPcmResampler resampler;
      resampler.Setup(from, 2, 16, to, 2, 16);
      // Reset in each run, so the printed total belongs to a single pass.
      oursBytes = 0;
      for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(chunkFrames)) {
        const int n = static_cast<int>(std::min<std::size_t>(chunkFrames, frames - at));
        int written = 0;
        resampler.Resample(reinterpret_cast<const std::uint8_t*>(source.data() + 2 * at), out.data(), n * 4, &written,
                           static_cast<int>(out.size()));
        oursBytes += written;
      }
    }));
    theirs.Add(TimeInProcess([&] {
      SwrContext* swr = nullptr;
      AVChannelLayout stereo{};
      av_channel_layout_default(&stereo, 2);
      // The output layout, format and rate come before those of the input here, the reverse of the
      // Setup call above.
      swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, to, &stereo, AV_SAMPLE_FMT_S16, from, 0, nullptr);
      swr_init(swr);
      theirsBytes = 0;
      // swr_convert measures room and result in samples per channel, not bytes, hence the division
      // by 4 here and the multiplication by 4 below.
      const int room = static_cast<int>(out.size() / 4);
      for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(chunkFrames)) {
        const int n = static_cast<int>(std::min<std::size_t>(chunkFrames, frames - at));
        const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(source.data() + 2 * at)};
        std::uint8_t* outs[1] = {out.data()};
        const int got = swr_convert(swr, outs, room, in, n);
        theirsBytes += 4LL * std::max(got, 0);
      }
      swr_free(&swr);
    }));
  }
  char name[64];
  std::snprintf(name, sizeof name, "resample %d -> %d, 10 min", from, to);
  PrintRow(name, ours.Medians(), theirs.Medians());
  // The byte counts show whether both sides delivered about the same amount of sound. Ten minutes
  // at 44100 come to 105,840,000 bytes, at 48000 to 115,200,000.
  std::printf("  %-34s bytes out: ours %lld, swr %lld\n", "", oursBytes, theirsBytes);
}

// ---- mixing ----

void BenchMix() {
  // Each input holds 57.6 million samples, about 115 MB, so the four together need some 460 MB
  // before timing starts.
  const int rate = 48000;
  const int seconds = 600;
  std::vector<std::vector<std::int16_t>> inputs;
  for (int i = 0; i < 4; ++i) {
    std::vector<std::int16_t> tone = Tone(rate, seconds);
    // Halving keeps every sample within 6000, so four inputs add up to at most 24000 and a plain
    // sum stays inside 16 bits.
    for (std::size_t s = 0; s < tone.size(); ++s) tone[s] = static_cast<std::int16_t>(tone[(s * (i + 1)) % tone.size()] / 2);
    inputs.push_back(std::move(tone));
  }
  const int chunkFrames = rate / 25;
  const std::size_t frames = inputs[0].size() / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(chunkFrames) * 4);
  STimeSeries ours, theirs;
  int failures = 0;
  for (int run = 0; run < 5; ++run) {
    ours.Add(TimeInProcess([&] {
      CPcmMixer mixer;
      for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(chunkFrames)) {
        const int n = static_cast<int>(std::min<std::size_t>(chunkFrames, frames - at));
        // One mixer serves the whole run, and each chunk goes through the same cycle: Reset, four
        // AddInput calls, one Mix.
        mixer.Reset();
        for (const auto& input : inputs)
          mixer.AddInput(reinterpret_cast<const std::uint8_t*>(input.data() + 2 * at), n * 4, 100, 16, 2);
        int bytes = 0;
        mixer.Mix(out.data(), &bytes, static_cast<int>(out.size()));
      }
    }));
    theirs.Add(TimeInProcess([&] {
      // The graph is built anew in each run and its construction is timed. It owns the filters
      // created in it, so freeing the graph at the end releases the sources, mixer and sink too.
      AVFilterGraph* graph = avfilter_graph_alloc();
      AVFilterContext* sources[4] = {};
      AVFilterContext* sink = nullptr;
      AVFilterContext* mix = nullptr;
      for (int i = 0; i < 4; ++i) {
        char args[160];
        std::snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=s16:channel_layout=stereo:time_base=1/%d", rate,
                      rate);
        avfilter_graph_create_filter(&sources[i], avfilter_get_by_name("abuffer"), ("in" + std::to_string(i)).c_str(),
                                     args, nullptr, graph);
      }
      avfilter_graph_create_filter(&mix, avfilter_get_by_name("amix"), "mix", "inputs=4:normalize=0", nullptr, graph);
      avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph);
      for (int i = 0; i < 4; ++i) avfilter_link(sources[i], 0, mix, static_cast<unsigned>(i));
      avfilter_link(mix, 0, sink, 0);
      // Configuring checks the links and settles the formats, so it comes after the last link and
      // before the first frame.
      avfilter_graph_config(graph, nullptr);
      AVFrame* frame = av_frame_alloc();
      AVFrame* result = av_frame_alloc();
      for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(chunkFrames)) {
        const int n = static_cast<int>(std::min<std::size_t>(chunkFrames, frames - at));
        for (int i = 0; i < 4; ++i) {
          // Format, rate, count, layout and time are set again for every frame, because a
          // successful add takes over the contents and leaves the frame blank.
          frame->format = AV_SAMPLE_FMT_S16;
          frame->sample_rate = rate;
          frame->nb_samples = n;
          av_channel_layout_default(&frame->ch_layout, 2);
          // The time base is 1 / 48000, so the timestamp is simply the position in samples per
          // channel.
          frame->pts = static_cast<std::int64_t>(at);
          av_frame_get_buffer(frame, 0);
          std::memcpy(frame->data[0], inputs[static_cast<std::size_t>(i)].data() + 2 * at, static_cast<std::size_t>(n) * 4);
          if (av_buffersrc_add_frame_flags(sources[i], frame, 0) < 0) ++failures;
          // After a refused frame this releases the buffer that was not taken over; after an
          // accepted one there is nothing left to release.
          av_frame_unref(frame);
        }
        while (av_buffersink_get_frame(sink, result) >= 0) av_frame_unref(result);
      }
      // A null frame marks the end of each input. The drain after it collects what amix still held
      // back.
      for (int i = 0; i < 4; ++i)
        if (av_buffersrc_add_frame_flags(sources[i], nullptr, 0) < 0) ++failures;
      while (av_buffersink_get_frame(sink, result) >= 0) av_frame_unref(result);
      av_frame_free(&frame);
      av_frame_free(&result);
      avfilter_graph_free(&graph);
    }));
  }
  PrintRow("mix four inputs, 10 min 48 kHz", ours.Medians(), theirs.Medians());
  // The count covers all five runs, and a refused end marker counts as well.
  if (failures != 0) std::printf("  amix refused %d frames\n", failures);
}

}  // namespace

// With the argument "pcm" only the PCM helpers are timed.
int main(int argc, char** argv) {
  const bool pcmOnly = argc > 1 && std::string(argv[1]) == "pcm";
  std::printf("Timeline rendering and PCM helpers against FFmpeg; medians of runs, ours in this process, "
              "ffmpeg -threads 1 -filter_threads 1 as a process\n");
  corvala::bench::PrintMachineLoad("start");
  // This check comes before the pcm branch, so that mode also ends with 1 when the tool is absent.
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::printf("ffmpeg not found\n");
    return 1;
  }
  if (pcmOnly) {
    BenchResample(22050, 44100);
    BenchResample(44100, 48000);
    BenchMix();
    corvala::bench::PrintMachineLoad("end");
    return 0;
  }
  Inputs inputs;
  // The inputs are made before any timing, so encoding them on a first run does not distort the
  // figures.
  if (!MakeInputs(inputs)) {
    std::printf("the inputs could not be made\n");
    return 1;
  }
  STimeSeries ours, theirs, startup;
  int frames = 0;
  const std::vector<std::string> command = FfmpegShowCommand(inputs);
  // Our render, the reference and the start-up probe take turns within each run, so a slow change
  // in machine load touches all three series.
  for (int run = 0; run < kRuns; ++run) {
    ours.Add(TimeInProcess([&] { frames = RenderShow(inputs); }));
    const STimes reference = corvala::bench::RunProcess(command);
    if (!reference.Ok()) {
      std::printf("ffmpeg failed on the show\n");
      return 1;
    }
    theirs.Add(reference);
    // A nearly empty job, 0.04 s of silence, measures what it costs to launch the process. Our
    // side runs inside this process and has no such cost.
    startup.Add(corvala::bench::RunProcess({"ffmpeg", "-nostdin", "-hide_banner", "-f", "lavfi", "-i",
                                            "anullsrc", "-t", "0.04", "-f", "null", "-"}));
  }
  std::printf("\nShow: %d pictures of 1600 x 1200, %d s, 1 s fades, MP3 music; 720 x 576, 25 fps, 48 kHz "
              "(%d frames from ours)\n", kPictures, kShowSeconds, frames);
  PrintRow("show, ffmpeg whole", ours.Medians(), theirs.Medians());
  const STimes s = startup.Medians();
  const STimes t = theirs.Medians();
  // The second row takes the start-up medians off the reference medians. The braces fill STimes by
  // position, so a change in the order of its members must be matched here.
  PrintRow("show, ffmpeg less its start-up", ours.Medians(), {t.wall - s.wall, t.cpu - s.cpu});
  std::printf("\nPCM helpers, chunks of one frame (25 fps)\n");
  BenchResample(22050, 44100);
  BenchResample(44100, 48000);
  BenchMix();
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
