/*
 * Plays a span of one sound file through a filter graph and tracks the result in m_state, which
 * the playing, stopping and completion calls read to choose what they do. CreateGraph has to come
 * first, since Open and AddFilterByClsid work on m_graph. Open then fetches the control, volume,
 * seeking and event interfaces the other calls depend on, and leaves the graph paused. Release
 * drops these and resets the state, but the span stays.
 */
#include "playback/players/graph_player.h"

#include <algorithm>
#include <string>

#include "components/media/class_table.h"
#include "platform/win/text.h"

long GraphVolumeOf(int volume) {
  // The cube makes the attenuation grow slowly near full volume: 100 gives 0, 75 gives -156 (from
  // -156.25), 50 gives -1250 and 0 gives -10000.
  const double part = (100.0 - std::clamp(volume, 0, 100)) / 100.0;
  return static_cast<long>(part * part * part * -10000.0);
}

bool IsMp3Path(const std::string& path) {
  // The size test comes first because size() - 4 would wrap on a shorter path and substr would
  // throw.
  return path.size() >= 4 && EqualsNoCaseAscii(std::string_view(path).substr(path.size() - 4), ".mp3");
}

HRESULT CDShowGraphPlayer::CreateGraph() {
  m_graph.Release();
  return MediaCoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&m_graph));
}

HRESULT CDShowGraphPlayer::AddFilterByClsid(REFCLSID clsid, const WCHAR* name, IBaseFilter** filter) {
  if (filter == nullptr) return E_POINTER;
  *filter = nullptr;
  if (!m_graph) return E_UNEXPECTED;
  HRESULT hr = MediaCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(filter));
  if (FAILED(hr)) return hr;
  hr = m_graph->AddFilter(*filter, name);
  // A filter the graph refused is given back here, so on failure the caller holds null and has
  // nothing to release.
  if (FAILED(hr)) {
    (*filter)->Release();
    *filter = nullptr;
  }
  return hr;
}

HRESULT CDShowGraphPlayer::Open(const char* path) {
  if (path == nullptr) return E_POINTER;
  if (!m_graph) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  // The splitter goes in before RenderFile so that it is already in the graph when the file's
  // streams are connected.
  if (IsMp3Path(path)) {
    m_splitter.Release();
    hr = AddFilterByClsid(CLSID_MPEG1Splitter, u"MPEG-1 Stream Splitter", &m_splitter);
    if (FAILED(hr)) return hr;
  }
  hr = m_graph->RenderFile(Utf8ToUtf16(CutUtf8(path, 259)).c_str(), nullptr);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = m_graph.QueryInterface(m_control))) return hr;
  if (FAILED(hr = m_graph.QueryInterface(m_basicAudio))) return hr;
  if (FAILED(hr = m_graph.QueryInterface(m_seeking))) return hr;
  if (FAILED(hr = m_graph.QueryInterface(m_events))) return hr;
  LONGLONG duration = 0;
  // With a duration of 100 s and a start of 30 s, a length of 0 first becomes 100 s and is then
  // cut to 70 s. A start past the end gives length 0. The result stays in m_length, so a later
  // Open sees it unless SetSpan is called again.
  if (SUCCEEDED(m_seeking->GetDuration(&duration))) {
    if (m_length == 0) m_length = duration;
    if (m_start + m_length > duration) m_length = std::max<LONGLONG>(0, duration - m_start);
  }
  LONGLONG current = m_start;
  LONGLONG stop = m_start + m_length;
  if (FAILED(hr = m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning))) {
    return hr;
  }
  if (FAILED(hr = m_control->Stop())) return hr;
  current = m_start;
  // Only the current position is set again after the stop; AM_SEEKING_NoPositioning leaves the
  // stop position from the first call in force.
  if (FAILED(hr = m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning))) {
    return hr;
  }
  if (FAILED(hr = m_control->Pause())) return hr;
  m_state = 1;
  return S_OK;
}

HRESULT CDShowGraphPlayer::PlayPause() {
  if (!m_control) return E_FAIL;
  // The state follows only a successful call, so after a failure the next toggle tries the same
  // action again.
  if (m_state == 2) {
    const HRESULT hr = m_control->Pause();
    if (SUCCEEDED(hr)) m_state = 1;
    return hr;
  }
  const HRESULT hr = m_control->Run();
  if (SUCCEEDED(hr)) m_state = 2;
  return hr;
}

HRESULT CDShowGraphPlayer::Seek(LONGLONG offset) {
  if (!m_control || !m_seeking) return E_FAIL;
  DWORD capabilities = 0;
  // Offset 0 skips the capability test, so a return to the start is tried even on a graph that
  // reports no absolute seeking.
  if (offset != 0 && (FAILED(m_seeking->GetCapabilities(&capabilities)) ||
                      (capabilities & AM_SEEKING_CanSeekAbsolute) == 0)) {
    return E_FAIL;
  }
  HRESULT hr = m_control->Stop();
  if (FAILED(hr)) return hr;
  LONGLONG current = m_start + offset;
  hr = m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  if (FAILED(hr)) return hr;
  hr = m_control->Pause();
  // A running graph is left paused too; PlayPause is needed to go on.
  m_state = 1;
  return hr;
}

HRESULT CDShowGraphPlayer::Stop() {
  if (m_state != 1 && m_state != 2) return S_OK;
  if (!m_control) return E_FAIL;
  HRESULT hr = m_control->Stop();
  m_state = 0;
  if (m_seeking) {
    // Zero is the beginning of the file, not m_start; Seek(0) is the call that returns to the
    // span's start.
    LONGLONG zero = 0;
    m_seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  // The graph ends up paused while m_state stays 0, so a second Stop returns at once and PlayPause
  // runs it.
  if (SUCCEEDED(hr)) hr = m_control->Pause();
  return hr;
}

int CDShowGraphPlayer::IsComplete() {
  if (m_state != 2) return 1;
  if (!m_events) return 0;
  long code = 0;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  if (FAILED(m_events->GetEvent(&code, &param1, &param2, 0))) return 0;
  // An event taken from the queue must have its parameters freed, whatever its code. Another event
  // than EC_COMPLETE is used up and answers 0, so callers poll again. Completion leaves m_state at
  // 2.
  m_events->FreeEventParams(code, param1, param2);
  return code == EC_COMPLETE ? 1 : 0;
}

HRESULT CDShowGraphPlayer::SetVolume(int volume) {
  // The volume is not remembered here, so it has to be set after Open has obtained the interface.
  if (!m_basicAudio) return E_FAIL;
  return m_basicAudio->put_Volume(GraphVolumeOf(volume));
}

void CDShowGraphPlayer::Release() {
  m_events.Release();
  m_seeking.Release();
  m_basicAudio.Release();
  m_control.Release();
  m_splitter.Release();
  m_graph.Release();
  m_state = 0;
}
