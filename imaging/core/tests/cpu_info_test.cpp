/*
 * Checks how CPU feature words become a routine level, that detection runs once, and that a level
 * forced for a scope reaches both later CCpuInfo objects and the routine choice. The forced level
 * is shared state, so the tests rely on each scope object putting back the level it found.
 */
#include "imaging/core/cpu_info.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kMmx = 1u << 23;
constexpr std::uint32_t kSse = 1u << 25;
constexpr std::uint32_t kSse2 = 1u << 26;
constexpr std::uint32_t kAmdMmx = 1u << 22;

TEST(CpuInfoTest, LevelRuleOnFeatureWords) {
  struct Case {
    std::uint32_t standard;
    std::uint32_t extended;
    int level;
    int mmx;
    int sse2;
  };
  // Without SSE2, level 2 needs MMX plus either SSE or an extended feature bit; SSE alone stays at
  // 0.
  const Case cases[] = {
      {kSse2, 0, 1, 0, 1},                     // SSE2 wins whatever else
      {kMmx | kSse | kSse2, 0x1, 1, 1, 1},
      {kMmx, 0, 0, 1, 0},                      // MMX alone
      {kMmx | kSse, 0, 2, 1, 0},               // MMX and SSE without SSE2
      {kMmx, 0x800, 2, 1, 0},                  // MMX with an extended feature
      {0, kAmdMmx, 2, 1, 0},                   // AMD MMX extensions count as MMX
      {kSse, 0, 0, 0, 0},                      // SSE without MMX
      {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that both outputs are written even when the answer is 0.
    std::int32_t mmx = -1;
    std::int32_t sse2 = -1;
    EXPECT_EQ(CpuLevelFromFeatures(c.standard, c.extended, &mmx, &sse2), c.level)
        << std::hex << c.standard << " " << c.extended;
    EXPECT_EQ(mmx, c.mmx);
    EXPECT_EQ(sse2, c.sse2);
  }
}

TEST(CpuInfoTest, DetectsOnceAndCaches) {
  const CCpuInfo first;
  const int runs = CpuDetectionCount();
  EXPECT_GE(runs, 1);
  const CCpuInfo second;
  EXPECT_EQ(CpuDetectionCount(), runs);
  EXPECT_EQ(second.m_level, first.m_level);
  EXPECT_EQ(second.m_sse2, first.m_sse2);
  EXPECT_EQ(second.m_mmx, first.m_mmx);
#if defined(__x86_64__)
  // SSE2 is part of the x86-64 baseline, so the level is known here.
  EXPECT_EQ(first.m_level, 1);
  EXPECT_EQ(first.m_sse2, 1);
#endif
}

TEST(CpuInfoTest, ForcedLevelNestsAndRestores) {
  const int detected = CCpuInfo().m_level;
  {
    CScopedCpuLevel outer(0);
    EXPECT_EQ(CCpuInfo().m_level, 0);
    {
      CScopedCpuLevel inner(2);
      EXPECT_EQ(CCpuInfo().GetLevel(), 2);
    }
    EXPECT_EQ(CCpuInfo().m_level, 0);
  }
  EXPECT_EQ(CCpuInfo().m_level, detected);
}

TEST(CpuInfoTest, SelectRoutineFallsBackToThePlainEntry) {
  using Routine = int (*)();
  // The null last entry makes level 2 fall back to entry 0.
  const std::array<Routine, kCpuLevelCount> table = {[] { return 0; }, [] { return 1; }, nullptr};
  EXPECT_EQ(SelectRoutine(table, 0)(), 0);
  EXPECT_EQ(SelectRoutine(table, 1)(), 1);
  EXPECT_EQ(SelectRoutine(table, 2)(), 0);
  CScopedCpuLevel forced(1);
  EXPECT_EQ(SelectRoutine(table)(), 1);
}

}  // namespace
