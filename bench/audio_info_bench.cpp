// The MP3 frame reader over many MP3 files: CMp3HeaderReader walks every
// frame of each file; in the same run `ffprobe -count_frames` counts the
// frames of the same files (one process per file, as a caller would run
// it). The files: six 3-5 minute tones (three CBR by ffmpeg, three VBR by
// lame with a Xing header), copied to make 450 (CORVALA_BENCH_MP3_FILES
// sets another count). Printed as "ours / theirs", with a check that both
// count the same frames (the walk also counts the Xing frame).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "burning/project/mp3_header_reader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main() {
  const char* countText = std::getenv("CORVALA_BENCH_MP3_FILES");
  const int count = countText ? std::max(6, std::atoi(countText)) : 450;
  char pattern[] = "/tmp/audio_info_bench_XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  struct Source {
    std::string name;
    int seconds;
    bool vbr;
  };
  const Source sources[] = {{"cbr128", 180, false}, {"cbr192", 240, false}, {"cbr320", 300, false},
                            {"vbr2", 200, true},    {"vbr4", 260, true},    {"vbr6", 290, true}};
  std::vector<fs::path> made;
  for (const Source& s : sources) {
    const fs::path wav = folder / (s.name + ".wav");
    const fs::path mp3 = folder / (s.name + ".mp3");
    const std::string tone = "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=" +
                             std::to_string(s.seconds) + "' -ac 2 ";
    bool ok = false;
    if (s.vbr) {
      ok = Shell(tone + "'" + wav.string() + "'") &&
           Shell("lame --quiet -V " + s.name.substr(3) + " '" + wav.string() + "' '" + mp3.string() + "'");
      fs::remove(wav);
    } else {
      ok = Shell(tone + "-c:a libmp3lame -b:a " + s.name.substr(3) + "k -write_xing 0 '" + mp3.string() + "'");
    }
    if (!ok) {
      std::fprintf(stderr, "could not make %s\n", mp3.string().c_str());
      return 1;
    }
    made.push_back(mp3);
  }
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    const fs::path copy = folder / ("track" + std::to_string(i) + ".mp3");
    fs::copy_file(made[i % made.size()], copy, fs::copy_options::overwrite_existing);
    files.push_back(copy);
  }

  std::vector<int> ours(files.size());
  auto start = Clock::now();
  CMp3HeaderReader reader;
  for (std::size_t i = 0; i < files.size(); ++i) {
    reader.Read(files[i].string());
    ours[i] = reader.GetFrameCount();
  }
  const double oursSeconds = Seconds(start);

  std::vector<int> theirs(files.size());
  start = Clock::now();
  for (std::size_t i = 0; i < files.size(); ++i) {
    theirs[i] = std::atoi(Run("ffprobe -v error -count_frames -select_streams a:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + files[i].string() + "'").c_str());
  }
  const double theirsSeconds = Seconds(start);

  int mismatches = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const int xing = sources[i % made.size()].vbr ? 1 : 0;
    if (ours[i] != theirs[i] + xing) ++mismatches;
  }
  std::printf("MP3 frame walk, %zu files of 3-5 minutes\n", files.size());
  std::printf("  CMp3HeaderReader           %8.3f s\n", oursSeconds);
  std::printf("  ffprobe -count_frames      %8.3f s\n", theirsSeconds);
  std::printf("  ours / theirs              %8.3f\n", oursSeconds / theirsSeconds);
  std::printf("  frame counts that differ   %d\n", mismatches);
  fs::remove_all(folder);
  return mismatches == 0 ? 0 : 1;
}
