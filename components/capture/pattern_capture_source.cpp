// The pattern test device: pictures and a tone without hardware, paced by
// the monotonic clock at the asked frame rate.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "components/capture/av_device_moniker.h"
#include "components/capture/capture_frame_source.h"

// 0xRRGGBB values, ordered so that luma falls from the first bar to the last; the tests depend on
// that order.
const std::uint32_t kPatternBarColors[8] = {0xBFBFBF, 0xBFBF00, 0x00BFBF, 0x00BF00,
                                            0xBF00BF, 0xBF0000, 0x0000BF, 0x000000};

namespace {

struct PatternYuv {
  std::uint8_t y, u, v;
};

// Maps full-range RGB to video-range YUV: white 0xFFFFFF gives y = 16 + 219.045, rounded to 235,
// with u and v at 128; black gives 16, 128, 128.
PatternYuv PatternRgbToYuv(std::uint32_t rgb) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  const auto clamp = [](double x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L)); };
  return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b), clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
          clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// Writes YUYV, where two neighbouring pixels take four bytes and share one u and v. `toPair` is
// exclusive.
void FillPatternPairs(std::uint8_t* row, int fromPair, int toPair, const PatternYuv& c) {
  for (int p = fromPair; p < toPair; ++p) {
    std::uint8_t* q = row + static_cast<std::size_t>(p) * 4;
    q[0] = c.y;
    q[1] = c.u;
    q[2] = c.y;
    q[3] = c.v;
  }
}

// Start launches one thread that runs Run until Stop or an unplug. m_mutex guards m_stop while the
// thread lives; m_pool is touched by that thread alone and needs no lock, because a restart joins
// the old thread first.
class CPatternCaptureSource : public ICaptureFrameSource {
 public:
  CPatternCaptureSource(std::string name, const PatternDeviceOptions& options)
      : m_name(std::move(name)), m_options(options) {}
  ~CPatternCaptureSource() override { Stop(); }

  std::vector<std::pair<int, int>> OfferedSizes() const override { return PatternDeviceSizes(); }
  bool HasAudio() const override { return m_options.sound; }

  HRESULT Start(const CaptureFormat& format, ICaptureFrameSink* sink) override {
    // Stops before checking the arguments, so a refused Start still ends a running capture.
    Stop();
    if (sink == nullptr || format.width <= 0 || format.height <= 0 || format.fpsNum <= 0 || format.fpsDen <= 0) {
      return E_INVALIDARG;
    }
    m_stop = false;
    // The sink is kept as a bare pointer and must stay alive until Stop has returned.
    m_thread = std::thread([this, format, sink] { Run(format, sink); });
    return S_OK;
  }

  // Joins the thread, so it must not be called from a sink callback, which runs on that same
  // thread.
  void Stop() override {
    {
      // Setting the flag under the mutex keeps the wake-up from falling between the thread's check
      // of m_stop and its going to sleep.
      std::lock_guard<std::mutex> guard(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  void Run(CaptureFormat format, ICaptureFrameSink* sink) {
    // Only a change against this starting count ends the run, so an unplug from before Start does
    // not.
    const int startUnplugs = TestDeviceUnplugCount(m_name);
    const auto start = std::chrono::steady_clock::now();
    // YUYV stores pixels in pairs, so an odd width loses its last column: 641 becomes 640.
    const int width = format.width & ~1;
    std::int64_t audioFrames = 0;
    std::vector<std::int16_t> tone;
    for (std::int64_t n = 0;; ++n) {
      // Computed from the frame number rather than by adding periods, so rounding does not build
      // up. At 30000/1001 frame 1 is due at 33366 us and frame 3 at exactly 100100 us.
      const std::int64_t dueUs = n * 1000000 * format.fpsDen / format.fpsNum;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        // True means stop was asked for; false means the frame is due. A late thread does not wait
        // at all and catches up without leaving out frame numbers.
        if (m_wake.wait_until(lock, start + std::chrono::microseconds(dueUs), [this] { return m_stop; })) return;
      }
      if (TestDeviceUnplugCount(m_name) != startUnplugs) {
        sink->OnSourceEnded(kCaptureEndRemoved);
        return;
      }
      std::shared_ptr<CaptureVideoFrame> frame = FreeFrame(width, format.height);
      frame->index = n;
      frame->timeUs = dueUs;
      // A simulated tuner on a channel without a station shows black and
      // is silent.
      const bool signal = TestDeviceHasSignal(m_name);
      if (signal) {
        PaintPatternFrame(frame->yuyv.data(), width, format.height, n);
      } else {
        // Luma 16 with chroma 128 is video black.
        for (std::size_t i = 0; i + 3 < frame->yuyv.size(); i += 4) {
          frame->yuyv[i] = 16;
          frame->yuyv[i + 1] = 128;
          frame->yuyv[i + 2] = 16;
          frame->yuyv[i + 3] = 128;
        }
      }
      sink->OnVideoFrame(frame);
      // The tone up to the end of this frame's period.
      const std::int64_t audioEnd =
          (n + 1) * static_cast<std::int64_t>(kCaptureAudioRate) * format.fpsDen / format.fpsNum;
      // The difference of two running totals keeps sound and pictures together at uneven rates.
      // With 48000 samples a second and 30000/1001 pictures, the first frame gets 1601 samples and
      // the second 1602.
      const std::size_t count = static_cast<std::size_t>(audioEnd - audioFrames);
      tone.resize(count * kCaptureAudioChannels);
      for (std::size_t k = 0; k < count; ++k) {
        // Time counts from the start of the run, so the sine continues across frames without a
        // jump.
        const double t = static_cast<double>(audioFrames + static_cast<std::int64_t>(k)) / kCaptureAudioRate;
        const auto s = signal ? static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * m_options.toneHz * t)) : std::int16_t{0};
        tone[2 * k] = s;
        tone[2 * k + 1] = s;
      }
      audioFrames = audioEnd;
      if (m_options.sound) sink->OnAudio(tone.data(), count);
    }
  }

