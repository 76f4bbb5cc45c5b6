/*
 * Reads the tags, duration, bitrate and audio format of a local Windows Media file. Open wraps the
 * file in a read-only stream, loads the header object into memory and has CAsfHeader parse it; the
 * getters then look up attributes by name in the parsed header and convert their little-endian
 * bytes. They answer E_FAIL until an Open has succeeded. System errors come back as HRESULTs that
 * carry the errno value.
 */
#include "burning/project/wma_info_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/com/local_object.h"
#include "platform/win/text.h"

namespace {

// Puts the errno number itself into the low 16 bits, so ENOENT (2) becomes 0x80070002. Zero or a
// negative number gives E_FAIL.
HRESULT FromErrno(int error) {
  return error > 0 ? static_cast<HRESULT>(0x80070000u | (static_cast<unsigned>(error) & 0xFFFF)) : E_FAIL;
}

// Owns the descriptor from construction on and closes it when destroyed; nobody else may close it.
class CReadOnlyFileStream final : public CLocalComObject<CReadOnlyFileStream, IStream> {
 public:
  explicit CReadOnlyFileStream(int fd) : m_fd(fd) {}
  ~CReadOnlyFileStream() { ::close(m_fd); }

  // Keeps reading until the request is filled or the file ends, since one read call may return
  // less. The end of the file is S_OK with a smaller count. After an error the count stays 0,
  // though the file position may have moved.
  HRESULT Read(void* data, ULONG size, ULONG* done) override {
    if (done) *done = 0;
    if (!data && size != 0) return STG_E_INVALIDPOINTER;
    ULONG total = 0;
    while (total < size) {
      const ssize_t got = ::read(m_fd, static_cast<std::uint8_t*>(data) + total, size - total);
      // A signal interrupted the call before any data came, so it is simply repeated.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return FromErrno(errno);
      if (got == 0) break;
      total += static_cast<ULONG>(got);
    }
    if (done) *done = total;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override {
    int whence = SEEK_SET;
    switch (origin) {
      case STREAM_SEEK_SET: whence = SEEK_SET; break;
      case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
      case STREAM_SEEK_END: whence = SEEK_END; break;
      default: return E_INVALIDARG;
    }
    // The whole 64-bit offset: a position past 4 GiB is not folded back.
    const off_t at = ::lseek(m_fd, static_cast<off_t>(move), whence);
    // A position before the start of the file makes lseek fail and leaves the old position in
    // force.
    if (at < 0) return FromErrno(errno);
    if (position) *position = static_cast<std::uint64_t>(at);
    return S_OK;
  }
  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (flags != STATFLAG_NONAME) return E_INVALIDARG;
    if (!stat) return STG_E_INVALIDPOINTER;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return FromErrno(errno);
    // Only the size is filled in; the other fields keep whatever the caller had there.
    stat->cbSize = static_cast<std::uint64_t>(st.st_size);
    return S_OK;
  }

 private:
  int m_fd;
};

// Needs eight readable bytes. It goes from the last byte down, so 10 27 followed by six zeros
// gives 0x2710, or 10000.
std::uint64_t LittleEndian64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

HRESULT CreateReadOnlyFileStream(const std::string& path, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat st {};
  // Opening a directory read-only succeeds, hence this check. No stream object owns the descriptor
  // yet, so the failure path closes it by hand.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return E_FAIL;
  }
  auto* object = new CReadOnlyFileStream(fd);
  // This reference belongs to the caller, who must release it.
  object->AddRef();
  *stream = object;
  return S_OK;
}

