// Encoding speed and quality of the MPEG-2 video encoder at 720x576 and
// 6 Mbit/s on a test sequence made with the ffmpeg command at the start of
// the run, next to ffmpeg's mpeg2video encoder (one thread, its default
// settings with the same group of pictures as ours, N=12 and two B
// pictures between anchors, and its best settings) and mpeg2enc (mjpegtools)
// on the same source. Our encoder runs with one thread and with every core
// (motion estimation by rows of macroblocks). Prints frames per second, CPU
// and wall time, bit rate and PSNR (every stream decoded by ffmpeg), and
// the ratios of our time to theirs (below 1 is faster) and of the PSNR.
// Times are medians of g_runs runs, ours and the tools taking turns so that
// a changing load of the machine falls on all alike; ours runs in this
// process, the tools as processes (their start-up, a few hundredths of a
// second, is small beside several seconds of encoding). Needs ffmpeg;
// mpeg2enc is optional.
//
// A second part compares quality at 4, 6 and 8 Mbit/s on natural-looking content made
// in the run (a sub-sample pan over photographs, the same with film grain,
// scene cuts, and interlaced fields from different instants): ours against
// ffmpeg's defaults (with N=12 M=3 as ours) and its best settings, PSNR-Y of
// each (every stream decoded by ffmpeg) and the time ratios ours / theirs,
// ours on one thread and on every core (whose stream must be the same).
//
// Arguments select parts: "testsrc" and any of "pan", "grain", "cuts",
// "interlaced" (none: everything); the natural content runs at 4, 6 and
// 8 Mbit/s, or at the rates given as "4M", "6M", "8M" (any whole Mbit/s).
// "quick" runs each encoder once and leaves out ffmpeg's best settings
// (for iterating on one content and rate). CORVALA_BENCH_CPU_LEVEL sets the
// kernel level of our encoder in the second part (0: portable).
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/tests/synthetic_video.h"

namespace {

using corvala::bench::HaveTool;
using corvala::bench::ReadAll;
using corvala::bench::RunShell;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

namespace fs = std::filesystem;

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 150;
constexpr double kRate = 6000000;

int g_runs = 3;  // 1 in quick mode
// ffmpeg's group of pictures as ours: N=12, two B pictures between anchors.
const std::string kFfmpegGop = "-g 12 -bf 2 ";

struct SQuality {
  double psnrY = 0;
  double psnr = 0;
  double bitRate = 0;
};

// Decodes a stream with ffmpeg and compares it with the raw source (the
// mean of the frames' PSNR).
SQuality Measure(const fs::path& stream, const std::vector<std::uint8_t>& source, const fs::path& dir,
                 int frameCount = kFrames) {
  SQuality q;
  const fs::path decoded = dir / "decoded.yuv";
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -i " + stream.string() +
                              " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " + decoded.string();
  if (std::system(command.c_str()) != 0) {
    return q;
  }
  const std::vector<std::uint8_t> ours = ReadAll(decoded);
  const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 3 / 2;
  const std::size_t lumaBytes = static_cast<std::size_t>(kWidth) * kHeight;
  const std::size_t frames = std::min(ours.size(), source.size()) / frameBytes;
  double sumY = 0, sumAll = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    double seY = 0, se = 0;
    for (std::size_t i = 0; i < frameBytes; ++i) {
      const double d = static_cast<double>(ours[f * frameBytes + i]) - source[f * frameBytes + i];
      se += d * d;
      if (i < lumaBytes) seY += d * d;
    }
    const auto psnr = [](double mse) { return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse); };
    sumY += psnr(seY / static_cast<double>(lumaBytes));
    sumAll += psnr(se / static_cast<double>(frameBytes));
  }
  if (frames > 0) {
    q.psnrY = sumY / static_cast<double>(frames);
    q.psnr = sumAll / static_cast<double>(frames);
  }
  q.bitRate = static_cast<double>(fs::file_size(stream)) * 8 / (frameCount / 25.0);
  return q;
}

// Encodes yuv420p frames with the settings into the file out.
void EncodeWith(const SVideoEncoderSettings& s, const std::vector<std::uint8_t>& source, int frames,
                  const fs::path& out) {
  CMpegEncoderCore core;
  core.SetupVideo(s);
  std::ofstream file(out, std::ios::binary);
  const auto drain = [&] {
    CElementaryStreamBuffer* ring = core.GetVideoBuffer();
    const std::uint8_t* bytes = nullptr;
    const std::int64_t n = ring->Read(ring->GetFillLevel(), &bytes);
    file.write(reinterpret_cast<const char*>(bytes), n);
    VideoUnit unit;
    while (core.PopVideoUnit(&unit)) {
    }
  };
  const int width = s.horizontalSize, height = s.verticalSize;
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 3 / 2;
  core.BeginVideoSequence();
  for (int f = 0; f < frames; ++f) {
    const std::uint8_t* y = source.data() + static_cast<std::size_t>(f) * frameBytes;
    const std::uint8_t* cb = y + static_cast<std::size_t>(width) * height;
    const std::uint8_t* cr = cb + static_cast<std::size_t>(width) * height / 4;
    core.SubmitFrame(y, cb, cr, width, width / 2);
    drain();
  }
  core.EndVideoSequence();
  drain();
}

