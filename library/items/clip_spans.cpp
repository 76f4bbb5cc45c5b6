/*
 * Does the millisecond arithmetic for joining clips, cutting one and placing its key frame. The
 * functions keep no state and do not call each other. Sums are made in 64 bits and narrowed to the
 * 32-bit field only after a range check, so an overflow gives no result, not a wrapped one.
 */
#include "library/items/clip_spans.h"

#include <algorithm>
#include <limits>

std::optional<std::int32_t> JoinClipSpans(const std::vector<CClipSpan>& clips) {
  if (clips.empty()) return std::nullopt;
  constexpr std::int64_t kFieldMax = std::numeric_limits<std::int32_t>::max();
  const CClipSpan& first = clips.front();
  if (first.duration < 0 || first.start < 0) return std::nullopt;
  std::int64_t end = static_cast<std::int64_t>(first.start) + first.duration;
  std::int64_t joined = first.duration;
  for (std::size_t n = 1; n < clips.size(); ++n) {
    const CClipSpan& next = clips[n];
    // `end` is where the previous clip stops: after start 0 and length 1000 only a next start of
    // 1000 passes.
    if (next.path != first.path || next.kind != first.kind || next.duration < 0 || next.start != end) {
      return std::nullopt;
    }
    end += next.duration;
    joined += next.duration;
  }
  if (joined > kFieldMax || end > kFieldMax) return std::nullopt;
  return static_cast<std::int32_t>(joined);
}

std::optional<CClipCut> CutClipSpan(std::int32_t start, std::int32_t duration, std::int64_t offsetMs) {
  if (offsetMs <= 0 || offsetMs >= duration) return std::nullopt;
  const std::int64_t secondStart = static_cast<std::int64_t>(start) + offsetMs;
  if (start < 0 || secondStart > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  CClipCut cut;
  // Start 2000, length 5000, offset 1500: the parts are 1500 and 3500 long, the second starting at
  // 3500.
  cut.firstDuration = static_cast<std::int32_t>(offsetMs);
  cut.secondStart = static_cast<std::int32_t>(secondStart);
  cut.secondDuration = static_cast<std::int32_t>(duration - offsetMs);
  return cut;
}

std::int32_t KeyFrameOffset(std::int64_t positionMs, std::int32_t duration) {
  if (duration <= 0 || positionMs <= 0) return 0;
  // With length 5000, position 7000 becomes 4999.
  return static_cast<std::int32_t>(std::min<std::int64_t>(positionMs, duration - 1));
}
