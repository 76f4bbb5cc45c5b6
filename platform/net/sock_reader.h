#pragma once
// A reader over one connected socket through a ring buffer: lines, single
// bytes and blocks come from the same ring, so bytes that arrived together
// with a reply header are not lost to the body.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/net/sock.h"

class SockReader {
 public:
  // None for kNoSocket or a capacity of 0.
  static std::unique_ptr<SockReader> Create(SOCKET socket, std::uint32_t capacity);
  // Hands the socket back (left open; the caller closes it).
  static SOCKET Free(std::unique_ptr<SockReader> reader);

  SOCKET GetSocket() const { return m_socket; }
  std::uint32_t GetCount() const { return m_count; }

  // One receive of at most the free run after the write position (so it
  // never writes past the ring's end): the receive's result.
  int Fill(int timeoutMs);
  // The next byte, or 256 when none can be had (peer closed, failure).
  int GetByte(int timeoutMs);
  // Reads up to size - 1 bytes into `destination`, always terminated. LF
  // ends the line and is dropped with a CR before it (status 0); a longer
  // line comes as size - 1 bytes with status 1 and the rest next call.
  // Returns 0, or -1 (status -1) when a receive fails or the peer closed
  // before the line ended.
  int ReadLine(char* destination, std::size_t size, int* status, int timeoutMs);
  // Up to `size` bytes: the number copied, 0 when nothing came. With the
  // ring empty and `size` at least its capacity, one receive goes straight
  // into the destination.
  std::size_t Read(void* destination, std::size_t size, int timeoutMs);

 private:
  SockReader(SOCKET socket, std::uint32_t capacity);

  SOCKET m_socket;
  std::uint32_t m_capacity;
  std::unique_ptr<std::uint8_t[]> m_buffer;
  std::uint32_t m_count = 0;
  std::uint32_t m_read = 0;
  std::uint32_t m_write = 0;
};
