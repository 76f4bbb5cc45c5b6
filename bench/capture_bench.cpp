// The capture device side against FFmpeg's libraries and command.
//
// (1) Live preview: the pattern test device at 1280 x 960 YUYV, 30 frames a
//     second, through the capture control into a 1024 x 768 offscreen video
//     window (conversion with the program's pixel routines, one coalesced
//     paint of the newest picture). Figures: this process's CPU time per
//     picture, and the intervals between paints (median and 95th
//     percentile, against the 33.3 ms frame interval). Theirs: libswscale
//     converting and scaling the same pictures (YUYV422 to BGRA, 1024 x 768,
//     bilinear) in this process, CPU time per picture.
// (2) Recording: 640 x 480 at 25 frames a second with a 1 kHz tone to the
//     "DVD PAL 640X480" profile (the program's MPEG-2 encoder and program
//     stream multiplexer, Layer II sound), read from a raw picture file as
//     fast as it is written, against
//       ffmpeg -f rawvideo -pix_fmt yuyv422 -s 640x480 -r 25 -i frames.yuv
//              -f s16le -ar 48000 -ac 2 -i tone.raw -c:v mpeg2video
//              -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 1835k
//              -c:a mp2 -b:a 192k -f dvd
//     on the same input: constant 6 Mbit/s video and 192 kbit/s sound as
//     the profile records (without -minrate ffmpeg spends a tenth of the
//     rate on this easy picture, a file of another quality). Figures: wall
//     and CPU time, file size and the PSNR of each file against the input.
//
// Ours / theirs is printed for each; below 1 means ours is ahead.
//
//   capture_bench [seconds (60)]

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "components/capture/av_capture_control.h"
#include "components/capture/av_device_moniker.h"
#include "components/capture/av_recorder.h"
#include "components/capture/capture_frame_source.h"
#include "components/capture/capture_profile.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/yuv_convert.h"
#include "platform/ui/window/window.h"
#include "testing/build_paths.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;
namespace cb = corvala::bench;

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

struct PreviewFigures {
  double cpuPerFrameMs = 0;
  double intervalMedianMs = 0;
  double interval95Ms = 0;
  std::int64_t delivered = 0;
  int presented = 0;
};

bool RunPreview(int seconds, PreviewFigures* out) {
  auto moniker = RegisterTestDevice("bench camera");
  CWindow window;
  if (!window.Create(nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768})) return false;
  CAvCaptureControl control;
  if (FAILED(control.Open(moniker, nullptr, nullptr, window.GetSafeHwnd(), 0, ""))) return false;
  control.SetValue(26, (1280 << 16) | 960);
  control.SetFrameRate(30, 1);
  control.SetVideoPosition(0, 0, 1024, 768);
  const double cpuStart = cb::ProcessCpuSeconds();
  if (FAILED(control.StartPreview())) return false;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::vector<Clock::time_point> paints;
  int seen = 0;
  // The loop sleeps until an event comes (a paint request, the end timer):
  // it costs this process nothing between pictures.
  QTimer stop;
  stop.setSingleShot(true);
  stop.start(seconds * 1000);
  while (Clock::now() < end) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int now = control.FramesPresented();
    if (now != seen) {
      paints.push_back(Clock::now());
      seen = now;
    }
  }
  control.StopPreview();
  const double cpu = cb::ProcessCpuSeconds() - cpuStart;
  out->delivered = control.FramesDelivered();
  out->presented = control.FramesPresented();
  control.Close();
  window.DestroyWindow();
  UnregisterTestDevice("bench camera");
  std::vector<double> intervals;
  for (std::size_t i = 1; i < paints.size(); ++i) {
    intervals.push_back(std::chrono::duration<double, std::milli>(paints[i] - paints[i - 1]).count());
  }
  out->cpuPerFrameMs = out->delivered > 0 ? cpu * 1000.0 / static_cast<double>(out->delivered) : 0;
  out->intervalMedianMs = cb::Median(intervals);
  out->interval95Ms = Percentile(intervals, 0.95);
  return out->delivered > 0;
}

