#pragma once
// The page store's file stream: a buffered archive over a POSIX file,
// either loading (reading) or storing (writing), with a 4,096-byte buffer.
// Little-endian fields are read and written one by one; every read says
// how many bytes it got, and a short read is the end of the data.
//
// A storing archive writes to a temporary file beside the target and puts
// it in the target's place only when everything was written and closed
// without error: a failed save leaves the old file as it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win/types.h"

class CTtxArchive {
 public:
  static constexpr std::size_t kBufferBytes = 4096;

  enum class EMode { kLoad, kStore };

  CTtxArchive() = default;
  // Abandons what was not closed: a storing archive removes its temporary
  // file and leaves the target unchanged.
  ~CTtxArchive();
  CTtxArchive(const CTtxArchive&) = delete;
  CTtxArchive& operator=(const CTtxArchive&) = delete;

  // Opens `path` for loading, or a temporary file beside it for storing.
  // False when the file cannot be opened (or is a folder when loading).
  bool Open(const std::string& path, EMode mode);
  bool IsStoring() const { return m_fd >= 0 && m_mode == EMode::kStore; }
  bool IsLoading() const { return m_fd >= 0 && m_mode == EMode::kLoad; }

  // Up to `bytes` bytes; fewer only at the end of the file or after a
  // read error (Failed then tells).
  std::size_t Read(void* out, std::size_t bytes);
  // True when exactly `bytes` bytes were read.
  bool ReadExact(void* out, std::size_t bytes) { return Read(out, bytes) == bytes; }
  // False once any write has failed (later writes are dropped).
  bool Write(const void* data, std::size_t bytes);
  bool WriteLong(std::int32_t value);
  bool WriteWord(std::uint16_t value);

  // A read or write error has happened.
  bool Failed() const { return m_failed; }
  // Loading: closes. Storing: writes out the buffer, closes and puts the
  // file in place of the target. False (target untouched) when anything
  // failed.
  bool Close();

 private:
  bool FlushBuffer();
  void Abandon();

  int m_fd = -1;
  EMode m_mode = EMode::kLoad;
  std::string m_target;
  std::string m_temporary;
  bool m_failed = false;
  unsigned char m_buffer[kBufferBytes];
  std::size_t m_used = 0;   // storing: bytes waiting; loading: bytes held
  std::size_t m_offset = 0; // loading: next byte to hand out
};

// Little-endian fields of a byte array.
inline std::int32_t ReadLongAt(const BYTE* at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                   static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}
inline std::uint16_t ReadWordAt(const BYTE* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
inline void PutLongAt(BYTE* at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(v >> (8 * i));
}
inline void PutWordAt(BYTE* at, std::uint16_t value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
}
