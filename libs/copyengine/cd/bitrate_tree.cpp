/*
 * Keeps bitrates in a two-level tree below an optional root. Add and Find both go through
 * FindChild, first among the titles and then among one title's chapters. Nothing can be added or
 * found until SetRoot has been called.
 */
#include "libs/copyengine/cd/bitrate_tree.h"

#include <algorithm>

void CBitrateTree::SetRoot(std::uint32_t bitrate) { m_root = bitrate; }

CBitrateTree::Node* CBitrateTree::FindChild(std::vector<Node>& list, std::uint32_t key) {
  auto it = std::find_if(list.begin(), list.end(), [key](const Node& n) { return n.key == key; });
  // The pointer goes into the vector and is good only until the list next changes.
  return it == list.end() ? nullptr : &*it;
}

const CBitrateTree::Node* CBitrateTree::FindChild(const std::vector<Node>& list, std::uint32_t key) {
  auto it = std::find_if(list.begin(), list.end(), [key](const Node& n) { return n.key == key; });
  return it == list.end() ? nullptr : &*it;
}

bool CBitrateTree::Insert(std::vector<Node>& list, std::uint32_t key, std::uint32_t bitrate) {
  if (FindChild(list, key) != nullptr) return false;
  // A new node goes before the first sibling whose key is lower.
  auto at = std::find_if(list.begin(), list.end(), [key](const Node& n) { return n.key < key; });
  // Adding keys 2, 5 and 3 in turn gives 5, 3, 2; with no lower key the node goes to the end.
  list.insert(at, Node{key, bitrate, {}});
  return true;
}

bool CBitrateTree::Add(std::uint32_t title, std::uint32_t chapter, std::uint32_t bitrate) {
  if (!m_root) return false;
  if (chapter == 0) return Insert(m_titles, title, bitrate);
  Node* titleNode = FindChild(m_titles, title);
  // A chapter does not create its title, so the title has to be added first.
  return titleNode != nullptr && Insert(titleNode->children, chapter, bitrate);
}

std::optional<std::uint32_t> CBitrateTree::Find(std::uint32_t title, std::uint32_t chapter) const {
  if (!m_root) return std::nullopt;
  if (title == 0 && chapter == 0) return m_root;
  const Node* titleNode = FindChild(m_titles, title);
  if (titleNode == nullptr) return std::nullopt;
  if (chapter == 0) return titleNode->bitrate;
  const Node* chapterNode = FindChild(titleNode->children, chapter);
  if (chapterNode == nullptr) return std::nullopt;
  return chapterNode->bitrate;
}

std::vector<std::uint32_t> CBitrateTree::TitleKeys() const {
  std::vector<std::uint32_t> keys;
  for (const Node& n : m_titles) keys.push_back(n.key);
  return keys;
}
