#pragma once
// The audio CD engine's table of output bitrates: a root with the default
// bitrate, title nodes below it and chapter nodes below a title. Siblings
// are kept in descending key order; an existing entry is never changed.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CBitrateTree {
 public:
  static constexpr std::uint32_t kDefaultBitrate = 1411200;

  // Sets the root (making it) to `bitrate`; the nodes below stay.
  void SetRoot(std::uint32_t bitrate);
  bool HasRoot() const { return m_root.has_value(); }
  // Adds a title node (chapter 0) or a chapter node under title `title`;
  // false without a root, without the title node, or when the key exists.
  bool Add(std::uint32_t title, std::uint32_t chapter, std::uint32_t bitrate);
  // The bitrate of the root (0, 0), a title (t, 0) or a chapter (t, c).
  std::optional<std::uint32_t> Find(std::uint32_t title, std::uint32_t chapter) const;
  // The root's bitrate, 0 without a root.
  std::uint32_t RootBitrate() const { return m_root.value_or(0); }
  // The title keys in their kept order (for tests of the order).
  std::vector<std::uint32_t> TitleKeys() const;

 private:
  struct Node {
    std::uint32_t key = 0;
    std::uint32_t bitrate = 0;
    std::vector<Node> children;  // descending key order
  };
  static Node* FindChild(std::vector<Node>& list, std::uint32_t key);
  static const Node* FindChild(const std::vector<Node>& list, std::uint32_t key);
  static bool Insert(std::vector<Node>& list, std::uint32_t key, std::uint32_t bitrate);

  std::optional<std::uint32_t> m_root;
  std::vector<Node> m_titles;
};
