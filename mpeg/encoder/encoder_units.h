#pragma once
// The records that connect the encoders to the multiplexer: time stamps,
// coded video and audio units, and the bounded lists that hold them.

#include <array>
#include <cstdint>

// A time stamp: bit 32 of the 90 kHz clock, its low 32 bits, and the
// 27 MHz extension (0..299).
struct MuxTimecode {
  int high = 0;
  std::uint32_t low = 0;
  int extension = 0;
  bool operator==(const MuxTimecode&) const = default;
};

// The time stamp of a time in 27 MHz ticks (negative times give 0).
MuxTimecode MakeTimecode(double ticks27MHz);

struct VideoUnit {
  int size = 0;         // bytes
  int pictureType = 0;  // 1 I, 2 P, 3 B
  MuxTimecode dts;
  MuxTimecode pts;
};

struct AudioUnit {
  int size = 0;
  MuxTimecode pts;
};

// A first-in first-out list of at most kCapacity records.
template <class Unit>
class CUnitList {
 public:
  static constexpr int kCapacity = 400;

  // Appends a record; 0 (list unchanged) when kCapacity are queued, else 1.
  int Queue(const Unit& unit) {
    if (m_count >= kCapacity) {
      return 0;
    }
    m_units[static_cast<std::size_t>(m_count++)] = unit;
    return 1;
  }
  // Copies the first record out and moves the others down; 0 when empty.
  int Pop(Unit* unit) {
    if (m_count == 0) {
      return 0;
    }
    *unit = m_units[0];
    for (int i = 1; i < m_count; ++i) {
      m_units[static_cast<std::size_t>(i - 1)] = m_units[static_cast<std::size_t>(i)];
    }
    --m_count;
    return 1;
  }
  int GetCount() const { return m_count; }
  const Unit& operator[](int i) const { return m_units[static_cast<std::size_t>(i)]; }
  void Clear() { m_count = 0; }

 private:
  int m_count = 0;
  std::array<Unit, kCapacity> m_units{};
};
