/*
 * Flattens the grouping of a tree into rules and regroups another tree from them. Nodes are found
 * again by depth, field and value, not by index, so the target needs no matching node numbers. The
 * rules run from shallow to deep, because a node can only be found once its parent has been
 * regrouped.
 */
#include "library/tree/tree_grouping_state.h"

#include <algorithm>
#include <vector>

#include "library/tree/media_tree.h"

void CTreeGroupingState::CaptureGrouping(const CMediaTree& tree) {
  m_rules.RemoveAll();
  std::vector<CTreeGroupingRule> rules;
  if (tree.GetNode(0) != nullptr) {
    for (int i = tree.FirstLeaf(0); i >= 0; i = tree.NextNode(i)) {
      const CTreeNode* node = tree.GetNode(i);
      // A node without children gets child field -1, which ApplyGrouping passes over.
      const CTreeNode* child = tree.GetNode(node->m_firstChild);
      rules.push_back(CTreeGroupingRule{tree.GetDepth(i), node->m_field, child != nullptr ? child->m_field : -1,
                                        node->m_value});
    }
  }
  // Brings the root's rule to index 0, where ApplyGrouping expects it. Nodes of equal depth keep
  // their walk order.
  std::stable_sort(rules.begin(), rules.end(),
                   [](const CTreeGroupingRule& a, const CTreeGroupingRule& b) { return a.m_depth < b.m_depth; });
  for (const CTreeGroupingRule& rule : rules) m_rules.SetAtGrow(std::make_unique<CTreeGroupingRule>(rule), -1);
}

void CTreeGroupingState::ApplyGrouping(CMediaTree& tree, const CTagTable* tags) const {
  const CTreeGroupingRule* first = m_rules.GetAt(0);
  if (first == nullptr || tree.GetNode(0) == nullptr) return;
  if (first->m_childField != -1) tree.RegroupNode(0, tags, first->m_childField, false);
  for (int r = 1; r < m_rules.GetUpper(); ++r) {
    const CTreeGroupingRule* rule = m_rules.GetAt(r);
    if (rule == nullptr || rule->m_childField == -1 || rule->m_childField == rule->m_field) continue;
    for (int i = tree.FirstLeaf(0); i >= 0; i = tree.NextNode(i)) {
      const CTreeNode* node = tree.GetNode(i);
      if (node->m_field == rule->m_field && node->m_value == rule->m_value && tree.GetDepth(i) == rule->m_depth) {
        tree.RegroupNode(i, tags, rule->m_childField, false);
        // RegroupNode has just changed the tree being walked, so the walk must not go on.
        break;
      }
    }
  }
}
