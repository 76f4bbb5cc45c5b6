#include "library/recognition/top_n_list.h"

CTopNList::CTopNList(int order, int size) : m_order(order) {
  const std::size_t count = size > 0 ? static_cast<std::size_t>(size) : 0;
  m_scores.assign(count, order == 0 ? kTopNEmptySmallest : kTopNEmptyLargest);
  m_values.assign(count, kTopNNoValue);
}

CTopNList::~CTopNList() = default;

bool CTopNList::NoBetterThan(std::int32_t score, std::int32_t kept) const {
  return m_order == 0 ? score >= kept : score <= kept;
}

void CTopNList::Insert(std::int32_t score, std::int32_t value) {
  const std::size_t size = m_scores.size();
  if (size == 0) return;
  // Not better than the worst kept: nothing changes.
  if (NoBetterThan(score, m_scores[0])) return;
  // The pair goes just before the first slot (from 1 up) whose score it
  // does not beat, so on the slot-0 side of an equal score; the pairs
  // before that move one place towards slot 0, and slot 0's falls out.
  std::size_t position = 1;
  while (position < size && !NoBetterThan(score, m_scores[position])) ++position;
  for (std::size_t i = 1; i < position; ++i) {
    m_scores[i - 1] = m_scores[i];
    m_values[i - 1] = m_values[i];
  }
  m_scores[position - 1] = score;
  m_values[position - 1] = value;
}
