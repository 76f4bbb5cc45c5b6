/*
 * Lets a test tell which frame reached which call. The source stamps the number of a rendered
 * frame into the first four bytes of the picture, and the window reads that word back when a
 * surface is presented, so a test can match what was shown to what was rendered. Time moves when
 * the player waits: a segment wait on the output pushes the shared clock forward and turns the
 * play cursor by one. Records are guarded by mutexes because the player calls in from its play
 * thread while the test reads.
 */
#pragma once
// Fakes around the preview player: a frame source of numbered frames, a
// virtual clock, a sound output that plays one segment per wait on that
// clock, and a window that keeps memory surfaces and records what the
// player shows and posts.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "imaging/model/base_image.h"
#include "imaging/model/image_buffer.h"
#include "library/items/media_element.h"
#include "playback/engine/timeline_element.h"
#include "playback/player/player_services.h"

namespace player_test {

// A YUY2 surface in memory (format 3).
class CYuy2Surface : public CBaseImage {
 public:
  CYuy2Surface(int width, int height) {
    m_format = kImageFormatYuvPlainSurface;
    m_width = width;
    m_height = height;
    m_bitsPerPixel = 16;
    // Two bytes per pixel and no padding after a row: 320 x 240 gives rows of 640 bytes and
    // 153,600 bytes in all.
    m_rowBytes = static_cast<std::int64_t>(width) * 2;
    m_pitch = m_rowBytes;
    m_imageSize = m_pitch * height;
    m_bits.assign(static_cast<std::size_t>(m_imageSize), 0);
  }
  HRESULT LockBits(BYTE** bits) override {
    *bits = m_bits.data();
    return S_OK;
  }
  HRESULT UnlockBits() override { return S_OK; }
  void Clear() override { std::fill(m_bits.begin(), m_bits.end(), 0); }

 private:
  std::vector<BYTE> m_bits;
};

// The first 32-bit word of an image.
inline DWORD FirstWord(CBaseImage& image) {
  BYTE* bits = nullptr;
  DWORD word = 0;
  if (SUCCEEDED(image.LockBits(&bits)) && bits != nullptr) std::memcpy(&word, bits, 4);
  image.UnlockBits();
  return word;
}

class FakeClock : public IPlayerClock {
 public:
  DWORD Now() override { return m_now; }
  // Returns at once; the wait shows up as a jump of Now. The counter is atomic because the play
  // thread and the test may both touch it.
  void Sleep(DWORD ms) override { m_now += ms; }
  std::atomic<DWORD> m_now{1000};
};

// What a fake output saw; outlives the outputs the player deletes.
struct OutputLog {
  std::mutex mutex;
  int opened = 0;
  int pauses = 0;
  int plays = 0;
  std::vector<std::pair<int, int>> writes;  // (segment, segment playing at the write)
  std::vector<std::vector<BYTE>> sounds;
  std::vector<int> volumes;
  bool failOpen = false;
  // With 2, two waits succeed and count this down to 0, and later waits time out until a test sets
  // it again.
  int waitsBeforeTimeOut = -1;  // -1: never times out
};

class FakeOutput : public IPlayerSoundOutput {
 public:
  FakeOutput(std::shared_ptr<OutputLog> log, std::shared_ptr<FakeClock> clock)
      : m_log(std::move(log)), m_clock(std::move(clock)) {}
  HRESULT Open(int channels, int rate, int bits, double frameRate) override {
    std::lock_guard<std::mutex> guard(m_log->mutex);
    if (m_log->failOpen) return static_cast<HRESULT>(0x88780078u);
    ++m_log->opened;
    // Bytes of one sample frame times the rounded number of samples per video frame: 16 bits, 2
    // channels and 48000 Hz at 25 frames per second give 4 * 1920 = 7680.
    m_segmentBytes = static_cast<std::size_t>(bits / 8 * channels) *
                     static_cast<std::size_t>(static_cast<double>(rate) / frameRate + 0.5);
    m_segmentMs = static_cast<DWORD>(1000.0 / frameRate + 0.5);
    return S_OK;
  }
  HRESULT Play() override {
    std::lock_guard<std::mutex> guard(m_log->mutex);
    ++m_log->plays;
    m_playing = true;
    return S_OK;
  }
  HRESULT Stop() override {
    m_playing = false;
    return S_OK;
  }
  HRESULT Pause() override {
    std::lock_guard<std::mutex> guard(m_log->mutex);
    ++m_log->pauses;
    m_playing = false;
    return S_OK;
  }
  BOOL IsPlaying() override { return m_playing ? TRUE : FALSE; }
  int GetPlaySegment() override { return m_playingSegment; }
  // The sound is copied, as the caller's buffer may be reused. The cursor is stored beside the
  // target segment so that a test can check how far ahead of the playing sound a write landed.
  HRESULT Write(const BYTE* data, std::size_t bytes, int segment) override {
    std::lock_guard<std::mutex> guard(m_log->mutex);
    m_log->writes.emplace_back(segment, m_playingSegment);
    m_log->sounds.emplace_back(data, data + bytes);
    return S_OK;
  }
  HRESULT Clear(int) override { return S_OK; }
  HRESULT SetVolumePercent(int volume) override {
    std::lock_guard<std::mutex> guard(m_log->mutex);
    m_log->volumes.push_back(volume);
    return S_OK;
  }
  std::size_t GetSegmentBytes() const override { return m_segmentBytes; }
  // Takes the place of the device: a good wait lasts one segment on the virtual clock and moves
  // the cursor, a timed-out wait costs the whole timeout and leaves the cursor alone. Whether the
  // output is playing makes no difference here.
  bool WaitSegment(int timeoutMs) override {
    {
      std::lock_guard<std::mutex> guard(m_log->mutex);
      if (m_log->waitsBeforeTimeOut == 0) {
        m_clock->Sleep(static_cast<DWORD>(timeoutMs));
        return false;
      }
      if (m_log->waitsBeforeTimeOut > 0) --m_log->waitsBeforeTimeOut;
    }
    m_clock->Sleep(m_segmentMs);
    // The ring has six segments, so 5 is followed by 0.
    m_playingSegment = (m_playingSegment + 1) % 6;
    return true;
  }

