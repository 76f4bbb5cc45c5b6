// Layer II encoding speed (x realtime) of our MPEG audio encoder next to
// twolame and `ffmpeg -c:a mp2` (both single-threaded, 16-bit raw input,
// 48 kHz stereo 192 kbit/s, the same signal of 300 s), and program-stream
// multiplexing next to `ffmpeg -c copy -f vob` on the same video and audio
// elementary streams, both writing a file.
//
// Ours runs inside this process from memory; the tools run as whole
// processes, which also start up, read and write. So that like is compared
// with like, each tool's start-up is measured on an input of 0.1 s (audio)
// or of one group of pictures (multiplexing) and taken off: its work is the
// whole time less the start-up. Times are medians over kRuns runs, ours and
// the tools taking turns so that a changing load of the machine falls on
// all alike, CPU time (user + system) beside wall time; ratios are our time
// / theirs (below 1 is faster), against their work and their whole process.
// Needs ffmpeg and twolame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "mpeg/encoder/audio_encoder.h"
#include "mpeg/encoder/mpeg_bit_writer.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/mux/program_multiplexer.h"

namespace {

using corvala::bench::ReadAll;
using corvala::bench::RunProcess;
using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

namespace fs = std::filesystem;

constexpr int kSeconds = 300;
// Seconds of video and audio multiplexed.
constexpr int kMuxSeconds = 60;
constexpr int kRuns = 5;

// The multiplexer's sectors written to a file, as ffmpeg writes its own.
class CFileOutput : public CMuxOutput {
 public:
  explicit CFileOutput(const fs::path& path) : m_file(std::fopen(path.c_str(), "wb")) {}
  ~CFileOutput() override {
    if (m_file != nullptr) {
      std::fclose(m_file);
    }
  }
  CFileOutput(const CFileOutput&) = delete;
  CFileOutput& operator=(const CFileOutput&) = delete;
  int Write(int size, const std::uint8_t* data) override {
    if (m_file == nullptr || std::fwrite(data, 1, static_cast<std::size_t>(size), m_file) != static_cast<std::size_t>(size)) {
      return 0;
    }
    bytes += size;
    return size;
  }
  void End() override {
    if (m_file != nullptr) {
      std::fflush(m_file);
    }
  }
  long long bytes = 0;

 private:
  std::FILE* m_file;
};

// Start offsets of the pictures of a video elementary stream with their
// picture types (the sequence and GOP headers go with the next picture).
struct SPicture {
  std::size_t start, size;
  int type;
};
std::vector<SPicture> Pictures(const std::vector<std::uint8_t>& s) {
  std::vector<SPicture> out;
  std::size_t unitStart = 0;
  bool havePicture = false;
  int type = 1;
  for (std::size_t i = 0; i + 5 < s.size(); ++i) {
    if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
    const int code = s[i + 3];
    if (code == 0xB3 || code == 0x00) {
      if (havePicture && (code == 0xB3 || code == 0x00)) {
        out.push_back({unitStart, i - unitStart, type});
        unitStart = i;
        havePicture = false;
      }
      if (code == 0x00) {
        havePicture = true;
        type = (s[i + 5] >> 3) & 7;
      }
    }
  }
  if (havePicture) out.push_back({unitStart, s.size() - unitStart, type});
  return out;
}

// Encodes the 16-bit stereo samples with psychoacoustic model `model`.
void EncodeOurs(const std::vector<std::int16_t>& pcm, int model) {
  CMpegAudioEncoder encoder;
  SAudioEncoderSettings s;
  s.sampleRateIndex = 1;
  s.bitRateIndex = 10;
  s.psychoModel = model;
  encoder.Setup(s);
  CElementaryStreamBuffer ring(1 << 16);
  CMpegBitWriter writer(&ring);
  const std::size_t step = static_cast<std::size_t>(encoder.InputValues());
  for (std::size_t at = 0; at + step <= pcm.size(); at += step) {
    encoder.EncodeFrame(pcm.data() + at, writer);
    writer.Flush();
    const std::uint8_t* out = nullptr;
    ring.Read(ring.GetFillLevel(), &out);
  }
}

// Multiplexes the pictures and Layer II frames (576 bytes each) into a DVD
// program stream written to path; the bytes written.
long long MuxOurs(const std::vector<std::uint8_t>& videoBytes, const std::vector<SPicture>& pictures,
                  const std::vector<std::uint8_t>& audioBytes, std::size_t audioUse, const fs::path& path) {
  CFileOutput output(path);
  CMpegEncoderCore core(nullptr, nullptr, &output);
  CProgramMultiplexer mux(core, SMuxSettings::Dvd(8000000, 10));
  std::size_t p = 0, a = 0;
  int frame = 0, audioFrame = 0;
  bool started = false;
  while (p < pictures.size() || a < audioUse) {
    // Keep both lists fed as the encoder flow does.
    while (p < pictures.size() && core.GetVideoUnitCount() < 100) {
      const SPicture& pic = pictures[p++];
      core.GetVideoBuffer()->WriteBytes(static_cast<std::int64_t>(pic.size), videoBytes.data() + pic.start);
      core.QueueVideoUnit(static_cast<int>(pic.size), pic.type, MakeTimecode(frame * 1080000.0),
                          MakeTimecode((frame + 1) * 1080000.0));
      ++frame;
    }
    while (a < audioUse && core.GetAudioUnitCount() < 100) {
      core.GetAudioBuffer()->WriteBytes(576, audioBytes.data() + a);
      core.QueueAudioUnit(576, MakeTimecode(audioFrame * 648000.0 + 1080000.0));
      a += 576;
      ++audioFrame;
    }
    if (!started) {
      if (!mux.Start()) break;
      started = true;
    }
    mux.LoadCurrentUnits();
    int guard = 0;
    while ((core.GetVideoUnitCount() > 50 || p >= pictures.size()) &&
           (core.GetAudioUnitCount() > 50 || a >= audioUse) && ++guard < 200) {
      if (!mux.WriteSector()) break;
    }
    if (mux.IsEnded()) break;
    if (p >= pictures.size() && a >= audioUse) {
      while (mux.WriteSector()) {
      }
      break;
    }
  }
  mux.FinishStream();
  return output.bytes;
}

// One tool: its command for an input, its median times on the whole input
// and on the small one.
struct STool {
  const char* name;
  std::vector<std::string> (*command)(const fs::path& folder, bool small);
  STimeSeries whole;
  STimeSeries startup;
};

// A row of times; the rate (amount / CPU time) is left out for amount 0.
void PrintRow(const char* name, const STimes& t, double amount) {
  if (amount <= 0) {
    std::printf("  %-26s %8.3f %8.3f\n", name, t.cpu, t.wall);
  } else {
    std::printf("  %-26s %8.3f %8.3f %10.1f\n", name, t.cpu, t.wall, t.cpu > 0 ? amount / t.cpu : 0.0);
  }
}

}  // namespace

