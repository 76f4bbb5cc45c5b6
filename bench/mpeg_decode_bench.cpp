// Decoding speed of the MPEG-2 video decoder on a 720x576 stream made with
// the ffmpeg command at the start of the run, single-threaded, next to
// `ffmpeg -threads 1` and `mpeg2dec` on the same stream. Prints frames per
// second and the ratios. Needs ffmpeg; mpeg2dec is optional.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/cpu_info.h"
#include "imaging/core/my_error.h"
#include "mpeg/video/mpeg_video_decoder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 300;
constexpr int kRuns = 3;

bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Best wall time of kRuns runs of a shell command, in seconds; negative when
// the command fails.
double TimeCommand(const std::string& command) {
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
      return -1;
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

int DecodeAll(const std::vector<std::uint8_t>& stream) {
  CMemoryVideoSource source(stream);
  CMpegVideoDecoder decoder(source);
  decoder.SetOutputScale(0, kOutputPlanar, 0);
  int pictures = 0;
  try {
    while (decoder.NextPicture(0, false) == 1) {
      decoder.DecodePicture();
      ++pictures;
    }
  } catch (const EMyFileEnd&) {
  }
  return pictures;
}

}  // namespace

int main() {
  if (!HaveTool("ffmpeg")) {
    std::printf("mpeg_decode_bench: ffmpeg is not installed, nothing to compare\n");
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mpeg_decode_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  const fs::path stream = dir / "in.m2v";
  const std::string make = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=720x576:rate=25 "
                           "-frames:v " + std::to_string(kFrames) +
                           " -c:v mpeg2video -b:v 6M -maxrate 9M -bufsize 1835k -bf 2 -g 12 -f mpeg2video " +
                           stream.string();
  if (std::system(make.c_str()) != 0) {
    std::printf("mpeg_decode_bench: could not make the stream\n");
    fs::remove_all(dir);
    return 1;
  }
  std::ifstream in(stream, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  double ours = 1e30;
  int pictures = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    pictures = DecodeAll(bytes);
    ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double oursFps = pictures / ours;
  std::printf("stream: 720x576 MPEG-2, %d pictures, %zu bytes, CPU level %d\n", pictures, bytes.size(),
              CCpuInfo().GetLevel());
  std::printf("corvala  : %8.1f frames/s\n", oursFps);

  const double ffmpeg = TimeCommand("ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -i " + stream.string() +
                                    " -f null - > /dev/null 2>&1");
  if (ffmpeg > 0) {
    const double fps = pictures / ffmpeg;
    std::printf("ffmpeg   : %8.1f frames/s (process wall time)   corvala/ffmpeg   = %.2f\n", fps, oursFps / fps);
  }
  if (HaveTool("mpeg2dec")) {
    const double mpeg2dec = TimeCommand("mpeg2dec -o null " + stream.string() + " > /dev/null 2>&1");
    if (mpeg2dec > 0) {
      const double fps = pictures / mpeg2dec;
      std::printf("mpeg2dec : %8.1f frames/s (process wall time)   corvala/mpeg2dec = %.2f\n", fps, oursFps / fps);
    }
  } else {
    std::printf("mpeg2dec : not installed\n");
  }
  fs::remove_all(dir);
  return 0;
}
