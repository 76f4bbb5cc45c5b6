// Thumbnail decode of a large JPEG: our scaled path (DCT scale 1/8, then the
// row-fed resampler) against vipsthumbnail and djpeg -scale 1/8 on the same
// file in the same run.
//
// The file is a 3000 x 2000 picture made at start with our encoder
// (quality 90). Each contender runs several times and the median counts.
// The tools run as processes, so their times include starting up (for
// vipsthumbnail a large part: it loads its modules). Each tool also runs on
// a tiny 64 x 48 JPEG, and the ratios are given both raw and against the
// tool's time less that start-up time.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/model/image_buffer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 15;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= paths.size()) {
    const std::size_t end = std::min(paths.find(':', start), paths.size());
    const std::string candidate = paths.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

// Runs a program with its output sent to /dev/null; milliseconds, or -1.
double TimeProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double MedianOfProcess(const std::vector<std::string>& args) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const double ms = TimeProcess(args);
    if (ms < 0) return -1;
    times.push_back(ms);
  }
  return Median(times);
}

// A picture with smooth areas and fine detail, like a photograph.
std::unique_ptr<CImageBuffer> MakePicture(int w, int h) {
  auto image = std::make_unique<CImageBuffer>(w, h, 32);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    BYTE* row = image->GetBits() + y * image->GetPitch();
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      row[4 * x] = static_cast<BYTE>(std::clamp(x * 255 / w + noise, 0, 255));
      row[4 * x + 1] = static_cast<BYTE>(std::clamp(y * 255 / h + noise, 0, 255));
      row[4 * x + 2] = static_cast<BYTE>(std::clamp(((x / 40 + y / 40) % 2) * 160 + 40 + noise, 0, 255));
      row[4 * x + 3] = 0;
    }
  }
  return image;
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir =
      std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("corvala_jpeg_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "picture_3000x2000.jpg").string();
  const std::string tiny = (dir / "tiny_64x48.jpg").string();
  {
    auto picture = MakePicture(3000, 2000);
    auto small = MakePicture(64, 48);
    if (!SaveJpegFile(*picture, file.c_str(), 90, nullptr) || !SaveJpegFile(*small, tiny.c_str(), 90, nullptr)) {
      std::fprintf(stderr, "could not write the pictures in %s\n", dir.c_str());
      return 1;
    }
  }
  std::printf("JPEG thumbnail decode: 3000 x 2000, quality 90 (%lld bytes) to 160 x 120, median of %d runs\n",
              static_cast<long long>(std::filesystem::file_size(file)), kRuns);

  std::vector<double> ours;
  int thumbW = 0, thumbH = 0;
  for (int i = 0; i < kRuns; ++i) {
    const auto t0 = Clock::now();
    auto thumb = DecodeJpegResized(file.c_str(), 160, 120, 32, 0, true, nullptr);
    const auto t1 = Clock::now();
    if (!thumb) {
      std::fprintf(stderr, "decode failed\n");
      return 1;
    }
    thumbW = thumb->GetWidth();
    thumbH = thumb->GetHeight();
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  const double oursMs = Median(ours);
  std::printf("  corvala DecodeJpegResized     %8.2f ms  (%d x %d)\n", oursMs, thumbW, thumbH);

  struct Tool {
    const char* label;
    std::string program;
    std::vector<std::string> args;  // the input file is args[input]
    std::size_t input;
  };
  const std::string vips = FindTool("vipsthumbnail");
  const std::string djpeg = FindTool("djpeg");
  const Tool tools[] = {
      {"vipsthumbnail --size 160x120", vips,
       {vips, file, "--size", "160x120", "-o", (dir / "tn_%s.jpg").string()}, 1},
      {"djpeg -scale 1/8", djpeg, {djpeg, "-scale", "1/8", "-bmp", file}, 4},
  };
  for (const Tool& tool : tools) {
    if (tool.program.empty()) {
      std::printf("  %-29s not installed\n", tool.label);
      continue;
    }
    const double ms = MedianOfProcess(tool.args);
    std::vector<std::string> tinyArgs = tool.args;
    tinyArgs[tool.input] = tiny;
    const double startMs = MedianOfProcess(tinyArgs);
    if (ms < 0 || startMs < 0) {
      std::printf("  %-29s failed\n", tool.label);
      continue;
    }
    const double work = std::max(ms - startMs, 0.01);
    std::printf("  %-29s %8.2f ms  (start-up %.2f ms)  ratio ours/tool %.2f, without start-up %.2f\n",
                tool.label, ms, startMs, oursMs / ms, oursMs / work);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
