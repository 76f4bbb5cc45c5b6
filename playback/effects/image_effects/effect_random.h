#pragma once
// The random numbers of the fire and the water wave: values 0..32767 from a
// sequence of the effect's own, started afresh each time the effect builds
// its state (the first frame after Begin or End), so that every play of a
// clip, and every render of a movie, shows the same flames and drops
// whatever else drew random numbers before. Tests may set another generator.

#include <cstdint>
#include <functional>

using EffectRandom = std::function<int()>;

// The C standard's sample rand(): next = next * 1103515245 + 12345, the value
// (next / 65536) % 32768, from seed 1.
class CEffectRandomSequence {
 public:
  void Restart() { m_next = 1; }
  int operator()() {
    m_next = m_next * 1103515245u + 12345u;
    return static_cast<int>((m_next / 65536u) % 32768u);
  }

 private:
  std::uint32_t m_next = 1;
};
