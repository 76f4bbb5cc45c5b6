#pragma once
// The fields of the tag table and their value forests.
//
// CTagValue is stored in Tag.tab as 268 bytes: name (256, NUL-terminated),
// 4 bytes without meaning (the icon follows the record), own index, parent
// (0xFFFF top level), next sibling (0xFFFF last) and first child (0xFFFF
// none), each u16. A field's values form a forest: the top-level values are
// a sibling chain starting at the field's first top-level value, and each
// value's children a chain starting at its first child. Value indexes are
// u16 and 0xFFFF never names a value.
//
// Every walk is bounded by the number of values, so damaged links can never
// make it loop.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/owned_ptr_array.h"
#include "imaging/model/base_image.h"
#include "library/storage/record_block.h"

inline constexpr std::uint16_t kNoValue = 0xFFFF;
inline constexpr int kTagValueRecordBytes = 268;
inline constexpr std::size_t kTagNameBytes = 256;

struct CTagValue {
  std::string m_name;  // at most 255 bytes
  std::unique_ptr<CBaseImage> m_icon;
  std::uint16_t m_ownIndex = kNoValue;
  std::uint16_t m_parent = kNoValue;
  std::uint16_t m_next = kNoValue;
  std::uint16_t m_firstChild = kNoValue;
  // Set on a value that the table made in its value block.
  CBlockMark m_inBlock;
};

using CTagValuePtr = std::unique_ptr<CTagValue, CBlockDeleter<CTagValue>>;

class CTagField {
 public:
  CTagField() : m_values(50) {}

  // The value at an index, or null.
  CTagValue* GetValue(int index) const;
  // The first child of a value, or for 0xFFFF (or -1) the first top-level
  // value; -1 when the value does not exist, 0xFFFF when it has none.
  int GetFirstChild(int value) const;
  int GetNextSibling(int value) const;
  int GetValueParent(int value) const;
  // The last child of a parent (0xFFFF / -1: the last top-level value);
  // 0xFFFF when it has none, -1 when the parent does not exist.
  int GetLastChild(int parent) const;
  // The value n parent links up (the topmost when the chain is shorter).
  int GetAncestor(int value, int n) const;
  // Parent links up to the top level; -1 when the value does not exist.
  int GetDepth(int value) const;
  // 1 when `other` is a proper ancestor of `value`.
  int IsValueUnder(int value, int other) const;
  // The lowest value index whose name equals (without regard to case) and
  // whose parent is `parent` (-1: any parent); -1 when absent.
  int FindValue(const std::string& name, int parent) const;
  // The chain of a parent's children in order (0xFFFF / -1: top level).
  std::vector<std::uint16_t> Children(int parent) const;

  int GetValueCount() const { return m_values.GetCount(); }
  int GetValueSlotCount() const { return m_values.GetUpper(); }

  COwnedPtrArray<CTagValue, CBlockDeleter<CTagValue>> m_values;
  std::string m_name;  // at most 255 bytes
  std::unique_ptr<CBaseImage> m_icon;
  std::uint16_t m_firstTop = kNoValue;
  std::uint32_t m_flags = 0;
};

// Cuts a name to 255 bytes without splitting a UTF-8 sequence.
std::string CutTagName(const std::string& name);