// The program's conversion alone on the same pictures (paint, convert to
// 32-bit RGB at the picture's size; the window scales while it paints).
double ConversionCpuPerFrameMs(std::int64_t frames) {
  const int w = 1280, h = 960;
  std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(w) * 2 * h), rgb(static_cast<std::size_t>(w) * 4 * h);
  if (frames <= 0) return -1;
  std::unique_ptr<CImageBuffer> in = CImageBufferOnBits(w, h, 16, yuyv.data());
  std::unique_ptr<CImageBuffer> out = CImageBufferOnBits(w, h, 32, rgb.data());
  const double cpuStart = cb::ProcessCpuSeconds();
  for (std::int64_t n = 0; n < frames; ++n) {
    PaintPatternFrame(yuyv.data(), w, h, n);
    ConvertYuy2ToRgb(*in, *out);
  }
  return (cb::ProcessCpuSeconds() - cpuStart) * 1000.0 / static_cast<double>(frames);
}

// libswscale on the same pictures: paint, then convert and scale.
double SwscaleCpuPerFrameMs(std::int64_t frames) {
  const int w = 1280, h = 960, ow = 1024, oh = 768;
  std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(w) * 2 * h), bgra(static_cast<std::size_t>(ow) * 4 * oh);
  SwsContext* sws =
      sws_getContext(w, h, AV_PIX_FMT_YUYV422, ow, oh, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws == nullptr || frames <= 0) return -1;
  const double cpuStart = cb::ProcessCpuSeconds();
  for (std::int64_t n = 0; n < frames; ++n) {
    PaintPatternFrame(yuyv.data(), w, h, n);
    const std::uint8_t* in[1] = {yuyv.data()};
    const int inStride[1] = {w * 2};
    std::uint8_t* outPlanes[1] = {bgra.data()};
    const int outStride[1] = {ow * 4};
    sws_scale(sws, in, inStride, 0, h, outPlanes, outStride);
  }
  const double cpu = cb::ProcessCpuSeconds() - cpuStart;
  sws_freeContext(sws);
  return cpu * 1000.0 / static_cast<double>(frames);
}

bool MakeRecordingInput(const std::filesystem::path& frames, const std::filesystem::path& tone, int seconds) {
  const int w = 640, h = 480;
  std::ofstream video(frames, std::ios::binary);
  std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(w) * 2 * h);
  for (int n = 0; n < seconds * 25; ++n) {
    PaintPatternFrame(yuyv.data(), w, h, n);
    video.write(reinterpret_cast<const char*>(yuyv.data()), static_cast<std::streamsize>(yuyv.size()));
  }
  std::ofstream sound(tone, std::ios::binary);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(48000) * 2);
  for (int s = 0; s < seconds; ++s) {
    for (int k = 0; k < 48000; ++k) {
      const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * k / 48000.0));
      samples[static_cast<std::size_t>(2 * k)] = v;
      samples[static_cast<std::size_t>(2 * k + 1)] = v;
    }
    sound.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
  }
  return video.good() && sound.good();
}

CaptureProfileData DvdPal640() {
  CProfileManager manager;
  int count = 0;
  manager.LoadProfiles(CORVALA_PROFILES_DIR, &count);
  std::vector<std::shared_ptr<CCaptureProfile>> profiles;
  manager.GetProfiles(kProfileKindMpeg, &profiles);
  for (const auto& p : profiles) {
    if (p->GetName() == "DVD PAL 640X480") return p->Data();
  }
  return {};
}

cb::STimes RecordOurs(const std::filesystem::path& frames, const std::filesystem::path& tone,
                      const std::filesystem::path& out) {
  const CaptureProfileData profile = DvdPal640();
  return cb::TimeInProcess([&] {
    std::unique_ptr<CAvRecorder> recorder;
    if (FAILED(CAvRecorder::Create(out.string(), profile, CaptureFormat{640, 480, 25, 1}, true, nullptr, &recorder))) {
      return;
    }
    recorder->SetWaitForRoom(true);
    std::ifstream video(frames, std::ios::binary);
    std::ifstream sound(tone, std::ios::binary);
    std::vector<std::int16_t> slot(1920 * 2);
    for (std::int64_t n = 0;; ++n) {
      auto frame = std::make_shared<CaptureVideoFrame>();
      frame->width = 640;
      frame->height = 480;
      frame->index = n;
      frame->yuyv.resize(640 * 2 * 480);
      if (!video.read(reinterpret_cast<char*>(frame->yuyv.data()), static_cast<std::streamsize>(frame->yuyv.size()))) {
        break;
      }
      recorder->PushVideo(std::move(frame));
      if (sound.read(reinterpret_cast<char*>(slot.data()), static_cast<std::streamsize>(slot.size() * 2))) {
        recorder->PushAudio(slot.data(), 1920);
      }
    }
    recorder->EndInput();
    recorder->Join();
  });
}

