#include "playback/players/wm_audio_player.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "components/audio/auto_reset_event.h"
#include "components/media/wave_out.h"
#include "components/media/wm_reader.h"
#include "library/items/media_item.h"
#include "platform/com/local_object.h"
#include "platform/win/text.h"

namespace {

// A wave block: its header and the sample's bytes.
struct WMWaveBlock {
  WAVEHDR header;
  std::vector<BYTE> data;
};

std::uint64_t WMAttributeNumber(const std::optional<std::vector<BYTE>>& value) {
  if (!value) return 0;
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < value->size() && i < 8; ++i) number |= static_cast<std::uint64_t>((*value)[i]) << (8 * i);
  return number;
}

constexpr HRESULT kWMPlayerTimedOut = HRESULT_FROM_WIN32(1460);  // ERROR_TIMEOUT

}  // namespace

struct CWMAudioPlayer::Core {
  std::shared_ptr<IPlayerWindow> window;
  LONGLONG start = 0;
  std::atomic<LONGLONG> length{0};
  std::atomic<unsigned> playPosition{0};
  std::atomic<unsigned> resumePosition{0};
  std::atomic<int> reportedState{2};
  std::atomic<int> playState{0};
  std::atomic<int> seekable{0};
  std::atomic<int> broadcast{0};
  std::atomic<int> endOfFile{0};
  std::atomic<int> pendingBuffers{0};
  std::atomic<int> audioOutput{-1};
  std::atomic<HRESULT> readerStatus{S_OK};
  std::atomic<HWAVEOUT> waveOut{nullptr};
  CAutoResetEvent event;
  WAVEFORMATEX waveFormat{};
  std::u16string pathCopy;

  std::mutex readerMutex;  // the reader, for a stop from a callback
  CComPtr<IWMReader> reader;
  CComPtr<IWMHeaderInfo> headerInfo;
  CComPtr<IWMReaderCallback> callback;

  // The samples' side of a start, pause, seek or stop: a sample is taken
  // only when it carries the latest start's number (a sample of a stream
  // that a start or stop replaced is dropped, its blocks having been reset),
  // and while paused it is written (to play on resume) without moving the
  // positions, which belong to the pause and the seeks made during it.
  std::mutex streamMutex;
  std::uintptr_t streamNumber = 0;

  std::mutex blocksMutex;
  std::map<WAVEHDR*, std::unique_ptr<WMWaveBlock>> blocks;  // the owner of every block written

  // The wave message thread's queue.
  std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<std::pair<UINT, WAVEHDR*>> queue;
  bool waveThreadDone = true;
  std::thread waveThread;

  void Notify(unsigned position) {
    if (window) window->Notify(position, kWMPlayerNotifyStep);
  }

  // Stop with rewind from a callback or the wave thread: nothing is
  // awaited there (the reader answers on its own thread).
  void StopFromCallback() {
    SetPlayState(7, true);
    playPosition = 0;
    resumePosition = 0;
    Notify(0);
    std::lock_guard<std::mutex> lock(readerMutex);
    if (reader) {
      playState = 8;
      if (FAILED(reader->Stop())) return;
      if (HWAVEOUT device = waveOut.load()) waveOutReset(device);
    }
    reportedState = 2;
  }

  // Makes the current stream's samples stale; returns the next start's number.
  std::uintptr_t EndStream() {
    std::lock_guard<std::mutex> lock(streamMutex);
    return ++streamNumber;
  }

  // Sets the play state as a sample sees it (before or after, never
  // between); with `endStream` the current stream's samples are stale
  // from then on.
  void SetPlayState(int state, bool endStream) {
    std::lock_guard<std::mutex> lock(streamMutex);
    if (endStream) ++streamNumber;
    playState = state;
  }

  std::unique_ptr<WMWaveBlock> TakeBlock(WAVEHDR* header) {
    std::lock_guard<std::mutex> lock(blocksMutex);
    auto it = blocks.find(header);
    if (it == blocks.end()) return nullptr;
    std::unique_ptr<WMWaveBlock> block = std::move(it->second);
    blocks.erase(it);
    return block;
  }

