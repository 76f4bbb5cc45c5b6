#pragma once
// CPendingPathSet: the files that appeared in the watched folders and wait
// for their import, kept once each in the order they came.
//
// A copy of a memory card reports thousands of files one message at a
// time, so a new path is looked up in a hash set (constant time), never
// compared with every path waiting. Removals and renames come one message
// at a time too: a path that waits itself is found at once, and the paths
// below a folder are looked for only when some path waits in that folder
// or below it (the folders of the waiting paths are counted).
//
// Paths compare as the library compares them: byte for byte.
//
// UI thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CPendingPathSet {
 public:
  // False when the path waits already (it keeps its place).
  bool Add(const std::string& path);
  bool Contains(const std::string& path) const { return m_set.count(path) != 0; }
  bool Empty() const { return m_set.empty(); }
  std::size_t Size() const { return m_set.size(); }

  // Drops the path and every path below it (a removed file or folder).
  void RemoveBelow(const std::string& path);
  // The path and every path below it take the new name in its place (a
  // renamed file or folder); they go to the end, in their order.
  void RenameBelow(const std::string& oldPath, const std::string& newPath);

  // The waiting paths in order.
  std::vector<std::string> Paths() const;
  // The waiting paths in order; the set is empty afterwards.
  std::vector<std::string> Take();
  void Clear();

 private:
  // Whether some waiting path lies at or below the path.
  bool HasPathsBelow(const std::string& path) const;
  void Forget(const std::string& path);
  // Drops the order's entries no longer in the set once they are many.
  void CompactOrder();

  // Each waiting path with the number of its entry in the order.
  std::unordered_map<std::string, std::uint64_t> m_set;
  // The order of arrival, numbered; an entry whose path has left the set
  // since (or came again later, under a new number) is skipped when the
  // order is read.
  std::vector<std::pair<std::string, std::uint64_t>> m_order;
  std::uint64_t m_next = 0;
  // How many waiting paths each folder holds directly.
  std::unordered_map<std::string, std::size_t> m_folders;
};
