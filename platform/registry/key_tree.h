#pragma once
// The in-memory form of one hive: a tree of keys, each with its values in
// the order they were first set and its sub-keys ordered by folded name.
// Key and value names are compared without regard to case; the case they
// were created with is kept for enumeration and for the hive file.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace corvala::registry {

// Limits, in bytes of UTF-8: they bound what the API accepts and what a hive
// file may hold.
constexpr std::size_t kMaxKeyNameBytes = 255;
constexpr std::size_t kMaxValueNameBytes = 16383;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueDataBytes = 1u << 20;

// The name folded for comparison: letters of the Latin, Greek and Cyrillic
// alphabets are upper-cased; bytes that are not valid UTF-8 stay as they are.
std::string FoldName(std::string_view name);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// Length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text);

struct Value {
  std::string name;    // as first set
  std::string folded;  // FoldName(name)
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct Key {
  Key();
  explicit Key(std::string keyName);

  std::string name;  // as created; empty for the root of a hive
  // Identity of this key within the process: a handle remembers it so that a
  // key deleted and created again under the same name is told apart.
  std::uint64_t id;
  std::vector<Value> values;
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name

  Key* FindSubkey(std::string_view foldedName);
  const Key* FindSubkey(std::string_view foldedName) const;
  Value* FindValue(std::string_view foldedName);
  const Value* FindValue(std::string_view foldedName) const;
  // Adds or replaces a value; a replaced value keeps its place and name.
  void SetValue(std::string_view valueName, DWORD type, std::vector<BYTE> data);
  bool DeleteValue(std::string_view foldedName);
};

// Gives the keys of fresh that also exist, at the same path, in old the ids
// they had in old; every other key keeps its new id.
void AdoptIds(Key& fresh, const Key& old);

}  // namespace corvala::registry
