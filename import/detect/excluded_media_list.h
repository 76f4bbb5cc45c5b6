#pragma once
// CExcludedMediaList: the files that must not be offered to the library
// again (files with a supported extension that the library could not open
// as media), kept in the settings file BlackList.cfg:
//
//   [BlackName]
//   0=<full path>
//   1=<full path>
//   ...
//
// Keys are read from "0" upward until the first empty or missing value.
// A save writes the paths in sorted order as "0", "1", ... and leaves any
// other key of the section as it was. The list only grows. Paths are the
// same entry under the library's path rule (path_rule.h), and are read and
// written at their full length.
//
// The scan worker extends the list while the UI thread reads it, so every
// operation takes the list's own lock.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CPathIndex;

class CExcludedMediaList {
 public:
  // Keeps the file's path and loads it (a missing file gives an empty list).
  explicit CExcludedMediaList(std::string filePath);
  // Saves.
  ~CExcludedMediaList();
  CExcludedMediaList(const CExcludedMediaList&) = delete;
  CExcludedMediaList& operator=(const CExcludedMediaList&) = delete;

  void Load();
  // Adds the path (a listed path stays as it is); with `save` the file is
  // written at once.
  void Add(std::string_view path, bool save);
  // Clears the file's read-only state and writes every path. Nothing when
  // the list was never given a path.
  void Save();
  bool Contains(std::string_view path) const;

  std::size_t GetCount() const;
  const std::string& GetFilePath() const { return m_filePath; }

 private:
  void AddLocked(std::string_view path);
  void SaveLocked();

  std::string m_filePath;
  mutable std::mutex m_lock;
  std::unique_ptr<CPathIndex> m_index;  // made at the first addition
};
