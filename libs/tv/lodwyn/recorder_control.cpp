/*
 * Takes a recording from set-up to closed file. InitParameters makes new rings and sources,
 * SetDiscFormat fills the parameters from the bitmap that call left, SetTarget names the file, and
 * Start builds a graph from these and runs it. The Put calls then fill the rings, which the source
 * threads empty into the graph. InitParameters clears the target and the settings, so it has to
 * come first. Teardown is the single place where a graph is taken apart.
 */
#include "libs/tv/lodwyn/recorder_control.h"

#include <algorithm>
#include <climits>

#include "libs/tv/lodwyn/recorder_graph.h"
#include "platform/com/activation.h"
#include "platform/graph/filter_graph.h"
#include "platform/win/clock.h"

namespace {

// Asks the graph for its state until it says stopped, for at most
// `timeoutMs`: a graph whose state never settles fails the stop instead of
// holding the caller for ever.
bool WaitUntilStopped(IMediaControl* control, DWORD timeoutMs) {
  const DWORD started = GetTickCount();
  for (;;) {
    OAFilterState state = State_Running;
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps round to zero.
    // The limit is tested before the remainder is taken, so the remainder cannot go below zero:
    // with 250 ms allowed and 230 gone, the next GetState waits 20 ms, otherwise at most 100.
    const DWORD elapsed = GetTickCount() - started;
    if (elapsed >= timeoutMs) return false;
    const HRESULT hr = control->GetState(static_cast<LONG>(std::min<DWORD>(timeoutMs - elapsed, 100)), &state);
    if (FAILED(hr)) return false;
    if (state == State_Stopped) return true;
  }
}

}  // namespace

CRecorderControl::CRecorderControl() : m_streams(std::make_shared<RecorderStreams>()) { m_params.Reset(); }

CRecorderControl::~CRecorderControl() {
  Teardown();
  m_videoSource.Release();
  m_audioSource.Release();
}

HRESULT CRecorderControl::QueryInterface(REFIID riid, void** out) {
  if (riid == IID_IryxLodwyn) {
    if (!out) return E_POINTER;
    *out = static_cast<IryxLodwyn*>(static_cast<IryxLodwyn2*>(this));
    AddRef();
    return S_OK;
  }
  if (riid == IID_IMarshal) {
    if (!out) return E_POINTER;
    *out = static_cast<IRecorderMarshal*>(this);
    AddRef();
    return S_OK;
  }
  if (riid != IID_IUnknown && riid != IID_IryxLodwyn2) {
    if (out) *out = nullptr;
    return out ? E_NOINTERFACE : E_POINTER;
  }
  return CComObjectBase::QueryInterface(riid, out);
}

void CRecorderControl::SetPutTimeoutMs(DWORD ms) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  m_putTimeoutMs = ms;
  m_streams->video.SetTimeoutMs(ms);
  m_streams->audio.SetTimeoutMs(ms);
}

// The record also returns to zeroed formats and frame duration 0, and the new rings need the
// remembered timeout set again.
void CRecorderControl::ResetStreams() {
  // Fresh rings: a source thread left from an earlier graph keeps its own.
  m_streams = std::make_shared<RecorderStreams>();
  m_streams->video.SetTimeoutMs(m_putTimeoutMs);
  m_streams->audio.SetTimeoutMs(m_putTimeoutMs);
}

// Does nothing without a graph, so it can be called before every Start, InitParameters and
// release. Start and InitParameters already hold the mutex here, which is why it is recursive.
void CRecorderControl::Teardown() {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  if (!m_graph) return;
  if (m_control) {
    // Both flags are set only when Stop ended the streams but returned without waiting. After a
    // sync Stop m_running is 0, and without a Stop m_stopping is false, so neither case waits here
    // for completion.
    if (m_stopping && m_running) {
      // A Stop without sync mode: let the file be finished first.
      CComPtr<IMediaEvent> events;
      LONG code = 0;
      if (SUCCEEDED(m_graph.QueryInterface(&events.p))) events->WaitForCompletion(static_cast<LONG>(m_finishTimeoutMs), &code);
    }
    m_control->Stop();
    if (m_sync) WaitUntilStopped(m_control, m_finishTimeoutMs);
  }
  m_running = 0;
  CComPtr<IEnumFilters> list;
  // The filters are gathered first because removing one changes the graph and puts its enumerator
  // out of step. Each entry holds its own reference, so the one Next gave is released at once.
  std::vector<CComPtr<IBaseFilter>> filters;
  if (SUCCEEDED(m_graph->EnumFilters(&list.p))) {
    IBaseFilter* filter = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &filter, &fetched) == S_OK && fetched == 1) {
      filters.emplace_back(filter);
      filter->Release();
    }
  }
  for (auto& filter : filters) {
    for (int i = 0; i < filter->GetPinCount(); ++i) {
      CComPtr<IPin> pin, peer;
      if (FAILED(filter->GetPin(i, &pin.p))) continue;
      if (SUCCEEDED(pin->ConnectedTo(&peer.p)) && peer) {
        // Disconnect breaks only the end it is given, so it is called for both pins.
        m_graph->Disconnect(peer);
        m_graph->Disconnect(pin);
      }
    }
    m_graph->RemoveFilter(filter);
  }
  m_control.Release();
  m_graph.Release();
}

