#include "components/media/haldor_video_framework.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/media/video_frame_presenter.h"
#include "components/media/video_playback_source.h"
#include "components/media/video_sound_clock.h"
#include "imaging/model/image_buffer.h"
#include "imaging/pixels/resample.h"
#include "platform/com/com_ptr.h"
#include "platform/com/com_runtime.h"
#include "platform/com/server.h"

namespace {

// The longest the play thread sleeps before it looks again (the sound
// output asks for more every 20 ms or so).
constexpr auto kHaldorPacingStep = std::chrono::milliseconds(10);

// What the play thread and the object share; the thread keeps it alive.
struct HaldorPlayEngine {
  std::mutex mutex;
  std::condition_variable wake;
  bool quit = false;
  bool running = false;
  bool threadDone = false;
  std::condition_variable done;

  std::unique_ptr<CVideoPlaybackSource> source;
  CVideoSoundClock clock;
  std::shared_ptr<CVideoFramePresenter> presenter;
  CComPtr<IWyvPlayerCallback> callback;

  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::shared_ptr<const CVideoPicture> current;
  std::shared_ptr<const CVideoPicture> pending;
  // The play position: the time of the picture shown, the end once play
  // ended there.
  std::int64_t position = 0;
  bool picturesEnded = false;
  // Sound: what was read and not yet written, the time of the next byte to
  // write, and whether the source has no more.
  std::vector<std::uint8_t> sound;
  std::int64_t soundTime = 0;
  bool soundEnded = false;

  std::int64_t FrameTime() const {
    const std::int64_t t = source ? source->GetInfo().averageFrameTime : 0;
    return t > 0 ? t : 400000;
  }

  // The pixel buffers of pictures no one holds any more: a picture of high
  // definition is megabytes that would be allocated (and faulted in) anew
  // for every frame. A picture gives its buffer back when its last holder
  // lets go, on whichever thread that is (the presenter draws on the UI
  // thread); the lock orders that holder's last reads before the play
  // thread writes the buffer again.
  struct SPicturePool {
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> buffers;
  };
  std::shared_ptr<SPicturePool> pool = std::make_shared<SPicturePool>();

  std::shared_ptr<CVideoPicture> NewPicture() {
    auto picture = std::unique_ptr<CVideoPicture>(new CVideoPicture);
    {
      std::lock_guard<std::mutex> lock(pool->mutex);
      if (!pool->buffers.empty()) {
        picture->pixels = std::move(pool->buffers.back());
        pool->buffers.pop_back();
      }
    }
    return std::shared_ptr<CVideoPicture>(picture.release(), [pool = pool](CVideoPicture* done) {
      {
        std::lock_guard<std::mutex> lock(pool->mutex);
        if (pool->buffers.size() < 4) pool->buffers.push_back(std::move(done->pixels));
      }
      delete done;
    });
  }

  // The next picture before the stop; null at the stop or the end.
  std::shared_ptr<const CVideoPicture> ReadPicture() {
    const std::shared_ptr<CVideoPicture> picture = NewPicture();
    std::int64_t time = 0;
    if (!source->NextPicture(picture->pixels, &time) || time >= stop) return nullptr;
    const VideoPlaybackInfo& info = source->GetInfo();
    picture->width = info.width;
    picture->height = info.height;
    picture->displayWidth = info.displayWidth > 0 ? info.displayWidth : info.width;
    picture->displayHeight = info.displayHeight > 0 ? info.displayHeight : info.height;
    picture->time = time;
    return picture;
  }

  void Show(std::shared_ptr<const CVideoPicture> picture) {
    current = std::move(picture);
    position = current->time;
    // The presenter lets go of the picture shown before (its buffer goes
    // back to the pool once no one holds it).
    if (presenter) presenter->Offer(current);
  }

  // Moves to `from`: the picture there is shown at once; the sound starts
  // there.
  void Position(std::int64_t from) {
    start = std::max<std::int64_t>(0, from);
    pending.reset();
    picturesEnded = false;
    sound.clear();
    soundEnded = false;
    soundTime = start;
    position = start;
    if (!source->Seek(start)) {
      picturesEnded = true;
      soundEnded = true;
    } else if (auto first = ReadPicture()) {
      Show(std::move(first));
    } else {
      picturesEnded = true;
    }
    clock.Reset(start);
  }

