#pragma once
// CTreeGroupingState: captures how a media tree is grouped (one rule per
// node: depth, field, field of the first child, value) and replays it on a
// regrouped or rebuilt tree.

#include <cstdint>

#include "imaging/core/owned_ptr_array.h"

class CMediaTree;
class CTagTable;

struct CTreeGroupingRule {
  std::int32_t m_depth = 0;
  std::int32_t m_field = -1;
  std::int32_t m_childField = -1;
  std::int32_t m_value = -1;
};

class CTreeGroupingState {
 public:
  void CaptureGrouping(const CMediaTree& tree);
  void ApplyGrouping(CMediaTree& tree, const CTagTable* tags) const;
  void Clear() { m_rules.RemoveAll(); }
  int GetCount() const { return m_rules.GetCount(); }
  const CTreeGroupingRule* GetRule(int index) const { return m_rules.GetAt(index); }

 private:
  COwnedPtrArray<CTreeGroupingRule> m_rules{1000};
};
