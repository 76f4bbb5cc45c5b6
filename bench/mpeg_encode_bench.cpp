// Encoding speed and quality of the MPEG-2 video encoder at 720x576 and
// 6 Mbit/s on a test sequence made with the ffmpeg command at the start of
// the run, next to ffmpeg's mpeg2video encoder (one thread, default
// settings and its best settings) and mpeg2enc (mjpegtools) on the same
// source. Our encoder runs with one thread and with every core (motion
// estimation by rows of macroblocks). Prints frames per second, bit rate
// and PSNR (every stream decoded by ffmpeg), and the ratios. Needs ffmpeg;
// mpeg2enc is optional.
//
// A second part compares quality at 4 Mbit/s on natural-looking content made
// in the run (a sub-sample pan over photographs, the same with film grain,
// scene cuts, and interlaced fields from different instants): ours against
// ffmpeg's defaults and its best settings, PSNR-Y of each (every stream
// decoded by ffmpeg) and the time ratio ours / theirs.
//
// Arguments select parts: "testsrc" and any of "pan", "grain", "cuts",
// "interlaced" (none: everything). CORVALA_BENCH_CPU_LEVEL sets the kernel
// level of our encoder in the second part (0: portable).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/encoder/tests/synthetic_video.h"

namespace {

using corvala::bench::ReadAll;
using corvala::bench::HaveTool;
using corvala::bench::TimeCommand;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 150;
constexpr double kRate = 6000000;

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

// Encodes yuv420p frames with the settings; returns the wall time in seconds.
double EncodeWith(const SVideoEncoderSettings& s, const std::vector<std::uint8_t>& source, int frames,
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
  const auto start = Clock::now();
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
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double EncodeOurs(const std::vector<std::uint8_t>& source, int threads, int range, const fs::path& out) {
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
  return EncodeWith(s, source, kFrames, out);
}

void Report(const char* name, double seconds, const SQuality& q, double) {
  const double fps = kFrames / seconds;
  std::printf("%-28s %7.1f frames/s  %5.2f Mbit/s  PSNR Y %6.2f dB  YUV %6.2f dB\n", name, fps, q.bitRate / 1e6,
              q.psnrY, q.psnr);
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
  std::printf("source: %s, %d frames, 6 Mbit/s, N=12 M=3 (ffmpeg and mpeg2enc on one thread; speed and PSNR as ours / theirs)\n", size.c_str(), kFrames);

  // Two search ranges: +-15 samples (faster) and +-23 (better pictures).
  double oursFps[2] = {};
  SQuality oursQuality[2];
  const int ranges[2] = {15, 23};
  for (int k = 0; k < 2; ++k) {
    const fs::path one = dir / "ours1.m2v";
    const double oneThread = EncodeOurs(source, 1, ranges[k], one);
    oursQuality[k] = Measure(one, source, dir);
    oursFps[k] = kFrames / oneThread;
    char name[64];
    std::snprintf(name, sizeof name, "corvala +-%d (1 thread)", ranges[k]);
    Report(name, oneThread, oursQuality[k], 0);
    const fs::path all = dir / "oursN.m2v";
    const double allThreads = EncodeOurs(source, 0, ranges[k], all);
    std::snprintf(name, sizeof name, "corvala +-%d (%u threads)", ranges[k],
                  std::max(1u, std::thread::hardware_concurrency()));
    Report(name, allThreads, Measure(all, source, dir), 0);
  }
  const auto compare = [&](const char* name, double seconds, const SQuality& q) {
    const double fps = kFrames / seconds;
    std::printf("%-28s %7.1f frames/s  %5.2f Mbit/s  PSNR Y %6.2f dB  YUV %6.2f dB\n", name, fps, q.bitRate / 1e6,
                q.psnrY, q.psnr);
    for (int k = 0; k < 2; ++k) {
      std::printf("  corvala +-%d / %s: speed %.2f, PSNR %+.2f dB\n", ranges[k], name, oursFps[k] / fps,
                  oursQuality[k].psnr - q.psnr);
    }
  };

  const std::string input = "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt yuv420p -s " + size +
                            " -r 25 -i " + raw.string() + " -c:v mpeg2video -b:v 6M -threads 1 ";
  const fs::path ffDefault = dir / "ffdefault.m2v";
  const double ffDefaultTime = TimeCommand(input + "-f mpeg2video " + ffDefault.string());
  if (ffDefaultTime > 0) {
    compare("ffmpeg default", ffDefaultTime, Measure(ffDefault, source, dir));
  }
  const fs::path ffBest = dir / "ffbest.m2v";
  const double ffBestTime =
      TimeCommand(input + "-trellis 2 -mbd rd -cmp rd -subcmp rd -bf 2 -f mpeg2video " + ffBest.string());
  if (ffBestTime > 0) {
    compare("ffmpeg best", ffBestTime, Measure(ffBest, source, dir));
  }
  if (HaveTool("mpeg2enc")) {
    const fs::path m2e = dir / "mpeg2enc.m2v";
    const double t = TimeCommand("ffmpeg -hide_banner -loglevel error -nostdin -f rawvideo -pix_fmt yuv420p -s " +
                                 size + " -r 25 -i " + raw.string() +
                                 " -f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -a 2 -b 6000 -g 12 -G 12 -M 1 -o " +
                                 m2e.string() + " 2> /dev/null");
    if (t > 0) {
      compare("mpeg2enc", t, Measure(m2e, source, dir));
    }
  } else {
    std::printf("mpeg2enc: not installed\n");
  }
  return 0;
}

// ---- Natural content at 4 Mbit/s ----

constexpr int kNaturalFrames = 100;
constexpr double kNaturalRate = 4000000;

// Our settings for the content: a DVD-like stream (N = 12, M = 3, +-15
// samples); interlaced content is coded as interlaced frames with field or
// frame prediction and DCT chosen per macroblock.
SVideoEncoderSettings NaturalSettings(enctest::ESyntheticContent content) {
  SVideoEncoderSettings s;
  s.mpegVersion = 2;
  s.horizontalSize = kWidth;
  s.verticalSize = kHeight;
  s.bitRate = kNaturalRate;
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
  s.threads = 1;
  if (const char* level = std::getenv("CORVALA_BENCH_CPU_LEVEL")) {
    s.cpuLevel = std::atoi(level);
  }
  for (MotionSearchParams& m : s.motionSearch) {
    m = MotionSearchParams{2, 2, 15, 15, 2, 2, 15, 15};
  }
  return s;
}

int RunNatural(const fs::path& dir, enctest::ESyntheticContent content) {
  const char* name = enctest::SyntheticContentName(content);
  const std::vector<std::uint8_t> source = enctest::MakeSyntheticVideo(content, kWidth, kHeight, kNaturalFrames);
  const fs::path raw = dir / "natural.yuv";
  {
    std::ofstream file(raw, std::ios::binary);
    file.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
  }
  const fs::path ours = dir / "ours.m2v";
  const double ourTime = EncodeWith(NaturalSettings(content), source, kNaturalFrames, ours);
  const SQuality ourQuality = Measure(ours, source, dir, kNaturalFrames);
  const bool interlaced = content == enctest::ESyntheticContent::kInterlaced;
  const std::string input = "ffmpeg -hide_banner -loglevel error -nostdin -y -f rawvideo -pix_fmt yuv420p -s " +
                            std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -i " + raw.string() +
                            " -c:v mpeg2video -b:v 4M -threads 1 ";
  const fs::path ffDefault = dir / "ffdefault.m2v";
  const double defaultTime = TimeCommand(input + "-f mpeg2video " + ffDefault.string());
  const SQuality defaultQuality = defaultTime > 0 ? Measure(ffDefault, source, dir, kNaturalFrames) : SQuality{};
  const fs::path ffBest = dir / "ffbest.m2v";
  const double bestTime = TimeCommand(input + "-trellis 2 -mbd rd -cmp 2 -subcmp 2 -bf 2 " +
                                      (interlaced ? "-flags +ildct+ilme -top 1 " : "") + "-f mpeg2video " +
                                      ffBest.string());
  const SQuality bestQuality = bestTime > 0 ? Measure(ffBest, source, dir, kNaturalFrames) : SQuality{};
  std::printf("%-11s ours %6.2f dB %5.2f Mbit/s | ffmpeg default %6.2f dB %5.2f Mbit/s | ffmpeg best %6.2f dB "
              "%5.2f Mbit/s | time ours/default %.2f, ours/best %.2f\n",
              name, ourQuality.psnrY, ourQuality.bitRate / 1e6, defaultQuality.psnrY, defaultQuality.bitRate / 1e6,
              bestQuality.psnrY, bestQuality.bitRate / 1e6, defaultTime > 0 ? ourTime / defaultTime : 0.0,
              bestTime > 0 ? ourTime / bestTime : 0.0);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HaveTool("ffmpeg")) {
    std::printf("mpeg_encode_bench: ffmpeg is not installed, nothing to compare\n");
    return 0;
  }
  const std::vector<std::string> parts(argv + 1, argv + argc);
  const auto wanted = [&parts](const std::string& part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mpeg_encode_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  int status = 0;
  if (wanted("testsrc")) {
    status |= RunTestSource(dir);
  }
  bool header = false;
  for (const auto content : {enctest::ESyntheticContent::kPan, enctest::ESyntheticContent::kGrain,
                             enctest::ESyntheticContent::kCuts, enctest::ESyntheticContent::kInterlaced}) {
    if (!wanted(enctest::SyntheticContentName(content))) continue;
    if (!header) {
      std::printf("natural content: %dx%d, %d frames, 4 Mbit/s, N=12 M=3, PSNR-Y (decoded by ffmpeg), ffmpeg on one "
                  "thread\n",
                  kWidth, kHeight, kNaturalFrames);
      header = true;
    }
    status |= RunNatural(dir, content);
  }
  fs::remove_all(dir);
  return status;
}
