// Decoding speed of the MPEG video decoder against Debian's mpeg2dec and
// `ffmpeg -threads 1`, like with like: each decoder is a whole process
// (ours is corvala_mpegdec, built beside this program in bench/tools)
// decoding the same 720x576 MPEG-2 elementary streams of about 6 Mb/s made
// with the ffmpeg command at the start of the run, and writing no picture.
// Three kinds of content: the synthetic testsrc2 and the more natural
// mandelbrot zoom and game of life. Each tool's start-up is measured on a
// one-picture file of the same kind and shown; the work is the whole time
// less the start-up. Times are the median CPU time (user + system) of the
// process over kRuns runs, the tools taking turns. Ratios are our time /
// their time (below 1 is faster). Needs ffmpeg; mpeg2dec is optional
// (scripts/bench installs it).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 300;
constexpr int kRuns = 11;

bool HaveTool(const char* name) {
  const std::string command = std::string("command -v ") + name + " > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a program with its output thrown away; the CPU seconds (user +
// system) of the finished process, negative when it could not run or
// failed.
double RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    return -1;
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct STool {
  const char* name;
  std::vector<std::string> command;  // the file is appended
  // Median process times on the long file and the one-picture file.
  double whole = -1;
  double startup = -1;
};

struct SContent {
  const char* name;
  std::string source;  // lavfi source
};

bool MakeStream(const SContent& content, int frames, const fs::path& path) {
  const std::string make = "ffmpeg -hide_banner -loglevel fatal -nostdin -y -f lavfi -i '" + content.source +
                           "' -frames:v " + std::to_string(frames) +
                           " -c:v mpeg2video -b:v 6M -bf 2 -g 12 -f mpeg2video '" + path.string() + "'";
  return std::system(make.c_str()) == 0;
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
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mpeg_decode_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;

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
      {"testsrc2", "testsrc2=size=720x576:rate=25"},
      {"mandelbrot", "mandelbrot=size=720x576:rate=25"},
      {"life", "life=size=720x576:rate=25:mold=10:ratio=0.5:death_color=#C83232:life_color=#00ff00"},
  };
  std::printf("MPEG-2 video decoding, 720x576, about 6 Mb/s, %d pictures, I/P/B, one thread; median CPU time of "
              "the whole process over %d runs; work = whole - start-up (one-picture file)\n",
              kFrames, kRuns);
  int status = 0;
  for (const SContent& content : contents) {
    const fs::path stream = dir / (std::string(content.name) + ".m2v");
    const fs::path single = dir / (std::string(content.name) + "_1.m2v");
    if (!MakeStream(content, kFrames, stream) || !MakeStream(content, 1, single)) {
      std::printf("%s: could not make the streams\n", content.name);
      status = 1;
      continue;
    }
    std::vector<std::vector<double>> whole(tools.size());
    std::vector<std::vector<double>> startup(tools.size());
    bool failed = false;
    for (int run = 0; run < kRuns + 1 && !failed; ++run) {  // the first run warms the caches
      for (std::size_t t = 0; t < tools.size(); ++t) {
        for (const bool one : {false, true}) {
          std::vector<std::string> command = tools[t].command;
          command.push_back((one ? single : stream).string());
          if (tools[t].name == std::string("ffmpeg")) {
            command.insert(command.end(), {"-f", "null", "-"});
          }
          const double seconds = RunProcess(command);
          if (seconds < 0) {
            std::printf("%s: %s failed\n", content.name, tools[t].name);
            failed = true;
            break;
          }
          if (run > 0) {
            (one ? startup : whole)[t].push_back(seconds);
          }
        }
      }
    }
    if (failed) {
      status = 1;
      continue;
    }
    std::printf("\n%s (%ju bytes)\n", content.name, static_cast<std::uintmax_t>(fs::file_size(stream)));
    std::printf("  %-9s %9s %10s %9s %9s\n", "tool", "whole s", "start-up s", "work s", "frames/s");
    for (std::size_t t = 0; t < tools.size(); ++t) {
      tools[t].whole = Median(whole[t]);
      tools[t].startup = Median(startup[t]);
      const double work = tools[t].whole - tools[t].startup;
      std::printf("  %-9s %9.3f %10.3f %9.3f %9.0f\n", tools[t].name, tools[t].whole, tools[t].startup, work,
                  work > 0 ? (kFrames - 1) / work : 0.0);
    }
    const double ourWork = tools[0].whole - tools[0].startup;
    for (std::size_t t = 1; t < tools.size(); ++t) {
      const double theirWork = tools[t].whole - tools[t].startup;
      std::printf("  ratio corvala / %-8s  whole %.2f   work %.2f   (below 1 is faster)\n", tools[t].name,
                  tools[0].whole / tools[t].whole, ourWork / theirWork);
    }
  }
  fs::remove_all(dir);
  return status;
}