SVideoEncoderSettings TestSourceSettings(int threads, int range) {
  SVideoEncoderSettings s;
  s.mpegVersion = 2;
  s.horizontalSize = kWidth;
  s.verticalSize = kHeight;
  s.bitRate = kRate;
  s.maxBitRate = 9000000;
  s.vbvBufferSize = 112;
  s.progressiveSequence = 1;
  s.progressiveFrame = 1;
  s.framePredFrameDct = {1, 1, 1};
  s.intraVlcFormat = {1, 1, 1};
  s.intraDcPrecision = 1;
  s.gopSize = 12;
  s.referenceDistance = 3;
  s.threads = threads;
  // The same search range for every picture type, with the smallest f_code
  // that holds it.
  const int fCode = range <= 7 ? 1 : (range <= 15 ? 2 : (range <= 31 ? 3 : 4));
  for (MotionSearchParams& m : s.motionSearch) {
    m = MotionSearchParams{fCode, fCode, range, range, fCode, fCode, range, range};
  }
  return s;
}

// One encoder of a comparison: a run of it, the medians of its times, the
// stream it makes.
struct SEncoder {
  std::string name;
  std::function<STimes()> run;
  fs::path stream;
  STimeSeries times;
};

// Runs every encoder g_runs times, taking turns; false when a run fails.
bool RunInTurn(std::vector<SEncoder>& encoders) {
  for (int run = 0; run < g_runs; ++run) {
    for (SEncoder& encoder : encoders) {
      const STimes t = encoder.run();
      if (!t.Ok()) {
        std::printf("%s failed\n", encoder.name.c_str());
        return false;
      }
      encoder.times.Add(t);
    }
  }
  return true;
}

void Report(const std::string& name, const STimes& t, const SQuality& q) {
  std::printf("%-28s %7.1f frames/s  CPU %6.2f s  wall %6.2f s  %5.2f Mbit/s  PSNR Y %6.2f dB  YUV %6.2f dB\n",
              name.c_str(), kFrames / t.wall, t.cpu, t.wall, q.bitRate / 1e6, q.psnrY, q.psnr);
}

// The test pattern at 6 Mbit/s: speed and quality with two search ranges
// and with threads, against ffmpeg and mpeg2enc.
int RunTestSource(const fs::path& dir) {
  const fs::path raw = dir / "source.yuv";
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  if (std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=" + size +
                   ":rate=25 -frames:v " + std::to_string(kFrames) + " -f rawvideo -pix_fmt yuv420p " + raw.string())
                      .c_str()) != 0) {
    std::printf("mpeg_encode_bench: could not make the source\n");
    return 1;
  }
  const std::vector<std::uint8_t> source = ReadAll(raw);
  std::printf("source: %s, %d frames, 6 Mbit/s, N=12 M=3 (ffmpeg and mpeg2enc on one thread; medians of %d runs in "
              "turn; time ratios ours / theirs, below 1 is faster)\n",
              size.c_str(), kFrames, g_runs);

  // Two search ranges: +-15 samples (faster) and +-23 (better pictures),
  // each with one thread and with every core.
  std::vector<SEncoder> encoders;
  const int ranges[2] = {15, 23};
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (const int range : ranges) {
    for (const int threads : {1, 0}) {
      SEncoder e;
      e.name = "corvala +-" + std::to_string(range) + " (" +
               (threads == 1 ? std::string("1 thread") : std::to_string(cores) + " threads") + ")";
      e.stream = dir / ("ours_" + std::to_string(range) + "_" + std::to_string(threads) + ".m2v");
      e.run = [&source, range, threads, path = e.stream] {
        return TimeInProcess([&] { EncodeWith(TestSourceSettings(threads, range), source, kFrames, path); });
      };
      encoders.push_back(std::move(e));
    }
  }
  const std::size_t oursCount = encoders.size();
  const std::string input = "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt yuv420p -s " + size +
                            " -r 25 -i " + raw.string() + " -c:v mpeg2video -b:v 6M -threads 1 " + kFfmpegGop;
  const auto tool = [&](const std::string& name, const std::string& command, const fs::path& stream) {
    SEncoder e;
    e.name = name;
    e.stream = stream;
    e.run = [command] { return RunShell(command); };
    encoders.push_back(std::move(e));
  };
  tool("ffmpeg default", input + "-f mpeg2video " + (dir / "ffdefault.m2v").string(), dir / "ffdefault.m2v");
  tool("ffmpeg best", input + "-trellis 2 -mbd rd -cmp rd -subcmp rd -f mpeg2video " + (dir / "ffbest.m2v").string(),
       dir / "ffbest.m2v");
  if (HaveTool("mpeg2enc")) {
    tool("mpeg2enc",
         "ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt yuv420p -s " + size + " -r 25 -i " +
             raw.string() + " -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -a 2 -b 6000 -g 12 -G 12 -M 1 -o " +
             (dir / "mpeg2enc.m2v").string() + " 2> /dev/null",
         dir / "mpeg2enc.m2v");
  } else {
    std::printf("mpeg2enc: not installed\n");
  }
  if (!RunInTurn(encoders)) {
    return 1;
  }
  std::vector<SQuality> quality;
  for (const SEncoder& e : encoders) {
    quality.push_back(Measure(e.stream, source, dir));
    Report(e.name, e.times.Medians(), quality.back());
  }
  for (std::size_t t = oursCount; t < encoders.size(); ++t) {
    const STimes theirs = encoders[t].times.Medians();
    for (std::size_t k = 0; k < oursCount; k += 2) {  // the one-thread runs
      const STimes ours = encoders[k].times.Medians();
      std::printf("  %s / %s: time CPU %.2f wall %.2f, PSNR %+.2f dB\n", encoders[k].name.c_str(),
                  encoders[t].name.c_str(), ours.cpu / theirs.cpu, ours.wall / theirs.wall,
                  quality[k].psnr - quality[t].psnr);
    }
  }
  std::fflush(stdout);
  return 0;
}

