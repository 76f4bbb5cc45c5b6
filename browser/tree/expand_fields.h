#pragma once
// CExpandFields: the three fields the node menu offers as quick group-by
// entries, most recently used first, with the order in which the menu
// shows them (Order[i] is the position in Field[] of the menu's i-th
// entry). Kept in option.cfg, section "ExpandFields", as "Field0".."Field2"
// and "Order0".."Order2".
//
// option.cfg is input: its six values are taken only when all six are
// there, the orders are 0, 1 and 2 in some order, and the three fields are
// different fields that exist (a tag field of the table, or a built-in
// field); otherwise the defaults hold: Folder, Film Roll and People (the
// fields of default slots 7, 8 and 6) in orders 0, 1, 2.
//
// Plain C++.

#include <array>
#include <string>

class CTagTable;

class CExpandFields {
 public:
  static constexpr int kCount = 3;

  // The defaults of the table (identity slots without one).
  explicit CExpandFields(const CTagTable* tags = nullptr);

  // Reads option.cfg at `path` (which Save writes later); true when its
  // values were taken.
  bool Load(const std::string& path, const CTagTable* tags);
  // Writes the six values (the file's read-only flag cleared first); false
  // without a path or when the file cannot be written.
  bool Save() const;

  // The field becomes the most recent: when it is at position p, the
  // fields before p move one place back, it goes to position 0, each order
  // below p grows by one and the order equal to p becomes 0. A new field
  // pushes the last one out and every order grows by one, 2 wrapping to 0,
  // so the menu entry of the dropped field shows the new one.
  void Promote(int field);

  int GetField(int position) const { return m_field[static_cast<std::size_t>(position)]; }
  int GetOrder(int entry) const { return m_order[static_cast<std::size_t>(entry)]; }
  // The field of the menu's i-th quick entry.
  int GetMenuField(int entry) const { return GetField(GetOrder(entry)); }
  const std::string& GetPath() const { return m_path; }

 private:
  void SetDefaults(const CTagTable* tags);

  std::array<int, kCount> m_field{};
  std::array<int, kCount> m_order{};
  std::string m_path;
};
