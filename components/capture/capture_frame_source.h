#pragma once
// The producers behind a capture control: a device that delivers packed
// YUYV (4:2:2) pictures and, when it has sound, 48 kHz 16-bit stereo, on a
// thread of its own. The pattern test device is one (colour bars, the frame
// number as a row of blocks, a sine tone); a V4L2 node through libavdevice
// is another.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/types.h"

class CAvDeviceMoniker;

// One captured picture: width x height YUYV, rows of width * 2 bytes.
struct CaptureVideoFrame {
  std::vector<std::uint8_t> yuyv;
  int width = 0;
  int height = 0;
  std::int64_t index = 0;
  std::int64_t timeUs = 0;  // since the capture started
};

inline constexpr int kCaptureAudioRate = 48000;
inline constexpr int kCaptureAudioChannels = 2;

// Why a source ended on its own (the device state event's reason).
inline constexpr int kCaptureEndRemoved = 2;
inline constexpr int kCaptureEndFailed = 1;

// Called on the source's thread.
class ICaptureFrameSink {
 public:
  virtual ~ICaptureFrameSink() = default;
  virtual void OnVideoFrame(std::shared_ptr<const CaptureVideoFrame> frame) = 0;
  // `frames` stereo frames of interleaved samples.
  virtual void OnAudio(const std::int16_t* samples, std::size_t frames) = 0;
  // The device stopped delivering (removed, failed); no call follows.
  virtual void OnSourceEnded(int reason) = 0;
};

struct CaptureFormat {
  int width = 640;
  int height = 480;
  int fpsNum = 25;
  int fpsDen = 1;
};

class ICaptureFrameSource {
 public:
  virtual ~ICaptureFrameSource() = default;
  // The picture sizes the device offers, largest last.
  virtual std::vector<std::pair<int, int>> OfferedSizes() const = 0;
  virtual bool HasAudio() const = 0;
  // Starts delivering to `sink` (which outlives the run). A device in use
  // elsewhere fails with HRESULT_FROM_WIN32(ERROR_BUSY).
  virtual HRESULT Start(const CaptureFormat& format, ICaptureFrameSink* sink) = 0;
  // Stops and joins the thread; nothing reaches the sink afterwards.
  virtual void Stop() = 0;
};

// The size among `offered` nearest to width x height (by the sum of the
// absolute differences; the first on a tie). {0, 0} for an empty list.
std::pair<int, int> NearestCaptureSize(const std::vector<std::pair<int, int>>& offered, int width, int height);

// The pattern test device's picture `index`: eight 75 % colour bars (white,
// yellow, cyan, green, magenta, red, blue, black) over the top three
// quarters; the bottom quarter shows the low 16 bits of the index as 16
// blocks, bit 0 on the left, white for 1 and black for 0.
void PaintPatternFrame(std::uint8_t* yuyv, int width, int height, std::int64_t index);
// The bars' colours as 0xRRGGBB, left to right.
extern const std::uint32_t kPatternBarColors[8];
// The sizes the pattern device offers.
std::vector<std::pair<int, int>> PatternDeviceSizes();

// The pattern test device named by the moniker (registered with
// RegisterTestDevice); null when the name is not registered.
std::unique_ptr<ICaptureFrameSource> MakePatternCaptureSource(const std::string& name);
// A V4L2 capture node through libavdevice's "v4l2" input.
std::unique_ptr<ICaptureFrameSource> MakeV4l2CaptureSource(const std::string& node);

// What a libavformat input capture source reads: the V4L2 source is one
// ("v4l2" on a device node); a file or FIFO read with the "rawvideo" input
// stands in for a device in tests.
struct AvCaptureInput {
  std::string url;
  std::string format;  // the input format's name
  // Options for the input besides the size and rate that Start sets.
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::pair<int, int>> sizes;  // what OfferedSizes answers
  // How long Stop waits for a read that does not come back; past it the
  // reading thread is left to end on its own state and nothing reaches the
  // sink any more.
  int stopLimitMs = 1000;
};
std::unique_ptr<ICaptureFrameSource> MakeAvInputCaptureSource(AvCaptureInput input);
