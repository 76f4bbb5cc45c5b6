// Seeded random edit scripts: the layout rules hold after every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "playback/engine/tests/timeline_edit_script.h"
#include "playback/engine/tests/timeline_invariants.h"

namespace {

TEST(TimelineRandomEditTest, InvariantsHoldAfterEveryStep) {
  int mostTransitions = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    // The standard fixes the output of mt19937 for a given seed, so the seed and step in a failure
    // message are enough to repeat the script.
    std::mt19937 random(seed);
    EditByteSource next = [&random] { return static_cast<std::uint8_t>(random() & 0xFF); };
    CTimelineEngine engine;
    for (int step = 0; step < 300; ++step) {
      const std::string name = RunEditStep(engine, next);
      const std::string broken = CheckTimelineInvariants(engine);
      // Stops at the first break, since later steps would only build on a broken layout.
      ASSERT_EQ(broken, "") << "seed " << seed << " step " << step << " (" << name << ")";
      mostTransitions = std::max(mostTransitions, engine.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount());
    }
  }
  // Guards against scripts that pass merely because they hardly ever place a transition.
  EXPECT_GT(mostTransitions, 3) << "the scripts place transitions";
}

}  // namespace
