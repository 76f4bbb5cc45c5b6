/*
 * Keeps three fields and a permutation that says which of them each menu entry shows. Load starts
 * from the defaults and replaces them only after all six stored values pass its checks, and
 * Promote then reorders both arrays together. Save writes to the path that Load remembered, so it
 * fails until Load has been given one.
 */
#include "browser/tree/expand_fields.h"

#include <algorithm>
#include <string>

#include "imaging/core/file_descriptor.h"
#include "imaging/settings/ini_settings.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"

namespace {

constexpr char kSection[] = "ExpandFields";

std::string Key(const char* name, int index) { return name + std::to_string(index); }

// Built-in fields are tested first, so they count as existing even without a tag table.
bool FieldExists(const CTagTable* tags, int field) {
  if (IsBuiltinTreeField(field)) return true;
  return tags != nullptr && field >= 0 && tags->GetField(field) != nullptr;
}

}  // namespace

CExpandFields::CExpandFields(const CTagTable* tags) { SetDefaults(tags); }

void CExpandFields::SetDefaults(const CTagTable* tags) {
  const int slots[kCount] = {kSlotFolder, kSlotFilmRoll, kSlotPeople};
  for (int i = 0; i < kCount; ++i) {
    const int field = tags != nullptr ? tags->GetFieldIndexBySlot(slots[i]) : -1;
    // Without a table, or when it has no field for the slot, the slot number itself stands in as
    // the field.
    m_field[static_cast<std::size_t>(i)] = field >= 0 ? field : slots[i];
    m_order[static_cast<std::size_t>(i)] = i;
  }
}

bool CExpandFields::Load(const std::string& path, const CTagTable* tags) {
  // Path and defaults are set before any check, so a failed Load still leaves usable fields and a
  // target for Save.
  m_path = path;
  SetDefaults(tags);
  std::array<int, kCount> fields{};
  std::array<int, kCount> orders{};
  for (int i = 0; i < kCount; ++i) {
    fields[static_cast<std::size_t>(i)] = IniReadInt(path, kSection, Key("Field", i).c_str(), -1);
    // -1 is the read's fallback value, so a missing entry and a stored -1 are both refused.
    if (fields[static_cast<std::size_t>(i)] == -1) return false;
    orders[static_cast<std::size_t>(i)] = IniReadInt(path, kSection, Key("Order", i).c_str(), -1);
    if (orders[static_cast<std::size_t>(i)] == -1) return false;
  }
  // The orders index Field[]: only a permutation of 0, 1, 2 is taken.
  std::array<int, kCount> sorted = orders;
  std::sort(sorted.begin(), sorted.end());
  if (sorted != std::array<int, kCount>{0, 1, 2}) return false;
  for (int i = 0; i < kCount; ++i) {
    if (!FieldExists(tags, fields[static_cast<std::size_t>(i)])) return false;
    for (int j = 0; j < i; ++j) {
      if (fields[static_cast<std::size_t>(i)] == fields[static_cast<std::size_t>(j)]) return false;
    }
  }
  // Members change only here, so a rejected file never leaves a mix of stored and default values.
  m_field = fields;
  m_order = orders;
  return true;
}

bool CExpandFields::Save() const {
  if (m_path.empty()) return false;
  ClearReadOnly(m_path.c_str());
  bool ok = true;
  for (int i = 0; i < kCount; ++i) {
    // The write stands left of "&& ok", so one failure does not skip the remaining values.
    ok = IniWriteInt(m_path, kSection, Key("Field", i).c_str(), m_field[static_cast<std::size_t>(i)]) != 0 && ok;
    ok = IniWriteInt(m_path, kSection, Key("Order", i).c_str(), m_order[static_cast<std::size_t>(i)]) != 0 && ok;
  }
  return ok;
}

// With fields A, B, C and orders 0, 1, 2, promoting C gives C, A, B and 1, 2, 0: the menu still
// reads A, B, C. Promoting a new D gives D, A, B and 1, 2, 0: the menu reads A, B, D.
void CExpandFields::Promote(int field) {
  const auto found = std::find(m_field.begin(), m_field.end(), field);
  if (found != m_field.end()) {
    const int p = static_cast<int>(found - m_field.begin());
    for (int i = p; i > 0; --i) m_field[static_cast<std::size_t>(i)] = m_field[static_cast<std::size_t>(i - 1)];
    m_field[0] = field;
    for (int& order : m_order) {
      if (order < p) {
        ++order;
      } else if (order == p) {
        order = 0;
      }
    }
    return;
  }
  for (int i = kCount - 1; i > 0; --i) m_field[static_cast<std::size_t>(i)] = m_field[static_cast<std::size_t>(i - 1)];
  m_field[0] = field;
  for (int& order : m_order) order = (order + 1) % kCount;
}
