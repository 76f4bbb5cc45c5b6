/*
 * Plays one audio file by having a feeder thread copy decoded PCM from the reader to the playback
 * stream while callers steer it through COM interfaces. The graph object and the thread share one
 * AudioGraphCore, whose mutex guards the reader, the stream, the positions and the event queue.
 * RenderFile has to succeed before positions can be read or set, and it starts the thread, which
 * then calls Feed about every 10 ms. Run, Pause, Stop and SetPositions change the shared state,
 * and the next Feed acts on it. Reaching the stop position queues an event that GetEvent hands to
 * the caller.
 */
#include "components/media/audio_graph.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "components/audio/pulse_playback_stream.h"
#include "components/media/pcm_stream_reader.h"
#include "platform/com/com_ptr.h"
#include "platform/com/local_object.h"
#include "platform/win/text.h"

namespace {

// Only quitting wakes the feeder early, so a Run or a new position may wait this long before it is
// fed; that is short against the queue below.
constexpr int kAudioGraphFeedPollMs = 10;
// What the server keeps queued, and the least it asks for at a time. The
// queue outlasts a feeder held up for most of a second (a loaded machine):
// a server that runs dry plays silence and then skips what comes late.
// Position, pause, seek and volume do not wait for it (read index, cork,
// flush, stream volume).
constexpr int kAudioGraphQueueMs = 1000;
constexpr int kAudioGraphRequestMs = 40;
// Largest block decoded and written at once.
constexpr int kAudioGraphChunkBytes = 16384;
// How long the last Release waits for the feeder thread.
constexpr int kAudioGraphJoinMs = 5000;

// Raised before a thread starts and lowered by that thread as it ends; atomic because
// LiveAudioGraphThreads reads it without a core's mutex.
std::atomic<int> g_audioGraphThreads{0};

struct AudioGraphEvent {
  long code;
  LONG_PTR param1;
  LONG_PTR param2;
};

// Everything the feeder thread shares with the graph object; it outlives
// the object while a thread that did not end in time still runs.
struct AudioGraphCore {
  std::mutex mutex;
  std::condition_variable wake;           // quit, for the feeder's sleep
  std::condition_variable eventsChanged;  // a new event
  std::deque<AudioGraphEvent> events;
  CPcmStreamReader reader;
  CPulsePlaybackStream stream;
  std::vector<std::uint8_t> chunk;
  // Set by RenderFile once reader and stream are both open and not cleared again, so a graph takes
  // one file.
  bool rendered = false;
  bool canSeek = false;
  // RenderFile keeps frameBytes and rate at 1 or more, because the conversions below divide by
  // them.
  int frameBytes = 4;
  int rate = 44100;
  LONGLONG duration = 0;
  LONGLONG stop = 0;
  LONGLONG base = 0;          // time of the first byte written since the last positioning
  std::int64_t baseIndex = 0;  // the stream's read index then
  std::int64_t written = 0;    // bytes written since
  bool endOfData = false;      // all up to the stop or the file's end is written
  // The stream accepted a Trigger since the last Run or positioning.
  bool triggered = false;
  bool complete = false;       // EC_COMPLETE sent for this run to the stop
  FILTER_STATE state = State_Stopped;
  // Hundredths of a decibel; a value set before RenderFile waits here until the stream exists.
  long volume = 0;
  bool quit = false;
  bool threadDone = false;
  std::condition_variable doneChanged;

  // Dividing by the frame size first drops a partial frame, and multiplying before dividing by the
  // rate keeps fractions of a second. At 44,100 Hz and 4 bytes a frame, 88,200 bytes are 22,050
  // frames, or 5,000,000 units (half a second).
  LONGLONG BytesToHns(std::int64_t bytes) const {
    return bytes / frameBytes * 10000000 / rate;
  }
  // Rounds down to whole frames because the frame size is multiplied in last: 1,000 units at
  // 44,100 Hz are 4.41 frames, so 4 frames or 16 bytes. A negative span gives 0, so a stop that
  // lies before the base leaves nothing to write.
  std::int64_t HnsToBytes(LONGLONG hns) const {
    if (hns <= 0) return 0;
    return hns * rate / 10000000 * frameBytes;
  }

