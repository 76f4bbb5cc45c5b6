#pragma once
// CLocateWalk: the breadth-first walk of Auto Locate, shared by every
// missing media of one run.
//
// The walk lists each directory at most once per run: a directory is known
// by its (device, inode) in a hash set, so a folder reached twice (a second
// root on the same drive, a bind mount) is passed over in constant time
// however many folders were seen. While it lists a folder it keeps the
// regular files whose names (without regard to ASCII case) are among the
// names wanted by the run, in walk order; a later media of the run first
// looks among the files already kept and only then lets the walk go on
// from where it stopped. The first file of a name in walk order is thus the
// one a fresh walk would have met first.
//
// The walk follows no symbolic links and skips pseudo file systems (proc,
// sys, dev, run and the like). Entries of a folder are taken in sorted
// order, so the result does not depend on the file system's order.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CLocateWalk {
 public:
  // Asked before each folder of a level: (level, folder index in the level,
  // folders in the level) -> false to stop the walk (cancel).
  using BeforeFolder = std::function<bool(int level, int index, int count)>;

  enum class Step { kListed, kPassedOver, kCancelled, kFinished };

  // A new walk over the roots (in order) for files of the wanted names.
  void Start(std::vector<std::string> roots, const std::vector<std::string>& wantedNames);
  // Forgets the walk and what it kept.
  void Reset();
  bool IsStarted() const { return m_started; }
  // Whether files of the name are kept by this walk.
  bool Wants(const std::string& name) const;

  // The files kept so far of a name (without regard to ASCII case), in walk
  // order; empty when none.
  const std::vector<std::string>& Found(const std::string& name) const;

  // Lists the next folder: kListed, kPassedOver (already listed, gone or a
  // pseudo file system), kCancelled (BeforeFolder said no; the same folder
  // comes next time) or kFinished (nothing left to list).
  Step Next(const BeforeFolder& beforeFolder);

  // The level of the folders being listed (0 for the roots).
  int GetLevel() const { return m_level; }
  // Directories listed since Start.
  int GetListedCount() const { return m_listed; }

  // Folds ASCII letters to lower case (the key of the kept names).
  static std::string Fold(const std::string& name);

 private:
  struct FolderKey {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FolderKey& other) const { return device == other.device && inode == other.inode; }
  };
  struct FolderKeyHash {
    std::size_t operator()(const FolderKey& key) const {
      return std::hash<std::uint64_t>()(key.inode * 0x9E3779B97F4A7C15ULL ^ key.device);
    }
  };

  // False when the folder was listed before in this walk (or is gone).
  bool MarkVisited(const std::string& folder);
  void List(const std::string& folder);

  bool m_started = false;
  std::vector<std::string> m_levelFolders;
  std::size_t m_position = 0;
  std::vector<std::string> m_nextFolders;
  int m_level = 0;
  int m_listed = 0;
  std::unordered_set<FolderKey, FolderKeyHash> m_visited;
  std::unordered_set<std::string> m_wanted;
  std::unordered_map<std::string, std::vector<std::string>> m_found;
};