  // Writes what the sound output takes: the file's sound up to the stop,
  // then silence, so that the clock goes on while pictures remain.
  void FeedSound() {
    if (!clock.HasSound()) return;
    const VideoPlaybackInfo& info = source->GetInfo();
    const std::size_t block = static_cast<std::size_t>(std::max(1, info.audioChannels)) * 2;
    std::size_t writable = clock.Writable() / block * block;
    while (writable > 0) {
      if (sound.empty() && !soundEnded) {
        if (!source->NextSound(sound)) soundEnded = true;
        const auto room = (stop - soundTime) * clock.BytesPerSecond() / 10000000;
        const std::size_t limit = room > 0 ? static_cast<std::size_t>(room) / block * block : 0;
        if (sound.size() > limit) {
          sound.resize(limit);
          soundEnded = true;
        }
      }
      std::size_t n = 0;
      if (!sound.empty()) {
        n = std::min(writable, sound.size());
        clock.Write(sound.data(), n);
        sound.erase(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(n));
      } else {
        static const std::vector<std::uint8_t> silence(16384, 0);
        n = std::min(writable, silence.size() / block * block);
        clock.Write(silence.data(), n);
      }
      soundTime += static_cast<std::int64_t>(n) * 10000000 / clock.BytesPerSecond();
      writable -= n;
    }
  }

  void Run();
};

void HaldorPlayEngine::Run() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!quit) {
    if (!running || !source) {
      wake.wait(lock);
      continue;
    }
    FeedSound();
    if (!pending && !picturesEnded) {
      pending = ReadPicture();
      if (!pending) picturesEnded = true;
    }
    const std::int64_t now = clock.Now();
    if (pending && pending->time <= now) {
      Show(std::move(pending));
      pending.reset();
      CComPtr<IWyvPlayerCallback> target = callback;
      const auto time = static_cast<DWORD>(current->time >> 10);
      lock.unlock();
      if (target) target->OnPosition(time, 0);
      lock.lock();
      continue;
    }
    if (picturesEnded) {
      const std::int64_t last = current ? current->time + FrameTime() : start;
      const std::int64_t end = std::min(stop, std::max(last, start));
      if (now >= end) {
        running = false;
        // Play ended: the position is the stop, also when the file ended
        // before it, so that a caller who compares the two sees the end.
        position = stop != std::numeric_limits<std::int64_t>::max() ? stop : end;
        clock.Pause();
        CComPtr<IWyvPlayerCallback> target = callback;
        lock.unlock();
        if (target) target->OnEndOfPlay();
        lock.lock();
        continue;
      }
    }
    auto step = kHaldorPacingStep;
    if (pending && pending->time > now) {
      const auto until = std::chrono::microseconds((pending->time - now) / 10);
      step = std::min<std::chrono::milliseconds>(kHaldorPacingStep, std::chrono::ceil<std::chrono::milliseconds>(until));
    }
    wake.wait_for(lock, step);
  }
}

