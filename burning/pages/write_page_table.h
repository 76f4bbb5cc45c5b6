#pragma once
// The control table of a write page: the rows every write page has, in
// order, with the kind's ids and its tab buttons after "Info".

#include <vector>

#include "burning/pages/write_page_kind.h"
#include "skin/pages/graph_layout.h"

// The rows, ended by an empty row.
std::vector<GraphControlRow> WritePageControlRows(const WritePageKind& kind);
// The same, kept for the program's lifetime (one table per section).
const GraphControlRow* WritePageControlTable(const WritePageKind& kind);
