// Decoding speed of the MPEG audio Layer II and AC-3 decoders next to
// ffmpeg's decoders (`ffmpeg -threads 1`, decoding to 16-bit PCM, AC-3 mixed
// down to two channels as ours is) on the same streams of 600 s (long
// enough for ffmpeg's work to outweigh its start-up), made with ffmpeg at
// the start of the run.
//
// Ours decodes inside this process from memory; ffmpeg runs as a whole
// process, which also opens, probes and writes. So that like is compared
// with like, ffmpeg's start-up is measured on a stream of 0.1 s of the same
// kind and taken off: its work is the whole time less the start-up. Times
// are medians over kRuns runs (the tools taking turns, so that a changing
// load of the machine falls on both alike), CPU time (user + system) beside
// wall time; the ratios are our time / theirs (below 1 is faster), against
// ffmpeg's work and against its whole process. Needs ffmpeg.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "mpeg/audio/audio_decoder.h"

namespace {

namespace fs = std::filesystem;
using corvala::bench::ReadAll;
using corvala::bench::RunProcess;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kSeconds = 600;
constexpr int kRuns = 7;

// Decodes the stream in blocks of 2,048 bytes, as a demultiplexer hands
// over packets; the PCM bytes made.
long long DecodeOurs(const std::vector<std::uint8_t>& stream, int kind) {
  std::vector<std::uint8_t> out(1 << 16);
  CAudioDecoder decoder(kind);
  long long total = 0;
  for (std::size_t at = 0; at < stream.size(); at += 2048) {
    const int n = static_cast<int>(std::min<std::size_t>(2048, stream.size() - at));
    total += decoder.Decode(stream.data() + at, n, out.data(), static_cast<int>(out.size()));
  }
  return total;
}

bool MakeStream(const std::string& encoder, double seconds, const fs::path& file) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%g", seconds);
  const std::string make =
      "ffmpeg -v error -nostdin -y -f lavfi -i \"aevalsrc=exprs=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*(100+2000*t)*t)|"
      "0.3*sin(2*PI*660*t)+0.05*random(1):s=48000:d=" +
      std::string(duration) + "\" " + encoder + " '" + file.string() + "'";
  return std::system(make.c_str()) == 0;
}

}  // namespace

int main() {
  if (!corvala::bench::HaveTool("ffmpeg")) {
    std::printf("ffmpeg not found\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / "corvala_audio_bench";
  fs::create_directories(folder);
  struct Case {
    const char* name;
    const char* make;  // encoder arguments
    const char* file;
    const char* decoder;  // ffmpeg decoder
    int kind;
  };
  const Case cases[] = {
      {"Layer II 48 kHz stereo 192 kbit/s", "-ac 2 -c:a mp2 -b:a 192k -f mp2", "layer2.mp2", "mp2float",
       CAudioDecoder::kMpegAudio},
      {"AC-3 48 kHz stereo 192 kbit/s", "-ac 2 -c:a ac3 -b:a 192k -f ac3", "stereo.ac3", "ac3", CAudioDecoder::kAc3},
      {"AC-3 48 kHz 5.1 448 kbit/s", "-ac 6 -c:a ac3 -b:a 448k -f ac3", "surround.ac3", "ac3", CAudioDecoder::kAc3},
  };
  std::printf("Audio decoding, %d s of audio; ours in this process from memory, ffmpeg -threads 1 as a process "
              "(work = whole - start-up on 0.1 s); medians of %d runs, tools in turn\n",
              kSeconds, kRuns);
  corvala::bench::PrintMachineLoad("start");
  int status = 0;
  for (const Case& c : cases) {
    const fs::path file = folder / c.file;
    const fs::path tiny = folder / (std::string("tiny_") + c.file);
    if (!MakeStream(c.make, kSeconds, file) || !MakeStream(c.make, 0.1, tiny)) {
      std::printf("%-36s could not be made\n", c.name);
      status = 1;
      continue;
    }
    const std::vector<std::uint8_t> stream = ReadAll(file);
    const auto ffmpeg = [&](const fs::path& input) {
      return RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-c:a", c.decoder, "-i",
                         input.string(), "-ac", "2", "-f", "s16le", "-y", "/dev/null"});
    };
    STimeSeries ours, theirs, startup;
    long long bytes = 0;
    bool failed = false;
    for (int run = 0; run < kRuns + 1 && !failed; ++run) {  // the first run warms the caches
      const STimes mine = TimeInProcess([&] { bytes = DecodeOurs(stream, c.kind); });
      const STimes whole = ffmpeg(file);
      const STimes start = ffmpeg(tiny);
      failed = !whole.Ok() || !start.Ok();
      if (run > 0) {
        ours.Add(mine);
        theirs.Add(whole);
        startup.Add(start);
      }
    }
    if (failed) {
      std::printf("%-36s ffmpeg failed\n", c.name);
      status = 1;
      continue;
    }
    const STimes o = ours.Medians();
    const STimes w = theirs.Medians();
    const STimes s = startup.Medians();
    const double workCpu = w.cpu - s.cpu;
    const double workWall = w.wall - s.wall;
    std::printf("\n%s (%lld bytes of PCM from ours)\n", c.name, bytes);
    std::printf("  %-22s %8s %8s %10s\n", "", "CPU s", "wall s", "x realtime");
    std::printf("  %-22s %8.3f %8.3f %10.0f\n", "ours (in process)", o.cpu, o.wall, kSeconds / o.cpu);
    std::printf("  %-22s %8.3f %8.3f %10.0f\n", "ffmpeg whole", w.cpu, w.wall, kSeconds / w.cpu);
    std::printf("  %-22s %8.3f %8.3f\n", "ffmpeg start-up", s.cpu, s.wall);
    std::printf("  %-22s %8.3f %8.3f %10.0f\n", "ffmpeg work", workCpu, workWall,
                workCpu > 0 ? kSeconds / workCpu : 0.0);
    std::printf("  ratio ours / ffmpeg work: CPU %.2f wall %.2f;  ours / ffmpeg whole: CPU %.2f wall %.2f\n",
                o.cpu / workCpu, o.wall / workWall, o.cpu / w.cpu, o.wall / w.wall);
    std::fflush(stdout);
  }
  fs::remove_all(folder);
  corvala::bench::PrintMachineLoad("end");
  return status;
}
