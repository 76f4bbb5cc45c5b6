#pragma once
// One hive kept in its file. The tree in memory follows the file: a read
// first checks the file's stamp and loads it again when another process has
// written it; a change runs under an exclusive lock on the hive's lock file,
// on the tree as the file holds it at that moment, and is written at once to
// a temporary file that replaces the hive file by rename.
//
// A hive file that cannot be parsed is moved aside to "<file>.bad" (an older
// one is replaced), reported on stderr, and the hive starts empty.
//
// Not thread-safe: the registry calls it under its own mutex.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry/key_tree.h"
#include "platform/win/types.h"

namespace corvala::registry {

class HiveStore {
 public:
  // name is the hive's name ("HKEY_CURRENT_USER"); the file is
  // folder/<name>.reg.
  HiveStore(std::string name, std::filesystem::path folder);

  const std::filesystem::path& FilePath() const { return file_; }

  // Brings the tree up to date with the file.
  void Refresh();

  // The tree as last refreshed or changed.
  Key& Root() { return *root_; }

  // A change to the hive. It sets `modified` when it changed the tree and
  // returns its result; a change that fails must leave the tree unchanged.
  using Change = std::function<LONG(Key& root, bool& modified)>;

  // Runs the change under the hive's lock on an up-to-date tree and writes
  // the hive when the tree was modified. When the hive cannot be written the
  // tree is read again from the file before its next use and ERROR_CANTWRITE
  // is returned.
  LONG Update(const Change& change);

 private:
  enum class Mirror { Unknown, Missing, Stamp };  // what the tree mirrors
  enum class Outcome { Unchanged, Loaded, Missing, Damaged, Unreadable };

  Outcome ReadFile(std::unique_ptr<Key>& loaded, std::uint64_t& stamp, std::string& why);
  // False when the file exists but cannot be read (the tree is left as is).
  bool RefreshWith(bool haveLock);
  void ResetEmpty();
  bool Write(std::string& why);
  bool EnsureFolder();

  std::string name_;
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path lock_file_;
  std::unique_ptr<Key> root_;
  Mirror mirror_ = Mirror::Unknown;
  std::uint64_t stamp_ = 0;
  bool reported_unreadable_ = false;
};

// Opens a lock file (creating it) and holds an exclusive flock on it for its
// lifetime.
class HiveLock {
 public:
  explicit HiveLock(const std::filesystem::path& path);
  ~HiveLock();
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace corvala::registry
