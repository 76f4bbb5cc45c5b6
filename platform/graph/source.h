#pragma once
// Source filters: CSource holds output pins of the kind CSourceStream, and
// each such pin runs one streaming thread while the filter is paused or
// running. The thread takes a buffer, lets FillBuffer fill it and delivers
// it; FillBuffer answering S_FALSE ends the stream (EndOfStream
// downstream) and the thread. An error ends the stream too and reports
// EC_ERRORABORT. A downstream pin that takes no more (Receive answering
// S_FALSE) ends the stream as well: the end of stream still goes down, so
// the graph completes rather than waiting for an end that never comes.
// OnThreadEnd tells the pin its thread has left the loop, whatever the
// reason, so that whoever feeds the fills learns nobody takes more.
//
// Stopping sets the thread's stop flag, wakes a GetBuffer wait (the
// allocator is decommitted) and calls OnThreadStopRequest so that a fill
// waiting for data returns; the join is bounded (JoinTimeoutMs). A thread
// that is still inside FillBuffer then is left to end on its own; it
// holds a reference on the filter so that nothing it uses goes away.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/graph/base_filter.h"

class CSource : public CBaseFilter {
 public:
  explicit CSource(const CLSID& clsid) : CBaseFilter(clsid) {}

 protected:
  using CBaseFilter::AddPin;
};

class CSourceStream : public CBaseOutputPin {
 public:
  // `filter` owns the pin: a CSource, or any filter that streams out of
  // one of its pins.
  CSourceStream(CBaseFilter* filter, std::u16string name) : CBaseOutputPin(filter, std::move(name)) {}
  ~CSourceStream() override;

  HRESULT Active() override;
  HRESULT Inactive() override;

  // The longest wait for the thread at Stop (default 30 s).
  void SetJoinTimeoutMs(DWORD ms) { m_joinTimeoutMs = ms; }
  // Whether the last Stop found the thread ended in time.
  bool ThreadJoined() const { return m_joined; }

 protected:
  // Fills one sample: S_OK delivers it, S_FALSE ends the stream.
  virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
  // Called on the streaming thread before the first fill.
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  // Called by Stop before the join: wake a fill that waits.
  virtual void OnThreadStopRequest() {}
  // Called on the streaming thread once it takes no more fills.
  virtual void OnThreadEnd() {}
  bool StopRequested() const { return m_stop; }

  // CheckMediaType by default accepts exactly the type at position 0.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override;

 private:
  void ThreadProc();

  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_doneMutex;
  std::condition_variable m_doneCv;
  bool m_done = true;
  bool m_joined = true;
  DWORD m_joinTimeoutMs = 30000;
};