class CHaldorVideoFrameworkObject final
    : public CComObjectBase<CHaldorVideoFrameworkObject, IWyvDSDVD, IWyvPlaybackControl, IWyvStreamInfo,
                            IWyvReadVideo3, IWyvVolume> {
 public:
  CHaldorVideoFrameworkObject() : m_engine(std::make_shared<HaldorPlayEngine>()) {}
  ~CHaldorVideoFrameworkObject() override { EndThread(); }

  // ---- IWyvDSDVD
  HRESULT OpenFile(BSTR path) override {
    if (path == nullptr) return E_POINTER;
    auto source = OpenVideoPlaybackSource(BstrToUtf8(path));
    if (!source) return E_FAIL;
    HaldorPlayEngine& e = *m_engine;
    {
      std::lock_guard<std::mutex> guard(e.mutex);
      e.running = false;
      e.source = std::move(source);
      const VideoPlaybackInfo& info = e.source->GetInfo();
      m_info.averageFrameTime = info.averageFrameTime;
      // The size the picture is shown at, its display aspect applied: what
      // the player fits into its window and what a copy of the frame has.
      m_info.width = info.displayWidth > 0 ? info.displayWidth : info.width;
      m_info.height = info.displayHeight > 0 ? info.displayHeight : info.height;
      e.clock.Close();
      if (info.audioRate > 0) e.clock.Open(info.audioRate, info.audioChannels);
      e.stop = info.duration > 0 ? info.duration : std::numeric_limits<std::int64_t>::max();
      e.Position(0);
    }
    if (!m_thread.joinable()) {
      std::shared_ptr<HaldorPlayEngine> engine = m_engine;
      m_thread = std::thread([engine] {
        engine->Run();
        std::lock_guard<std::mutex> guard(engine->mutex);
        engine->threadDone = true;
        engine->done.notify_all();
      });
    }
    return S_OK;
  }

  HRESULT SetCallback(IWyvPlayerCallback* callback) override {
    std::lock_guard<std::mutex> guard(m_engine->mutex);
    m_engine->callback = callback;
    return S_OK;
  }

  // ---- IWyvPlaybackControl
  HRESULT SetOutputWindow(HWND window) override {
    std::lock_guard<std::mutex> guard(m_engine->mutex);
    if (!m_engine->presenter) m_engine->presenter = std::make_shared<CVideoFramePresenter>();
    m_engine->presenter->SetOutputWindow(window);
    if (m_engine->current) m_engine->presenter->Offer(m_engine->current);
    return S_OK;
  }

  HRESULT SetOutputRect(const RECT* rect) override {
    if (rect == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_engine->mutex);
    if (!m_engine->presenter) return E_UNEXPECTED;
    m_engine->presenter->SetOutputRect(*rect);
    if (m_engine->current) m_engine->presenter->Offer(m_engine->current);
    return S_OK;
  }

  HRESULT SetPositions(LONGLONG* start, LONGLONG* stop) override {
    HaldorPlayEngine& e = *m_engine;
    std::lock_guard<std::mutex> guard(e.mutex);
    if (!e.source) return E_UNEXPECTED;
    if (stop != nullptr) e.stop = *stop;
    e.Position(start != nullptr ? *start : e.start);
    if (e.running) e.clock.Resume();
    e.wake.notify_all();
    return S_OK;
  }

  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
    std::lock_guard<std::mutex> guard(m_engine->mutex);
    if (!m_engine->source) return E_UNEXPECTED;
    if (current != nullptr) *current = m_engine->position;
    if (stop != nullptr) *stop = m_engine->stop;
    return S_OK;
  }

  HRESULT SetRenderOption(LONG /*value*/) override { return S_OK; }

  HRESULT Run() override {
    HaldorPlayEngine& e = *m_engine;
    std::lock_guard<std::mutex> guard(e.mutex);
    if (!e.source) return E_UNEXPECTED;
    e.running = true;
    e.clock.Resume();
    e.wake.notify_all();
    return S_OK;
  }

  HRESULT Pause() override {
    HaldorPlayEngine& e = *m_engine;
    std::lock_guard<std::mutex> guard(e.mutex);
    if (!e.source) return E_UNEXPECTED;
    e.running = false;
    e.clock.Pause();
    return S_OK;
  }

  // ---- IWyvStreamInfo
  HRESULT GetVideoInfo(const WyvVideoInfo** info) override {
    if (info == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_engine->mutex);
    *info = m_engine->source ? &m_info : nullptr;
    return m_engine->source ? S_OK : E_UNEXPECTED;
  }

  // ---- IWyvReadVideo3
  HRESULT GetCurrentImage(LONG* size, BYTE* buffer) override {
    if (size == nullptr) return E_POINTER;
    std::shared_ptr<const CVideoPicture> picture;
    {
      std::lock_guard<std::mutex> guard(m_engine->mutex);
      picture = m_engine->current;
    }
    if (!picture) return E_UNEXPECTED;
    // The frame at the size it is shown at.
    const int width = picture->ShownWidth();
    const int height = picture->ShownHeight();
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t needed = sizeof(BITMAPINFOHEADER) + row * static_cast<std::size_t>(height);
    if (buffer == nullptr) {
      *size = static_cast<LONG>(needed);
      return S_OK;
    }
    if (*size < 0 || static_cast<std::size_t>(*size) < needed) return E_OUTOFMEMORY;
    BITMAPINFOHEADER header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biSizeImage = static_cast<DWORD>(row * static_cast<std::size_t>(height));
    std::memcpy(buffer, &header, sizeof header);
    BYTE* rows = buffer + sizeof header;
    if (width == picture->width && height == picture->height) {
      for (int y = 0; y < height; ++y) {
        std::memcpy(rows + static_cast<std::size_t>(height - 1 - y) * row, &picture->pixels[y * row], row);
      }
    } else {
      const std::size_t storedRow = static_cast<std::size_t>(picture->width) * 4;
      CImageBuffer stored(picture->width, picture->height, 32);
      CImageBuffer shown(width, height, 32);
      if (stored.GetBits() == nullptr || shown.GetBits() == nullptr) return E_OUTOFMEMORY;
      for (int y = 0; y < picture->height; ++y) {
        std::memcpy(stored.GetBits() + static_cast<std::int64_t>(y) * stored.GetPitch(), &picture->pixels[y * storedRow],
                    storedRow);
      }
      if (ResizeImageMmx(shown, stored) != 1) return E_FAIL;
      for (int y = 0; y < height; ++y) {
        std::memcpy(rows + static_cast<std::size_t>(height - 1 - y) * row,
                    shown.GetBits() + static_cast<std::int64_t>(y) * shown.GetPitch(), row);
      }
    }
    *size = static_cast<LONG>(needed);
    return S_OK;
  }

  // ---- IWyvVolume
  HRESULT SetVolume(LONG volume) override {
    std::lock_guard<std::mutex> guard(m_engine->mutex);
    m_engine->clock.SetVolume(static_cast<int>(volume));
    return S_OK;
  }

 private:
  void EndThread() {
    HaldorPlayEngine& e = *m_engine;
    bool ended = true;
    {
      std::unique_lock<std::mutex> lock(e.mutex);
      e.quit = true;
      e.wake.notify_all();
      if (m_thread.joinable()) {
        ended = e.done.wait_for(lock, std::chrono::milliseconds(kHaldorPlayThreadStopMs), [&e] { return e.threadDone; });
      }
    }
    if (!m_thread.joinable()) return;
    if (ended) {
      m_thread.join();
    } else {
      std::fprintf(stderr, "video framework: the play thread did not end within %d ms; it is left to end by itself\n",
                   kHaldorPlayThreadStopMs);
      m_thread.detach();
    }
    std::shared_ptr<CVideoFramePresenter> presenter;
    {
      std::lock_guard<std::mutex> guard(e.mutex);
      e.callback.Release();
      presenter = std::move(e.presenter);
    }
    // The presenter's window goes on the UI thread, here.
    presenter.reset();
  }

  std::shared_ptr<HaldorPlayEngine> m_engine;
  std::thread m_thread;
  WyvVideoInfo m_info;
};

}  // namespace

HRESULT CreateHaldorVideoFramework(REFIID riid, void** out) { return CHaldorVideoFrameworkObject::Create(riid, out); }

HRESULT RegisterHaldorVideoFramework(DWORD* cookie) {
  CComPtr<CComClassFactory<CHaldorVideoFrameworkObject>> factory = CComClassFactory<CHaldorVideoFrameworkObject>::Make();
  return CoRegisterClassObject(CLSID_HaldorVideoFramework, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                               cookie);
}

void RegisterHaldorVideoFrameworkClass() {
  // Registered once for the process and revoked as it ends, so that the
  // class table gives its reference back.
  static const struct Registration {
    DWORD cookie = 0;
    Registration() { RegisterHaldorVideoFramework(&cookie); }
    ~Registration() {
      if (cookie != 0) CoRevokeClassObject(cookie);
    }
  } registration;
}
