#pragma once
// The processor's SIMD level, which picks one of three routines for every
// pixel operation that has vector forms.
//
// Levels: 0 plain C++ routines, 1 SSE2 routines, 2 MMX with the integer SSE
// instructions. On x86-64 SSE2 is always present, so detection answers 1
// there; level 2 exists only so that routine tables keep their three entries
// (its entries repeat the SSE2 or the plain routine). Other processors answer 0.
//
// The level is detected once per process, on the first CCpuInfo, and kept
// without a lock (threads that detect at the same time store the same
// values). Tests force a level with CScopedCpuLevel to compare every level
// with the plain one.

#include <array>
#include <cstdint>

// Number of entries in every routine table.
constexpr int kCpuLevelCount = 3;

class CCpuInfo {
 public:
  // Fills the record from the process-wide cache, detecting first when
  // nothing was detected yet. A level forced by CScopedCpuLevel replaces the
  // detected level.
  CCpuInfo();

  int GetLevel() const { return m_level; }

  std::int32_t m_mmx = 0;    // 1: MMX or the AMD MMX extensions
  std::int32_t m_sse2 = 0;   // 1: SSE2
  std::int32_t m_level = 0;  // index into every routine table (0..2)
};

// Runs the processor detection: stores the MMX-class and SSE2 flags, caches
// them with the level and returns the level.
int DetectCpuLevel(std::int32_t* mmx, std::int32_t* sse2);

// The level rule on the CPUID feature words: the standard word (leaf 1 EDX)
// and the extended word (leaf 0x80000001 EDX, 0 when that leaf is absent).
// Level 1 when SSE2 (bit 26); else 2 when MMX (bit 23, or extended bit 22)
// comes with SSE (bit 25) or any extended feature; else 0.
int CpuLevelFromFeatures(std::uint32_t standard, std::uint32_t extended, std::int32_t* mmx,
                         std::int32_t* sse2);

// How many times the detection ran in this process (at most once unless
// threads raced on the first CCpuInfo).
int CpuDetectionCount();

// Forces the level that CCpuInfo reports while it lives (tests only), and
// restores the previous forced level, if any, when it goes.
class CScopedCpuLevel {
 public:
  explicit CScopedCpuLevel(int level);
  ~CScopedCpuLevel();
  CScopedCpuLevel(const CScopedCpuLevel&) = delete;
  CScopedCpuLevel& operator=(const CScopedCpuLevel&) = delete;

 private:
  int m_previous;
};

// Entry [level] of a routine table, or the plain entry [0] when that entry
// is empty.
template <class Routine>
Routine SelectRoutine(const std::array<Routine, kCpuLevelCount>& table, int level) {
  if (level < 0 || level >= kCpuLevelCount || table[level] == nullptr) {
    return table[0];
  }
  return table[level];
}

template <class Routine>
Routine SelectRoutine(const std::array<Routine, kCpuLevelCount>& table) {
  return SelectRoutine(table, CCpuInfo().m_level);
}
