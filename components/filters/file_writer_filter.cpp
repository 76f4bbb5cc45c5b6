/*
 * One filter class serves both file writers; they differ in class id and in whether the settings
 * interface can be queried. Pause opens the file on leaving the stopped state, the input pin then
 * feeds samples to Write, and End closes the file and passes the end of the stream on. Stop and
 * the destructor close whatever is still open. The state lock protects the path, while m_fileMutex
 * protects the file handle, the end position and the failure flag; where both are needed, the
 * state lock is taken first.
 */
#include "components/filters/file_writer_filter.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "components/filters/filter_call_log.h"
#include "components/filters/filter_pins.h"
#include "idl/recorder_filters.h"
#include "platform/win/text.h"

namespace {

class CRecorderFileWriter final : public CBaseFilter, public IFileSinkFilter2, public IRyxSetValue {
 public:
  CRecorderFileWriter(const CLSID& clsid, bool mpegWriter) : CBaseFilter(clsid), m_mpegWriter(mpegWriter) {
    AddPin(std::make_unique<CRecorderInputPin>(
        this, u"in",
        CRecorderInputPin::Handlers{[](const AM_MEDIA_TYPE& mt) { return mt.majortype == MEDIATYPE_Stream ? S_OK : S_FALSE; },
                                    [this](CRecorderInputPin*, IMediaSample* s) { return Write(s); },
                                    [this](CRecorderInputPin*) { return End(); }}));
  }
  ~CRecorderFileWriter() override { Close(); }

  CORVALA_FORWARD_UNKNOWN

  HRESULT SetFileName(const char16_t* fileName, const AM_MEDIA_TYPE*) override {
    if (!fileName) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (State() != State_Stopped) return VFW_E_WRONG_STATE;
    m_path = fileName;
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* fileName) override {
    if (!fileName) return E_POINTER;
    *fileName = m_path;
    return S_OK;
  }
  HRESULT SetMode(DWORD flags) override {
    m_mode = flags;
    return S_OK;
  }
  HRESULT GetMode(DWORD* flags) override {
    if (!flags) return E_POINTER;
    *flags = m_mode;
    return S_OK;
  }

  HRESULT SetValue(DWORD id, LONG_PTR value) override {
    // For these two ids `value` is the address of a block, 8 bytes for 1280 and 4 for 1281, which
    // must be readable during the call. A zero value is logged as a plain number instead.
    if ((id == 1280 || id == 1281) && value) {
      if (id == 1280) {
        std::uint64_t limit = 0;
        std::memcpy(&limit, reinterpret_cast<const void*>(value), sizeof limit);
        LogFilterCall("MpegFileWriter", id, "&" + std::to_string(limit));
      } else {
        std::uint32_t field = 0;
        std::memcpy(&field, reinterpret_cast<const void*>(value), sizeof field);
        LogFilterCall("MpegFileWriter", id, "&" + std::to_string(field));
      }
      return S_OK;
    }
    LogFilterCall("MpegFileWriter", id, value);
    return S_OK;
  }

  HRESULT Pause() override {
    // Held until the base class has changed state, so SetFileName cannot replace the path in
    // between.
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    if (State() == State_Stopped) {
      if (m_path.empty()) return E_INVALIDARG;
      std::lock_guard<std::mutex> fileGuard(m_fileMutex);
      const std::string path = Utf16ToUtf8(m_path);
      m_file = std::fopen(path.c_str(), (m_mode & 1) ? "wb" : "r+b");
      // "r+b" fails on a file that does not exist yet, so it is created here. An existing file
      // keeps its old bytes wherever nothing is written over them.
      if (!m_file && !(m_mode & 1)) m_file = std::fopen(path.c_str(), "wb");
      if (!m_file) return E_ACCESSDENIED;
      m_end = 0;
      m_failed = false;
    }
    return CBaseFilter::Pause();
  }

  HRESULT Stop() override {
    // Samples that still arrive after Close find no file and get VFW_E_WRONG_STATE.
    const HRESULT hr = CBaseFilter::Stop();
    Close();
    return hr;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IFileSinkFilter) return static_cast<IFileSinkFilter*>(static_cast<IFileSinkFilter2*>(this));
    if (riid == IID_IFileSinkFilter2) return static_cast<IFileSinkFilter2*>(this);
    if (m_mpegWriter && riid == IID_RyxMpegWriterConfig) return static_cast<IRyxSetValue*>(this);
    return nullptr;
  }

 private:
  HRESULT Write(IMediaSample* sample) {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const LONG length = sample->GetActualDataLength();
    std::lock_guard<std::mutex> guard(m_fileMutex);
    if (!m_file) return VFW_E_WRONG_STATE;
    REFERENCE_TIME start = 0, end = 0;
    long long position = m_end;
    // Here the start time is a byte offset, not a time. Any result other than S_OK means the
    // sample is appended at m_end.
    if (sample->GetTime(&start, &end) == S_OK) position = start;
    if (position < 0 || fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0 ||
        std::fwrite(bytes, 1, static_cast<std::size_t>(length), m_file) != static_cast<std::size_t>(length)) {
      m_failed = true;
      return E_FAIL;
    }
    // Going back must not move the end: with m_end at 5000, rewriting 56 bytes at position 0
    // leaves 5000, and the next sample without a time still goes there.
    m_end = std::max<long long>(m_end, position + length);
    return S_OK;
  }

  HRESULT End() {
    bool ok = true;
    {
      std::lock_guard<std::mutex> guard(m_fileMutex);
      // fclose writes out buffered data and can fail even if each fwrite succeeded, so its result
      // counts. It stands first in the condition so that the file is closed after an earlier
      // failure as well.
      if (m_file) ok = std::fclose(m_file) == 0 && !m_failed;
      m_file = nullptr;
    }
    // Sent after the mutex is released and before InputEnded, so the error precedes the end of the
    // stream.
    if (!ok) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
    InputEnded();
    return S_OK;
  }

  void Close() {
    std::lock_guard<std::mutex> guard(m_fileMutex);
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
  }

  bool m_mpegWriter;
  std::u16string m_path;
  DWORD m_mode = 0;
  std::mutex m_fileMutex;
  FILE* m_file = nullptr;
  long long m_end = 0;
  bool m_failed = false;
};

}  // namespace

HRESULT CreateMpegFileWriterFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // The smart pointer holds the filter during QueryInterface; afterwards the caller's reference
  // keeps it alive.
  CComPtr<IBaseFilter> filter(new CRecorderFileWriter(CLSID_RyxMpegFileWriter, true));
  return filter->QueryInterface(riid, out);
}

HRESULT CreateFileWriterFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  CComPtr<IBaseFilter> filter(new CRecorderFileWriter(CLSID_FileWriter, false));
  return filter->QueryInterface(riid, out);
}
