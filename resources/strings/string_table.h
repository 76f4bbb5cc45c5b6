#pragma once
// The program's string table: every text the user sees that the program's
// code names by number. The table is compiled into the program
// (string_table_en.inc beside this file, English).
//
// Callers that keep a text take a copy; the views returned by FindResString
// stay valid for the whole process.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

// The text of the id, or nothing when the table has no such id.
std::optional<std::string_view> FindResString(UINT id);

// The text of the id, or "" when the table has no such id.
std::string LoadResString(UINT id);

// The table in the shape of a text loader (the skinned controls take one):
// true and the text for an id the table holds, else false and `text`
// unchanged. A null `text` only tells whether the id exists.
bool LoadResStringInto(UINT id, std::string* text);

// How many ids the table holds.
std::size_t ResStringCount();
