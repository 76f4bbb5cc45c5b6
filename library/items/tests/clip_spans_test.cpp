// Joining and cutting clip spans, and the key-frame offset.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "library/items/clip_spans.h"

namespace {

// Builds a clip for the tables. Kind 2 is simply the common value, so a case names a kind where it
// wants a different one.
CClipSpan Span(const char* path, std::int32_t start, std::int32_t duration, std::int32_t kind = 2) {
  CClipSpan span;
  span.path = path;
  span.kind = kind;
  span.start = start;
  span.duration = duration;
  return span;
}

TEST(ClipSpans, JoinTable) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* name;
    std::vector<CClipSpan> clips;
    // The length of the joined clip, or nothing if the clips can't be joined. Three parts that
    // start at 100 give 900 + 1000 + 5 = 1905, so the start of the first clip isn't counted.
    std::optional<std::int32_t> joined;
  };
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"one clip", {Span("/v/a.mp4", 0, 4000)}, 4000},
      {"two halves", {Span("/v/a.mp4", 0, 4000), Span("/v/a.mp4", 4000, 6000)}, 10000},
      {"three parts", {Span("/v/a.mp4", 100, 900), Span("/v/a.mp4", 1000, 1000), Span("/v/a.mp4", 2000, 5)},
       1905},
      {"other file", {Span("/v/a.mp4", 0, 4000), Span("/v/b.mp4", 4000, 6000)}, std::nullopt},
      {"path differs in case", {Span("/v/a.mp4", 0, 4000), Span("/v/A.mp4", 4000, 6000)}, std::nullopt},
      {"other kind", {Span("/v/a.mp4", 0, 4000), Span("/v/a.mp4", 4000, 6000, 3)}, std::nullopt},
      {"gap", {Span("/v/a.mp4", 0, 4000), Span("/v/a.mp4", 4001, 6000)}, std::nullopt},
      {"overlap", {Span("/v/a.mp4", 0, 4000), Span("/v/a.mp4", 3999, 6000)}, std::nullopt},
      {"out of order", {Span("/v/a.mp4", 4000, 6000), Span("/v/a.mp4", 0, 4000)}, std::nullopt},
      {"negative length", {Span("/v/a.mp4", 0, 4000), Span("/v/a.mp4", 4000, -1)}, std::nullopt},
      {"too long", {Span("/v/a.mp4", 0, kMax), Span("/v/a.mp4", kMax, 1)}, std::nullopt},
      {"end past the field", {Span("/v/a.mp4", kMax - 10, 5), Span("/v/a.mp4", kMax - 5, 6)}, std::nullopt},
  };
  // Clips join when path and kind match exactly and each starts where the one before it ends; a
  // difference of 1 either way refuses them. The total and the end must both fit 32 bits: with
  // kMax - 10 as start the lengths add up to just 11, but the end would be kMax + 1.
  for (const Case& c : cases) {
    EXPECT_EQ(JoinClipSpans(c.clips), c.joined) << c.name;
  }
}

TEST(ClipSpans, CutTable) {
  struct Case {
    std::int32_t start;
    std::int32_t duration;
    // Counted from the start of the clip, not of the file: a clip at 2000 cut at offset 1 has its
    // second part at 2001.
    std::int64_t offset;
    bool cut;
    std::int32_t firstDuration;
    std::int32_t secondStart;
    std::int32_t secondDuration;
  };
  // Both parts must have a length of at least 1, so offsets from 1 to duration - 1 are accepted.
  // In the last case the offset is inside the clip, but start + duration passes the 32-bit range
  // and the cut is refused.
  const Case cases[] = {
      {0, 10000, 4000, true, 4000, 4000, 6000},
      {2000, 8000, 1, true, 1, 2001, 7999},
      {2000, 8000, 7999, true, 7999, 9999, 1},
      {0, 10000, 10000, false, 0, 0, 0},   // at the end
      {0, 10000, 12000, false, 0, 0, 0},   // past the end
      {0, 10000, 0, false, 0, 0, 0},       // nothing before the cut
      {0, 10000, -5, false, 0, 0, 0},
      {0, 0, 0, false, 0, 0, 0},
      {std::numeric_limits<std::int32_t>::max() - 1, 10, 5, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<CClipCut> cut = CutClipSpan(c.start, c.duration, c.offset);
    ASSERT_EQ(cut.has_value(), c.cut) << c.start << " " << c.duration << " " << c.offset;
    // A refused cut has no parts to compare, and reading them through an empty optional would be
    // undefined.
    if (!cut) continue;
    EXPECT_EQ(cut->firstDuration, c.firstDuration);
    EXPECT_EQ(cut->secondStart, c.secondStart);
    EXPECT_EQ(cut->secondDuration, c.secondDuration);
    // The parts join back into the whole.
    const std::vector<CClipSpan> parts = {Span("/f", c.start, cut->firstDuration),
                                          Span("/f", cut->secondStart, cut->secondDuration)};
    EXPECT_EQ(JoinClipSpans(parts), c.duration);
  }
}

// The offset is held between 0 and duration - 1, because the end itself is no longer part of the
// clip: 10000 in a clip of 10000 becomes 9999. A duration of zero or less gives 0, not a negative
// offset.
TEST(ClipSpans, KeyFrameOffsetStaysInsideTheClip) {
  const struct {
    std::int64_t position;
    std::int32_t duration;
    std::int32_t offset;
  } cases[] = {
      {4000, 10000, 4000}, {0, 10000, 0}, {-20, 10000, 0}, {9999, 10000, 9999},
      {10000, 10000, 9999}, {50000, 10000, 9999}, {300, 0, 0}, {300, -4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFrameOffset(c.position, c.duration), c.offset) << c.position << " " << c.duration;
  }
}

}  // namespace
