// Layer II encoding speed (x realtime) of our MPEG audio encoder next to
// twolame and `ffmpeg -c:a mp2` (both single-threaded, 16-bit raw input,
// 48 kHz stereo 192 kbit/s, the same signal), and program-stream
// multiplexing throughput next to `ffmpeg -c copy -f vob` on the same video
// and audio elementary streams. Best of three runs each; the tools' times
// include their start-up, which 120 s of audio makes small. Prints our time
// / their time. Needs ffmpeg and twolame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "mpeg/encoder/audio_encoder.h"
#include "mpeg/encoder/mpeg_bit_writer.h"
#include "mpeg/encoder/mpeg_encoder_core.h"
#include "mpeg/mux/program_multiplexer.h"

namespace {

using corvala::bench::ReadAll;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 120;
constexpr int kRuns = 3;

// The best of kRuns runs of a shell command; negative when one fails.
double TimeCommand(const std::string& command) { return corvala::bench::TimeCommand(command, kRuns); }

class CCountOutput : public CMuxOutput {
 public:
  int Write(int size, const std::uint8_t*) override {
    bytes += size;
    return size;
  }
  void End() override {}
  long long bytes = 0;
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

}  // namespace

int main() {
  if (std::system("command -v ffmpeg > /dev/null 2>&1 && command -v twolame > /dev/null 2>&1") != 0) {
    std::printf("ffmpeg or twolame not found\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / "corvala_audio_encode_bench";
  fs::create_directories(folder);
  const fs::path raw = folder / "signal.raw";
  const std::string make =
      "ffmpeg -v error -nostdin -y -f lavfi -i \"aevalsrc=exprs=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*(100+2000*t)*t)|"
      "0.3*sin(2*PI*660*t)+0.05*random(1):s=48000:d=" +
      std::to_string(kSeconds) + "\" -f s16le -ac 2 '" + raw.string() + "'";
  if (std::system(make.c_str()) != 0) return 1;
  const auto bytes = ReadAll(raw);
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  std::copy_n(reinterpret_cast<const std::int16_t*>(bytes.data()), pcm.size(), pcm.data());

  std::printf("Layer II 48 kHz stereo 192 kbit/s, %d s of audio\n", kSeconds);
  std::printf("%-28s %12s %12s\n", "encoder", "x realtime", "our/their");
  double ours[2] = {1e30, 1e30};
  for (int model = 1; model <= 2; ++model) {
    for (int run = 0; run < kRuns; ++run) {
      CMpegAudioEncoder encoder;
      SAudioEncoderSettings s;
      s.sampleRateIndex = 1;
      s.bitRateIndex = 10;
      s.psychoModel = model;
      encoder.Setup(s);
      CElementaryStreamBuffer ring(1 << 16);
      CMpegBitWriter writer(&ring);
      const auto start = Clock::now();
      const std::size_t step = static_cast<std::size_t>(encoder.InputValues());
      for (std::size_t at = 0; at + step <= pcm.size(); at += step) {
        encoder.EncodeFrame(pcm.data() + at, writer);
        writer.Flush();
        const std::uint8_t* out = nullptr;
        ring.Read(ring.GetFillLevel(), &out);
      }
      ours[model - 1] = std::min(ours[model - 1], std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  const std::string input = "-f s16le -ar 48000 -ac 2 -i '" + raw.string() + "'";
  const double twolame = TimeCommand("twolame --quiet -r -s 48000 -N 2 -b 192 -m s '" + raw.string() + "' '" +
                                     (folder / "twolame.mp2").string() + "'");
  const double ffmpeg = TimeCommand("ffmpeg -v error -nostdin -y -threads 1 " + input + " -c:a mp2 -b:a 192k '" +
                                    (folder / "ffmpeg.mp2").string() + "'");
  std::printf("%-28s %12.1f %12s\n", "ours, model 1", kSeconds / ours[0], "");
  std::printf("%-28s %12.1f %12s\n", "ours, model 2", kSeconds / ours[1], "");
  std::printf("%-28s %12.1f %12.2f (model 1), %.2f (model 2)\n", "twolame", kSeconds / twolame, ours[0] / twolame,
              ours[1] / twolame);
  std::printf("%-28s %12.1f %12.2f (model 1), %.2f (model 2)\n", "ffmpeg -c:a mp2", kSeconds / ffmpeg,
              ours[0] / ffmpeg, ours[1] / ffmpeg);

  // Multiplexing: a 30 s MPEG-2 video stream made with ffmpeg and the
  // ffmpeg Layer II stream above.
  const fs::path video = folder / "video.m2v";
  const std::string makeVideo = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=s=720x576:r=25:d=30 -c:v mpeg2video "
                                "-b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -f mpeg2video '" + video.string() + "'";
  if (std::system(makeVideo.c_str()) != 0) return 1;
  const auto videoBytes = ReadAll(video);
  const auto audioBytes = ReadAll(folder / "ffmpeg.mp2");
  const auto pictures = Pictures(videoBytes);
  const double audioSeconds = std::min(30.0, audioBytes.size() / 24000.0);
  const std::size_t audioUse = static_cast<std::size_t>(audioSeconds * 24000) / 576 * 576;
  double muxBest = 1e30;
  long long written = 0;
  for (int run = 0; run < kRuns; ++run) {
    CCountOutput output;
    CMpegEncoderCore core(nullptr, nullptr, &output);
    CProgramMultiplexer mux(core, SMuxSettings::Dvd(8000000, 10));
    const auto start = Clock::now();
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
    muxBest = std::min(muxBest, std::chrono::duration<double>(Clock::now() - start).count());
    written = output.bytes;
  }
  const double theirMux = TimeCommand("ffmpeg -v error -nostdin -y -threads 1 -f mpegvideo -i '" + video.string() +
                                      "' -i '" + (folder / "ffmpeg.mp2").string() +
                                      "' -t 30 -c copy -f vob '" + (folder / "out.vob").string() + "'");
  const double megabytes = written / 1e6;
  std::printf("\nProgram-stream multiplexing (DVD type), %.1f MB out\n", megabytes);
  std::printf("%-28s %12s %12s\n", "multiplexer", "MB/s", "our/their");
  std::printf("%-28s %12.1f\n", "ours", megabytes / muxBest);
  std::printf("%-28s %12.1f %12.2f\n", "ffmpeg -c copy -f vob", megabytes / theirMux, muxBest / theirMux);
  return 0;
}