 private:
  std::shared_ptr<OutputLog> m_log;
  std::shared_ptr<FakeClock> m_clock;
  std::size_t m_segmentBytes = 0;
  DWORD m_segmentMs = 40;
  bool m_playing = false;
  int m_playingSegment = 0;
};

class FakeWindow : public IPlayerWindow {
 public:
  void GetClientSize(int* width, int* height) override {
    *width = clientWidth;
    *height = clientHeight;
  }
  bool CanBlitFourCC() override { return fourcc; }
  std::unique_ptr<CBaseImage> CreateSurface(int width, int height, bool yuv, bool systemMemory) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++surfacesMade;
    lastSystemMemory = systemMemory;
    std::unique_ptr<CBaseImage> surface;
    if (yuv) {
      surface = std::make_unique<CYuy2Surface>(width, height);
    } else {
      surface = std::make_unique<CImageBuffer>(width, height, 32);
    }
    // `live` still holds addresses of destroyed surfaces, and LoseSurfaces may have marked them. A
    // new surface can be given such an address, so an old mark is dropped or the new one would
    // start out lost.
    lost.erase(surface.get());
    live.insert(surface.get());
    return surface;
  }
  bool IsLost(CBaseImage& surface) override {
    std::lock_guard<std::mutex> guard(mutex);
    return lost.count(&surface) != 0;
  }
  void Present(CBaseImage& surface, const RECT& source, const RECT& target) override {
    std::lock_guard<std::mutex> guard(mutex);
    // The word is read now because the player may draw the next frame into the same surface later.
    presents.push_back({FirstWord(surface), source, target, false});
  }
  RECT PresentFitted(CBaseImage& surface, const RECT& target, int, int) override {
    std::lock_guard<std::mutex> guard(mutex);
    presents.push_back({FirstWord(surface), RECT{}, target, true});
    return target;
  }
  void FillBands(const RECT&, const RECT& picture) override {
    std::lock_guard<std::mutex> guard(mutex);
    bands.push_back(picture);
  }
  void RequestPaint() override { ++paintRequests; }
  void Notify(WPARAM position, LPARAM step) override {
    std::lock_guard<std::mutex> guard(mutex);
    notices.emplace_back(static_cast<long>(position), static_cast<long>(step));
  }

  // Marks every surface made so far lost.
  void LoseSurfaces() {
    std::lock_guard<std::mutex> guard(mutex);
    lost.insert(live.begin(), live.end());
  }
  // A copy, so the caller can look at it while more notices arrive. `mutex` is not recursive: a
  // caller must not hold it here.
  std::vector<std::pair<long, long>> Notices() {
    std::lock_guard<std::mutex> guard(mutex);
    return notices;
  }

  struct Shown {
    DWORD firstWord;
    RECT source;
    RECT target;
    bool fitted;
  };
  std::mutex mutex;
  int clientWidth = 640;
  int clientHeight = 480;
  bool fourcc = false;
  bool lastSystemMemory = false;
  int surfacesMade = 0;
  std::set<CBaseImage*> lost;
  std::set<CBaseImage*> live;
  std::vector<Shown> presents;
  std::vector<RECT> bands;
  std::atomic<int> paintRequests{0};
  std::vector<std::pair<long, long>> notices;
};