HRESULT CRecorderControl::InitParameters(int Strmkind, int nWidth, int nHeight, int colorbits, int audiosamples,
                                         int audiobits, int nchannels) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  // All of the old set-up is dropped before the arguments are checked, so a refused call does not
  // leave the former recording in place. Strmkind 1 means video alone, 2 audio alone, and any
  // other value both.
  Teardown();
  m_videoSource.Release();
  m_audioSource.Release();
  ResetStreams();
  m_params.ClearSettings();
  m_target.clear();
  m_stopping = false;
  const bool wantVideo = Strmkind != 2;
  const bool wantAudio = Strmkind != 1;
  if (wantVideo) {
    if (nWidth <= 0 || nHeight <= 0 || colorbits <= 0 || colorbits > 32) return E_INVALIDARG;
    // Width times height fits a long long; a frame of more pixels than the
    // largest image at one bit per pixel is refused before the bits
    // multiply it.
    const long long pixels = static_cast<long long>(nWidth) * nHeight;
    if (pixels > static_cast<long long>(INT_MAX) * 8) return E_INVALIDARG;
    const long long imageSize = pixels * colorbits / 8;
    // The ring holds its frames at once, filled when it is made: a frame
    // that would make it larger than kMaxVideoRingBytes is refused rather
    // than exhausting the memory.
    if (imageSize > INT_MAX || imageSize > kMaxVideoRingBytes / CVideoRing::kSlots) return E_INVALIDARG;
    BITMAPINFOHEADER& bitmap = m_streams->bitmap;
    bitmap.biSize = 40;
    bitmap.biWidth = nWidth;
    // A negative height marks an uncompressed image whose rows run from the top down.
    bitmap.biHeight = -nHeight;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = static_cast<WORD>(colorbits);
    bitmap.biSizeImage = static_cast<DWORD>(imageSize);
    HRESULT hr = m_streams->video.Allocate(static_cast<std::size_t>(imageSize));
    if (FAILED(hr)) return hr;
    try {
      m_videoSource = new CVideoPushSource(m_streams);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  if (wantAudio) {
    if (nchannels <= 0 || nchannels > 8 || audiobits <= 0 || audiobits > 32 || audiosamples <= 0 ||
        audiosamples > 384000) {
      return E_INVALIDARG;
    }
    WAVEFORMATEX& wave = m_streams->wave;
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = static_cast<WORD>(nchannels);
    wave.nSamplesPerSec = static_cast<DWORD>(audiosamples);
    wave.wBitsPerSample = static_cast<WORD>(audiobits);
    // Rounds the bits of one sample frame up to whole bytes: two channels of 16 bits give 31 / 8 +
    // 1 = 4, one of 12 bits gives 11 / 8 + 1 = 2. At the limits above, 384,000 x 32 bytes still
    // fits the DWORD on the next line.
    wave.nBlockAlign = static_cast<WORD>((nchannels * audiobits - 1) / 8 + 1);
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;
    wave.cbSize = 18;
    HRESULT hr = m_streams->audio.Allocate(wave.nAvgBytesPerSec, wave.nBlockAlign);
    if (FAILED(hr)) return hr;
    try {
      m_audioSource = new CAudioPushSource(m_streams);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT CRecorderControl::SetSyncMode(LONG bSync) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  m_sync = bSync != 0;
  return S_OK;
}

HRESULT CRecorderControl::SetDiscFormat(int nDiscFormat, int nTVsystem, int nKBps) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  m_discFormat = nDiscFormat;
  LONG height = m_streams->bitmap.biHeight;
  const REFERENCE_TIME frame =
      ApplyDiscFormat(m_params, nDiscFormat, nTVsystem, nKBps, m_streams->bitmap.biWidth, &height);
  if (m_params.streamKind == kLodwynStreamMpeg4) m_streams->bitmap.biHeight = height;
  m_streams->frameDuration = frame;
  return S_OK;
}

HRESULT CRecorderControl::SetTarget(const WCHAR* lpwzTarget) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  m_target = lpwzTarget ? std::u16string(lpwzTarget) : std::u16string();
  return S_OK;
}

HRESULT CRecorderControl::Start() {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  Teardown();
  if (!m_videoSource && !m_audioSource) return E_UNEXPECTED;
  if (m_target.empty() || !m_params.settingsSet) return E_INVALIDARG;
  HRESULT hr = RegisterFilterGraphClass();
  if (FAILED(hr)) return hr;
  hr = CobindCoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&m_graph.p));
  if (FAILED(hr)) return hr;
  CComPtr<IPin> audioPin, videoPin;
  if (m_audioSource) {
    hr = m_graph->AddFilter(m_audioSource, u"AudioSource");
    if (FAILED(hr)) return hr;
    m_audioSource->GetPin(0, &audioPin.p);
  }
  if (m_videoSource) {
    hr = m_graph->AddFilter(m_videoSource, u"VideoSource");
    if (FAILED(hr)) return hr;
    m_videoSource->GetPin(0, &videoPin.p);
  }
  // If building fails, the filters added so far stay in m_graph until the next Teardown removes
  // them. m_control is still empty then, so that Teardown skips the stop.
  hr = m_params.streamKind == kLodwynStreamMpeg4
           ? BuildAviRecordingGraph(m_graph, videoPin, audioPin, m_target, m_params)
           : BuildMpegRecordingGraph(m_graph, videoPin, audioPin, m_target, m_params);
  if (FAILED(hr)) return hr;
  hr = m_graph.QueryInterface(&m_control.p);
  if (FAILED(hr)) return hr;
  m_stopping = false;
  // An earlier Stop may have ended both rings, so they are restarted before Run sets the source
  // threads going.
  m_streams->video.Restart();
  m_streams->audio.Restart();
  m_running = 1;
  hr = m_control->Run();
  if (FAILED(hr)) {
    // Nothing will be recorded: say so rather than take frames for nothing.
    m_running = 0;
    m_control->Stop();
    return hr;
  }
  return S_OK;
}