HRESULT CWmaInfoReader::Open(const std::string& path, const std::string* folder) {
  if (path.empty()) return E_INVALIDARG;
  if (path.size() >= 4) {
    std::string head = path.substr(0, 4);
    // Setting bit 0x20 turns ASCII capitals into small letters, so "HTTP" matches too.
    for (char& c : head) c = static_cast<char>(c | 0x20);
    if (head == "http") return E_INVALIDARG;
  }
  // Comes after the argument checks: a refused argument leaves the previous file open, while any
  // later failure leaves the reader closed.
  Close();
  CComPtr<IStream> stream;
  HRESULT hr = CreateReadOnlyFileStream(path, &stream);
  if (FAILED(hr)) return hr;
  STATSTG stat;
  hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  // The header object's fixed part tells how much more to read.
  std::vector<std::uint8_t> header(30);
  ULONG done = 0;
  hr = stream->Read(header.data(), 30, &done);
  if (FAILED(hr)) return hr;
  if (done != 30) return NS_E_INVALID_INPUT_FORMAT;
  // The size follows the 16-byte identifier and counts the whole object, these 30 bytes included.
  const std::uint64_t headerSize = LittleEndian64(header.data() + 16);
  // Must precede the resize and the subtraction: a size under 30 would wrap in headerSize - 30,
  // and the upper bounds keep a damaged size from asking for a huge buffer.
  if (headerSize < 30 || headerSize > stat.cbSize || headerSize > kAsfMaxHeaderBytes) return NS_E_INVALID_INPUT_FORMAT;
  header.resize(static_cast<std::size_t>(headerSize));
  hr = stream->Read(header.data() + 30, static_cast<ULONG>(headerSize - 30), &done);
  if (FAILED(hr)) return hr;
  if (done != headerSize - 30) return NS_E_FILE_READ;
  hr = m_header.Parse(header.data(), header.size(), stat.cbSize);
  if (FAILED(hr)) return hr;

  // Reached only once the header has parsed, so m_open is never true with a half-read header.
  m_stream = std::move(stream);
  m_path = path;
  if (folder && !folder->empty()) {
    m_folder = *folder;
  } else if (const auto cut = path.find_last_of("/\\"); cut != std::string::npos) {
    m_folder = path.substr(0, cut);
  } else {
    std::error_code error;
    m_folder = std::filesystem::current_path(error).string();
  }
  // "/a.wma" is cut to an empty folder, which becomes "/" here; a folder that already ends in
  // either separator is left as it is.
  if (m_folder.empty() || (m_folder.back() != '/' && m_folder.back() != '\\')) m_folder += '/';
  m_open = true;
  return S_OK;
}

// Clears the stream and header but not m_path or m_folder, which keep their values until the next
// successful Open.
void CWmaInfoReader::Close() {
  m_stream = nullptr;
  m_header = CAsfHeader();
  m_open = false;
}

HRESULT CWmaInfoReader::GetDuration(std::int64_t* hns) const {
  if (!hns) return E_POINTER;
  *hns = 0;
  if (!m_open) return E_FAIL;
  std::vector<std::uint8_t> value;
  const HRESULT hr = m_header.GetAttributeByName(0, u"Duration", nullptr, &value);
  if (FAILED(hr)) return hr;
  // A damaged header's duration past the signed range would read as a
  // negative length (and take time off the disc's total).
  *hns = static_cast<std::int64_t>(std::min<std::uint64_t>(LittleEndian64(value.data()), INT64_MAX));
  return S_OK;
}

// The top byte is widened to unsigned before its shift, because shifting it by 24 as an int could
// overflow. A missing attribute leaves the result untouched.
HRESULT CWmaInfoReader::GetBitrate(int* bitsPerSecond) const {
  if (!bitsPerSecond) return E_POINTER;
  if (!m_open) return E_FAIL;
  std::vector<std::uint8_t> value;
  const HRESULT hr = m_header.GetAttributeByName(0, u"Bitrate", nullptr, &value);
  if (FAILED(hr)) return hr;
  *bitsPerSecond = static_cast<int>(value[0] | (value[1] << 8) | (value[2] << 16) | (std::uint32_t{value[3]} << 24));
  return S_OK;
}

HRESULT CWmaInfoReader::GetText(const char16_t* name, std::string* text) const {
  if (!text) return E_POINTER;
  if (!m_open) return E_FAIL;
  std::vector<std::uint8_t> value;
  const HRESULT hr = m_header.GetAttributeByName(0, name, nullptr, &value);
  if (FAILED(hr)) return hr;
  std::u16string wide;
  // Takes UTF-16 units low byte first and stops at the first NUL: 54 00 75 00 00 00 gives "Tu". An
  // odd last byte is ignored.
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
    if (c == 0) break;
    wide.push_back(c);
  }
  *text = Utf16ToUtf8(wide);
  return S_OK;
}

HRESULT CWmaInfoReader::GetAlbumTitle(std::string* text) const { return GetText(u"WM/AlbumTitle", text); }
HRESULT CWmaInfoReader::GetAlbumArtist(std::string* text) const { return GetText(u"WM/AlbumArtist", text); }
HRESULT CWmaInfoReader::GetTitle(std::string* text) const { return GetText(u"Title", text); }
HRESULT CWmaInfoReader::GetGenre(std::string* text) const { return GetText(u"WM/Genre", text); }

HRESULT CWmaInfoReader::GetAudioFormat(WAVEFORMATEX* format) const {
  if (!format) return E_POINTER;
  // A closed reader and a header that yields no audio format give the same E_FAIL.
  if (!m_open || !m_header.GetAudioFormat(format)) return E_FAIL;
  return S_OK;
}
