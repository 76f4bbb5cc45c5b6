#pragma once
// Splitting texts into owning lists of strings.

#include <memory>
#include <string>
#include <string_view>

#include "imaging/core/owned_ptr_array.h"

using CStringList = COwnedPtrArray<std::string>;

// The pieces between separators, in order (capacity 8). The piece after the
// last separator is always added: "a,,b," gives "a", "", "b", "".
std::unique_ptr<CStringList> SplitString(std::string_view text, char separator);

// The search words of a query (capacity 8). With a double quote in the
// query: the texts between successive pairs of quotes (a last unpaired quote
// and the text outside quotes are ignored). Otherwise the space-separated
// words of 4 characters or more (a UTF-8 sequence counts as one character).
std::unique_ptr<CStringList> SplitSearchWords(std::string_view query);