// The average PSNR (all planes) of a recording's pictures against the raw
// input, by ffmpeg's psnr filter; -1 when it cannot be measured.
double RecordingPsnr(const std::filesystem::path& file, const std::filesystem::path& frames,
                     const std::filesystem::path& folder) {
  if (!cb::HaveTool("ffmpeg")) return -1;
  const std::filesystem::path report = folder / "psnr.txt";
  const std::string command = "ffmpeg -v info -nostats -i '" + file.string() +
                              "' -f rawvideo -pix_fmt yuyv422 -s 640x480 -r 25 -i '" + frames.string() +
                              "' -lavfi \"[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr\" -f null - 2> '" +
                              report.string() + "'";
  if (!cb::RunShell(command).Ok()) return -1;
  const auto text = cb::ReadAll(report);
  const std::string s(text.begin(), text.end());
  const auto at = s.rfind("average:");
  return at == std::string::npos ? -1 : std::atof(s.c_str() + at + 8);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  cb::PrintMachineLoad("start");

  PreviewFigures preview;
  if (!RunPreview(seconds, &preview)) {
    std::fprintf(stderr, "capture_bench: the preview did not run\n");
    return 1;
  }
  const double theirs = SwscaleCpuPerFrameMs(preview.delivered);
  std::printf("preview 1280x960 YUYV 30 fps into 1024x768, %d s: %lld pictures, %d paints\n", seconds,
              static_cast<long long>(preview.delivered), preview.presented);
  std::printf("  ours   CPU %.3f ms a picture (source, conversion, paint); paint interval median %.1f ms, 95th %.1f ms\n",
              preview.cpuPerFrameMs, preview.intervalMedianMs, preview.interval95Ms);
  std::printf("  theirs CPU %.3f ms a picture (source, libswscale YUYV422 -> BGRA 1024x768 bilinear)\n", theirs);
  std::printf("  ours   CPU %.3f ms a picture of that for the source and conversion alone\n",
              ConversionCpuPerFrameMs(preview.delivered));
  if (theirs > 0) std::printf("  ours / theirs CPU %.2f\n", preview.cpuPerFrameMs / theirs);
  std::fflush(stdout);

  const std::filesystem::path folder = cb::BenchCacheFolder("capture");
  std::filesystem::create_directories(folder);
  const std::filesystem::path frames = folder / "frames.yuv", tone = folder / "tone.raw";
  if (!MakeRecordingInput(frames, tone, seconds)) {
    std::fprintf(stderr, "capture_bench: the recording input cannot be written\n");
    return 1;
  }
  const std::filesystem::path oursFile = folder / "ours.mpg", theirsFile = folder / "theirs.mpg";
  const cb::STimes ours = RecordOurs(frames, tone, oursFile);
  cb::STimes ffmpeg;
  if (cb::HaveTool("ffmpeg")) {
    ffmpeg = cb::RunProcess({"ffmpeg", "-y", "-f", "rawvideo", "-pix_fmt", "yuyv422", "-s", "640x480", "-r", "25", "-i",
                             frames.string(), "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", tone.string(), "-c:v",
                             "mpeg2video", "-b:v", "6000k", "-minrate", "6000k", "-maxrate", "6000k", "-bufsize",
                             "1835k", "-c:a", "mp2", "-b:a", "192k", "-f", "dvd", theirsFile.string()});
  }
  std::error_code error;
  std::printf("recording 640x480 25 fps with a tone to \"DVD PAL 640X480\", %d s:\n", seconds);
  std::printf("  ours   wall %.2f s, CPU %.2f s, %lld bytes, PSNR %.2f dB\n", ours.wall, ours.cpu,
              static_cast<long long>(std::filesystem::file_size(oursFile, error)), RecordingPsnr(oursFile, frames, folder));
  if (ffmpeg.Ok()) {
    std::printf("  theirs wall %.2f s, CPU %.2f s, %lld bytes, PSNR %.2f dB\n", ffmpeg.wall, ffmpeg.cpu,
                static_cast<long long>(std::filesystem::file_size(theirsFile, error)),
                RecordingPsnr(theirsFile, frames, folder));
    std::printf("  ours / theirs wall %.2f, CPU %.2f\n", ours.wall / ffmpeg.wall, ours.cpu / ffmpeg.cpu);
  } else {
    std::printf("  theirs: ffmpeg did not run\n");
  }
  // The raw input is large: it is made again on the next run.
  std::filesystem::remove(frames, error);
  std::filesystem::remove(tone, error);
  cb::PrintMachineLoad("end");
  return 0;
}
