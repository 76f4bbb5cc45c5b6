/*
 * Wraps one POSIX descriptor as a reference-counted, read-only COM stream. Create hands out a
 * closed stream with one reference, Open then attaches a regular file, and until that succeeds
 * Read, Seek and Stat fail. Reads and seeks share the descriptor's own file position, so a read
 * goes on where the last call left it. The final Release deletes the object, whose destructor
 * closes the descriptor.
 */
#include "libs/cdaudio/file_read_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

constexpr ULONG kStillReferenced = 0xBAD;

HRESULT FromErrno(int error) {
  switch (error) {
    case 0: return S_OK;
    case ENOENT:
    case ENOTDIR: return HRESULT_FROM_WIN32(2);  // file not found
    case EACCES:
    case EPERM: return HRESULT_FROM_WIN32(5);  // access denied
    default: return E_FAIL;
  }
}

}  // namespace

CFileReadStream* CFileReadStream::Create() { return new (std::nothrow) CFileReadStream; }

CFileReadStream::~CFileReadStream() {
  if (m_fd >= 0) ::close(m_fd);
}

HRESULT CFileReadStream::Open(const std::string& path) {
  if (m_fd >= 0) {
    ::close(m_fd);
    // Cleared before the new open, so that a failed Open leaves the stream closed and the
    // destructor cannot close the old number a second time.
    m_fd = -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return E_FAIL;
  }
  m_fd = fd;
  return S_OK;
}

HRESULT CFileReadStream::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_OF<IStream>()) {
    *out = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CFileReadStream::AddRef() { return m_refs.fetch_add(1) + 1; }

ULONG CFileReadStream::Release() {
  // fetch_sub returns the count before the decrease, so 1 here means the last reference went.
  if (m_refs.fetch_sub(1) == 1) {
    delete this;
    return 0;
  }
  return kStillReferenced;
}

HRESULT CFileReadStream::Read(void* data, ULONG size, ULONG* done) {
  if (done) *done = 0;
  if (m_fd < 0) return E_FAIL;
  if (!data && size > 0) return STG_E_INVALIDPOINTER;
  ULONG total = 0;
  while (total < size) {
    const ssize_t got = ::read(m_fd, static_cast<char*>(data) + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return FromErrno(errno) == S_OK ? E_FAIL : FromErrno(errno);
    }
    // The end of the file is no error: asking for 100 bytes with 60 left answers S_OK and a done
    // of 60.
    if (got == 0) break;
    total += static_cast<ULONG>(got);
  }
  if (done) *done = total;
  return S_OK;
}

HRESULT CFileReadStream::Write(const void*, ULONG, ULONG* done) {
  if (done) *done = 0;
  return E_NOTIMPL;
}

HRESULT CFileReadStream::Seek(std::int64_t move, DWORD origin, std::uint64_t* position) {
  if (origin > STREAM_SEEK_END) return E_INVALIDARG;
  if (m_fd < 0) return E_FAIL;
  const int whence = origin == STREAM_SEEK_SET ? SEEK_SET : origin == STREAM_SEEK_CUR ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(m_fd, static_cast<off_t>(move), whence);
  // lseek refuses a position before the start with EINVAL, and the stream then stays where it was.
  if (at < 0) return errno == EINVAL ? E_INVALIDARG : FromErrno(errno);
  if (position) *position = static_cast<std::uint64_t>(at);
  return S_OK;
}

HRESULT CFileReadStream::SetSize(std::uint64_t) { return E_NOTIMPL; }

HRESULT CFileReadStream::Stat(STATSTG* stat, DWORD flags) {
  if (!stat || flags != STATFLAG_NONAME) return E_INVALIDARG;
  *stat = STATSTG{};
  if (m_fd < 0) return E_FAIL;
  struct stat info {};
  if (::fstat(m_fd, &info) != 0) return E_FAIL;
  stat->cbSize = static_cast<std::uint64_t>(info.st_size);
  return S_OK;
}
