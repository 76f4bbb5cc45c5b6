#pragma once
// CFileReadStream: a read-only IStream over a POSIX file, through which the
// WMA reader takes its source. Positions and moves are 64-bit. Release
// answers 0 when it freed the object, else 0xBAD (never the count).

#include <atomic>
#include <string>

#include "platform/com/stream.h"

class CFileReadStream final : public IStream {
 public:
  // A new stream, one reference held by the caller, not yet open.
  static CFileReadStream* Create();

  // Opens an existing regular file for reading. A missing file answers
  // HRESULT_FROM_WIN32(2), one that may not be read (5); anything that is
  // not a regular file E_FAIL.
  HRESULT Open(const std::string& path);

  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Read(void* data, ULONG size, ULONG* done) override;
  HRESULT Write(const void* data, ULONG size, ULONG* done) override;
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) override;
  HRESULT SetSize(std::uint64_t size) override;
  // Only STATFLAG_NONAME (1) is taken; the size of the file.
  HRESULT Stat(STATSTG* stat, DWORD flags) override;

 private:
  CFileReadStream() = default;
  ~CFileReadStream();

  int m_fd = -1;
  std::atomic<ULONG> m_refs{1};
};
