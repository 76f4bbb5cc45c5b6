#pragma once
// The cursor of a tag drag as a Qt cursor: the cache's 32 x 32 picture of
// the value's icon over the hand, its background colour transparent, hot
// spot (16, 16). Kept apart so that the cache stays free of Qt.
//
// UI thread only.

#include <optional>

class CTagIconCache;
class QCursor;

// The cursor, or none when the value has no icon.
std::optional<QCursor> MakeTagDragCursor(CTagIconCache& icons, int field, int value);
