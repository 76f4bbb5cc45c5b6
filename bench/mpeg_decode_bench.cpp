// Decoding speed of the MPEG video decoder against Debian's mpeg2dec and
// `ffmpeg -threads 1`, like with like: each decoder is a whole process
// (ours is corvala_mpegdec, built beside this program in bench/tools)
// decoding the same 720x576 MPEG-2 elementary streams of about 6 Mb/s
// (I/P/B, N=12 M=3, made by ffmpeg's encoder) and writing no picture.
// Five kinds of content: the synthetic testsrc2, the mandelbrot zoom and the
// game of life of ffmpeg's sources, and natural-looking content made here:
// a slow sub-sample pan over photographs, and the same pan with film grain.
// The streams are made once and kept in the benchmark input cache
// (~/.cache/corvala-bench/mpeg-decode-v1).
//
// Each tool's start-up is measured on a one-picture file of the same kind;
// the work is the whole run less the start-up run that follows it, and is
// printed first (it is what the decoders themselves cost), then the whole
// process. Times are medians over kRuns rounds of the process's CPU time
// (user + system) and wall time side by side. In every round each tool
// decodes the stream and then the one-picture file, the tools' order
// rotating from round to round and the page cache written back (sync)
// before each run, so that a changing load of the machine falls on all of
// them alike. Ratios are our time / their time (below 1 is
// faster). Needs ffmpeg; mpeg2dec is optional (scripts/bench installs it).
//
// Arguments select contents by name (none: all of them).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_support.h"
#include "mpeg/encoder/tests/synthetic_video.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::HaveTool;
using corvala::bench::RunProcess;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 300;
constexpr int kRuns = 11;

struct STool {
  const char* name;
  std::vector<std::string> command;  // the file is appended
};

struct SContent {
  const char* name;
  const char* source;  // lavfi source, or null for the synthetic content
  enctest::ESyntheticContent synthetic;
};

const std::string kEncode = " -c:v mpeg2video -b:v 6M -bf 2 -g 12 -f mpeg2video ";

