#pragma once
// CTopNList: the N best (score, value) pairs seen, kept in order.
//
// Order 0 keeps the N smallest scores, any other order the N largest. Slot 0
// always holds the worst score kept and slot N - 1 the best; a new score
// equal to a kept one goes on the slot-0 side of it. Unused slots hold the
// score 2147483647 (order 0) or -2147483647 (order 1) and the value -1, so
// when fewer than N pairs came in they fill the last slots.

#include <cstdint>
#include <vector>

inline constexpr std::int32_t kTopNEmptySmallest = 2147483647;
inline constexpr std::int32_t kTopNEmptyLargest = -2147483647;
inline constexpr std::int32_t kTopNNoValue = -1;

class CTopNList {
 public:
  // A size below 1 gives a list that keeps nothing.
  CTopNList(int order, int size);
  ~CTopNList();

  // Keeps (score, value) when it beats the worst pair kept, which falls out.
  void Insert(std::int32_t score, std::int32_t value);

  int GetOrder() const { return m_order; }
  int GetSize() const { return static_cast<int>(m_scores.size()); }
  std::int32_t GetScore(int slot) const { return m_scores.at(static_cast<std::size_t>(slot)); }
  std::int32_t GetValue(int slot) const { return m_values.at(static_cast<std::size_t>(slot)); }
  const std::vector<std::int32_t>& GetScores() const { return m_scores; }
  const std::vector<std::int32_t>& GetValues() const { return m_values; }

 private:
  // Whether `score` is not better than `kept` in the list's direction.
  bool NoBetterThan(std::int32_t score, std::int32_t kept) const;

  int m_order = 0;
  std::vector<std::int32_t> m_scores;
  std::vector<std::int32_t> m_values;
};