// ---- Natural content at 4, 6 and 8 Mbit/s ----

constexpr int kNaturalFrames = 100;

// Our settings for the content: a DVD-like stream (N = 12, M = 3, +-15
// samples); interlaced content is coded as interlaced frames with field or
// frame prediction and DCT chosen per macroblock.
SVideoEncoderSettings NaturalSettings(enctest::ESyntheticContent content, int megabits, int threads = 1) {
  SVideoEncoderSettings s;
  s.mpegVersion = 2;
  s.horizontalSize = kWidth;
  s.verticalSize = kHeight;
  s.bitRate = megabits * 1000000.0;
  s.maxBitRate = 9800000;
  s.vbvBufferSize = 112;
  const bool interlaced = content == enctest::ESyntheticContent::kInterlaced;
  s.progressiveSequence = interlaced ? 0 : 1;
  s.progressiveFrame = interlaced ? 0 : 1;
  s.framePredFrameDct = interlaced ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{1, 1, 1};
  s.topFieldFirst = 1;
  s.intraVlcFormat = {1, 1, 1};
  s.intraDcPrecision = 1;
  s.gopSize = 12;
  s.referenceDistance = 3;
  s.threads = threads;
  if (const char* level = std::getenv("CORVALA_BENCH_CPU_LEVEL")) {
    s.cpuLevel = std::atoi(level);
  }
  for (MotionSearchParams& m : s.motionSearch) {
    m = MotionSearchParams{2, 2, 15, 15, 2, 2, 15, 15};
  }
  return s;
}