// Makes the stream of `frames` pictures unless the cache holds it already.
bool MakeStream(const SContent& content, int frames, const fs::path& path) {
  if (fs::exists(path) && fs::file_size(path) > 0) {
    return true;
  }
  const fs::path partial = path.string() + ".part";
  std::string make = "ffmpeg -hide_banner -loglevel fatal -nostdin -y ";
  fs::path raw;
  if (content.source != nullptr) {
    make += "-f lavfi -i '" + std::string(content.source) + "'";
  } else {
    // The pictures of the synthetic content, written to the cache folder
    // for the encoder and removed after it.
    raw = path.string() + ".yuv";
    const std::vector<std::uint8_t> video = enctest::MakeSyntheticVideo(content.synthetic, kWidth, kHeight, frames);
    std::ofstream file(raw, std::ios::binary);
    file.write(reinterpret_cast<const char*>(video.data()), static_cast<std::streamsize>(video.size()));
    if (!file) {
      return false;
    }
    make += "-f rawvideo -pix_fmt yuv420p -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
            " -r 25 -i '" + raw.string() + "'";
  }
  make += " -frames:v " + std::to_string(frames) + kEncode + "'" + partial.string() + "'";
  const bool made = std::system(make.c_str()) == 0;
  if (!raw.empty()) {
    fs::remove(raw);
  }
  if (!made) {
    fs::remove(partial);
    return false;
  }
  fs::rename(partial, path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HaveTool("ffmpeg")) {
    std::printf("mpeg_decode_bench: ffmpeg is not installed, nothing to compare\n");
    return 0;
  }
  const fs::path self = fs::canonical(fs::path(argc > 0 ? argv[0] : "/proc/self/exe"));
  const fs::path ours = self.parent_path() / "tools" / "corvala_mpegdec";
  if (!fs::exists(ours)) {
    std::printf("mpeg_decode_bench: %s is missing\n", ours.c_str());
    return 1;
  }
  const fs::path cache = corvala::bench::BenchCacheFolder("mpeg-decode-v1");
  std::error_code error;
  fs::create_directories(cache, error);
  if (error) {
    std::printf("mpeg_decode_bench: cannot make %s\n", cache.c_str());
    return 1;
  }

  std::vector<STool> tools = {
      {"corvala", {ours.string()}},
      {"mpeg2dec", {"mpeg2dec", "-o", "null"}},
      {"ffmpeg", {"ffmpeg", "-hide_banner", "-nostdin", "-threads", "1", "-f", "mpegvideo", "-i"}},
  };
  if (!HaveTool("mpeg2dec")) {
    std::printf("mpeg2dec: not installed (scripts/bench installs it)\n");
    tools.erase(tools.begin() + 1);
  }
  const SContent contents[] = {
      {"testsrc2", "testsrc2=size=720x576:rate=25", {}},
      {"mandelbrot", "mandelbrot=size=720x576:rate=25", {}},
      {"life", "life=size=720x576:rate=25:mold=10:ratio=0.5:death_color=#C83232:life_color=#00ff00", {}},
      {"pan", nullptr, enctest::ESyntheticContent::kPan},
      {"grain", nullptr, enctest::ESyntheticContent::kGrain},
  };
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  std::printf("MPEG-2 video decoding, 720x576, about 6 Mb/s, %d pictures, I/P/B, one thread; medians over %d rounds "
              "(tools in turn, order rotating) of the process's CPU time (user + system) and wall time; work = whole "
              "- start-up (one-picture file run just after)\n",
              kFrames, kRuns);
  corvala::bench::PrintMachineLoad("start");
  int status = 0;
  for (const SContent& content : contents) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), content.name) == wanted.end()) {
      continue;
    }
    const fs::path stream = cache / (std::string(content.name) + "_" + std::to_string(kFrames) + ".m2v");
    const fs::path single = cache / (std::string(content.name) + "_1.m2v");
    if (!MakeStream(content, kFrames, stream) || !MakeStream(content, 1, single)) {
      std::printf("%s: could not make the streams\n", content.name);
      status = 1;
      continue;
    }
    std::vector<STimeSeries> whole(tools.size());
    std::vector<STimeSeries> startup(tools.size());
    std::vector<STimeSeries> work(tools.size());
    bool failed = false;
    for (int run = 0; run < kRuns + 1 && !failed; ++run) {  // the first round warms the caches
      for (std::size_t turn = 0; turn < tools.size() && !failed; ++turn) {
        const std::size_t t = (turn + static_cast<std::size_t>(run)) % tools.size();
        STimes times[2];  // the whole stream, the one-picture file
        for (const bool one : {false, true}) {
          std::vector<std::string> command = tools[t].command;
          command.push_back((one ? single : stream).string());
          if (tools[t].name == std::string("ffmpeg")) {
            command.insert(command.end(), {"-f", "null", "-"});
          }
          ::sync();
          times[one ? 1 : 0] = RunProcess(command);
          if (!times[one ? 1 : 0].Ok()) {
            std::printf("%s: %s failed\n", content.name, tools[t].name);
            failed = true;
            break;
          }
        }
        if (!failed && run > 0) {
          whole[t].Add(times[0]);
          startup[t].Add(times[1]);
          work[t].Add(STimes{times[0].wall - times[1].wall, times[0].cpu - times[1].cpu});
        }
      }
    }
    if (failed) {
      status = 1;
      continue;
    }
    std::printf("\n%s (%ju bytes)\n", content.name, static_cast<std::uintmax_t>(fs::file_size(stream)));
    std::printf("  %-9s %10s %11s %9s %11s %12s %11s %12s\n", "tool", "work CPU s", "work wall s", "frames/s",
                "whole CPU s", "whole wall s", "start CPU s", "start wall s");
    std::vector<STimes> workTimes(tools.size());
    std::vector<STimes> wholeTimes(tools.size());
    for (std::size_t t = 0; t < tools.size(); ++t) {
      workTimes[t] = work[t].Medians();
      wholeTimes[t] = whole[t].Medians();
      const STimes startupTimes = startup[t].Medians();
      const double cpu = workTimes[t].cpu;
      std::printf("  %-9s %10.3f %11.3f %9.0f %11.3f %12.3f %11.3f %12.3f\n", tools[t].name, cpu, workTimes[t].wall,
                  cpu > 0 ? (kFrames - 1) / cpu : 0.0, wholeTimes[t].cpu, wholeTimes[t].wall, startupTimes.cpu,
                  startupTimes.wall);
    }
    for (std::size_t t = 1; t < tools.size(); ++t) {
      std::printf("  corvala / %-8s  work: CPU %.2f wall %.2f   whole: CPU %.2f wall %.2f   (below 1 is faster)\n",
                  tools[t].name, workTimes[0].cpu / workTimes[t].cpu, workTimes[0].wall / workTimes[t].wall,
                  wholeTimes[0].cpu / wholeTimes[t].cpu, wholeTimes[0].wall / wholeTimes[t].wall);
    }
    std::fflush(stdout);
  }
  corvala::bench::PrintMachineLoad("end");
  return status;
}
