// The timeline engine's editing: the input is an edit script, read step by
// step (an operation byte and its arguments; a source that runs dry gives
// zeros). After every step the layout rules must hold: clips end to end or
// overlapped by exactly their transition, transitions in order and named by
// their clips, at most half of each clip, on clips that can carry them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "playback/engine/tests/timeline_edit_script.h"
#include "playback/engine/tests/timeline_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t position = 0;
  EditByteSource next = [&]() -> std::uint8_t { return position < size ? data[position++] : 0; };
  CTimelineEngine engine;
  // Every step reads at least one byte, so the script ends with its input.
  for (int step = 0; position < size && step < 2000; ++step) {
    const std::string name = RunEditStep(engine, next);
    const std::string broken = CheckTimelineInvariants(engine);
    if (!broken.empty()) {
      std::fprintf(stderr, "step %d (%s): %s\n", step, name.c_str(), broken.c_str());
      std::abort();
    }
  }
  return 0;
}
