#pragma once
// A small library for the tree tests: default fields, a media table whose
// media carry dates, sizes and tag values, and a check of the tree's runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/tag_table.h"
#include "library/tree/media_tree.h"
#include "testing/test_support.h"

namespace tree_test {

inline FILETIME Date(int year, int month, int day, int hour = 12) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  FILETIME result{};
  SystemTimeToFileTime(&time, &result);
  return result;
}

inline std::uint64_t Ticks(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                           int ms = 0) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  time.wMilliseconds = static_cast<WORD>(ms);
  FILETIME result{};
  SystemTimeToFileTime(&time, &result);
  return FileTimeToUInt64(result);
}

struct Library {
  std::filesystem::path folder = corvala::testing::MakeTempDir("tree");
  CTagTable tags{(folder / "Tag.tab").string()};
  CMediaTable table{(folder / "Media.hmd").string(), nullptr};
  CMediaTree tree{&table, (folder / kMediaTreeFileName).string(), nullptr, &tags};

  Library() {
    CreateDefaultFields(tags);
    table.RebuildColumns(tags);
  }

  int Add(const std::string& name, FILETIME time = Date(2005, 6, 20), int width = 640, int height = 480) {
    CMediaFileInfo info("/photos/" + name);
    info.m_time = time;
    info.m_width = static_cast<std::uint16_t>(width);
    info.m_height = static_cast<std::uint16_t>(height);
    return table.AddRecord(0, info, nullptr);
  }

  int Field(int slot) const { return tags.GetFieldIndexBySlot(slot); }
  // A value path such as "Europe/France" (made when missing).
  int Value(int field, const std::string& path) {
    int parent = -1;
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = path.find('/', start);
      parent = tags.FindOrAddValue(path.substr(start, slash - start), field, parent);
      if (slash == std::string::npos) return parent;
      start = slash + 1;
    }
  }
  void Set(int media, int field, int value) {
    const std::uint16_t v = static_cast<std::uint16_t>(value);
    table.SetValues(media, 1, &field, &v);
  }
};

// The media of a node in order.
inline std::vector<std::int32_t> Media(const CMediaTree& tree, int node, bool ownOnly = false) {
  return tree.GetNodeMedia(node, ownOnly);
}

// The children of a node in order.
inline std::vector<int> Children(const CMediaTree& tree, int node) {
  std::vector<int> children;
  const CTreeNode* n = tree.GetNode(node);
  for (int c = n->m_firstChild; c != kNoNode; c = tree.GetNode(c)->m_nextSibling) children.push_back(c);
  return children;
}

// Every node's run starts where its place among its siblings puts it, the
// children's counts fit their parent's, and the root owns the whole list.
inline void ExpectRunsConsistent(const CMediaTree& tree) {
  const CTreeNode* root = tree.GetNode(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_count, tree.GetMediaCount());
  if (root->m_count > 0) {
    EXPECT_EQ(root->m_first, tree.GetHead());
  }
  std::vector<std::pair<int, std::int32_t>> stack{{0, root->m_first}};
  while (!stack.empty()) {
    const auto [node, start] = stack.back();
    stack.pop_back();
    const CTreeNode* n = tree.GetNode(node);
    if (n->m_count > 0) {
      EXPECT_EQ(n->m_first, start) << "node " << node;
    }
    std::int32_t e = start;
    std::int32_t sum = 0;
    EXPECT_EQ(static_cast<int>(Children(tree, node).size()), n->m_childCount);
    for (const int c : Children(tree, node)) {
      EXPECT_EQ(tree.GetNode(c)->m_parent, node);
      stack.emplace_back(c, e);
      sum += tree.GetNode(c)->m_count;
      for (int i = 0; i < tree.GetNode(c)->m_count; ++i) e = tree.NextElement(e);
    }
    EXPECT_LE(sum, n->m_count) << "node " << node;
  }
}

}  // namespace tree_test