int main() {
  if (!corvala::bench::HaveTool("ffmpeg") || !corvala::bench::HaveTool("twolame")) {
    std::printf("ffmpeg or twolame not found\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / "corvala_audio_encode_bench";
  fs::create_directories(folder);
  const auto makeRaw = [&](double seconds, const fs::path& raw) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%g", seconds);
    const std::string make =
        "ffmpeg -v error -nostdin -y -f lavfi -i \"aevalsrc=exprs=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*(100+2000*t)*t)|"
        "0.3*sin(2*PI*660*t)+0.05*random(1):s=48000:d=" +
        std::string(duration) + "\" -f s16le -ac 2 '" + raw.string() + "'";
    return std::system(make.c_str()) == 0;
  };
  if (!makeRaw(kSeconds, folder / "signal.raw") || !makeRaw(0.1, folder / "small.raw")) return 1;
  const auto bytes = ReadAll(folder / "signal.raw");
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  std::copy_n(reinterpret_cast<const std::int16_t*>(bytes.data()), pcm.size(), pcm.data());

  std::printf("Layer II 48 kHz stereo 192 kbit/s, %d s of audio; ours in this process, the tools as processes "
              "(work = whole - start-up on 0.1 s); medians of %d runs, all in turn\n",
              kSeconds, kRuns);
  corvala::bench::PrintMachineLoad("start");
  STool tools[] = {
      {"twolame",
       [](const fs::path& dir, bool small) -> std::vector<std::string> {
         return {"twolame", "--quiet", "-r", "-s", "48000", "-N", "2", "-b", "192", "-m", "s",
                 (dir / (small ? "small.raw" : "signal.raw")).string(), (dir / "twolame.mp2").string()};
       },
       {}, {}},
      {"ffmpeg -c:a mp2",
       [](const fs::path& dir, bool small) -> std::vector<std::string> {
         return {"ffmpeg", "-v", "error", "-nostdin", "-y", "-threads", "1", "-f", "s16le", "-ar", "48000", "-ac",
                 "2", "-i", (dir / (small ? "small.raw" : "signal.raw")).string(), "-c:a", "mp2", "-b:a", "192k",
                 (dir / (small ? "small.mp2" : "ffmpeg.mp2")).string()};
       },
       {}, {}},
  };
  STimeSeries ours[2];
  for (int run = 0; run < kRuns + 1; ++run) {  // the first run warms the caches
    for (int model = 1; model <= 2; ++model) {
      const STimes t = TimeInProcess([&] { EncodeOurs(pcm, model); });
      if (run > 0) ours[model - 1].Add(t);
    }
    for (STool& tool : tools) {
      const STimes whole = RunProcess(tool.command(folder, false));
      const STimes small = RunProcess(tool.command(folder, true));
      if (!whole.Ok() || !small.Ok()) {
        std::printf("%s failed\n", tool.name);
        return 1;
      }
      if (run > 0) {
        tool.whole.Add(whole);
        tool.startup.Add(small);
      }
    }
  }
  std::printf("  %-26s %8s %8s %10s\n", "encoder", "CPU s", "wall s", "x realtime");
  const STimes model1 = ours[0].Medians();
  const STimes model2 = ours[1].Medians();
  PrintRow("ours, model 1", model1, kSeconds);
  PrintRow("ours, model 2", model2, kSeconds);
  for (STool& tool : tools) {
    const STimes whole = tool.whole.Medians();
    const STimes start = tool.startup.Medians();
    const STimes work{whole.wall - start.wall, whole.cpu - start.cpu};
    PrintRow((std::string(tool.name) + " whole").c_str(), whole, kSeconds);
    PrintRow((std::string(tool.name) + " start-up").c_str(), start, 0);
    PrintRow((std::string(tool.name) + " work").c_str(), work, kSeconds);
    std::printf("  ratio ours / %s work: CPU %.2f (model 1), %.2f (model 2); / whole: CPU %.2f, %.2f\n", tool.name,
                model1.cpu / work.cpu, model2.cpu / work.cpu, model1.cpu / whole.cpu, model2.cpu / whole.cpu);
  }
  std::fflush(stdout);

  // Multiplexing: an MPEG-2 video stream of kMuxSeconds made with ffmpeg
  // and the ffmpeg Layer II stream above; one group of pictures and 0.5 s
  // of audio for ffmpeg's start-up.
  const std::string makeVideo = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=720x576:r=25:d=" +
                                std::to_string(kMuxSeconds) +
                                " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -f mpeg2video '";
  if (std::system((makeVideo + (folder / "video.m2v").string() + "'").c_str()) != 0) return 1;
  if (std::system(("ffmpeg -v error -nostdin -y -i '" + (folder / "video.m2v").string() +
                   "' -frames:v 12 -c copy -f mpeg2video '" + (folder / "small.m2v").string() + "'")
                      .c_str()) != 0) {
    return 1;
  }
  if (std::system(("ffmpeg -v error -nostdin -y -i '" + (folder / "ffmpeg.mp2").string() + "' -t 0.5 -c copy '" +
                   (folder / "small_audio.mp2").string() + "'")
                      .c_str()) != 0) {
    return 1;
  }
  const auto videoBytes = ReadAll(folder / "video.m2v");
  const auto audioBytes = ReadAll(folder / "ffmpeg.mp2");
  const auto pictures = Pictures(videoBytes);
  const double audioSeconds = std::min<double>(kMuxSeconds, audioBytes.size() / 24000.0);
  const std::size_t audioUse = static_cast<std::size_t>(audioSeconds * 24000) / 576 * 576;
  const auto ffmpegMux = [&](bool small) {
    return RunProcess({"ffmpeg", "-v", "error", "-nostdin", "-y", "-threads", "1", "-f", "mpegvideo", "-i",
                       (folder / (small ? "small.m2v" : "video.m2v")).string(), "-i",
                       (folder / (small ? "small_audio.mp2" : "ffmpeg.mp2")).string(), "-t",
                       std::to_string(kMuxSeconds), "-c", "copy", "-f",
                       "vob", (folder / (small ? "small.vob" : "out.vob")).string()});
  };
  STimeSeries oursMux, theirMux, theirStart;
  long long written = 0;
  for (int run = 0; run < kRuns + 1; ++run) {
    const STimes mine = TimeInProcess(
        [&] { written = MuxOurs(videoBytes, pictures, audioBytes, audioUse, folder / "ours.vob"); });
    const STimes whole = ffmpegMux(false);
    const STimes small = ffmpegMux(true);
    if (!whole.Ok() || !small.Ok()) {
      std::printf("ffmpeg -f vob failed\n");
      return 1;
    }
    if (run > 0) {
      oursMux.Add(mine);
      theirMux.Add(whole);
      theirStart.Add(small);
    }
  }
  const double megabytes = written / 1e6;
  const STimes mine = oursMux.Medians();
  const STimes whole = theirMux.Medians();
  const STimes start = theirStart.Medians();
  const STimes work{whole.wall - start.wall, whole.cpu - start.cpu};
  std::printf("\nProgram-stream multiplexing (DVD type) of %d s, %.1f MB written to a file by each\n", kMuxSeconds,
              megabytes);
  std::printf("  %-26s %8s %8s %10s\n", "multiplexer", "CPU s", "wall s", "MB/s (CPU)");
  PrintRow("ours (in process)", mine, megabytes);
  PrintRow("ffmpeg -f vob whole", whole, megabytes);
  PrintRow("ffmpeg -f vob start-up", start, 0);
  PrintRow("ffmpeg -f vob work", work, megabytes);
  std::printf("  ratio ours / ffmpeg work: CPU %.2f wall %.2f;  / whole: CPU %.2f wall %.2f\n", mine.cpu / work.cpu,
              mine.wall / work.wall, mine.cpu / whole.cpu, mine.wall / whole.wall);
  fs::remove_all(folder);
  corvala::bench::PrintMachineLoad("end");
  return 0;
}
