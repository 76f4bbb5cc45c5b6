/*
 * Holds a growing run of bytes in a single malloc-family block with one owner. The size never
 * exceeds the capacity, and moved-from or cleared objects hold null and zeros, ready for Append.
 */
#include "components/authoring/part_bytes.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The first block; from there the capacity doubles.
constexpr std::size_t kFirstCapacity = 1 << 20;

}  // namespace

CPartBytes::CPartBytes(CPartBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

CPartBytes& CPartBytes::operator=(CPartBytes&& other) noexcept {
  if (this != &other) {
    std::free(m_data);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
  }
  return *this;
}

CPartBytes::~CPartBytes() { std::free(m_data); }

void CPartBytes::Append(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return;
  // Subtracting avoids the overflow that m_size + size could have.
  if (size > m_capacity - m_size) {
    // Staying within half of SIZE_MAX keeps the doubling below from wrapping to zero.
    if (size > SIZE_MAX / 2 - m_size) throw std::bad_alloc();
    std::size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity;
    while (capacity < m_size + size) capacity *= 2;
    // Kept apart from m_data, since a failed realloc leaves the old block allocated. `bytes` must
    // not point into this block, which may move.
    void* grown = std::realloc(m_data, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    m_data = static_cast<std::uint8_t*>(grown);
    m_capacity = capacity;
  }
  std::memcpy(m_data + m_size, bytes, size);
  m_size += size;
}

void CPartBytes::Clear() {
  std::free(m_data);
  m_data = nullptr;
  m_size = 0;
  m_capacity = 0;
}

void CPartBytes::DropFront(std::size_t count) {
  if (count >= m_size) {
    m_size = 0;
    return;
  }
  if (count == 0) return;
  // The ranges can overlap, so memcpy would not do.
  std::memmove(m_data, m_data + count, m_size - count);
  m_size -= count;
}

void CPartBytes::Swap(CPartBytes& other) noexcept {
  std::swap(m_data, other.m_data);
  std::swap(m_size, other.m_size);
  std::swap(m_capacity, other.m_capacity);
}