  // The position as played (mutex held).
  LONGLONG PlayedPosition() {
    if (!rendered) return 0;
    // At the end the graph stands at its stop position.
    if (complete) return stop;
    // Stop has already moved the base to where playback stood, so the stream need not be asked.
    if (state == State_Stopped) return base;
    const std::int64_t index = stream.GetReadIndex();
    // A negative index means that none could be had and counts as nothing played. The clamp keeps
    // the answer between the base and the end of what was written.
    const std::int64_t played = index < 0 ? 0 : std::clamp<std::int64_t>(index - baseIndex, 0, written);
    return base + BytesToHns(played);
  }

  // Drops what is queued and reads on from `position` (mutex held).
  bool Reposition(LONGLONG position) {
    stream.Flush();
    // Read after the flush, so that it is the zero point for the bytes written from here on.
    const std::int64_t index = stream.GetReadIndex();
    baseIndex = index < 0 ? 0 : index;
    const HRESULT hr = reader.Seek(position);
    // The bookkeeping is reset even when the seek failed; the caller learns of the failure from
    // the result.
    base = position;
    written = 0;
    endOfData = false;
    triggered = false;
    complete = false;
    return SUCCEEDED(hr);
  }

  // One turn of the feeder (mutex held).
  void Feed() {
    // A paused graph goes on from here too, so its queue is filled before Run lets the sound out.
    if (!rendered || state == State_Stopped) return;
    if (!endOfData) {
      std::size_t writable = stream.WritableSize();
      const std::int64_t stopBytes = HnsToBytes(stop - base);
      while (writable >= static_cast<std::size_t>(frameBytes)) {
        // The least of the room left, the bytes up to the stop and one chunk, cut to whole frames.
        // With 40,000 writable bytes, a distant stop and full reads, the passes write 16,384,
        // 16,384 and 7,232 bytes.
        std::int64_t want = std::min<std::int64_t>({static_cast<std::int64_t>(writable), stopBytes - written,
                                                    kAudioGraphChunkBytes});
        want -= want % frameBytes;
        // The loop condition ensured room for a frame, so less than one frame here means that the
        // stop is reached.
        if (want <= 0) {
          endOfData = true;
          break;
        }
        int bytes = 0;
        // A short read is written as it is and the loop goes on; an error or zero bytes ends the
        // data just as the end of the file does.
        if (reader.Read(chunk.data(), static_cast<int>(want), &bytes) != S_OK || bytes <= 0) {
          endOfData = true;
          break;
        }
        if (!stream.Write(chunk.data(), static_cast<std::size_t>(bytes))) break;
        written += bytes;
        writable -= static_cast<std::size_t>(bytes);
      }
    }
    // A paused graph may have written everything, but it must not complete until it runs.
    if (endOfData && state == State_Running) {
      // The last bytes may be fewer than the server waits for to start.
      if (!triggered) triggered = stream.Trigger();
      if (!complete) {
        const std::int64_t index = stream.GetReadIndex();
        // Written is not yet heard: with a base index of 1,000 and 176,400 bytes written, the run
        // completes once the read index reaches 177,400. The flag keeps later turns from sending
        // the event again.
        if (index >= 0 && index >= baseIndex + written) {
          complete = true;
          events.push_back({EC_COMPLETE, S_OK, 0});
          eventsChanged.notify_all();
        }
      }
    }
  }
};

// Takes its own share of the core, which keeps the mutex and all other state alive until the
// thread returns, even if the graph object is gone.
void RunAudioGraphFeeder(std::shared_ptr<AudioGraphCore> core) {
  std::unique_lock<std::mutex> lock(core->mutex);
  while (!core->quit) {
    core->Feed();
    // The wait gives up the mutex while it sleeps, which is when the graph's methods get their
    // turn.
    core->wake.wait_for(lock, std::chrono::milliseconds(kAudioGraphFeedPollMs), [&] { return core->quit; });
  }
  // Set under the mutex, so the destructor cannot miss it between testing the flag and going to
  // sleep.
  core->threadDone = true;
  core->doneChanged.notify_all();
  --g_audioGraphThreads;
}

// A marker without any audio work: AddFilter asks for its class id and from that picks the mp3
// demuxer.
class CMpegSplitterFilter final : public CLocalComObject<CMpegSplitterFilter, IBaseFilter> {
 public:
  HRESULT GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_MPEG1Splitter;
    return S_OK;
  }
};

class CAudioGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaPosition,
                          public IBasicAudio,
                          public IMediaEventEx {
 public:
  CAudioGraph() : m_core(std::make_shared<AudioGraphCore>()) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // Each of the six bases brings its own IUnknown, so one of them must be chosen; answering
    // through IGraphBuilder every time gives the object a single COM identity.
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder) {
      *object = static_cast<IGraphBuilder*>(this);
    } else if (riid == IID_IMediaControl) {
      *object = static_cast<IMediaControl*>(this);
    } else if (riid == IID_IMediaSeeking) {
      *object = static_cast<IMediaSeeking*>(this);
    } else if (riid == IID_IMediaPosition) {
      *object = static_cast<IMediaPosition*>(this);
    } else if (riid == IID_IBasicAudio) {
      *object = static_cast<IBasicAudio*>(this);
    } else if (riid == IID_IMediaEventEx) {
      *object = static_cast<IMediaEventEx*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    // The destructor waits for the feeder, so the last Release can block its caller.
    if (left == 0) delete this;
    return left;
  }

  // IGraphBuilder
  HRESULT AddFilter(IBaseFilter* filter, const WCHAR* /*name*/) override {
    if (filter == nullptr) return E_POINTER;
    CLSID clsid{};
    // Read by RenderFile when it opens the file, so the splitter has to be added before that call.
    if (SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_MPEG1Splitter) m_forceMp3 = true;
    m_filters.emplace_back(filter);
    return S_OK;
  }

  HRESULT RenderFile(const WCHAR* file, const WCHAR* /*playList*/) override {
    if (file == nullptr) return E_POINTER;
    AudioGraphCore& core = *m_core;
    std::lock_guard<std::mutex> lock(core.mutex);
    if (core.rendered) return VFW_E_WRONG_STATE;
    const std::string path = Utf16ToUtf8(file);
    std::error_code ec;
    // With the error code overload, a path that cannot be examined counts as not found instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return HRESULT_FROM_WIN32(2);  // file not found
    const HRESULT opened = core.reader.Open(path, m_forceMp3 ? "mp3" : nullptr);
    if (opened == E_INVALIDARG) return VFW_E_UNSUPPORTED_STREAM;
    if (FAILED(opened)) return VFW_E_CANNOT_RENDER;
    const WAVEFORMATEX& format = core.reader.Format();
    core.frameBytes = std::max<int>(1, format.nBlockAlign);
    core.rate = static_cast<int>(std::max<std::uint32_t>(1, format.nSamplesPerSec));
    // Multiplies by the frame size last to get whole frames: at 44,100 Hz and 4 bytes a frame,
    // 1,000 ms are 176,400 bytes and 40 ms are 7,056.
    const auto msBytes = [&](int ms) {
      return static_cast<std::size_t>(static_cast<std::int64_t>(core.rate) * ms / 1000 * core.frameBytes);
    };
    if (!core.stream.Open(core.rate, format.nChannels, 16, msBytes(kAudioGraphQueueMs), msBytes(kAudioGraphRequestMs),
                          nullptr)) {
      // `rendered` is still false, so the caller may try RenderFile again and should find the
      // reader closed.
      core.reader.Close();
      return VFW_E_NO_AUDIO_HARDWARE;
    }
    if (core.volume != 0) core.stream.SetVolumeDb(core.volume / 100.0);
    core.chunk.resize(kAudioGraphChunkBytes);
    core.duration = core.reader.DurationHns();
    core.stop = core.duration;
    core.canSeek = core.reader.CanSeek();
    const std::int64_t index = core.stream.GetReadIndex();
    core.baseIndex = index < 0 ? 0 : index;
    core.rendered = true;
    ++g_audioGraphThreads;
    // The new thread blocks on the mutex held here, so its first Feed sees the finished setup.
    m_thread = std::thread(RunAudioGraphFeeder, m_core);
    return S_OK;
  }

  // IMediaControl
  HRESULT Run() override {
    AudioGraphCore& core = *m_core;
    std::lock_guard<std::mutex> lock(core.mutex);
    if (core.state == State_Running) return S_OK;
    core.state = State_Running;
    // Lets Feed ask for a start again when a graph resumes with all its data already written.
    core.triggered = false;
    if (core.rendered) core.stream.Cork(false);
    return S_OK;
  }
  HRESULT Pause() override {
    AudioGraphCore& core = *m_core;
    std::lock_guard<std::mutex> lock(core.mutex);
    // From the stopped state the stream is left alone; the new state by itself lets the feeder
    // start cueing.
    if (core.rendered && core.state == State_Running) core.stream.Cork(true);
    core.state = State_Paused;
    return S_OK;
  }
  HRESULT Stop() override {
    AudioGraphCore& core = *m_core;
    std::lock_guard<std::mutex> lock(core.mutex);
    if (core.state == State_Stopped) return S_OK;
    // Must come before the state changes, because PlayedPosition answers a stopped graph with the
    // old base.
    const LONGLONG position = core.PlayedPosition();
    core.state = State_Stopped;
    if (core.rendered) {
      core.stream.Cork(true);
      // The stop may have been moved back behind the position played: at 5 s with a stop now at 3
      // s, the graph rests at 3 s.
      core.Reposition(std::min(position, core.stop));
    }
    return S_OK;
  }
  HRESULT GetState(LONG /*timeoutMs*/, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    *state = m_core->state;
    return S_OK;
  }

  // IMediaSeeking
  HRESULT GetCapabilities(DWORD* capabilities) override {
    if (capabilities == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    *capabilities = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    if (m_core->canSeek) {
      *capabilities |= AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
    }
    return S_OK;
  }
  HRESULT GetDuration(LONGLONG* duration) override {
    if (duration == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->rendered) return E_UNEXPECTED;
    *duration = m_core->duration;
    return S_OK;
  }
  HRESULT GetCurrentPosition(LONGLONG* current) override {
    if (current == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->rendered) return E_UNEXPECTED;
    *current = m_core->PlayedPosition();
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* stop) override {
    if (stop == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    if (!m_core->rendered) return E_UNEXPECTED;
    *stop = m_core->stop;
    return S_OK;
  }
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    AudioGraphCore& core = *m_core;
    std::lock_guard<std::mutex> lock(core.mutex);
    if (!core.rendered) return E_UNEXPECTED;
    const bool setCurrent = current != nullptr && (currentFlags & AM_SEEKING_AbsolutePositioning) != 0;
    const bool setStop = stop != nullptr && (stopFlags & AM_SEEKING_AbsolutePositioning) != 0;
    // Without seeking, only the position of the last positioning is accepted. Testing this first
    // leaves the stop unchanged when the call is refused.
    if (setCurrent && !core.canSeek && *current != core.base) return E_FAIL;
    if (setStop) {
      core.stop = std::clamp<LONGLONG>(*stop, 0, core.duration);
      // A stop moved beyond what was written reopens a finished run. With base 0 and 352,800 bytes
      // written (2 s at 44,100 Hz stereo), a stop at 4 s needs 705,600, so feeding resumes.
      if (core.written < core.HnsToBytes(core.stop - core.base)) {
        core.endOfData = false;
        core.complete = false;
      }
    }
    if (setCurrent && !core.Reposition(std::clamp<LONGLONG>(*current, 0, core.duration))) return E_FAIL;
    return S_OK;
  }

  // IMediaPosition
  HRESULT get_Duration(REFTIME* seconds) override {
    if (seconds == nullptr) return E_POINTER;
    LONGLONG duration = 0;
    // On failure the position stays 0, so the caller gets 0 seconds along with the error.
    const HRESULT hr = GetDuration(&duration);
    *seconds = static_cast<double>(duration) / 1e7;
    return hr;
  }
  HRESULT put_CurrentPosition(REFTIME seconds) override {
    // Seconds to 100-ns units, with the fraction cut off: 1.5 s becomes 15,000,000.
    LONGLONG position = static_cast<LONGLONG>(seconds * 1e7);
    return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  HRESULT get_CurrentPosition(REFTIME* seconds) override {
    if (seconds == nullptr) return E_POINTER;
    LONGLONG position = 0;
    const HRESULT hr = GetCurrentPosition(&position);
    *seconds = static_cast<double>(position) / 1e7;
    return hr;
  }

  // IBasicAudio
  HRESULT put_Volume(long volume) override {
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    // Stored before rendering as well, for RenderFile to apply; -600 reaches the stream as -6.0
    // dB.
    m_core->volume = volume;
    if (m_core->rendered && !m_core->stream.SetVolumeDb(volume / 100.0)) return E_FAIL;
    return S_OK;
  }
  HRESULT get_Volume(long* volume) override {
    if (volume == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_core->mutex);
    *volume = m_core->volume;
    return S_OK;
  }

  // IMediaEventEx
  HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) override {
    if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
    if (timeoutMs < 0) return E_INVALIDARG;
    AudioGraphCore& core = *m_core;
    std::unique_lock<std::mutex> lock(core.mutex);
    // Releases the mutex while waiting, so the feeder can queue an event; the test on the queue
    // guards against spurious wakeups.
    core.eventsChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !core.events.empty(); });
    if (core.events.empty()) return E_ABORT;
    const AudioGraphEvent event = core.events.front();
    core.events.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
  }
  // The one event queued here carries S_OK and 0, which own nothing.
  HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

 private:
  ~CAudioGraph() {
    // No thread was started unless RenderFile succeeded.
    if (!m_thread.joinable()) return;
    std::unique_lock<std::mutex> lock(m_core->mutex);
    m_core->quit = true;
    m_core->wake.notify_all();
    const bool ended = m_core->doneChanged.wait_for(lock, std::chrono::milliseconds(kAudioGraphJoinMs),
                                                    [&] { return m_core->threadDone; });
    lock.unlock();
    // A std::thread that is still joinable when destroyed ends the program, so it is either joined
    // or detached here. A detached feeder goes on using its own share of the core.
    if (ended) {
      m_thread.join();
    } else {
      std::fprintf(stderr, "audio graph: the feeder thread did not end within %d ms; left to end\n",
                   kAudioGraphJoinMs);
      m_thread.detach();
    }
  }

  // Starts at zero; HandOutAudioGraphObject takes the first reference.
  std::atomic<ULONG> m_refs{0};
  std::shared_ptr<AudioGraphCore> m_core;
  std::vector<CComPtr<IBaseFilter>> m_filters;
  bool m_forceMp3 = false;
  std::thread m_thread;
};

// Holds a reference of its own across QueryInterface. On success the count goes 1, 2, 1 and the
// caller owns the last one; on an unknown interface the final Release deletes the new object.
template <class Object>
HRESULT HandOutAudioGraphObject(Object* object, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  object->AddRef();
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

}  // namespace

HRESULT CreateAudioGraphInstance(REFIID riid, void** out) {
  // Owned by its reference count from here on.
  return HandOutAudioGraphObject(new CAudioGraph(), riid, out);
}

HRESULT CreateMpegSplitterInstance(REFIID riid, void** out) {
  return HandOutAudioGraphObject(new CMpegSplitterFilter(), riid, out);
}

int LiveAudioGraphThreads() { return g_audioGraphThreads.load(); }
