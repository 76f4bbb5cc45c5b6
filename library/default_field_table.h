#pragma once
// The default-field slot table of the process: entry s is the field index of
// default slot s (0 File Type ... 21 FaceCount) of the open library. Until a
// library is opened every entry holds its own slot number; opening copies
// the tag table's slot table in. Every part of the program that means a
// default field looks its field index up here.
//
// The library object writes the table on the UI thread while it opens; other
// threads only read it.

#include <cstdint>

class CTagTable;

inline constexpr int kDefaultFieldSlots = 256;

// The field index of a default slot; -1 for a slot outside the table.
std::int32_t DefaultFieldIndex(int slot);
// Copies the tag table's slot table into the process table.
void CopyDefaultFieldSlots(const CTagTable& tags);
// Every entry back to its own slot number.
void ResetDefaultFieldSlots();