  // A picture that nobody holds any more (the thread's small pool, so that
  // large blocks are not mapped afresh for every picture), else a new one.
  std::shared_ptr<CaptureVideoFrame> FreeFrame(int width, int height) {
    for (const auto& f : m_pool) {
      // A count of 1 means that only the pool holds the picture. A sink that keeps its pointer
      // thereby keeps the picture from being painted over.
      if (f.use_count() == 1 && f->width == width && f->height == height) return f;
    }
    auto made = std::make_shared<CaptureVideoFrame>();
    made->width = width;
    made->height = height;
    made->yuyv.resize(static_cast<std::size_t>(width) * 2 * static_cast<std::size_t>(height));
    // Dropping the oldest entry only ends its reuse; a sink that still holds it keeps it alive.
    if (m_pool.size() >= 4) m_pool.erase(m_pool.begin());
    m_pool.push_back(made);
    return made;
  }

  std::string m_name;
  PatternDeviceOptions m_options;
  std::vector<std::shared_ptr<CaptureVideoFrame>> m_pool;  // the thread's
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace

// Distance is the width difference plus the height difference: 350x290 is 4 away from 352x288. The
// first of equal distances wins, and an empty list gives 0x0.
std::pair<int, int> NearestCaptureSize(const std::vector<std::pair<int, int>>& offered, int width, int height) {
  std::pair<int, int> best{0, 0};
  long bestDistance = -1;
  for (const auto& size : offered) {
    const long distance = std::labs(static_cast<long>(size.first) - width) + std::labs(static_cast<long>(size.second) - height);
    if (bestDistance < 0 || distance < bestDistance) {
      best = size;
      bestDistance = distance;
    }
  }
  return best;
}

// The upper three quarters show the colour bars; the rest shows the low 16 bits of `index` as
// blocks, bit 0 at the left. The buffer must hold width * 2 * height bytes.
void PaintPatternFrame(std::uint8_t* yuyv, int width, int height, std::int64_t index) {
  const int pairs = width / 2;
  const int barsHeight = height * 3 / 4;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 2;
  PatternYuv bars[8];
  for (int i = 0; i < 8; ++i) bars[i] = PatternRgbToYuv(kPatternBarColors[i]);
  const PatternYuv white = PatternRgbToYuv(0xFFFFFF), black = PatternRgbToYuv(0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = yuyv + rowBytes * static_cast<std::size_t>(y);
    if (y < barsHeight) {
      // Taking both edges from the same formula leaves no gap when the width does not divide
      // evenly. In the blocks below, 88 pairs give widths of 5 and 6 in turn.
      for (int i = 0; i < 8; ++i) FillPatternPairs(row, pairs * i / 8, pairs * (i + 1) / 8, bars[i]);
    } else {
      for (int bit = 0; bit < 16; ++bit) {
        FillPatternPairs(row, pairs * bit / 16, pairs * (bit + 1) / 16, ((index >> bit) & 1) != 0 ? white : black);
      }
    }
  }
}

std::vector<std::pair<int, int>> PatternDeviceSizes() {
  return {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {720, 576}, {1280, 960}};
}

std::unique_ptr<ICaptureFrameSource> MakePatternCaptureSource(const std::string& name) {
  PatternDeviceOptions options;
  if (!FindTestDevice(name, &options)) return nullptr;
  return std::make_unique<CPatternCaptureSource>(name, options);
}
