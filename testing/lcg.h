#pragma once
// A small deterministic number sequence for tests that need varied but
// repeatable pixel and byte values.

#include <cstdint>

namespace corvala::testing {

class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : m_state(seed) {}
  // The next 24-bit value.
  std::uint32_t Next() {
    m_state = m_state * 1664525u + 1013904223u;
    return m_state >> 8;
  }

 private:
  std::uint32_t m_state;
};

}  // namespace corvala::testing
