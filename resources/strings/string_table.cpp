#include "resources/strings/string_table.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct StringRow {
  UINT id;
  std::string_view text;
};

constexpr StringRow kStrings[] = {
#include "resources/strings/string_table_en.inc"
};

// Lookups search by id, so the rows must be strictly ascending; a row added
// out of place or twice stops the build here.
constexpr bool RowsAscending() {
  for (std::size_t i = 1; i < std::size(kStrings); ++i) {
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  }
  return true;
}
static_assert(RowsAscending(), "string_table_en.inc: ids must be strictly ascending, each once");

}  // namespace

std::optional<std::string_view> FindResString(UINT id) {
  const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                   [](const StringRow& row, UINT key) { return row.id < key; });
  if (it == std::end(kStrings) || it->id != id) return std::nullopt;
  return it->text;
}

std::string LoadResString(UINT id) {
  const auto text = FindResString(id);
  return text ? std::string(*text) : std::string();
}

bool LoadResStringInto(UINT id, std::string* text) {
  const auto found = FindResString(id);
  if (!found) return false;
  if (text) text->assign(*found);
  return true;
}

std::size_t ResStringCount() { return std::size(kStrings); }
