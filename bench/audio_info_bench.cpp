// The MP3 frame reader over many MP3 files: CMp3HeaderReader walks every
// frame of each file; in the same run `ffprobe -count_frames` counts the
// frames of the same files (one process per file, as a caller would run
// it). The files: six 3-5 minute tones (three CBR by ffmpeg, three VBR by
// lame with a Xing header), copied to make 450 (CORVALA_BENCH_MP3_FILES
// sets another count). Printed as "ours / theirs", with a check that both
// count the same frames (the walk also counts the Xing frame).
//
// Second half: ten WAV tracks (44.1 kHz stereo tones of 3-5 minutes;
// CORVALA_BENCH_WAV_SECONDS sets one length for all) converted to MP3 at
// 128 kbit/s one after the other through the transcode session, as the
// transcoding dialog runs them, against `lame -b 128` and
// `ffmpeg -c:a libmp3lame -b:a 128k` on the same files in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <thread>

#include "burning/jobs/audio_transcode_session.h"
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

// Converts one file through the session and waits for its end (the
// session's state becomes 3); false when it does not start or end.
bool ConvertThroughSession(CAudioTranscodeSession& session, const fs::path& wav, const fs::path& mp3) {
  if (FAILED(session.Open(wav.string()))) return false;
  session.SetTarget(mp3.string());
  TranscodeParams params;
  params.FormatType() = kTranscodeFormatMp3;
  params.FormatValue() = 19;
  params.Rate() = 128000;
  session.SetFormat(params);
  session.OnStatus(0, 0);  // a new file: the framework reports state 0 first anyway
  if (FAILED(session.Start())) return false;
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  while (session.GetState() != 3) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return fs::exists(mp3);
}

// The conversion half; 0 when every tool made every file.
int ConversionBench(const fs::path& folder) {
  const char* secondsText = std::getenv("CORVALA_BENCH_WAV_SECONDS");
  std::vector<fs::path> wavs;
  for (int i = 0; i < 10; ++i) {
    const int seconds = secondsText ? std::max(1, std::atoi(secondsText)) : 180 + i * 13;
    const fs::path wav = folder / ("song" + std::to_string(i) + ".wav");
    if (!Shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=" + std::to_string(220 + 40 * i) +
               ":sample_rate=44100:duration=" + std::to_string(seconds) + "' -ac 2 -c:a pcm_s16le '" +
               wav.string() + "'")) {
      std::fprintf(stderr, "could not make %s\n", wav.string().c_str());
      return 1;
    }
    wavs.push_back(wav);
  }
  auto* session = new CAudioTranscodeSession();
  session->AddRef();
  session->Recreate();
  int failures = 0;
  auto start = Clock::now();
  for (std::size_t i = 0; i < wavs.size(); ++i) {
    if (!ConvertThroughSession(*session, wavs[i], folder / ("ours" + std::to_string(i) + ".mp3"))) ++failures;
  }
  const double oursSeconds = Seconds(start);
  session->Release();

  start = Clock::now();
  for (std::size_t i = 0; i < wavs.size(); ++i) {
    if (!Shell("lame --quiet -b 128 '" + wavs[i].string() + "' '" +
               (folder / ("lame" + std::to_string(i) + ".mp3")).string() + "'")) {
      ++failures;
    }
  }
  const double lameSeconds = Seconds(start);

  start = Clock::now();
  for (std::size_t i = 0; i < wavs.size(); ++i) {
    if (!Shell("ffmpeg -nostdin -loglevel error -y -i '" + wavs[i].string() + "' -c:a libmp3lame -b:a 128k '" +
               (folder / ("ffmpeg" + std::to_string(i) + ".mp3")).string() + "'")) {
      ++failures;
    }
  }
  const double ffmpegSeconds = Seconds(start);

  std::printf("WAV to MP3 at 128 kbit/s, ten tracks one after the other\n");
  std::printf("  transcode session          %8.3f s\n", oursSeconds);
  std::printf("  lame -b 128                %8.3f s\n", lameSeconds);
  std::printf("  ffmpeg libmp3lame 128k     %8.3f s\n", ffmpegSeconds);
  std::printf("  ours / lame                %8.3f\n", oursSeconds / lameSeconds);
  std::printf("  ours / ffmpeg              %8.3f\n", oursSeconds / ffmpegSeconds);
  std::printf("  conversions that failed    %d\n", failures);
  return failures == 0 ? 0 : 1;
}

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
  for (const fs::path& file : files) fs::remove(file);
  const int conversion = ConversionBench(folder);
  fs::remove_all(folder);
  return mismatches == 0 && conversion == 0 ? 0 : 1;
}
