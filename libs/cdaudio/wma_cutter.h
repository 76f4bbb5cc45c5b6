#pragma once
// CWmaCutter: cuts one WMA file into parts of given lengths on a thread of
// its own. The source is read by libavformat through a CFileReadStream and
// decoded (wmav2); each part is encoded again (wmav2 in ASF) at the
// source's rate, channels and bitrate, so the parts join without a gap.
// Lengths are in 100-nanosecond units; a final 0 stands for the rest.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "idl/merrat.h"
#include "libs/copyengine/control/copy_thread.h"
#include "platform/win/types.h"

// 1 when `path` is an ASF file whose audio can be read: its length (100-ns
// units) and, when asked, its format; else 0.
int ProbeWmaFile(const std::string& path, AudioFormatRecord* format, std::int64_t* duration);

class CWmaCutter {
 public:
  CWmaCutter() = default;
  ~CWmaCutter();
  CWmaCutter(const CWmaCutter&) = delete;
  CWmaCutter& operator=(const CWmaCutter&) = delete;

  // Opens the source and reads its length; the parts are written beside
  // the source (NextWmaOutputName). E_INVALIDARG for no path, an empty
  // one or a network address; E_FAIL when the file holds no audio.
  HRESULT Open(const char* path, const std::string& outputFolder);
  // E_INVALIDARG for a null list or a negative count; a count of 0 keeps
  // one entry.
  HRESULT SetCuts(const std::int64_t* cuts, int count);
  // S_FALSE while the cut runs; else starts it.
  HRESULT Start();
  // E_FAIL without a cut started; S_FALSE when it has not ended within
  // `milliseconds`; else S_OK (and with `close` the thread is joined).
  HRESULT Wait(DWORD milliseconds, BOOL close);
  // The names of the parts written, in order.
  std::vector<std::string> OutputNames() const;
  // The source's length, 100-nanosecond units; 0 unknown.
  std::int64_t Duration() const { return m_duration; }
  // The outcome of the last cut (S_OK, or why it failed).
  HRESULT Result() const { return m_result.load(); }

 private:
  HRESULT Cut(const std::atomic<bool>& stop);

  std::string m_sourcePath;
  std::string m_outputFolder;
  std::int64_t m_duration = 0;
  std::vector<std::int64_t> m_cuts;
  CCopyThread m_thread;
  bool m_started = false;
  mutable std::mutex m_namesMutex;
  std::vector<std::string> m_outputNames;
  std::atomic<HRESULT> m_result{S_OK};
};
