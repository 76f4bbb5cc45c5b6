/*
 * Turns the CPUID feature words into a routine level and keeps the answer in process-wide atomics.
 * The first CCpuInfo finds the cached level negative and calls DetectCpuLevel, which applies the
 * bit rule and publishes flags and level; later objects copy the cache. A forced level sits in an
 * atomic of its own and is laid over the result at construction, so the cache keeps the detected
 * values.
 */
#include "imaging/core/cpu_info.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define CORVALA_HAVE_CPUID 1
#endif

namespace {

// Process-wide cache: -1 until the first detection.
std::atomic<std::int32_t> g_cachedLevel{-1};
std::atomic<std::int32_t> g_cachedMmx{0};
std::atomic<std::int32_t> g_cachedSse2{0};
std::atomic<int> g_detectionCount{0};

// -1: no forced level.
std::atomic<int> g_forcedLevel{-1};

constexpr std::uint32_t kBitMmx = 1u << 23;
constexpr std::uint32_t kBitSse = 1u << 25;
constexpr std::uint32_t kBitSse2 = 1u << 26;
constexpr std::uint32_t kBitAmdMmxExt = 1u << 22;

}  // namespace

int CpuLevelFromFeatures(std::uint32_t standard, std::uint32_t extended, std::int32_t* mmx,
                         std::int32_t* sse2) {
  const std::int32_t hasMmx = ((standard & kBitMmx) != 0 || (extended & kBitAmdMmxExt) != 0) ? 1 : 0;
  const std::int32_t hasSse2 = (standard & kBitSse2) != 0 ? 1 : 0;
  if (mmx != nullptr) {
    *mmx = hasMmx;
  }
  if (sse2 != nullptr) {
    *sse2 = hasSse2;
  }
  if (hasSse2 != 0) {
    return 1;
  }
  // 0x02800000 (bits 23 and 25) with extended 0 gives 2, while 0x00800000 alone gives 0.
  if (hasMmx != 0 && (extended != 0 || (standard & kBitSse) != 0)) {
    return 2;
  }
  return 0;
}

int DetectCpuLevel(std::int32_t* mmx, std::int32_t* sse2) {
  g_detectionCount.fetch_add(1, std::memory_order_relaxed);
  std::uint32_t standard = 0;
  std::uint32_t extended = 0;
#ifdef CORVALA_HAVE_CPUID
  // Every x86-64 processor has CPUID, so the flags-register probe of older
  // processors is not needed.
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  // Leaf 0 returns the highest basic leaf in eax; 0 there means leaf 1 cannot be asked.
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0 && eax != 0) {
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
      standard = edx;
    }
    const unsigned int highestExtended = __get_cpuid_max(0x80000000u, nullptr);
    if (highestExtended >= 0x80000001u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0) {
      // Copied only on success, since edx may still hold the leaf 1 word.
      extended = edx;
    }
  }
#endif
  std::int32_t hasMmx = 0;
  std::int32_t hasSse2 = 0;
  int level = CpuLevelFromFeatures(standard, extended, &hasMmx, &hasSse2);
#ifndef __SSE2__
  // The vector routines are built only where the compiler targets SSE2.
  level = 0;
#endif
  if (mmx != nullptr) {
    *mmx = hasMmx;
  }
  if (sse2 != nullptr) {
    *sse2 = hasSse2;
  }
  g_cachedMmx.store(hasMmx, std::memory_order_relaxed);
  g_cachedSse2.store(hasSse2, std::memory_order_relaxed);
  // The level is stored last, with release: a constructor whose acquire load sees it also sees
  // both flags, although those are relaxed.
  g_cachedLevel.store(level, std::memory_order_release);
  return level;
}

int CpuDetectionCount() {
  return g_detectionCount.load(std::memory_order_relaxed);
}

CCpuInfo::CCpuInfo() {
  std::int32_t level = g_cachedLevel.load(std::memory_order_acquire);
  if (level < 0) {
    level = DetectCpuLevel(&m_mmx, &m_sse2);
  } else {
    m_mmx = g_cachedMmx.load(std::memory_order_relaxed);
    m_sse2 = g_cachedSse2.load(std::memory_order_relaxed);
  }
  const int forced = g_forcedLevel.load(std::memory_order_relaxed);
  // Only m_level is replaced; the two flags still describe the real processor.
  m_level = forced >= 0 ? forced : level;
}

// A level outside 0..2 becomes 0, so passing -1 forces the plain routines instead of lifting the
// force. The exchange hands back the outer level, so nested scopes must end in reverse order.
CScopedCpuLevel::CScopedCpuLevel(int level)
    : m_previous(g_forcedLevel.exchange(level < 0 || level >= kCpuLevelCount ? 0 : level,
                                        std::memory_order_relaxed)) {}

CScopedCpuLevel::~CScopedCpuLevel() {
  g_forcedLevel.store(m_previous, std::memory_order_relaxed);
}