  void OnStatus(WMT_STATUS status, HRESULT hr) {
    switch (status) {
      case WMT_ERROR:
      case WMT_EOF:
      case WMT_MISSING_CODEC:
        endOfFile = 1;
        if (pendingBuffers == 0) playState = 1;
        break;
      case WMT_OPENED:
      case WMT_CLOSED:
        readerStatus = hr;
        event.Set();
        break;
      case WMT_BUFFERING_START:
        playState = 9;
        break;
      case WMT_BUFFERING_STOP:
        playState = 3;
        break;
      case WMT_STARTED:
        endOfFile = 0;
        playState = 3;
        break;
      case WMT_STOPPED:
        readerStatus = hr;
        event.Set();
        playState = 1;
        break;
    }
  }

  void OnSample(DWORD output, QWORD time, const BYTE* data, DWORD bytes, std::uintptr_t number) {
    if (static_cast<int>(output) != audioOutput) return;
    if (!WriteSample(time, data, bytes, number)) StopFromCallback();
  }

  // False when the block cannot be prepared (the caller stops).
  bool WriteSample(QWORD time, const BYTE* data, DWORD bytes, std::uintptr_t number) {
    std::lock_guard<std::mutex> stream(streamMutex);
    if (number != streamNumber) return true;
    HWAVEOUT device = waveOut.load();
    auto block = std::make_unique<WMWaveBlock>();
    block->data.assign(data, data + bytes);
    block->header.lpData = block->data.data();
    block->header.dwBufferLength = bytes;
    block->header.dwUser = static_cast<DWORD_PTR>(time);
    WAVEHDR* header = &block->header;
    if (waveOutPrepareHeader(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
    {
      std::lock_guard<std::mutex> lock(blocksMutex);
      blocks[header] = std::move(block);
    }
    ++pendingBuffers;
    if (waveOutWrite(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      --pendingBuffers;
      TakeBlock(header);
      return true;
    }
    if (playState == 2) return true;
    const LONGLONG at = static_cast<LONGLONG>(time) - start;
    const auto position = static_cast<unsigned>(std::max<LONGLONG>(0, at) / 10000);
    playPosition = position;
    resumePosition = position;
    Notify(position);
    return true;
  }

  static void WaveCallback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR parameter, DWORD_PTR) {
    auto* core = reinterpret_cast<Core*>(instance);
    std::lock_guard<std::mutex> lock(core->queueMutex);
    core->queue.emplace_back(message, reinterpret_cast<WAVEHDR*>(parameter));
    core->queueChanged.notify_all();
  }

  void RunWaveThread() {
    while (true) {
      std::pair<UINT, WAVEHDR*> message{0, nullptr};
      {
        std::unique_lock<std::mutex> lock(queueMutex);
        queueChanged.wait(lock, [&] { return !queue.empty(); });
        message = queue.front();
        queue.pop_front();
      }
      if (message.first == WOM_CLOSE) break;
      if (message.first != WOM_DONE || message.second == nullptr) continue;
      const MMRESULT result = waveOutUnprepareHeader(waveOut.load(), message.second, sizeof(WAVEHDR));
      TakeBlock(message.second);
      if (result == MMSYSERR_NOERROR) {
        --pendingBuffers;
      } else if (result == 8) {
        event.Set();
      } else {
        StopFromCallback();
      }
      if (endOfFile && pendingBuffers == 0) playState = 1;
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    waveThreadDone = true;
    queueChanged.notify_all();
  }
};

namespace {

// The reader's callback: forwards to the player's shared part while it
// lives (the reader may hold the callback a little longer than the player).
class CWMPlayerCallback final : public CLocalComObject<CWMPlayerCallback, IWMReaderCallback> {
 public:
  explicit CWMPlayerCallback(std::weak_ptr<CWMAudioPlayer::Core> core) : m_core(std::move(core)) {}
  HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, const BYTE*, void*) override {
    if (auto core = m_core.lock()) core->OnStatus(status, hr);
    return S_OK;
  }
  HRESULT OnSample(DWORD output, QWORD time, QWORD, DWORD, const BYTE* data, DWORD bytes, void* context) override {
    if (auto core = m_core.lock()) core->OnSample(output, time, data, bytes, reinterpret_cast<std::uintptr_t>(context));
    return S_OK;
  }

 private:
  std::weak_ptr<CWMAudioPlayer::Core> m_core;
};

}  // namespace

CWMAudioPlayer::CWMAudioPlayer(CMediaItem* item, PlayerServices services, int unused)
    : CDShowAudioPlayer(item, services, unused), m_core(std::make_shared<Core>()) {
  m_core->window = services.window;
  if (item != nullptr) {
    m_core->start = static_cast<LONGLONG>(item->m_info.m_start) * 10000;
    m_core->length = static_cast<LONGLONG>(item->m_info.m_length) * 10000;
  }
  m_core->callback = new CWMPlayerCallback(m_core);  // CComPtr takes the first reference
}

CWMAudioPlayer::~CWMAudioPlayer() {
  CloseReader();
  {
    std::lock_guard<std::mutex> lock(m_core->readerMutex);
    m_core->headerInfo.Release();
    m_core->reader.Release();
  }
  EndWaveThread();
  m_core->callback.Release();
}

int CWMAudioPlayer::GetPlayState() const { return m_core->playState; }
unsigned CWMAudioPlayer::GetResumePosition() const { return m_core->resumePosition; }
int CWMAudioPlayer::IsSeekable() const { return m_core->seekable; }
int CWMAudioPlayer::IsBroadcast() const { return m_core->broadcast; }
int CWMAudioPlayer::GetPendingBuffers() const { return m_core->pendingBuffers; }
unsigned CWMAudioPlayer::GetPosition() { return m_core->playPosition; }
int CWMAudioPlayer::GetState() { return m_core->reportedState; }
int CWMAudioPlayer::GetLength() { return static_cast<int>(m_core->length / 10000); }

int CWMAudioPlayer::SetOutputSize(int /*width*/, int /*height*/, BOOL /*render*/) {
  if (!m_core->event.IsValid()) return 0;
  CComPtr<IWMReader> reader;
  if (FAILED(WMCreateReader(nullptr, 1, &reader))) return 0;
  std::lock_guard<std::mutex> lock(m_core->readerMutex);
  m_core->reader = reader;
  return 1;
}

bool CWMAudioPlayer::AwaitReader(const char* what) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_waitMs);
  while (!m_core->event.Wait(10)) {
    if (m_pump) m_pump();
    if (std::chrono::steady_clock::now() >= end) {
      std::fprintf(stderr, "media player: the reader did not %s within %d ms\n", what, m_waitMs);
      return false;
    }
  }
  return true;
}

