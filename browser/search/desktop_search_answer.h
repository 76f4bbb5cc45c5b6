#pragma once
// The desktop-search program's XML answers: the first "results" element
// (anywhere in the document) carries the number of hits in its attribute
// "count" and has one child per hit, whose first child element named "url"
// (without regard to case) holds the hit's file path as text.
//
// Plain C++ over pugixml; the answer is parsed from memory.

#include <string>
#include <string_view>
#include <vector>

// The most hits asked for per file type.
inline constexpr int kMaxHitsPerType = 10000;

// The answer's hit count, checked: 0 for an answer that does not parse,
// has no "results" or no "count", or whose count is not a plain decimal
// number (blanks around it and one "+" allowed) or is 0; counts above
// kMaxHitsPerType give kMaxHitsPerType (never an overflowing number).
int ParseDesktopSearchCount(std::string_view answer);
// Appends the hits' paths (each whole, whatever its length) in document
// order; false when the answer does not parse.
bool ParseDesktopSearchPaths(std::string_view answer, std::vector<std::string>* paths);
