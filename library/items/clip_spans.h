#pragma once
// Rules over the time spans of video clips (a clip is a stretch of one file:
// its start and length in milliseconds). They are shared by every place that
// cuts or joins clips, so that the media pane and the video page agree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One clip as the join rule sees it.
struct CClipSpan {
  std::string path;
  std::int32_t kind = 0;
  std::int32_t start = 0;
  std::int32_t duration = 0;
};

// The length of the clips joined into one, in their order: every clip must
// be of the first one's file (path compared exactly, and of its kind) and
// start exactly where the previous one ends. Nothing for an empty list, a
// clip of another file, a gap or an overlap, a negative length, or a joined
// length or end that does not fit the 32-bit field.
std::optional<std::int32_t> JoinClipSpans(const std::vector<CClipSpan>& clips);

// A whole clip cut at `offsetMs` from its start: the first part keeps the
// start and gets the offset as its length, the second starts there and
// takes the rest.
struct CClipCut {
  std::int32_t firstDuration = 0;
  std::int32_t secondStart = 0;
  std::int32_t secondDuration = 0;
};

// Nothing when the cut would leave an empty part (offset at or below 0, at
// or past the length) or the second start does not fit.
std::optional<CClipCut> CutClipSpan(std::int32_t start, std::int32_t duration, std::int64_t offsetMs);

// The key-frame time stored in an item: the player's position, which is
// already counted from the clip's start (the library reads the thumbnail
// offset from there), kept within 0..duration - 1 (0 for an empty clip).
std::int32_t KeyFrameOffset(std::int64_t positionMs, std::int32_t duration);
