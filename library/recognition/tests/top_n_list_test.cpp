/*
 * Feeds scores to the list in a given order and checks which pairs stay and in which slots, for
 * both directions, for ties, for lists not yet full and for sizes below one.
 */
#include "library/recognition/top_n_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::int32_t> Fed(int order, int size, std::initializer_list<std::int32_t> scores) {
  CTopNList list(order, size);
  std::int32_t value = 0;
  // Each value is the score's position in the feed, counted from 0.
  for (std::int32_t score : scores) list.Insert(score, value++);
  return list.GetScores();
}

TEST(TopNListTest, StartsEmpty) {
  CTopNList smallest(0, 2), largest(1, 2);
  EXPECT_EQ(smallest.GetScores(), (std::vector<std::int32_t>{2147483647, 2147483647}));
  EXPECT_EQ(largest.GetScores(), (std::vector<std::int32_t>{-2147483647, -2147483647}));
  EXPECT_EQ(smallest.GetValues(), (std::vector<std::int32_t>{-1, -1}));
}

TEST(TopNListTest, KeepsTheBestWithTheWorstInSlotZero) {
  struct Case {
    int order;
    int size;
    std::initializer_list<std::int32_t> fed;
    std::vector<std::int32_t> kept;
  };
  // In the first case the list is 700, 500, 300 after three scores; 100 then pushes 700 out and
  // takes the last slot. In the second, 400 replaces 500 in slot 0, as it does not beat 300.
  const Case cases[] = {
      {0, 3, {500, 300, 700, 100}, {500, 300, 100}},
      {0, 3, {500, 300, 700, 100, 400}, {400, 300, 100}},
      {0, 3, {500, 300, 700, 100, 600}, {500, 300, 100}},  // not better than slot 0
      {0, 4, {50, 80}, {2147483647, 2147483647, 80, 50}},   // few hits fill the last slots
      {1, 3, {500, 300, 700, 100, 400}, {400, 500, 700}},
      {0, 1, {9, 4, 7}, {4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fed(c.order, c.size, c.fed), c.kept) << "order " << c.order << " size " << c.size;
  }
}

TEST(TopNListTest, ValuesFollowTheirScores) {
  CTopNList list(0, 3);
  list.Insert(500, 1);
  list.Insert(300, 2);
  list.Insert(700, 3);
  list.Insert(100, 4);
  EXPECT_EQ(list.GetValues(), (std::vector<std::int32_t>{1, 2, 4}));
}

TEST(TopNListTest, EqualScoreGoesOnTheSlotZeroSide) {
  CTopNList list(0, 3);
  // The second 300 still gets in because slot 0 is empty at that point.
  list.Insert(300, 1);
  list.Insert(200, 2);
  list.Insert(300, 3);
  EXPECT_EQ(list.GetScores(), (std::vector<std::int32_t>{300, 300, 200}));
  EXPECT_EQ(list.GetValues(), (std::vector<std::int32_t>{3, 1, 2}));
}

TEST(TopNListTest, SizeBelowOneKeepsNothing) {
  for (int size : {0, -3}) {
    CTopNList list(0, size);
    // Must return before looking at slot 0, which does not exist.
    list.Insert(1, 1);
    EXPECT_EQ(list.GetSize(), 0);
  }
}

}  // namespace
