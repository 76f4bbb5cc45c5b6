#pragma once
// Edit scripts for the timeline engine: each step reads an operation and its
// arguments from a byte source and runs it, so that seeded random scripts
// and fuzzed bytes drive the same edits. Clips are pictures, text cards and
// video clips of 0 to 8 s, some of them fixed; transitions of 0 to 5 s.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "playback/engine/tests/timeline_fakes.h"
#include "playback/engine/timeline_engine.h"

// Hands out bytes one at a time (0 once the source runs dry).
using EditByteSource = std::function<std::uint8_t()>;

inline int EditNumber(const EditByteSource& next, int limit) {
  const int value = (next() << 8) | next();
  return limit > 0 ? value % limit : 0;
}

// Runs one edit step; returns its name (for messages).
inline std::string RunEditStep(CTimelineEngine& engine, const EditByteSource& next) {
  static const std::int32_t kDescriptorA[4] = {0, 0, 0, 20};
  static const std::int32_t kDescriptorB[4] = {0, 0, 0, 3};
  static const std::int32_t* const kList[] = {kDescriptorA, kDescriptorB, nullptr};
  const int clips = engine.GetTrack(CTimelineEngine::kMainTrack)->GetCount();
  const int transitions = engine.GetTrack(CTimelineEngine::kTransitionTrack)->GetCount();
  auto clipIndex = [&] { return EditNumber(next, clips + 2) - 1; };
  auto newClip = [&] {
    static const int kKinds[] = {kKindMediaClip, kKindMediaClip, kKindStill, kKindVideoClip};
    const int kind = kKinds[next() % 4];
    const int fixed = next() % 10 == 0 ? 1 : 0;
    return FakeClip(EditNumber(next, 8001), kind, fixed);
  };
  switch (next() % 16) {
    case 0:
    case 1:
      engine.InsertClip(newClip(), clipIndex());
      return "insert clip";
    case 2:
      engine.RemoveElement(next() % 2 ? 0 : 3, clipIndex(), true);
      return "remove element";
    case 3: {
      const int index = clipIndex();
      const int in = EditNumber(next, 3000);
      engine.TrimClip(index, in, in + EditNumber(next, 8000));
      return "trim";
    }
    case 4:
      engine.SetAllDurations(EditNumber(next, 6000), EditNumber(next, 3000), EditNumber(next, 6000));
      return "set all durations";
    case 5: {
      int selection[4];
      int count = 0;
      int at = EditNumber(next, 3);
      while (count < 4 && at < clips) {
        selection[count++] = at;
        at += 1 + next() % 3;
      }
      int first = 0;
      engine.MoveClips(selection, count, EditNumber(next, clips + 2), &first);
      return "move clips";
    }
    case 6:
    case 7:
      engine.InsertTransition(FakeTransition(EditNumber(next, 5001)), clipIndex());
      return "insert transition";
    case 8:
      engine.RemoveTransition(EditNumber(next, transitions + 1), true);
      return "remove transition";
    case 9:
      engine.SetTransitionDuration(EditNumber(next, transitions + 1), EditNumber(next, 5001));
      return "set transition duration";
    case 10: {
      const std::uint8_t draw = next();
      engine.SetRandom([draw] { return draw * 128; });
      engine.BuildShow(kList, EditNumber(next, 4001), next() % 2 != 0, static_cast<int>(next() % 4) - 1);
      return "build show";
    }
    case 11:
      engine.ApplyTransitions(kList, EditNumber(next, 4001), clipIndex());
      return "apply transitions";
    case 12:
      engine.RemoveAllTransitions();
      return "remove all transitions";
    case 13:
      engine.DropInvalidTransitions();
      return "drop invalid transitions";
    case 14:
      engine.SetClipEffect(clipIndex(), next() % 27);
      return "set clip effect";
    default:
      engine.ClearTrack(next() % 2 ? 0 : 3);
      return "clear track";
  }
}
