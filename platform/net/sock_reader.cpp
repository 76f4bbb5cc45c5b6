/*
 * Holds a socket's incoming bytes in a ring so that line, byte and block reads can be mixed
 * freely. Reads use up what is held before they ask the socket for more. The read and write
 * positions are equal both when the ring is empty and when it is full, so m_count tells the two
 * apart. The reader borrows the socket and does not close it.
 */
#include "platform/net/sock_reader.h"

#include <algorithm>
#include <cstring>

SockReader::SockReader(SOCKET socket, std::uint32_t capacity)
    : m_socket(socket), m_capacity(capacity), m_buffer(new std::uint8_t[capacity]()) {}

std::unique_ptr<SockReader> SockReader::Create(SOCKET socket, std::uint32_t capacity) {
  // A capacity of 0 would make the position arithmetic divide by zero.
  if (socket == kNoSocket || capacity == 0) return nullptr;
  return std::unique_ptr<SockReader>(new SockReader(socket, capacity));
}

SOCKET SockReader::Free(std::unique_ptr<SockReader> reader) { return reader ? reader->m_socket : kNoSocket; }

int SockReader::Fill(int timeoutMs) {
  // The free run: from the write position to the ring's end, or to the read
  // position when the free space does not wrap.
  const std::uint32_t free = m_capacity - m_count;
  // With capacity 8, write position 6 and 3 bytes held, 5 are free but only 2 fit before the end;
  // the next Fill continues at 0.
  const std::uint32_t run = std::min(free, m_capacity - m_write);
  if (run == 0) return 0;
  const int received = SockRecv(m_socket, m_buffer.get() + m_write, run, timeoutMs);
  if (received > 0) {
    m_write = (m_write + static_cast<std::uint32_t>(received)) % m_capacity;
    m_count += static_cast<std::uint32_t>(received);
  }
  return received;
}

int SockReader::GetByte(int timeoutMs) {
  // 256 lies outside the byte range, so it cannot be mistaken for data.
  if (m_count == 0 && Fill(timeoutMs) < 1) return 256;
  const int byte = m_buffer[m_read];
  m_read = (m_read + 1) % m_capacity;
  --m_count;
  return byte;
}

int SockReader::ReadLine(char* destination, std::size_t size, int* status, int timeoutMs) {
  *status = 1;
  if (size == 0) return 0;
  std::size_t length = 0;
  destination[0] = '\0';
  if (size <= 1) return 0;
  while (length < size - 1) {
    if (m_count == 0 && Fill(timeoutMs) < 1) {
      // What arrived before the failure stays in the destination, terminated.
      destination[length] = '\0';
      *status = -1;
      return -1;
    }
    const char c = static_cast<char>(m_buffer[m_read]);
    m_read = (m_read + 1) % m_capacity;
    --m_count;
    if (c == '\n') {
      if (length > 0 && destination[length - 1] == '\r') --length;
      *status = 0;
      break;
    }
    destination[length++] = c;
  }
  destination[length] = '\0';
  return 0;
}

std::size_t SockReader::Read(void* destination, std::size_t size, int timeoutMs) {
  // Only an empty ring may be bypassed, or newer bytes would overtake those held.
  if (m_count == 0 && size >= m_capacity) {
    // Nothing held and a destination as large as the ring: the receive goes
    // straight into it (the same bytes, without the copy).
    const int received = SockRecv(m_socket, destination, size, timeoutMs);
    return received > 0 ? static_cast<std::size_t>(received) : 0;
  }
  if (m_count == 0 && Fill(timeoutMs) < 1) return 0;
  auto* out = static_cast<std::uint8_t*>(destination);
  const std::size_t wanted = std::min<std::size_t>(m_count, size);
  std::size_t copied = 0;
  while (copied < wanted) {
    // Two runs at most: with capacity 8, read position 6 and 5 wanted, 2 bytes are copied, then 3
    // from the start.
    const std::size_t run = std::min<std::size_t>(wanted - copied, m_capacity - m_read);
    std::memcpy(out + copied, m_buffer.get() + m_read, run);
    m_read = static_cast<std::uint32_t>((m_read + run) % m_capacity);
    copied += run;
  }
  m_count -= static_cast<std::uint32_t>(copied);
  return copied;
}
