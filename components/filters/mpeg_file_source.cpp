/*
 * Serves a file's bytes to a parser that pulls them, instead of pushing samples downstream. Load
 * opens the file, settles the stream type and only then adds the output pin, so the filter has no
 * pin before a successful Load. The connected parser gets IAsyncReader from that pin and reads at
 * positions of its choice. The pin works on the file and type held by the filter, which it refers
 * to without copying.
 */
#include "components/filters/mpeg_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/graph/base_filter.h"

namespace {

// How far into the file the first pack header is looked for.
constexpr std::size_t kSourceSniffBytes = 64 * 1024;

// An open file read at positions from any thread.
class CSourceFile {
 public:
  ~CSourceFile() { Close(); }
  bool Open(const std::filesystem::path& path) {
    // Closes a file opened earlier, so one object can be opened again without losing a descriptor.
    Close();
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return false;
    struct stat info {};
    // Directories, pipes and devices are refused: the reads need a fixed size and free
    // positioning.
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      Close();
      return false;
    }
    // Taken once at opening; Length keeps reporting this value even if the file grows later.
    m_size = info.st_size;
    return true;
  }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
  }
  // pread takes its position as an argument and leaves the descriptor's offset alone, so reads on
  // several threads do not disturb each other. The loop joins short reads. A result below `count`
  // may mean the end of the file, a read error or no open file.
  std::int64_t Read(std::int64_t position, std::int64_t count, BYTE* to) const {
    std::int64_t done = 0;
    while (m_fd >= 0 && done < count) {
      const ssize_t got = ::pread(m_fd, to + done, static_cast<std::size_t>(count - done), position + done);
      if (got <= 0) break;
      done += got;
    }
    return done;
  }
  std::int64_t Size() const { return m_size; }

 private:
  int m_fd = -1;
  std::int64_t m_size = 0;
};

class CMpegFileSource;

class CFileSourcePin final : public CBaseOutputPin, public IAsyncReader {
 public:
  // File and type are kept as references, so they must stay valid for as long as the pin is used.
  CFileSourcePin(CBaseFilter* filter, const CSourceFile& file, const AM_MEDIA_TYPE& type)
      : CBaseOutputPin(filter, u"Output"), m_file(file), m_type(type) {}

  // The reader interface belongs to the pin, not to the filter, as the parser asks the pin it
  // connects to.
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IAsyncReader) {
      if (!out) return E_POINTER;
      *out = static_cast<IAsyncReader*>(this);
      AddRef();
      return S_OK;
    }
    return CBaseOutputPin::QueryInterface(riid, out);
  }
  // References taken through IAsyncReader count on the same counter as the pin's own.
  ULONG AddRef() override { return CBaseOutputPin::AddRef(); }
  ULONG Release() override { return CBaseOutputPin::Release(); }

  // A read past the end fills the rest with zeros and returns S_FALSE: in a file of 1000 bytes,
  // 100 bytes from position 940 give 60 bytes of data and 40 zeros.
  HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
    if (!buffer || length < 0 || position < 0) return E_INVALIDARG;
    const std::int64_t got = m_file.Read(position, length, buffer);
    if (got < length) {
      std::memset(buffer + got, 0, static_cast<std::size_t>(length - got));
      return S_FALSE;
    }
    return S_OK;
  }
  // Total and available are equal because the whole file can be read from the start.
  HRESULT Length(LONGLONG* total, LONGLONG* available) override {
    if (!total || !available) return E_POINTER;
    *total = *available = m_file.Size();
    return S_OK;
  }

 protected:
  HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_type;
    return S_OK;
  }
  // Only major type and subtype are compared; a parser may differ in the format details.
  HRESULT CheckMediaType(const AM_MEDIA_TYPE& mt) override {
    return mt.majortype == m_type.majortype && mt.subtype == m_type.subtype ? S_OK : S_FALSE;
  }
  // The parser pulls; the allocator only completes the connection.
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // No samples pass through this allocator, so one buffer of one byte is enough.
    request->cBuffers = 1;
    request->cbBuffer = 1;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }

 private:
  const CSourceFile& m_file;
  const AM_MEDIA_TYPE& m_type;
};

class CMpegFileSource final : public CBaseFilter, public IFileSourceFilter {
 public:
  CMpegFileSource() : CBaseFilter(CLSID_AsyncReader) {}
  CORVALA_FORWARD_UNKNOWN

  HRESULT Load(const char16_t* fileName, const AM_MEDIA_TYPE* mt) override {
    if (!fileName) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // A filter loads one file in its life, so the file does not change under a connected pin. The
    // name is set only after a successful opening, so a failed Load can be tried again.
    if (!m_name.empty()) return E_UNEXPECTED;
    const std::u16string name = fileName;
    // Any failure to open is reported as a missing file, whatever its cause.
    if (!m_file.Open(std::filesystem::path(name))) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    m_name = name;
    m_type = AM_MEDIA_TYPE{};
    if (mt) {
      // A type given by the caller is taken without looking into the file, apart from the two
      // sample fields set below.
      m_type = *mt;
    } else {
      std::vector<BYTE> head(static_cast<std::size_t>(std::min<std::int64_t>(m_file.Size(), kSourceSniffBytes)));
      // Cut to the bytes really read, so the search does not run over the unused tail of the
      // buffer.
      head.resize(static_cast<std::size_t>(m_file.Read(0, static_cast<std::int64_t>(head.size()), head.data())));
      m_type.majortype = MEDIATYPE_Stream;
      m_type.subtype = MpegStreamSubtype(head.data(), head.size());
    }
    // A byte stream is described as samples of one fixed byte, which lets a parser address any
    // position.
    m_type.bFixedSizeSamples = TRUE;
    m_type.lSampleSize = 1;
    // Comes last because the pin offers m_type as soon as it can be connected.
    AddPin(std::make_unique<CFileSourcePin>(this, m_file, m_type));
    return S_OK;
  }

  HRESULT GetCurFile(std::u16string* fileName, AM_MEDIA_TYPE* mt) override {
    if (!fileName) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(StateLock());
    // An empty name marks a filter without a file.
    if (m_name.empty()) return E_FAIL;
    *fileName = m_name;
    if (mt) *mt = m_type;
    return S_OK;
  }

 protected:
  void* QueryExtraInterface(REFIID riid) override {
    if (riid == IID_IFileSourceFilter) return static_cast<IFileSourceFilter*>(this);
    return CBaseFilter::QueryExtraInterface(riid);
  }

 private:
  CSourceFile m_file;
  AM_MEDIA_TYPE m_type;
  std::u16string m_name;
};

}  // namespace

GUID MpegStreamSubtype(const BYTE* bytes, std::size_t count) {
  // The bound keeps the fifth byte, which the test below reads, inside the buffer. Null or fewer
  // than 5 bytes skip the loop and give the MPEG-1 answer.
  for (std::size_t i = 0; bytes && i + 4 < count; ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xBA) {
      // The bits after the start code tell the versions apart: MPEG-2 begins with 01, MPEG-1 with
      // 0010. So 0x44 masks to 0x40 and is MPEG-2, while 0x21 masks to 0. The first pack header
      // found decides.
      return (bytes[i + 4] & 0xC0) == 0x40 ? MEDIASUBTYPE_MPEG2_PROGRAM : MEDIASUBTYPE_MPEG1System;
    }
  }
  return MEDIASUBTYPE_MPEG1System;
}

HRESULT CreateMpegFileSourceFilter(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The new filter has no file and no pin yet; the caller goes on with Load.
  CComPtr<IBaseFilter> filter(new CMpegFileSource());
  return filter->QueryInterface(riid, out);
}
