#pragma once
// IStream, the byte stream interface, and a stream over one growable block
// of memory (the form of a stream over global memory that frees the block
// with the stream).

#include <cstddef>
#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/win/types.h"

enum STREAM_SEEK : DWORD {
  STREAM_SEEK_SET = 0,
  STREAM_SEEK_CUR = 1,
  STREAM_SEEK_END = 2,
};

// What Stat tells: the size in bytes.
struct STATSTG {
  std::uint64_t cbSize = 0;
};
constexpr DWORD STATFLAG_NONAME = 1;

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);

struct IStream : IUnknown {
  // Reads up to `size` bytes at the position; `done` (may be null) says
  // how many. S_OK also at the end (done 0).
  virtual HRESULT Read(void* data, ULONG size, ULONG* done) = 0;
  // Writes at the position, growing the stream as needed.
  virtual HRESULT Write(const void* data, ULONG size, ULONG* done) = 0;
  virtual HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* position) = 0;
  // Sets the size; new bytes are zero.
  virtual HRESULT SetSize(std::uint64_t size) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
};
CORVALA_DECLARE_IID(IStream, MakeGuid("{0000000C-0000-0000-C000-000000000046}"));

// Direct access to a memory stream's block (the locked memory of a stream
// over global memory). Valid until the next size change.
struct IMemoryStreamBlock : IUnknown {
  virtual std::uint8_t* Data() = 0;
  virtual std::size_t Size() const = 0;
};
CORVALA_DECLARE_IID(IMemoryStreamBlock, MakeGuid("{3E1B6A52-0F47-4C1D-8E2B-7A90C4D5E611}"));

// A new empty stream over memory (one reference), answering IStream and
// IMemoryStreamBlock. Sizes above `limit` bytes fail with STG_E_MEDIUMFULL
// (E_OUTOFMEMORY when the memory cannot be had).
HRESULT CreateMemoryStream(IStream** stream, std::uint64_t limit = 0x7FFFFFFFull);
