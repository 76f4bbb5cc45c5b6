#pragma once
// The state image of a list row or tree item: its index in bits 12-15 of
// the item's state.

#include "platform/win/types.h"

constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) { return index << 12; }