int RunNatural(const fs::path& dir, enctest::ESyntheticContent content, int megabits, bool quick) {
  const std::string name =
      std::string(enctest::SyntheticContentName(content)) + " " + std::to_string(megabits) + "M";
  const std::vector<std::uint8_t> source = enctest::MakeSyntheticVideo(content, kWidth, kHeight, kNaturalFrames);
  const fs::path raw = dir / "natural.yuv";
  {
    std::ofstream file(raw, std::ios::binary);
    file.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
  }
  const bool interlaced = content == enctest::ESyntheticContent::kInterlaced;
  const std::string input = "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt yuv420p -s " +
                            std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i " + raw.string() +
                            " -c:v mpeg2video -b:v " + std::to_string(megabits) + "M -threads 1 " + kFfmpegGop;
  std::vector<SEncoder> encoders(quick ? 3 : 4);
  encoders[0].name = "ours";
  encoders[0].stream = dir / "ours.m2v";
  encoders[0].run = [&source, content, megabits, path = encoders[0].stream] {
    return TimeInProcess([&] { EncodeWith(NaturalSettings(content, megabits), source, kNaturalFrames, path); });
  };
  encoders[1].name = "ffmpeg default";
  encoders[1].stream = dir / "ffdefault.m2v";
  encoders[1].run = [command = input + "-f mpeg2video " + encoders[1].stream.string()] { return RunShell(command); };
  // Ours on every core (the same stream as on one thread).
  const std::size_t threaded = encoders.size() - 1;
  encoders[threaded].name = "ours, every core";
  encoders[threaded].stream = dir / "ours_threads.m2v";
  encoders[threaded].run = [&source, content, megabits, path = encoders[threaded].stream] {
    return TimeInProcess([&] { EncodeWith(NaturalSettings(content, megabits, 0), source, kNaturalFrames, path); });
  };
  if (!quick) {
    encoders[2].name = "ffmpeg best";
    encoders[2].stream = dir / "ffbest.m2v";
    encoders[2].run = [command = input + "-trellis 2 -mbd rd -cmp 2 -subcmp 2 " +
                                 (interlaced ? "-flags +ildct+ilme -top 1 " : "") + "-f mpeg2video " +
                                 encoders[2].stream.string()] { return RunShell(command); };
  }
  if (!RunInTurn(encoders)) {
    return 1;
  }
  SQuality quality[4];
  STimes times[4];
  for (std::size_t i = 0; i < encoders.size(); ++i) {
    quality[i] = i == threaded ? SQuality{} : Measure(encoders[i].stream, source, dir, kNaturalFrames);
    times[i] = encoders[i].times.Medians();
  }
  const bool sameStream = ReadAll(encoders[0].stream) == ReadAll(encoders[threaded].stream);
  std::printf("%-14s ours %6.2f dB %5.2f Mbit/s %6.1f fps | ffmpeg default %6.2f dB %5.2f Mbit/s %6.1f fps", name.c_str(),
              quality[0].psnrY, quality[0].bitRate / 1e6, kNaturalFrames / times[0].cpu, quality[1].psnrY,
              quality[1].bitRate / 1e6, kNaturalFrames / times[1].cpu);
  if (!quick) {
    std::printf(" | ffmpeg best %6.2f dB %5.2f Mbit/s", quality[2].psnrY, quality[2].bitRate / 1e6);
  }
  std::printf("\n%-14s CPU s ours %.2f default %.2f | time ours/default CPU %.2f wall %.2f", "", times[0].cpu,
              times[1].cpu, times[0].cpu / times[1].cpu, times[0].wall / times[1].wall);
  if (!quick) {
    std::printf(", ours/best CPU %.2f wall %.2f (best CPU %.2f s)", times[0].cpu / times[2].cpu,
                times[0].wall / times[2].wall, times[2].cpu);
  }
  std::printf("\n%-14s every core (%u): CPU %.2f s wall %.2f s | ours/default CPU %.2f wall %.2f%s\n", "",
              std::max(1u, std::thread::hardware_concurrency()), times[threaded].cpu, times[threaded].wall,
              times[threaded].cpu / times[1].cpu, times[threaded].wall / times[1].wall,
              sameStream ? "" : " (STREAM DIFFERS FROM ONE THREAD'S)");
  std::fflush(stdout);
  return sameStream ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HaveTool("ffmpeg")) {
    std::printf("mpeg_encode_bench: ffmpeg is not installed, nothing to compare\n");
    return 0;
  }
  const std::vector<std::string> parts(argv + 1, argv + argc);
  const bool quick = std::find(parts.begin(), parts.end(), "quick") != parts.end();
  if (quick) {
    g_runs = 1;
  }
  std::vector<int> rates;
  std::vector<std::string> selected;
  for (const std::string& part : parts) {
    if (part.size() >= 2 && part.back() == 'M' && std::all_of(part.begin(), part.end() - 1, [](unsigned char c) { return std::isdigit(c) != 0; })) {
      rates.push_back(std::atoi(part.c_str()));
    } else if (part != "quick") {
      selected.push_back(part);
    }
  }
  if (rates.empty()) {
    rates = {4, 6, 8};
  }
  const auto wanted = [&selected](const std::string& part) {
    return selected.empty() || std::find(selected.begin(), selected.end(), part) != selected.end();
  };
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mpeg_encode_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  corvala::bench::PrintMachineLoad("start");
  int status = 0;
  if (wanted("testsrc")) {
    status |= RunTestSource(dir);
  }
  bool header = false;
  for (const auto content : {enctest::ESyntheticContent::kPan, enctest::ESyntheticContent::kGrain,
                             enctest::ESyntheticContent::kCuts, enctest::ESyntheticContent::kInterlaced}) {
    if (!wanted(enctest::SyntheticContentName(content))) continue;
    if (!header) {
      std::printf("natural content: %dx%d, %d frames, N=12 M=3, PSNR-Y (decoded by ffmpeg), fps by CPU time, ffmpeg "
                  "on one thread; medians of %d runs in turn\n",
                  kWidth, kHeight, kNaturalFrames, g_runs);
      header = true;
    }
    for (const int megabits : rates) {
      status |= RunNatural(dir, content, megabits, quick);
    }
  }
  fs::remove_all(dir);
  corvala::bench::PrintMachineLoad("end");
  return status;
}