void CWMAudioPlayer::EndWaveThread() {
  Core& c = *m_core;
  if (!c.waveThread.joinable()) return;
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(c.queueMutex);
    ended = c.queueChanged.wait_for(lock, std::chrono::milliseconds(m_waitMs), [&] { return c.waveThreadDone; });
  }
  if (ended) {
    c.waveThread.join();
  } else {
    std::fprintf(stderr, "media player: the wave message thread did not end within %d ms; left to end\n", m_waitMs);
    c.waveThread.detach();
  }
}

HRESULT CWMAudioPlayer::CloseReader() {
  Core& c = *m_core;
  CComPtr<IWMReader> reader;
  {
    std::lock_guard<std::mutex> lock(c.readerMutex);
    reader = c.reader;
  }
  if (reader) {
    c.event.Reset();
    if (SUCCEEDED(reader->Close())) AwaitReader("close");
  }
  HRESULT hr = S_OK;
  if (HWAVEOUT device = c.waveOut.load()) {
    if (waveOutReset(device) != MMSYSERR_NOERROR || waveOutClose(device) != MMSYSERR_NOERROR) {
      hr = E_FAIL;
    } else {
      c.waveOut = nullptr;
      EndWaveThread();
    }
  }
  return hr;
}

HRESULT CWMAudioPlayer::OpenFile() {
  Core& c = *m_core;
  if (m_path.empty()) return E_INVALIDARG;
  CComPtr<IWMReader> reader;
  {
    std::lock_guard<std::mutex> lock(c.readerMutex);
    reader = c.reader;
  }
  if (!reader) return E_UNEXPECTED;
  CloseReader();
  c.event.Reset();
  c.pathCopy = Utf8ToUtf16(m_path);
  HRESULT hr = reader->Open(c.pathCopy.c_str(), c.callback.Get(), nullptr);
  if (SUCCEEDED(hr)) {
    if (AwaitReader("open")) {
      hr = c.readerStatus;
    } else {
      // A reader that does not answer is closed without waiting again.
      reader->Close();
      return kWMPlayerTimedOut;
    }
  }
  if (SUCCEEDED(hr)) {
    CComPtr<IWMHeaderInfo> info;
    hr = reader.QueryInterface(info);
    if (SUCCEEDED(hr)) {
      // The descriptive attributes are read and dropped; the first read that
      // fails ends the reading of attributes.
      std::optional<std::vector<BYTE>> value;
      HRESULT read = S_OK;
      for (const WCHAR* name : {u"Title", u"Author", u"Copyright"}) {
        if (SUCCEEDED(read)) read = ReadWMAttribute(info.Get(), name, &value);
      }
      if (SUCCEEDED(read)) read = ReadWMAttribute(info.Get(), u"Duration", &value);
      if (SUCCEEDED(read)) {
        c.length = static_cast<LONGLONG>(WMAttributeNumber(value));
        c.Notify(0);
        read = ReadWMAttribute(info.Get(), u"Seekable", &value);
      }
      if (SUCCEEDED(read)) {
        c.seekable = WMAttributeNumber(value) != 0 ? 1 : 0;
        read = ReadWMAttribute(info.Get(), u"Broadcast", &value);
      }
      if (SUCCEEDED(read)) c.broadcast = WMAttributeNumber(value) != 0 ? 1 : 0;
      std::lock_guard<std::mutex> lock(c.readerMutex);
      c.headerInfo = info;
    }
  }
  if (SUCCEEDED(hr)) {
    DWORD outputs = 0;
    hr = reader->GetOutputCount(&outputs);
    c.audioOutput = -1;
    for (DWORD i = 0; SUCCEEDED(hr) && i < outputs; ++i) {
      GUID major{};
      WAVEFORMATEX format{};
      if (SUCCEEDED(reader->GetOutputFormat(i, &major, &format)) && major == WMMEDIATYPE_Audio) {
        c.audioOutput = static_cast<int>(i);
        c.waveFormat = format;
        break;
      }
    }
    if (SUCCEEDED(hr) && c.audioOutput < 0) hr = E_UNEXPECTED;
  }
  if (FAILED(hr)) CloseReader();
  return hr;
}

