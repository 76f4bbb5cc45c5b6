#pragma once
// CDShowGraphPlayer: one audio graph (components/media/audio_graph.h) for
// one file, played from `start` for `length` (100-ns units; a start of 0
// plays from the beginning, a length of 0 to the end), with a play/pause
// toggle, a seek inside the span and a completion test that never waits.
// The background music and the slide show's music use it.
//
// One thread at a time drives a graph player.

#include "components/media/audio_graph.h"
#include "platform/com/com_ptr.h"

class CDShowGraphPlayer {
 public:
  CDShowGraphPlayer() = default;
  ~CDShowGraphPlayer() { Release(); }
  CDShowGraphPlayer(const CDShowGraphPlayer&) = delete;
  CDShowGraphPlayer& operator=(const CDShowGraphPlayer&) = delete;

  // Creates the filter graph (in-process) through the media activation.
  HRESULT CreateGraph();
  // Builds the graph for the file (UTF-8 path; E_POINTER for null): a
  // ".mp3" (any case) gets the MPEG-1 stream splitter. With seeking, a
  // length of 0 becomes the file's duration and the span is clamped to it;
  // the graph is left paused at `start` (state 1). The first failing
  // result, else S_OK.
  HRESULT Open(const char* path);
  // From stopped or paused: run (state 2); from running: pause (state 1).
  // E_FAIL without a graph.
  HRESULT PlayPause();
  // Paused at `start` + offset (state 1). A non-zero offset is refused
  // with E_FAIL when the graph cannot seek absolutely.
  HRESULT Seek(LONGLONG offset);
  // From paused or running: stopped at position 0 and paused (state 0).
  HRESULT Stop();
  bool IsRunning() const { return m_state == 2; }
  // 1 when not running; otherwise takes one graph event without waiting
  // and returns 1 only for EC_COMPLETE (0 when there is none).
  int IsComplete();
  // Volume 0..100 (clamped): ((100 - v) / 100)^3 x -10000 hundredths of a
  // decibel, truncated toward zero.
  HRESULT SetVolume(int volume);
  // Releases the graph and its interfaces.
  void Release();
  // Creates a filter by class id (through the media activation) into
  // *filter; E_POINTER for a null `filter`.
  HRESULT AddFilterByClsid(REFCLSID clsid, const WCHAR* name, IBaseFilter** filter);

  // 0 stopped, 1 paused, 2 running.
  int GetState() const { return m_state; }
  LONGLONG GetStart() const { return m_start; }
  LONGLONG GetLength() const { return m_length; }
  void SetSpan(LONGLONG start, LONGLONG length) {
    m_start = start;
    m_length = length;
  }
  IMediaSeeking* GetSeeking() const { return m_seeking.Get(); }

 private:
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaControl> m_control;
  CComPtr<IBasicAudio> m_basicAudio;
  CComPtr<IMediaSeeking> m_seeking;
  CComPtr<IMediaEventEx> m_events;
  CComPtr<IBaseFilter> m_splitter;
  int m_state = 0;
  LONGLONG m_start = 0;
  LONGLONG m_length = 0;
};

// The volume of a user volume 0..100 in hundredths of a decibel:
// ((100 - v) / 100)^3 x -10000 truncated toward zero.
long GraphVolumeOf(int volume);
// Whether a path ends in ".mp3", in any case.
bool IsMp3Path(const std::string& path);