// Frames of `interval` ms numbered from 0; frame k shows the word k + 1
// and carries a frame of sound whose bytes are k + 1 (mod 256).
class FakeSource : public CTimelineElement {
 public:
  FakeSource(int durationMs, int intervalMs) : m_interval(intervalMs) { duration = durationMs; }

  int Seek(int ms) override {
    std::lock_guard<std::mutex> guard(mutex);
    seeks.push_back(ms);
    // Whole frames, rounded down: with 40 ms frames a seek to 100 makes frame 2 the next. The move
    // happens even when seekResult is set to report a failure.
    m_next = m_interval > 0 ? ms / m_interval : 0;
    return seekResult;
  }
  int GetFrameInterval() override { return m_interval; }
  int GetAudioRate() override { return audioRate; }
  int Open(int, const COutputPreset* format, int, int, int*, int*) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++opens;
    if (format != nullptr) preset = *format;
    return openResult;
  }
  int GetOutputFormat(COutputPreset* format) override {
    COutputPreset out;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.frameRate = m_interval > 0 ? 1000.0 / m_interval : 25.0;
    out.channels = 2;
    out.playbackChannels = 2;
    out.playbackBits = 16;
    out.audioRate = audioRate;
    out.bits = 16;
    *format = out;
    return 1;
  }
  int Start(int, int, int, int) override { return startResult; }
  int Update() override { return 0; }
  int RenderFrame(CBaseImage* frame, int* produced, BYTE* audio, int audioCapacity, int* audioBytes, int*,
                  int* timeMs, int* unchanged, int* interval) override {
    // Called before the mutex is taken, so the callback may itself use Seek or other locking calls
    // of this source.
    if (onRender) onRender(m_next);
    {
      std::unique_lock<std::mutex> lock(mutex);
      // Holds the render until Release. `blocked` tells the waiting test that the render has
      // arrived; it is not reset afterwards.
      if (blockRender) {
        blocked = true;
        blockedSignal.notify_all();
        blockedSignal.wait(lock, [this] { return !blockRender; });
      }
    }
    std::lock_guard<std::mutex> guard(mutex);
    // From here k is the frame drawn. The time reported is the frame's end: frame 0 of 40 ms
    // reports 40.
    const int k = m_next++;
    rendered.push_back(k);
    if (frame != nullptr) {
      BYTE* bits = nullptr;
      if (SUCCEEDED(frame->LockBits(&bits)) && bits != nullptr) {
        const DWORD word = static_cast<DWORD>(k + 1);
        std::memcpy(bits, &word, 4);
      }
      frame->UnlockBits();
    }
    *produced = 1;
    *unchanged = 0;
    *interval = m_interval;
    *timeMs = (k + 1) * m_interval;
    // Sound is cut to the caller's capacity. With audioRate 0 the buffer is still filled but no
    // bytes are reported.
    const int bytes = audio != nullptr ? std::min(audioCapacity, soundBytes) : 0;
    if (bytes > 0) std::memset(audio, (k + 1) & 0xFF, static_cast<std::size_t>(bytes));
    *audioBytes = audioRate > 0 ? bytes : 0;
    audioCapacities.push_back(audioCapacity);
    auto special = results.find(k);
    return special != results.end() ? special->second : 1;
  }
  int Close() override { return 1; }
  int GetFrameSize(int* w, int* h) override {
    *w = width;
    *h = height;
    return 1;
  }
  int GetClassCode() override { return classCode; }
  int GetCurrentFrame(CBaseImage* image) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++currentFrames;
    if (image == nullptr) return -1;
    return 1;
  }
  int GetAspectRatio(int* x, int* y) override {
    *x = 4;
    *y = 3;
    return 1;
  }
  int IsStill() override { return 0; }

  // Clears the flag under the mutex and wakes the render; without this a render held by
  // blockRender does not go on.
  void Release() {
    std::lock_guard<std::mutex> guard(mutex);
    blockRender = false;
    blockedSignal.notify_all();
  }

  std::mutex mutex;
  std::condition_variable blockedSignal;
  bool blockRender = false;
  bool blocked = false;
  int width = 320;
  int height = 240;
  int classCode = 4;
  int audioRate = 48000;
  // One 40 ms frame of 16-bit stereo at 48000 Hz.
  int soundBytes = 7680;
  int openResult = 1;
  int startResult = 1;
  int seekResult = 1;
  int opens = 0;
  int currentFrames = 0;
  COutputPreset preset;
  std::vector<int> seeks;
  std::vector<int> rendered;
  std::vector<int> audioCapacities;
  std::map<int, int> results;  // frame -> RenderFrame result
  std::function<void(int)> onRender;  // called with the frame about to render

 private:
  int m_interval;
  int m_next = 0;
};

}  // namespace player_test