HRESULT CWMAudioPlayer::StartAt(QWORD time) {
  Core& c = *m_core;
  // Never in the last second of the file, never before its start.
  const LONGLONG limit = std::max<LONGLONG>(0, c.length - 10000000);
  if (static_cast<LONGLONG>(time) >= limit) time = static_cast<QWORD>(limit);
  CComPtr<IWMReader> reader;
  {
    std::lock_guard<std::mutex> lock(c.readerMutex);
    reader = c.reader;
  }
  if (!reader) return E_UNEXPECTED;
  // From here the old stream's samples still on their way are dropped.
  const std::uintptr_t number = c.EndStream();
  if (HWAVEOUT device = c.waveOut.load()) {
    if (waveOutReset(device) != MMSYSERR_NOERROR) return E_FAIL;
  } else {
    EndWaveThread();
    HWAVEOUT opened = nullptr;
    if (waveOutOpen(&opened, WAVE_MAPPER, &c.waveFormat, reinterpret_cast<DWORD_PTR>(&Core::WaveCallback),
                    reinterpret_cast<DWORD_PTR>(&c), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      return E_FAIL;
    }
    c.waveOut = opened;
    {
      std::lock_guard<std::mutex> lock(c.queueMutex);
      c.waveThreadDone = false;
    }
    c.waveThread = std::thread([core = m_core] { core->RunWaveThread(); });
  }
  return reader->Start(time, 0, 1.0f, reinterpret_cast<void*>(number));
}

int CWMAudioPlayer::Play() {
  Core& c = *m_core;
  HRESULT hr = S_OK;
  switch (c.playState.load()) {
    case 0:
      c.playState = 4;
      hr = OpenFile();
      if (FAILED(hr)) {
        // A later Play tries the file again.
        c.playState = 0;
        return 0;
      }
      hr = StartAt(0);
      c.reportedState = 0;
      break;
    case 1:
      if (c.resumePosition == c.playPosition) {
        c.SetPlayState(4, true);
        hr = StartAt(0);
      } else {
        c.SetPlayState(3, true);
        hr = StartAt(static_cast<QWORD>(c.resumePosition.load()) * 10000);
      }
      c.reportedState = 0;
      break;
    case 2:
      if (c.resumePosition == c.playPosition) {
        if (HWAVEOUT device = c.waveOut.load()) waveOutRestart(device);
        CComPtr<IWMReader> reader;
        {
          std::lock_guard<std::mutex> lock(c.readerMutex);
          reader = c.reader;
        }
        // The samples from here on move the positions again.
        c.SetPlayState(3, false);
        hr = reader ? reader->Resume() : E_UNEXPECTED;
      } else {
        // The paused stream's samples still on their way are dropped, so
        // no position from before the seek is reported after it.
        c.SetPlayState(3, true);
        hr = StartAt(static_cast<QWORD>(c.resumePosition.load()) * 10000);
      }
      c.reportedState = 0;
      break;
    default:
      break;
  }
  return SUCCEEDED(hr) ? 1 : 0;
}

void CWMAudioPlayer::Stop(BOOL /*rewind*/) {
  Core& c = *m_core;
  c.SetPlayState(7, true);
  c.playPosition = 0;
  c.resumePosition = 0;
  c.Notify(0);
  CComPtr<IWMReader> reader;
  {
    std::lock_guard<std::mutex> lock(c.readerMutex);
    reader = c.reader;
  }
  if (!reader) return;
  c.playState = 8;
  c.event.Reset();
  if (FAILED(reader->Stop())) return;
  HWAVEOUT device = c.waveOut.load();
  if (device != nullptr && waveOutReset(device) == MMSYSERR_NOERROR) AwaitReader("stop");
  c.reportedState = 2;
}

void CWMAudioPlayer::Pause() {
  Core& c = *m_core;
  CComPtr<IWMReader> reader;
  {
    std::lock_guard<std::mutex> lock(c.readerMutex);
    reader = c.reader;
  }
  if (!reader) return;
  if (waveOutPause(c.waveOut.load()) != MMSYSERR_NOERROR) return;
  // Before the reader's pause: a sample already on its way no longer
  // moves the positions.
  c.SetPlayState(2, false);
  reader->Pause();
  c.reportedState = 1;
}

int CWMAudioPlayer::Seek(int timeMs, BOOL /*render*/) {
  Core& c = *m_core;
  {
    // Under the samples' lock, so no sample moves the resume position
    // between the state's check and the seek's notice.
    std::lock_guard<std::mutex> lock(c.streamMutex);
    const int state = c.playState;
    if (state == 2 || state == 1) {
      const LONGLONG resume = static_cast<LONGLONG>(timeMs) - c.start / 10000;
      c.resumePosition = static_cast<unsigned>(std::max<LONGLONG>(0, resume));
      c.Notify(c.resumePosition);
      return 1;
    }
  }
  if (c.seekable) {
    StartAt(static_cast<QWORD>(std::max(0, timeMs)) * 10000);
  }
  return 1;
}

void CWMAudioPlayer::GoToEnd() { StartAt(static_cast<QWORD>(std::max<LONGLONG>(0, m_core->length))); }
