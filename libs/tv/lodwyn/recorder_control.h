#pragma once
// CRecorderControl: the ryxLodwyn object. It keeps the recorder's rings,
// its two source filters, its own parameter record and the graph it builds
// at Start. Callable from any thread.
//
// Stop ends the streams: the sources hand out everything queued, the
// multiplexer finishes and the writer closes the file; in sync mode Stop
// returns once that has happened and the graph has stopped. Without sync
// mode Stop returns at once and the next Start, InitParameters or the
// release waits for the file before taking the graph down.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "idl/lodwyn.h"
#include "libs/tv/lodwyn/push_sources.h"
#include "libs/tv/lodwyn/recording_parameters.h"
#include "platform/com/com_ptr.h"
#include "platform/com/server.h"
#include "platform/graph/graph_interfaces.h"

// The marshaling interface is answered so that clients that ask for it
// see a free-threaded object; no marshaling is ever needed in-process.
struct IRecorderMarshal : IUnknown {
  virtual HRESULT GetUnmarshalClass(REFIID riid, void* object, DWORD context, void* reserved, DWORD flags,
                                    CLSID* clsid) = 0;
  virtual HRESULT GetMarshalSizeMax(REFIID riid, void* object, DWORD context, void* reserved, DWORD flags,
                                    DWORD* size) = 0;
};
CORVALA_DECLARE_IID(IRecorderMarshal, IID_IMarshal);

class CRecorderControl final : public CComObjectBase<CRecorderControl, IryxLodwyn2, IRecorderMarshal> {
 public:
  CRecorderControl();
  ~CRecorderControl() override;

  HRESULT QueryInterface(REFIID riid, void** out) override;

  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT SetTarget(const WCHAR* lpwzTarget) override;
  HRESULT PutVideoData(IUnknown* pData, int nLength) override;
  HRESULT PutAudioData(IUnknown* pData, int nLenghth) override;
  HRESULT QueryVideoBuffer(int* nNumer) override;
  HRESULT QueryAudioBuffer(int* nNumber) override;
  HRESULT SetDiscFormat(int nDiscFormat, int nTVsystem, int nKBps) override;
  HRESULT InitParameters(int Strmkind, int nWidth, int nHeight, int colorbits, int audiosamples, int audiobits,
                         int nchannels) override;
  HRESULT SetSyncMode(LONG bSync) override;

  HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID*) override { return E_NOTIMPL; }
  HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD*) override { return E_NOTIMPL; }

  // The longest wait of a Put for room (30 s unless set).
  void SetPutTimeoutMs(DWORD ms);
  // The longest wait for the file at Stop (120 s unless set).
  void SetFinishTimeoutMs(DWORD ms) { m_finishTimeoutMs = ms; }

 private:
  void Teardown();
  void ResetStreams();

  std::recursive_mutex m_mutex;
  std::shared_ptr<RecorderStreams> m_streams;
  CComPtr<IBaseFilter> m_videoSource;
  CComPtr<IBaseFilter> m_audioSource;
  CComPtr<IGraphBuilder> m_graph;
  CComPtr<IMediaControl> m_control;
  RecordingParameters m_params;
  std::u16string m_target;
  std::atomic<bool> m_stopping{false};
  std::atomic<LONG> m_running{0};
  bool m_sync = false;
  int m_discFormat = 0;
  DWORD m_putTimeoutMs = 30000;
  DWORD m_finishTimeoutMs = 120000;
};
