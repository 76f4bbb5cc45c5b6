#pragma once
// The text order of the lists' sorts: bytes compared as unsigned values,
// case-sensitive (a multibyte text sorts by its bytes).

#include <string_view>

// True when `a` sorts after `b`.
bool CompareTextForSort(std::string_view a, std::string_view b);
// True when `a` sorts before `b`; a strict weak order (map keys).
bool CompareTextLess(std::string_view a, std::string_view b);