HRESULT CRecorderControl::Stop() {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  m_stopping = true;
  m_streams->video.End();
  m_streams->audio.End();
  if (!m_graph || !m_control) return S_OK;
  // m_running stays 1 here, which together with m_stopping makes the next Teardown wait for the
  // file.
  if (!m_sync) return S_OK;
  HRESULT result = S_OK;
  if (m_running) {
    CComPtr<IMediaEvent> events;
    LONG code = 0;
    if (SUCCEEDED(m_graph.QueryInterface(&events.p))) {
      // Completion counts only with EC_COMPLETE; a different event code turns into E_FAIL. The
      // graph is stopped in either case, and this error is returned ahead of one from the stop.
      result = events->WaitForCompletion(static_cast<LONG>(m_finishTimeoutMs), &code);
      if (SUCCEEDED(result) && code != EC_COMPLETE) result = E_FAIL;
    }
  }
  HRESULT stopped = m_control->Stop();
  m_running = 0;
  if (SUCCEEDED(stopped) && !WaitUntilStopped(m_control, m_finishTimeoutMs)) stopped = VFW_E_WRONG_STATE;
  return FAILED(result) ? result : stopped;
}

HRESULT CRecorderControl::Pause() {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  if (m_control) m_control->Pause();
  return S_OK;
}

HRESULT CRecorderControl::PutVideoData(IUnknown* pData, int nLength) {
  std::shared_ptr<RecorderStreams> streams;
  {
    // Only the pointer is copied under the lock. The Put below may wait for room, and doing so
    // unlocked lets Stop get in; the copy keeps the rings alive if InitParameters replaces them
    // meanwhile.
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    streams = m_streams;
  }
  if (!pData) return E_POINTER;
  if (nLength <= 0) return E_INVALIDARG;
  // pData carries the address of the raw frame bytes, not of an object, so none of its methods may
  // be called.
  return streams->video.Put(reinterpret_cast<const BYTE*>(pData), static_cast<std::size_t>(nLength));
}

HRESULT CRecorderControl::PutAudioData(IUnknown* pData, int nLenghth) {
  std::shared_ptr<RecorderStreams> streams;
  {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    streams = m_streams;
  }
  if (!pData && nLenghth > 0) return E_POINTER;
  return streams->audio.Put(reinterpret_cast<const BYTE*>(pData), nLenghth);
}

HRESULT CRecorderControl::QueryVideoBuffer(int* nNumer) {
  if (!nNumer) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  *nNumer = m_streams->video.Query();
  return S_OK;
}

HRESULT CRecorderControl::QueryAudioBuffer(int* nNumber) {
  if (!nNumber) return E_POINTER;
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  *nNumber = m_streams->audio.Query();
  return S_OK;
}
